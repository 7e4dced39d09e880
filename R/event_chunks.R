# Event streams in chunks: an event file (CSV sorted by time) read block by
# block with data.table::fread, or the stream in memory cut into blocks, so
# that the sampled fit replays a stream holding one chunk of it at a time.
# Every chunk holds all the rows of its times (ends before starts at one
# time), in the order the whole stream is replayed in.

check_chunk_size <- function(x) {
  if (!is.numeric(x) || length(x) != 1 || !is.finite(x) || x != trunc(x) || x < 1 || x > .Machine$integer.max)
    input_error("'chunk_size' must be one whole number >= 1 (the events read at a time), not ", value_text(x))
  as.numeric(x)
}

# A path to an event file, as `events` may be.
is_event_file <- function(events) is.character(events) && is.null(dim(events)) && length(events) == 1 && !is.na(events)

is_file_stream <- function(stream) !is.null(stream$file)

# The last event time of a stream on the model's clock.
stream_last_time <- function(stream) if (is_file_stream(stream)) stream$last_time else max(stream$time)

# Whole-number actors 1..n kept as they are: the ids of x among `labels`,
# without matching labels as text when both are numbers.
actor_ids <- function(x, labels) {
  if (is.numeric(x) && !is.object(x) && is.numeric(labels)) {
    n <- length(labels)
    if (n && labels[1] == 1 && labels[n] == n && !is.unsorted(labels, strictly = TRUE) &&
        (is.integer(labels) || all(labels == trunc(labels)))) {
      # Integers need no test of whole numbers, and their extremes none of
      # every value; other numbers are tested a block at a time (NA rows are
      # left to the caller).
      inside <- if (is.integer(x)) !anyNA(x) && min(x) >= 1 && max(x) <= n
                else is.na(first_row_in_blocks(length(x), function(i) {
                  v <- x[i]
                  !(v >= 1 & v <= n & v == trunc(v))
                }))
      return(if (inside) x else match(x, labels))
    }
    return(match(x, labels))
  }
  match(label_key(x), label_key(labels))
}

# ---- event files -----------------------------------------------------------

# What a file source needs: the path, the columns read and the kind of model.
event_file_source <- function(path, model, chunk_size) {
  if (!requireNamespace("data.table", quietly = TRUE))
    input_error("'events': reading the event file '", path, "' needs the package data.table ",
                "(Debian: r-cran-data.table); install it or give the events as a data.frame")
  if (!file.exists(path) || dir.exists(path)) input_error("'events': the file '", path, "' does not exist")
  # The header line alone: fread on the path would map the whole file to read it.
  header <- tryCatch(names(data.table::fread(text = paste0(readLines(path, n = 1L, warn = FALSE), "\n"),
                                             nrows = 0L, showProgress = FALSE)),
                     error = function(e) input_error("'events': the file '", path, "' cannot be read as CSV: ",
                                                     conditionMessage(e)))
  cols <- c("time", "sender", "receiver", if (model == "dem") "kind")
  if (model == "dem" && !"kind" %in% header && all(c("start", "end") %in% header))
    input_error("'events': the file '", path, "' holds one row per interaction (start, end); an event file ",
                "of dem() holds one row per start or end, sorted by time: time, sender, receiver, kind")
  missing <- setdiff(cols, header)
  if (length(missing))
    input_error("'events': the file '", path, "' lacks the column", if (length(missing) > 1) "s", " ",
                paste0("'", missing, "'", collapse = ", "), "; it has ",
                if (length(header)) paste0("'", header, "'", collapse = ", ") else "no columns")
  list(path = path, select = match(cols, header), cols = cols, model = model, chunk_size = chunk_size)
}

