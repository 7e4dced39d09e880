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
# an event leaves it (an event at t counts in a window of length w until t + w),
# and the cuts at every tv() break (so that every interval lies in one period)
# and at the end of a burn-in (so that the rows after it start there).
# Rows at one time: ends, then starts and occurrences, then window expiries,
# then cuts. The whole stream as one chunk of replay_chunker().
replay_events <- function(m) {
  st <- m$stream
  replay_chunker(m)(st$time, st$sender, st$receiver, stream_kind(st), last = TRUE, sorted = FALSE)
}

has_periods <- function(m) any(vapply(m$terms, function(t) !is.null(t$break_clock), TRUE))

# The term of a label.
term_of <- function(m, label) m$terms[[match(label, vapply(m$terms, `[[`, "", "label"))]]

# The periods of a tv() term: their bounds, from the origin over the breaks
# to the end of observation, and the names of their columns, "label:(a,b]".
term_periods <- function(m, term) {
  b <- c(0, term$break_clock, m$end_time)
  shown <- vapply(seq_along(b), function(j) format(from_clock(b[j], m$stream$scale)), "")
  list(bounds = b, labels = paste0(term$label, ":(", shown[-length(b)], ",", shown[-1], "]"))
}

# The period of a tv() term's `periods` (term_periods()) holding each time t:
# periods are (a, b], and a time before the first or after the last belongs to it.
period_of <- function(periods, t) {
  pmin(pmax(findInterval(t, periods$bounds, left.open = TRUE), 1L), length(periods$labels))
}

# The column names of the terms `labels`, each tv() term spread over its periods.
period_columns <- function(m, labels) {
  unlist(lapply(labels, function(lab) {
    term <- term_of(m, lab)
    if (is.null(term$break_clock)) lab else term_periods(m, term)$labels
  }))
}

# For each of the terms `labels`, the position among period_columns(m,
# labels) of its column in force at time t > 0 (a period (a, b] holds b).
columns_at <- function(m, labels, t) {
  at <- 0
  out <- integer(length(labels))
  for (i in seq_along(labels)) {
    term <- term_of(m, labels[i])
    periods <- if (is.null(term$break_clock)) 1 else length(term$break_clock) + 1
    out[i] <- at + if (periods == 1) 1 else period_of(term_periods(m, term), t)
    at <- at + periods
  }
  out
}

# The design columns of a rate model: the statistics of its terms, each tv()
# term spread over one column per period (zero outside it).
part_columns <- function(m, tab, rows, labels) {
  X <- tab[rows, labels, drop = FALSE]
  # A rate model without terms keeps its empty columns when another one has tv() terms.
  if (!has_periods(m) || !length(labels)) return(X)
  cols <- list()
  for (lab in labels) {
    term <- term_of(m, lab)
    if (is.null(term$break_clock)) {
      cols[[lab]] <- X[, lab]
      next
    }
    periods <- term_periods(m, term)
    period <- period_of(periods, tab[rows, "end"])
    for (j in seq_along(periods$labels)) cols[[periods$labels[j]]] <- X[, lab] * (period == j)
  }
  do.call(cbind, cols)
}

# Events up to this time (on the model's clock) only build history: the
# origin, or the end of the burn-in.
history_end <- function(m) if (is.null(m$burn_in)) 0 else m$burn_in

# The one description of a model that the native verbs take: the model kind
# and network, the terms (registered family, window length, transformation,
# scale of "sig", covariate index), the covariates (a matrix, or measurement
# times and the matrices measured then) and the window lengths (window k is
# the k-th; its expiry rows have event kind 10 + k). Actor attributes go as
# the attributes (one value per actor) with `attributes`, else as matrices.
model_description <- function(m, attributes = FALSE) {
  num <- function(x) if (is.null(x)) NA_real_ else as.numeric(x)
  covs <- m$term_covariates
  if (!attributes) covs <- lapply(covs, covariate_matrices)
  has_cov <- !vapply(covs, is.null, TRUE)
  index <- rep(NA_real_, length(covs))
  index[has_cov] <- seq_len(sum(has_cov))
  terms <- list(family = vapply(m$terms, `[[`, "", "family"),
                label = vapply(m$terms, `[[`, "", "label"),
                window = vapply(m$terms, function(t) num(t$window), 0),
                transformation = vapply(m$terms, `[[`, "", "transformation"),
                scale = vapply(m$terms, function(t) num(t$scale), 0),
                covariate = index)
  list(kind = m$model, n_actors = length(m$labels), directed = m$directed, ignore_availability = !m$busy,
       block_labels = NULL, terms = terms, covariates = unname(covs[has_cov]),
       windows = as.numeric(unlist(m$windows)))
}

# The interval table of the model's stream, with named columns.
replay_table <- function(m, progress = FALSE) {
  tab <- .Call(`_dyadix_model_table`, model_description(m), replay_events(m), history_end(m), m$end_time, progress)
  colnames(tab) <- c(table_columns, vapply(m$terms, `[[`, "", "label"))
  tab
}

