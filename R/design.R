# From a model description to what the fitting engine needs: one replay of
# the event stream into the interval table, then per rate model (the
# relational model has one, the durational model a start and an end model)
# the rows at risk with their statistics, event counts and exposures.

table_columns <- c("end", "start", "dyad", "status", "event", "sender", "receiver",
                   "sender_available", "receiver_available")

# Key of a dyad for matching events to table rows.
dyad_key <- function(s, r, n, directed) {
  if (directed) (s - 1) * n + r else (pmin(s, r) - 1) * n + pmax(s, r)
}

# The native event matrix: the events, plus for every window the rows at which
# an event leaves it (an event at t counts in a window of length w until t + w).
# Rows at one time: ends, then starts and occurrences, then window expiries.
replay_events <- function(m) {
  st <- m$stream
  ev <- cbind(st$time, st$sender, st$receiver, st$kind)
  order_key <- ifelse(st$kind == 0, 0, 1)
  if (length(m$windows)) {
    entered <- ev[ev[, 4] == 1, , drop = FALSE]
    for (j in seq_along(m$windows)) {
      leave <- entered[, 1] + m$windows[[j]]
      keep <- leave < m$end_time
      ev <- rbind(ev, cbind(leave[keep], entered[keep, 2], entered[keep, 3], 10 + j))
      order_key <- c(order_key, rep(2, sum(keep)))
    }
  }
  ev[order(ev[, 1], order_key), , drop = FALSE]
}

# The interval table of the model's stream, with named columns.
replay_table <- function(m, progress = FALSE) {
  ev <- replay_events(m)
  natives <- vapply(m$terms, `[[`, "", "native")
  trans <- vapply(m$terms, `[[`, "", "transformation")
  windows <- if (length(m$windows)) stats::setNames(seq_along(m$windows), window_text(unlist(m$windows))) else NULL
  tab <- if (m$model == "rem") {
    .Call(`_dyadix_preprocess_rem`, ev, natives, m$covariate_list, trans, length(m$labels), progress,
          m$directed, windows, 0, m$end_time)
  } else {
    .Call(`_dyadix_preprocess`, ev, natives, m$covariate_list, trans, length(m$labels), progress,
          m$directed, !m$busy, windows, 0, m$end_time)
  }
  colnames(tab) <- c(table_columns, vapply(m$terms, `[[`, "", "label"))
  tab
}

# Number of events of `kind` on each table row's dyad at the row's end time.
event_counts <- function(tab, m, kind) {
  st <- m$stream
  n <- length(m$labels)
  at <- st$kind == kind & st$time > 0
  times <- unique(st$time[at])
  span <- n * n
  ev_key <- dyad_key(st$sender[at], st$receiver[at], n, m$directed) + span * (match(st$time[at], times) - 1)
  y <- numeric(nrow(tab))
  flagged <- which(tab[, "event"] == 1)
  row_key <- dyad_key(tab[flagged, "sender"], tab[flagged, "receiver"], n, m$directed) +
    span * (match(tab[flagged, "end"], times) - 1)
  keys <- unique(ev_key)
  counts <- tabulate(match(ev_key, keys), length(keys))
  y[flagged] <- counts[match(row_key, keys)]
  y[is.na(y)] <- 0
  y
}

# The design of every rate model: ONE place where the replay output becomes
# the engine's input (X, y, exposure, actor codes, interval bounds).
build_design <- function(m, progress = FALSE) {
  tab <- replay_table(m, progress)
  parts <- lapply(m$parts, function(p) {
    risk <- switch(p$risk,
                   event = rep(TRUE, nrow(tab)),
                   start = tab[, "status"] == 0 &
                     (!m$busy | (tab[, "sender_available"] == 1 & tab[, "receiver_available"] == 1)),
                   end = tab[, "status"] == 1)
    kind <- if (p$risk == "end") 0 else 1
    y <- event_counts(tab, m, kind)
    expected <- sum(m$stream$kind == kind & m$stream$time > 0)
    if (sum(y[risk]) != expected)
      stop("internal error: ", expected - sum(y[risk]), " events fall on rows not at risk", call. = FALSE)
    rows <- which(risk)
    X <- tab[rows, p$labels, drop = FALSE]
    if (p$intercept) X <- cbind(`(Intercept)` = 1, X)
    list(X = X, y = y[rows], exposure = tab[rows, "end"] - tab[rows, "start"],
         sender = as.integer(tab[rows, "sender"]), receiver = as.integer(tab[rows, "receiver"]),
         start = tab[rows, "start"], end = tab[rows, "end"], n_intervals = length(rows))
  })
  list(parts = parts, n_intervals = nrow(tab))
}
