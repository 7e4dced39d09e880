# Event input of rem() and dem(): columns of a data.frame or matrix, actor
# labels mapped to 1..n, times converted to numbers, and every check that
# must hold before the stream reaches the native replay. Messages name the
# argument, the column and the first offending row.

# Stops with a message that names the argument; never shows the internal call.
input_error <- function(...) stop(paste0(...), call. = FALSE)

as_event_frame <- function(events, arg = "events") {
  if (is.matrix(events)) {
    if (is.null(colnames(events)))
      input_error("'", arg, "' is a matrix without column names; name its columns (e.g. time, sender, receiver)")
    events <- as.data.frame(events, stringsAsFactors = FALSE)
  }
  if (!is.data.frame(events)) input_error("'", arg, "' must be a data.frame or a matrix with named columns")
  events
}

need_columns <- function(events, cols, arg = "events") {
  missing <- setdiff(cols, names(events))
  if (length(missing))
    input_error("'", arg, "' lacks the column", if (length(missing) > 1) "s" else "", " ",
                paste0("'", missing, "'", collapse = ", "), "; it has ",
                if (ncol(events)) paste0("'", names(events), "'", collapse = ", ") else "no columns")
}

first_row <- function(bad) which(bad)[1]

# Calls f(i) for the blocks i of the rows 1..n, 2^20 rows each, until it
# returns a value, which it returns (NULL when none), so that a check or a
# count over a long stream never builds a temporary as long as the stream.
# Each block's temporaries are collected after it (a collection of the young
# generation): R's collector, going by a heap that may already hold the
# user's gigabytes of events, would let them pile up.
in_blocks <- function(n, f) {
  size <- 1048576
  for (b in seq_len(ceiling(n / size))) {
    out <- f(((b - 1) * size + 1):min(n, b * size))
    if (n > size) gc(full = FALSE)
    if (!is.null(out)) return(out)
  }
  NULL
}

# The first row where test(i), a logical vector over the rows i, is TRUE (NA when none).
first_row_in_blocks <- function(n, test) {
  hit <- in_blocks(n, function(i) {
    k <- which(test(i))
    if (length(k)) i[k[1]]
  })
  if (is.null(hit)) NA_integer_ else hit
}

# The number of rows where test(i) is TRUE.
rows_in_blocks <- function(n, test) {
  total <- 0L
  in_blocks(n, function(i) {
    total <<- total + sum(test(i))
    NULL
  })
  total
}

check_no_na <- function(x, col, arg = "events") {
  if (anyNA(x)) input_error("'", arg, "': column '", col, "' is NA in row ", first_row(is.na(x)))
}

# ---- time ----------------------------------------------------------------

time_class <- function(x) {
  if (inherits(x, "POSIXt")) "POSIXct" else if (inherits(x, "Date")) "Date"
  else if (is.numeric(x) && !is.object(x)) "numeric" else NA_character_
}

# How times are turned into numbers: numeric times as they are (origin 0),
# Date as days and POSIXct as seconds since the origin (default: the earliest
# event time, so that events at the origin only build history).
time_scale <- function(times, origin) {
  cls <- time_class(times)
  if (is.na(cls)) return(list(class = NA_character_))
  if (cls == "numeric") {
    if (is.null(origin)) origin <- 0
    if (!is.numeric(origin) || length(origin) != 1 || !is.finite(origin))
      input_error("'origin' must be one finite number for numeric event times")
    return(list(class = cls, origin = origin))
  }
  if (cls == "POSIXct") times <- as.POSIXct(times)
  if (is.null(origin)) origin <- min(times, na.rm = TRUE)
  origin <- tryCatch(if (cls == "Date") as.Date(origin) else as.POSIXct(origin, tz = attr(times, "tzone")),
                     error = function(e) NULL)
  if (length(origin) != 1 || is.na(origin))
    input_error("'origin' must be one ", cls, " time for ", cls, " event times")
  list(class = cls, origin = origin, tz = attr(times, "tzone"))
}