# Reads the file's data rows block by block from one open connection, so
# that no block rescans the lines before it: each call gives the rows of the
# next whole lines, about `n` of them, parsed as the columns read (NULL past
# the end).
event_block_reader <- function(src) {
  con <- file(src$path, open = "rb")
  newline <- as.raw(10L)
  rest <- raw(0)          # the bytes of a line begun in the block before
  header <- TRUE          # the first line is the header
  at_end <- FALSE
  per_line <- 32          # bytes per line, as seen so far
  lines_read <- 0
  bytes_read <- 0
  fail <- function(e) input_error("'events': the file '", src$path, "' cannot be read after line ", lines_read + 1,
                                  ": ", conditionMessage(e))
  next_block <- function(n) {
    repeat {
      if (at_end && !length(rest)) return(NULL)
      want <- ceiling(n * per_line)
      got <- if (at_end) raw(0) else tryCatch(readBin(con, "raw", want), error = fail)
      if (length(got) < want) at_end <<- TRUE
      x <- c(rest, got)
      rest <<- raw(0)
      if (!length(x)) next
      if (at_end) {
        if (x[length(x)] != newline) x <- c(x, newline)
      } else {
        # Up to the last newline, looked for in the block's tail first.
        from <- max(1, length(x) - 65535)
        at <- which(x[from:length(x)] == newline)
        at <- if (length(at)) at[length(at)] + from - 1 else max(0, which(x == newline))
        if (at == 0) {
          rest <<- x
          next
        }
        if (at < length(x)) rest <<- x[(at + 1):length(x)]
        x <- x[seq_len(at)]
      }
      if (header) {
        first <- match(newline, x)
        header <<- FALSE
        x <- x[-seq_len(first)]
        if (!length(x)) next
      }
      d <- tryCatch(suppressWarnings(data.table::fread(text = rawToChar(x), header = FALSE, select = src$select,
                                                       col.names = src$cols, integer64 = "double",
                                                       showProgress = FALSE, data.table = FALSE)),
                    error = fail)
      if (!nrow(d)) next
      bytes_read <<- bytes_read + length(x)
      lines_read <<- lines_read + nrow(d)
      per_line <<- bytes_read / lines_read
      return(d)
    }
  }
  list(next_block = next_block, done = function() at_end && !length(rest), close = function() close(con))
}

# Calls f(chunk, last) for the chunks of the file: data.frames of the
# columns with `line`, the line of each row in the file, every row of a time
# in one chunk.
each_file_chunk <- function(src, f) {
  reader <- event_block_reader(src)
  on.exit(reader$close())
  from <- 0
  carry <- NULL
  repeat {
    d <- reader$next_block(src$chunk_size)
    end <- is.null(d) || reader$done()
    if (!is.null(d)) {
      d$line <- from + 1 + seq_len(nrow(d))
      from <- from + nrow(d)
    }
    d <- rbind(carry, d)
    carry <- NULL
    if (is.null(d)) return(invisible())
    if (!end) {
      # The rows of the last time may go on in the next block.
      t <- d$time
      tail <- if (is.numeric(t)) which(t == t[length(t)]) else integer(0)
      if (length(tail) == nrow(d)) {
        carry <- d
        next
      }
      if (length(tail)) {
        carry <- d[tail, , drop = FALSE]
        d <- d[-tail, , drop = FALSE]
      }
    }
    f(d, end)
    if (end) return(invisible())
  }
}

file_error <- function(src, line, ...) input_error("'events': file '", src$path, "', line ", line, ": ", ...)

# The checked columns of one chunk of the file on the model's clock: time,
# sender, receiver (ids among `labels`, or as read without labels) and kind.
file_chunk_columns <- function(src, d, origin, labels = NULL) {
  for (col in src$cols) {
    x <- d[[col]]
    if (!anyNA(x) && !(is.character(x) && any(!nzchar(x)))) next
    bad <- is.na(x) | (is.character(x) & !nzchar(x))
    if (any(bad)) file_error(src, d$line[first_row(bad)], "column '", col, "' is empty (NA)")
  }
  t <- d$time
  if (!is.numeric(t) || is.object(t)) {
    bad <- is.na(suppressWarnings(as.numeric(as.character(t))))
    k <- if (any(bad)) first_row(bad) else 1
    file_error(src, d$line[k], "column 'time' must hold numbers (times in an event file are numeric), not '",
               as.character(t[k]), "'")
  }
  t <- as.numeric(t) - origin
  if (any(!is.finite(t))) file_error(src, d$line[first_row(!is.finite(t))], "column 'time' is not finite")
  if (any(t < 0))
    file_error(src, d$line[first_row(t < 0)], "time ", format(t[first_row(t < 0)] + origin),
               " is before 'origin' (", format(origin), ")")
  down <- which(diff(t) < 0)
  if (length(down))
    file_error(src, d$line[down[1] + 1], "time ", format(t[down[1] + 1] + origin), " is before the time of line ",
               d$line[down[1]], " (", format(t[down[1]] + origin), "); the file must be sorted by time")
  kind <- NULL
  if (src$model == "dem") {
    k <- d$kind
    kind <- if (is.numeric(k)) ifelse(k == 1, 1, ifelse(k == 0, 0, NA))
            else ifelse(as.character(k) == "start", 1, ifelse(as.character(k) == "end", 0, NA))
    if (anyNA(kind))
      file_error(src, d$line[first_row(is.na(kind))], "column 'kind' must be \"start\"/\"end\" (or 1/0), not '",
                 as.character(k[first_row(is.na(kind))]), "'")
  }
  s <- d$sender
  r <- d$receiver
  if (!is.null(labels)) {
    s <- actor_ids(s, labels)
    r <- actor_ids(r, labels)
    for (v in list(list(s, "sender"), list(r, "receiver")))
      if (anyNA(v[[1]]))
        file_error(src, d$line[first_row(is.na(v[[1]]))], "column '", v[[2]], "' holds actor '",
                   label_key(d[[v[[2]]]])[first_row(is.na(v[[1]]))], "', which is not in 'actors'")
  }
  self <- if (is.numeric(d$sender) && is.numeric(d$receiver)) d$sender == d$receiver
          else label_key(d$sender) == label_key(d$receiver)
  if (any(self)) file_error(src, d$line[first_row(self)], "a self-loop (sender equals receiver)")
  list(time = t, sender = s, receiver = r, kind = kind, line = d$line)
}