# Number of events of `kind` on each table row's dyad at the row's end time.
event_counts <- function(tab, m, kind) {
  st <- m$stream
  n <- length(m$labels)
  at <- rows_of_kind(st, kind, after = history_end(m))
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

# Whether merging intervals with equal statistics pays: not when a term's
# values rarely repeat (durations, or a covariate with a distinct value for
# most dyads), where the aggregated table would be about as long as the full one.
aggregation_helps <- function(m) {
  if (any(grepl("current_interaction", vapply(m$terms, `[[`, "", "native")))) return(FALSE)
  n <- length(m$labels)
  dyads <- if (m$directed) n * (n - 1) else n * (n - 1) / 2
  continuous <- function(x) {
    if (is.list(x)) return(any(vapply(x, continuous, TRUE)))
    is.matrix(x) && nrow(x) == n && length(unique(x[row(x) != col(x)])) > max(50, dyads / 4)
  }
  !any(vapply(lapply(m$term_covariates, covariate_matrices), function(x) continuous(if (is.matrix(x)) x else x$values),
              TRUE))
}

# The design from the aggregated replay: one row per distinct key (statistics,
# risk type, actors with actor effects) with summed events and exposure. The
# Poisson fit on these rows is the fit on the interval table, with the same
# log-likelihood of the rates.
aggregated_design <- function(m, progress = FALSE) {
  ev <- replay_events(m)
  description <- model_description(m)
  sender <- m$effects %in% c("sender", "both")
  receiver <- m$effects %in% c("receiver", "both")
  shards <- if (is.null(m$shards)) 1L else m$shards
  agg <- if (shards > 1) {
    aggregate_shards(ev, description, m$end_time, sender, receiver, shards, start = history_end(m))
  } else {
    .Call(`_dyadix_model_aggregated`, description, ev, history_end(m), m$end_time, sender, receiver, FALSE, progress)
  }
  tab <- agg$table
  colnames(tab)[seq_along(m$terms)] <- vapply(m$terms, `[[`, "", "label")
  parts <- lapply(m$parts, function(p) {
    status <- if (p$risk == "end") 1 else 0
    rows <- if (m$model == "rem") seq_len(nrow(tab)) else which(tab[, "status"] == status)
    kind <- modelled_kind(p)
    y <- tab[rows, "events"]
    expected <- count_rows(m$stream, kind, after = history_end(m))
    if (sum(y) != expected)
      stop("internal error: ", expected - sum(y), " events fall on rows not at risk", call. = FALSE)
    X <- tab[rows, p$labels, drop = FALSE]
    if (p$intercept) X <- cbind(`(Intercept)` = 1, X)
    exposure <- tab[rows, "exposure"]
    list(X = X, y = y, exposure = exposure,
         sender = if (sender) as.integer(tab[rows, "sender"]), receiver = if (receiver) as.integer(tab[rows, "receiver"]),
         intervals = tab[rows, "intervals"], n_intervals = sum(tab[rows, "intervals"]), n_rows = length(rows))
  })
  list(parts = parts, n_intervals = agg$intervals + agg$unavailable_intervals, aggregated = TRUE,
       shards = if (is.null(agg$shards)) 1L else agg$shards, shard_bounds = agg$bounds)
}

# The design of every rate model: ONE place where the replay output becomes
# the engine's input (X, y, exposure, actor codes, interval bounds). The
# interval likelihood fits the aggregated table where merging pays (and
# always when the replay runs in time shards); the
# ordinal likelihood needs every interval's bounds.
build_design <- function(m, progress = FALSE,
                         aggregate = m$likelihood == "interval" && !has_periods(m) &&
                           (aggregation_helps(m) || isTRUE(m$shards > 1))) {
  if (isTRUE(m$shards > 1) && has_periods(m))
    input_error("'shards': a model with tv() terms is replayed in one piece; use shards = 1")
  if (aggregate) return(aggregated_design(m, progress))
  tab <- replay_table(m, progress)
  parts <- lapply(m$parts, function(p) {
    risk <- switch(p$risk,
                   event = rep(TRUE, nrow(tab)),
                   start = tab[, "status"] == 0 &
                     (!m$busy | (tab[, "sender_available"] == 1 & tab[, "receiver_available"] == 1)),
                   end = tab[, "status"] == 1)
    kind <- modelled_kind(p)
    y <- event_counts(tab, m, kind)
    expected <- count_rows(m$stream, kind, after = history_end(m))
    if (sum(y[risk]) != expected)
      stop("internal error: ", expected - sum(y[risk]), " events fall on rows not at risk", call. = FALSE)
    rows <- which(risk)
    X <- part_columns(m, tab, rows, p$labels)
    if (p$intercept) X <- cbind(`(Intercept)` = 1, X)
    list(X = X, y = y[rows], exposure = tab[rows, "end"] - tab[rows, "start"],
         sender = as.integer(tab[rows, "sender"]), receiver = as.integer(tab[rows, "receiver"]),
         start = tab[rows, "start"], end = tab[rows, "end"], n_intervals = length(rows), n_rows = length(rows))
  })
  list(parts = parts, n_intervals = nrow(tab), aggregated = FALSE)
}