# Numbers on the model's clock (0 = start of observation).
to_clock <- function(x, scale, what) {
  if (scale$class == "numeric") {
    if (!is.numeric(x) || is.object(x)) input_error(what, " must be numeric, as the event times are")
    # One copy at most (integer times become doubles once; plain doubles from 0 are not copied).
    if (scale$origin == 0) return(as.numeric(x))
    if (is.null(attributes(x))) return(x - as.numeric(scale$origin))
    return(as.numeric(x) - scale$origin)
  }
  if (is.character(x) || is.factor(x)) {
    x <- tryCatch(if (scale$class == "Date") as.Date(as.character(x)) else
                    as.POSIXct(as.character(x), tz = if (is.null(scale$tz)) "" else scale$tz),
                  error = function(e) input_error(what, " must be ", scale$class, " times, as the event times are"))
  }
  if (scale$class == "Date" && inherits(x, "Date"))
    return(as.numeric(difftime(x, scale$origin, units = "days")))
  if (scale$class == "POSIXct" && inherits(x, "POSIXt"))
    return(as.numeric(difftime(as.POSIXct(x), scale$origin, units = "secs")))
  if (is.numeric(x) && !is.object(x)) return(as.numeric(x))
  input_error(what, " must be ", scale$class, " times, as the event times are")
}

# Back from the model's clock to the user's time class.
from_clock <- function(t, scale) {
  switch(scale$class,
         numeric = t + scale$origin,
         Date = scale$origin + t,
         POSIXct = scale$origin + t)
}

# `raw` and `scale`: the column as given and its clock, to show an event
# before the origin in the user's time class.
check_times <- function(t, col, arg = "events", raw = NULL, scale = NULL) {
  if (anyNA(t)) input_error("'", arg, "': column '", col, "' is NA in row ", first_row(is.na(t)))
  if (!length(t)) return(invisible())
  # The extremes tell whether any time is infinite or negative, without a
  # temporary of the column's length.
  low <- min(t)
  high <- max(t)
  if (!is.finite(low) || !is.finite(high))
    input_error("'", arg, "': column '", col, "' is not finite in row ", first_row(!is.finite(t)))
  if (low < 0) {
    k <- first_row(t < 0)
    if (is.null(scale))
      input_error("'", arg, "': column '", col, "' is before the start of observation (negative time) in row ", k)
    input_error("'", arg, "': row ", k, " has ", col, " ", format(raw[k]), ", before 'origin' (",
                format(from_clock(0, scale)), "); events before the origin are not allowed: give an 'origin' ",
                "at or before the earliest ", col, " (", format(raw[which.min(t)]), ")")
  }
}

# ---- actors --------------------------------------------------------------

# Actor labels as text that matches across types: a whole number reads the
# same as a double or an integer (as.character(1e5) gives "1e+05").
label_key <- function(x) {
  out <- as.character(x)
  if (is.double(x)) {
    whole <- which(is.finite(x) & x == trunc(x) & abs(x) < 1e15)
    out[whole] <- sprintf("%.0f", x[whole])
  }
  out
}

# The actor set: from `actors` (a vector of labels, or a data.frame with an
# `actor` column), else the sorted labels found in the events.
# A single whole number n means the actors 1..n (a network has at least two
# actors, so one label alone is never a valid actor set).
actor_set <- function(actors, senders, receivers) {
  if (is.numeric(actors) && !is.object(actors) && length(actors) == 1) {
    if (!is.finite(actors) || actors < 2 || actors != trunc(actors))
      input_error("'actors' is ", format(actors), "; give a number of actors (a whole number of at least 2), ",
                  "a vector of labels or a data.frame with an 'actor' column")
    if (actors > .Machine$integer.max)
      input_error("'actors' is ", format(actors), "; a network has at most ", .Machine$integer.max, " actors")
    return(seq_len(actors))
  }
  if (is.null(actors)) {
    if (is.factor(senders) || is.factor(receivers)) {
      lev <- unique(c(levels(senders), levels(receivers),
                      as.character(senders), as.character(receivers)))
      return(lev)
    }
    all <- c(senders, receivers)
    return(sort(unique(all)))
  }
  if (is.data.frame(actors)) {
    if (!"actor" %in% names(actors)) input_error("'actors' is a data.frame without an 'actor' column")
    labels <- actors$actor
    check_no_na(labels, "actor", "actors")
    labels <- if (is.factor(labels)) as.character(unique(labels)) else unique(labels)
    return(labels)
  }
  if (!is.atomic(actors) || !length(actors)) input_error("'actors' must be a vector of actor labels or a data.frame with an 'actor' column")
  if (anyNA(actors)) input_error("'actors' holds NA at position ", first_row(is.na(actors)))
  if (is.factor(actors)) actors <- as.character(actors)
  if (anyDuplicated(actors)) input_error("'actors' holds the label '", actors[anyDuplicated(actors)], "' twice")
  actors
}