# The first pass over an event file: every row checked (errors name the file
# and the line), and what the model needs found: the actors, the number of
# rows (and of each kind), the time of the last event and the events up to
# `burn_in`. Returns the stream as the model keeps it, with the file in place
# of the events.
prepare_file_events <- function(path, model, actors, directed, origin, busy, burn_in, chunk_size) {
  src <- event_file_source(path, model, chunk_size)
  if (is.null(origin)) origin <- 0
  if (!is.numeric(origin) || length(origin) != 1 || !is.finite(origin))
    input_error("'origin' must be one finite number for the numeric times of an event file")
  labels <- if (!is.null(actors)) actor_set(actors, NULL, NULL)
  b <- if (is.numeric(burn_in) && length(burn_in) == 1 && is.finite(burn_in)) burn_in - origin else 0
  seen <- logical(0)
  found <- NULL
  n_rows <- 0
  first <- NULL
  last <- -Inf
  at_history <- c(0, 0)
  by_kind <- c(0, 0)
  check <- NULL
  known <- character(0)
  each_file_chunk(src, function(d, end) {
    x <- file_chunk_columns(src, d, origin, labels)
    if (x$time[1] < last)
      file_error(src, x$line[1], "time ", format(x$time[1] + origin), " is before the time of the line before (",
                 format(last + origin), "); the file must be sorted by time")
    if (is.null(labels)) {
      v <- c(x$sender, x$receiver)
      # Whole numbers up to 2^27 are marked in a vector of flags; other labels are collected.
      if (is.numeric(v) && is.null(found) && all(v >= 1 & v == trunc(v) & v <= 2^27)) {
        top <- max(v)
        if (top > length(seen)) seen[top] <<- FALSE
        seen[v] <<- TRUE
      } else {
        if (length(seen)) found <<- which(seen)
        seen <<- logical(0)
        found <<- unique(c(found, v))
      }
    }
    if (model == "dem") {
      if (is.null(check)) check <<- interaction_checker(directed, busy, paste0("file '", path, "', line"))
      o <- order(x$time, x$kind != 0)
      if (is.null(labels)) {
        # Actors numbered as they come, for the check alone.
        s <- label_key(x$sender)
        r <- label_key(x$receiver)
        known <<- c(known, setdiff(unique(c(s, r)), known))
        check(x$time[o], match(s, known)[o], match(r, known)[o], x$kind[o], x$line[o], function(a) known[a])
      } else check(x$time[o], x$sender[o], x$receiver[o], x$kind[o], x$line[o], function(a) label_key(labels)[a])
    }
    if (is.null(first)) first <<- x$time[1]
    last <<- x$time[length(x$time)]
    n_rows <<- n_rows + length(x$time)
    k <- if (is.null(x$kind)) rep(1, length(x$time)) else x$kind
    at_history <<- at_history + c(sum(x$time <= b & k == 1), sum(x$time <= b & k == 0))
    by_kind <<- by_kind + c(sum(k == 1), sum(k == 0))
  })
  if (!n_rows) input_error("'events': the file '", path, "' has no rows")
  if (is.null(labels)) labels <- if (is.null(found)) which(seen) else sort(unique(found))
  if (length(labels) < 2) input_error("'actors': a network needs at least two actors")
  list(file = normalizePath(path), source = src, labels = labels, scale = list(class = "numeric", origin = origin),
       n_rows = n_rows, first_time = first, last_time = last, history = c(start = at_history[1], end = at_history[2]),
       rows_by_kind = c(start = by_kind[1], end = by_kind[2]),
       history_end = b, per_interaction = FALSE, actor_order_fixed = actors_ordered(actors, labels),
       model = model)
}

# ---- chunks of the model's stream ------------------------------------------

