# Time-sharded aggregated replay on the future framework. The observation
# window is cut at change points into shards; each shard is one future that
# replays the events before its start without output (burn-in) and aggregates
# its own intervals. The shards' rows, summed by key, are the rows of the
# single replay: an interval in progress at a boundary is split into two
# pieces of one key whose exposures add up; it is counted once (in the shard
# where it began) and its log term is taken where it ends, over its whole length.

# Cost of replaying one event row inside its own shard (terms, cutting the
# changed rows, key look-ups), relative to replaying it as burn-in (terms
# only). Measured by bench/shard.R: 20-37 on the relational benchmark workload,
# whose keys rarely repeat, 6.7 on one whose keys repeat (see bench/README.md).
shard_own_cost <- 20

check_shards <- function(shards) {
  if (!is.numeric(shards) || length(shards) != 1 || is.na(shards) || !is.finite(shards) || shards < 1 ||
      shards != floor(shards))
    input_error("'shards' must be one whole number of at least 1 (the number of time shards), not ", value_text(shards))
  if (shards > 1 && !requireNamespace("future", quietly = TRUE))
    input_error("'shards' > 1 runs the shards as futures and needs the package 'future'; install it or use ",
                "shards = 1")
  # More shards than change points are not made anyway.
  as.integer(min(shards, .Machine$integer.max))
}

# The number of shards of rem() / dem(), validated against the likelihood
# and the method of fit. The streaming fit's blocks add up per event under
# either likelihood, and sampled risk sets are drawn per block; the table's
# shards need the interval likelihood.
shard_setting <- function(shards, likelihood, method = "table") {
  shards <- check_shards(shards)
  if (shards > 1 && likelihood != "interval" && method == "table")
    input_error("'shards': time shards need likelihood = \"interval\" with method = \"table\" (the ordinal ",
                "likelihood needs every interval's bounds); method = \"stream\" fits it in time blocks")
  shards
}

# Change points of a replay: the event rows' times and the measurement times
# of the time-varying covariates of the model description.
replay_changepoints <- function(events, description) {
  measured <- unlist(lapply(description$covariates, function(x) if (is.list(x)) x$times))
  sort(unique(c(events[, 1], measured)))
}

# Shard boundaries (without the start and the end). A shard's work is the replay of
# every event row before its start (burn-in, cost 1 per row) plus its own rows
# (cost `own_cost` per row). Equal work per shard puts the k-th boundary after
# N (1 - q^k) / (1 - q^K) rows, q = 1 - 1 / own_cost: later shards, with more
# burn-in, own fewer rows (`share(k, K)`, when given, sets the share of rows
# before the k-th boundary instead). A boundary must be a change point later than `start`
# (0, or the end of the model's burn-in) and before the last event row, more
# than 1e-10 before the next change point (the burn-in takes change points up
# to start + 1e-10) and not before the first event row (every shard has
# events), so that the rows of the shards up to it and of the shards after it are the same change points as in
# the single replay. Targets are moved down to the nearest such change point
# (distinct ones: a stream with fewer such change points gets fewer shards).
shard_bounds <- function(times, changepoints, shards, own_cost = shard_own_cost, start = 0, share = NULL) {
  n <- length(times)
  if (shards < 2 || n < 2) return(numeric(0))
  ok <- changepoints > start & changepoints >= times[1] & changepoints < times[n] & c(diff(changepoints) > 1e-10, FALSE)
  valid <- changepoints[ok]
  if (!length(valid)) return(numeric(0))
  shards <- min(shards, length(valid) + 1)
  k <- seq_len(shards - 1)
  q <- 1 - 1 / own_cost
  share <- if (!is.null(share)) share(k, shards) else if (q > 0) (1 - q^k) / (1 - q^shards) else k / shards
  at <- findInterval(times[pmax(1, ceiling(n * share))], valid)
  # Targets that fall on one change point are spread over the ones before it.
  for (j in rev(seq_along(at))) at[j] <- min(at[j], if (j < length(at)) at[j + 1] - 1 else length(valid))
  valid[at[at >= 1]]
}