map_actors <- function(x, labels, col, arg = "events") {
  id <- actor_ids(x, labels)
  if (anyNA(id)) {
    k <- first_row(is.na(id))
    input_error("'", arg, "': column '", col, "' holds actor '", label_key(x)[k], "' in row ", k,
                ", which is not in 'actors'")
  }
  id
}

# ---- event streams -------------------------------------------------------

# Relational events: one row per event (time, sender, receiver).
# Returns the stream on the model's clock with actors as 1..n.
prepare_rem_events <- function(events, actors, directed, origin) {
  events <- as_event_frame(events)
  need_columns(events, c("time", "sender", "receiver"))
  if (!nrow(events)) input_error("'events' has no rows")
  check_no_na(events$sender, "sender")
  check_no_na(events$receiver, "receiver")
  scale <- time_scale(events$time, origin)
  if (is.na(scale$class)) input_error("'events': column 'time' must be numeric, Date or POSIXct")
  # Numeric times from origin 0 (to_clock) and actors 1..n are kept as they are, not copied.
  t <- to_clock(events$time, scale, "'events': column 'time'")
  check_times(t, "time", raw = events$time, scale = scale)
  labels <- actor_set(actors, events$sender, events$receiver)
  s <- map_actors(events$sender, labels, "sender")
  r <- map_actors(events$receiver, labels, "receiver")
  loop <- self_loop(s, r)
  if (!is.na(loop)) input_error("'events': row ", loop, " is a self-loop (sender equals receiver)")
  if (length(labels) < 2) input_error("'actors': a network needs at least two actors")
  # Every row is an event: the stream keeps no column of kinds (see stream_kind()).
  list(time = t, sender = s, receiver = r, labels = labels, scale = scale,
       n_rows = nrow(events), row = seq_along(t), actor_order_fixed = actors_ordered(actors, labels))
}

# The first event whose sender is its receiver (NA when none).
self_loop <- function(s, r) first_row_in_blocks(length(s), function(i) s[i] == r[i])

# The kind of every row of an in-memory stream: 1 for an event or a start, 0
# for an end. A relational stream keeps none, all its rows being events.
stream_kind <- function(st) if (is.null(st$kind)) rep(1, length(st$time)) else st$kind

# Whether each row of an in-memory stream (the rows i, by default all) is of
# `kind` with a time in (after, upto].
rows_of_kind <- function(st, kind, after = -Inf, upto = Inf, i = NULL) {
  pick <- function(x) if (is.null(i)) x else x[i]
  t <- pick(st$time)
  at <- t > after
  if (upto < Inf) at <- at & t <= upto
  if (!is.null(st$kind)) at <- at & pick(st$kind) == kind
  else if (kind != 1) at[] <- FALSE
  at
}

# The number of such rows, counted without a temporary as long as the stream
# (of events at sorted times, by two searches).
count_rows <- function(st, kind, after = -Inf, upto = Inf) {
  if (is.null(st$kind)) {
    if (kind != 1) return(0L)
    if (!is.unsorted(st$time)) return(max(0L, findInterval(upto, st$time) - findInterval(after, st$time)))
  }
  rows_in_blocks(length(st$time), function(i) rows_of_kind(st, kind, after, upto, i))
}