# Calls f(time, sender, receiver, kind, last) for the chunks of the model's
# stream (actors as 1..n), read from its file or cut from memory.
each_stream_chunk <- function(m, f) {
  st <- m$stream
  if (is_file_stream(st)) {
    return(each_file_chunk(st$source, function(d, end) {
      x <- file_chunk_columns(st$source, d, st$scale$origin, m$labels)
      o <- if (m$model == "dem") order(x$time, x$kind != 0) else seq_along(x$time)
      f(x$time[o], x$sender[o], x$receiver[o], if (is.null(x$kind)) rep(1, length(o)) else x$kind[o], end)
    }))
  }
  o <- if (!is.null(st$order)) st$order else if (is.unsorted(st$time)) order(st$time)
  n <- length(st$time)
  # The times at positions k of the order, without a sorted copy of the column.
  sorted_time <- function(k) if (is.null(o)) st$time[k] else st$time[o[k]]
  # The last position of the time at position g (the end of its ties).
  tie_end <- function(g) {
    v <- sorted_time(g)
    while (g < n) {
      same <- sorted_time((g + 1):min(n, g + 1024)) == v
      if (!all(same)) return(g + match(FALSE, same) - 1)
      g <- g + length(same)
    }
    n
  }
  size <- if (is.null(m$chunk_size)) n else m$chunk_size
  # Blocks of about `size` rows, each to the end of its last time.
  grid <- c(seq_len(n %/% size) * size, n)
  ends <- unique(if (is.null(o)) findInterval(st$time[grid], st$time) else vapply(grid, tie_end, 0))
  from <- 1
  for (e in ends) {
    k <- from:e
    i <- if (is.null(o)) k else o[k]
    f(sorted_time(k), st$sender[i], st$receiver[i], if (is.null(st$kind)) rep(1, length(i)) else st$kind[i], e == n)
    from <- e + 1
  }
  invisible()
}

# Turns the stream's chunks into chunks of the native event matrix (the
# rows replay_events gives the whole stream, in the same order): a function
# of one chunk's columns that also gives the window expiries and the cuts
# that fall up to the chunk's last time (all that are left after the last).
# A chunk not `sorted` (by time, ends first) is sorted with them.
replay_chunker <- function(m) {
  windows <- as.numeric(unlist(m$windows))
  waiting <- rep(list(matrix(0, 0, 4)), length(windows))
  cuts <- sort(unique(c(unlist(lapply(m$terms, `[[`, "break_clock")), if (history_end(m) > 0) history_end(m))))
  function(time, sender, receiver, kind, last, sorted = TRUE) {
    ev <- cbind(time, sender, receiver, kind, deparse.level = 0)
    upto <- if (last) Inf else time[length(time)]
    if (!length(windows) && !any(cuts <= upto) && sorted) return(ev)
    parts <- list(ev)
    keys <- list(ifelse(kind == 0, 0, 1))
    entered <- ev[kind == 1, , drop = FALSE]
    for (j in seq_along(windows)) {
      leave <- entered[, 1] + windows[j]
      keep <- leave < m$end_time
      w <- rbind(waiting[[j]], matrix(c(leave[keep], entered[keep, 2], entered[keep, 3], rep(10 + j, sum(keep))), ncol = 4))
      now <- w[, 1] <= upto
      parts[[length(parts) + 1]] <- w[now, , drop = FALSE]
      keys[[length(keys) + 1]] <- rep(2, sum(now))
      waiting[[j]] <<- w[!now, , drop = FALSE]
    }
    now <- cuts <= upto
    if (any(now)) {
      parts[[length(parts) + 1]] <- matrix(c(cuts[now], rep(c(1, 2, 3), each = sum(now))), ncol = 4)
      keys[[length(keys) + 1]] <- rep(3, sum(now))
      cuts <<- cuts[!now]
    }
    out <- do.call(rbind, parts)
    out[order(out[, 1], unlist(keys)), , drop = FALSE]
  }
}

# The stream of an event file read whole into memory, as the data.frame
# input gives it (for the exact fit of a durational model's end rate).
file_stream_in_memory <- function(m) {
  cols <- list()
  each_stream_chunk(m, function(time, sender, receiver, kind, last)
    cols[[length(cols) + 1]] <<- list(time, as.numeric(sender), as.numeric(receiver), kind))
  st <- m$stream
  get <- function(j) unlist(lapply(cols, `[[`, j))
  st[c("time", "sender", "receiver")] <- list(get(1), get(2), get(3))
  if (m$model == "dem") {
    st$kind <- get(4)
    st$order <- seq_along(st$time)
  }
  st$row <- seq_along(st$time)
  st$file <- NULL
  st
}

# A fit whose verbs replay the stream in other ways (tables, held-out
# scoring, diagnostics): from an event file, with the stream read into memory.
fit_in_memory <- function(fit) {
  if (is_file_stream(fit$spec$stream)) fit$spec$stream <- file_stream_in_memory(fit$spec)
  fit
}