# The task of shard k: the event rows up to its end and the model description
# with the covariate measurements up to its end (the last shard gets
# everything). Tasks are made one at a time as futures start, so that the
# master holds few copies.
shard_task <- function(k, events, description, end_time, sender, receiver, bounds, start = 0) {
  starts <- c(start, bounds)
  ends <- c(bounds, end_time)
  last <- length(starts)
  upto <- if (k < last) ends[k] else Inf
  if (k < last) description$covariates <- lapply(description$covariates, function(x) {
    if (!is.list(x) || is.null(x$times)) return(x)
    keep <- x$times <= upto
    x$times <- x$times[keep]
    x$values <- x$values[keep]
    x
  })
  list(events = events[events[, 1] <= upto, , drop = FALSE], description = description, start = starts[k],
       closing = if (k < last) ends[k] else end_time, sender = sender, receiver = receiver)
}

# What a worker runs: the aggregated replay of one shard, with its time.
shard_replay <- function(task) {
  clock <- proc.time()
  out <- .Call(`_dyadix_model_aggregated`, task$description, task$events, task$start, task$closing, task$sender,
               task$receiver, TRUE, FALSE)
  used <- proc.time() - clock
  out$seconds <- c(elapsed = used[["elapsed"]], cpu = used[["user.self"]] + used[["sys.self"]])
  out
}

# Runs one future per task (task_of(k), k = 1..total) under the plan the user
# set and collects the values in order; a failure ends in an error naming the
# shard.
run_shards <- function(total, task_of, worker = shard_replay) {
  fail <- function(k, e) stop("shard ", k, " of ", total, ": ", conditionMessage(e), call. = FALSE)
  futures <- lapply(seq_len(total), function(k) tryCatch(
    future::future(quote(worker(task)), substitute = FALSE,
                   globals = list(worker = worker, task = task_of(k)), packages = "dyadix", seed = NULL),
    error = function(e) fail(k, e)))
  lapply(seq_len(total), function(k) tryCatch(future::value(futures[[k]]), error = function(e) fail(k, e)))
}

# The shards' tables added up by key: one row per distinct key (term values,
# status, actors; compared as the replay compares them) with exposure, events
# and intervals summed.
combine_shards <- function(results) {
  names <- colnames(results[[1]]$table)
  table <- .Call(`_dyadix_add_aggregated_rows`, lapply(results, `[[`, "table"), names[seq_len(length(names) - 3)])
  total <- function(name) sum(vapply(results, function(r) as.numeric(r[[name]]), 0))
  list(table = table, keys = nrow(table), intervals = sum(table[, "intervals"]),
       unavailable_intervals = total("unavailable_intervals"), unavailable_events = total("unavailable_events"),
       bytes = max(vapply(results, function(r) as.numeric(r$bytes), 0)),
       closing_time = results[[length(results)]]$closing_time,
       interval_log_terms = Reduce(`+`, lapply(results, `[[`, "interval_log_terms")))
}

# The aggregated replay of a native event matrix in time shards (at `bounds`,
# which must be valid boundaries, or at the balanced ones).
aggregate_shards <- function(events, description, end_time, sender, receiver, shards, start = 0,
                             bounds = shard_bounds(events[, 1], replay_changepoints(events, description), shards,
                                                   start = start)) {
  events <- events[order(events[, 1]), , drop = FALSE]
  total <- length(bounds) + 1L
  task_of <- function(k) shard_task(k, events, description, end_time, sender, receiver, bounds, start)
  clock <- proc.time()[["elapsed"]]
  results <- run_shards(total, task_of)
  ran <- proc.time()[["elapsed"]]
  out <- combine_shards(results)
  out$master_seconds <- c(run = ran - clock, combine = proc.time()[["elapsed"]] - ran)
  out$shards <- total
  out$bounds <- bounds
  out$shard_seconds <- do.call(rbind, lapply(results, `[[`, "seconds"))
  out
}