# Durational events: either rows (time, sender, receiver, kind) with kind
# start/end (or 1/0), or one row per interaction (sender, receiver, start, end).
prepare_dem_events <- function(events, actors, directed, origin, busy) {
  events <- as_event_frame(events)
  if (!nrow(events)) input_error("'events' has no rows")
  per_interaction <- !"kind" %in% names(events) && all(c("start", "end") %in% names(events))
  if (per_interaction) {
    need_columns(events, c("sender", "receiver", "start", "end"))
    for (col in c("sender", "receiver")) check_no_na(events[[col]], col)
    scale <- time_scale(events$start, origin)
    if (is.na(scale$class)) input_error("'events': column 'start' must be numeric, Date or POSIXct")
    t0 <- to_clock(events$start, scale, "'events': column 'start'")
    check_times(t0, "start", raw = events$start, scale = scale)
    # An interaction without an end is still open at the end of observation.
    closed <- !is.na(events$end)
    t1 <- rep(NA_real_, nrow(events))
    if (any(closed)) t1[closed] <- to_clock(events$end[closed], scale, "'events': column 'end'")
    check_times(ifelse(closed, t1, t0), "end", raw = events$end, scale = scale)
    late <- closed & t1 <= t0
    if (any(late)) input_error("'events': column 'end' is not after 'start' in row ", first_row(late))
    labels <- actor_set(actors, events$sender, events$receiver)
    s <- map_actors(events$sender, labels, "sender")
    r <- map_actors(events$receiver, labels, "receiver")
    row <- c(seq_len(nrow(events)), which(closed))
    time <- c(t0, t1[closed])
    kind <- rep(c(1, 0), c(nrow(events), sum(closed)))
    s <- c(s, s[closed])
    r <- c(r, r[closed])
  } else {
    need_columns(events, c("time", "sender", "receiver", "kind"))
    for (col in c("sender", "receiver", "kind")) check_no_na(events[[col]], col)
    scale <- time_scale(events$time, origin)
    if (is.na(scale$class)) input_error("'events': column 'time' must be numeric, Date or POSIXct")
    time <- to_clock(events$time, scale, "'events': column 'time'")
    check_times(time, "time", raw = events$time, scale = scale)
    k <- events$kind
    kind <- if (is.numeric(k)) ifelse(k == 1, 1, ifelse(k == 0, 0, NA))
            else ifelse(as.character(k) == "start", 1, ifelse(as.character(k) == "end", 0, NA))
    if (anyNA(kind))
      input_error("'events': column 'kind' must be \"start\"/\"end\" (or 1/0); row ", first_row(is.na(kind)),
                  " holds '", as.character(k[first_row(is.na(kind))]), "'")
    labels <- actor_set(actors, events$sender, events$receiver)
    s <- map_actors(events$sender, labels, "sender")
    r <- map_actors(events$receiver, labels, "receiver")
    row <- seq_len(nrow(events))
  }
  if (length(labels) < 2) input_error("'actors': a network needs at least two actors")
  loop <- self_loop(s, r)
  if (!is.na(loop)) input_error("'events': row ", row[loop], " is a self-loop (sender equals receiver)")
  # Ends before starts at one time: an actor who ends one interaction may start the next.
  o <- order(time, kind != 0, row)
  check_interactions(time[o], s[o], r[o], kind[o], row[o], directed, busy, labels)
  list(time = time, sender = s, receiver = r, kind = kind, labels = labels, scale = scale, order = o,
       n_rows = nrow(events), per_interaction = per_interaction, row = row,
       actor_order_fixed = actors_ordered(actors, labels))
}

# Whether the order of the actors is the user's: given by `actors`, or the
# numbers 1..n. Otherwise it is the sorted labels of the events, which an
# unlabelled covariate matrix cannot be assumed to follow.
actors_ordered <- function(actors, labels) {
  !is.null(actors) || (is.numeric(labels) && isTRUE(all(labels == seq_along(labels))))
}

# Events at or before `burn_in` (on the model's clock; 0 = the origin) only
# build history. Says how many, so that nobody mistakes them for modelled ones.
history_message <- function(stream, burn_in, given) {
  # Starts (or events) and ends up to burn_in; an event file counted them when it was read.
  at <- if (is_file_stream(stream)) stream$history
        else c(start = count_rows(stream, 1, upto = burn_in), end = count_rows(stream, 0, upto = burn_in))
  if (!sum(at)) return(invisible())
  relational <- is_file_stream(stream) && stream$model == "rem" || !is_file_stream(stream) && is.null(stream[["order"]])
  count <- function(k, what) paste0(k, " ", what, if (k != 1) "s")
  what <- if (relational) count(at[["start"]], "event")
          else paste0(count(at[["start"]], "start"), " and ", count(at[["end"]], "end"))
  when <- format(from_clock(burn_in, stream$scale))
  message(what, if (given) paste0(" at or before 'burn_in' (", when, ")") else paste0(" at the origin (", when, ")"),
          if (sum(at) == 1 && relational) " only builds history and is not modelled"
          else " only build history and are not modelled", if (!given) "; give an earlier 'origin' to model them")
}

# Every end closes an ongoing interaction of its dyad; a dyad never overlaps
# itself; with busy actors, no start involves an actor already interacting
# (such a start would fall on a dyad that is not at risk and be lost).
check_interactions <- function(time, s, r, kind, row, directed, busy, labels) {
  interaction_checker(directed, busy, "row")(time, s, r, kind, row, function(a) labels[a])
}

# The check of check_interactions over a stream given in pieces, in order:
# a function of one piece (actors as positive whole numbers, `name` giving an
# actor's label) that keeps what is ongoing for the next. `place` says where
# a row is ("row", or a file and "line").
interaction_checker <- function(directed, busy, place) {
  dyads <- numeric(0)
  open <- integer(0)
  dyad_ended <- numeric(0)
  engaged <- integer(0)
  actor_freed <- numeric(0)
  function(time, s, r, kind, row, name) {
    top <- max(s, r)
    if (top > length(engaged)) {
      grow <- top - length(engaged)
      engaged <<- c(engaged, integer(grow))
      actor_freed <<- c(actor_freed, rep(-Inf, grow))
    }
    key <- if (directed) s * 4294967296 + r else pmin(s, r) * 4294967296 + pmax(s, r)
    fresh <- setdiff(unique(key), dyads)
    dyads <<- c(dyads, fresh)
    open <<- c(open, integer(length(fresh)))
    dyad_ended <<- c(dyad_ended, rep(-Inf, length(fresh)))
    key <- match(key, dyads)
    open_k <- open
    ended_k <- dyad_ended
    eng <- engaged
    freed <- actor_freed
    where <- function(i) paste0("'events': ", place, " ", row[i])
    for (i in seq_along(time)) {
      k <- key[i]
      a <- c(s[i], r[i])
      if (kind[i] == 1) {
        if (open_k[k] > 0)
          input_error(where(i), " starts an interaction between '", name(s[i]), "' and '",
                      name(r[i]), "' while one between them is ongoing")
        if (busy && any(eng[a] > 0))
          input_error(where(i), " starts an interaction of '", name(a[eng[a] > 0][1]),
                      "', who is busy in another interaction at that time; use busy = FALSE if actors may ",
                      "interact with several others at once")
        # The dyad would have no time at risk before this start: its interval
        # at risk begins at the very time the start happens.
        if (time[i] > 0 && (ended_k[k] == time[i] || (busy && any(freed[a] == time[i]))))
          input_error(where(i), " starts an interaction at the time an interaction of ",
                      if (ended_k[k] == time[i]) "the same dyad" else paste0("'", name(a[freed[a] == time[i]][1]), "'"),
                      " ends, so the new dyad was never at risk before its start; separate the two times",
                      if (busy && ended_k[k] != time[i]) " or use busy = FALSE" else "")
        open_k[k] <- 1L
        eng[a] <- eng[a] + 1L
      } else {
        if (open_k[k] == 0)
          input_error(where(i), " ends an interaction between '", name(s[i]), "' and '",
                      name(r[i]), "' that is not ongoing (ends are taken before starts at one time)")
        open_k[k] <- 0L
        ended_k[k] <- time[i]
        eng[a] <- eng[a] - 1L
        freed[a[eng[a] == 0]] <- time[i]
      }
    }
    open <<- open_k
    dyad_ended <<- ended_k
    engaged <<- eng
    actor_freed <<- freed
    invisible(TRUE)
  }
}

# The error of a dyad with several events at one time under the ordinal
# likelihood: names the rows of the user's data, the time and the actors of
# design row `k`.
ordinal_tie_error <- function(d, m, k) {
  st <- m$stream
  n <- length(m$labels)
  key <- dyad_key(d$sender[k], d$receiver[k], n, m$directed)
  rows <- sort(unique(st$row[st$time == d$end[k] & dyad_key(st$sender, st$receiver, n, m$directed) == key]))
  input_error("'events': the ordinal likelihood needs at most one event per dyad and time; rows ",
              paste(rows, collapse = ", "), " are ", length(rows), " events between '",
              label_key(m$labels)[d$sender[k]], "' and '", label_key(m$labels)[d$receiver[k]], "' at time ",
              format(from_clock(d$end[k], st$scale)), "; use likelihood = \"interval\", or drop or separate the ",
              "tied events")
}
