# Benchmark: the aggregated replay in time shards on future workers against
# the single replay. Run from the repository root after `make install`:
#   Rscript bench/shard.R [rem200|rem1000] [EVENTS] [SHARDS...]
# Workload: rem200 of bench/workloads.R (n = 200 directed actors, 10 relational
# terms, default 50,000 events; rem1000: n = 1000, six terms whose values
# repeat), shards default 1 2 4, under
# plan(multisession, workers = 2). K = 1 is the single replay in this process
# (what rem() runs with shards = 1). For K > 1 it reports the wall time of the
# sharded replay (futures, transfer, adding the rows by key) and of the fit,
# the speed-up over K = 1, and per shard: its span of event rows, the worker's
# elapsed and CPU time, and the share of it that is burn-in (the burn-in alone
# replayed afterwards in this process). Also the cost ratio of an event row
# replayed in its own shard to one replayed as burn-in (shard_own_cost).
.libPaths(c(normalizePath(Sys.getenv("DYADIX_LIB", ".lib")), .libPaths()))  # DYADIX_LIB: another library
suppressPackageStartupMessages(library(dyadix))
args <- commandArgs(trailingOnly = TRUE)
workload <- if (length(args) > 0) args[1] else "rem200"
size <- if (length(args) > 1) as.numeric(args[2]) else 5e4
shard_counts <- if (length(args) > 2) as.integer(args[-(1:2)]) else c(1L, 2L, 4L)
source("bench/workloads.R")
w <- bench_workload(workload, size)
n <- w$n
terms <- w$terms
covariates <- w$covariates
events <- w$events
trans <- w$transformations
closing <- w$closing

ns <- asNamespace("dyadix")
fit_rows <- function(tab) {
  X <- cbind(intercept = 1, tab[, terms, drop = FALSE])
  ns$fit_poisson(X, tab[, "events"], tab[, "exposure"])$coefficients
}
cpu_now <- function() sum(proc.time()[c("user.self", "sys.self")])

cat(sprintf("%s workload: n = %d, %d events, %s; load: %s\n", workload, n, as.integer(size), format(Sys.time()),
            trimws(sub(".*load average:", "", system("uptime", intern = TRUE)))))

# Cost of a row replayed in its own shard relative to a burn-in row.
burn_all <- system.time(preprocess_rem_aggregated(events, terms, covariates, trans, n,
                                                  start_time = closing, closing_time = closing))
own_all <- system.time(single <- preprocess_rem_aggregated(events, terms, covariates, trans, n,
                                                           closing_time = closing))
cat(sprintf("single replay: %.1f s wall, %.1f s CPU; burn-in only: %.1f s wall, %.1f s CPU; own/burn-in cost %.2f\n",
            own_all[["elapsed"]], own_all[["user.self"]], burn_all[["elapsed"]], burn_all[["user.self"]],
            own_all[["user.self"]] / burn_all[["user.self"]]))
cat(sprintf("  %.0f intervals in %.0f keys (%.2f per key), %.0f MB held\n", single$intervals, single$keys,
            single$intervals / single$keys, single$bytes / 2^20))

future::plan(future::multisession, workers = 2)
# Workers start and load dyadix before the clock runs.
invisible(future::value(lapply(1:2, function(i) future::future(requireNamespace("dyadix"), seed = NULL))))

base <- NULL
for (k in shard_counts) {
  if (k == 1) {
    wall <- system.time({
      cpu0 <- cpu_now()
      replay_s <- system.time(agg <- preprocess_rem_aggregated(events, terms, covariates, trans, n,
                                                               closing_time = closing))[["elapsed"]]
      fit_s <- system.time(beta <- fit_rows(agg$table))[["elapsed"]]
    })[["elapsed"]]
    base <- c(replay = replay_s, total = wall)
    base_beta <- beta
    cat(sprintf("K = 1: replay %.1f s, fit %.1f s, total %.1f s wall (master CPU %.1f s)\n", replay_s, fit_s, wall,
                cpu_now() - cpu0))
    next
  }
  cpu0 <- cpu_now()
  wall <- system.time({
    replay_s <- system.time(agg <- ns$aggregate_shards(events, bench_description(w), closing, FALSE, FALSE,
                                                       k))[["elapsed"]]
    fit_s <- system.time(beta <- fit_rows(agg$table))[["elapsed"]]
  })[["elapsed"]]
  master_cpu <- cpu_now() - cpu0
  cat(sprintf("K = %d (%d run): replay %.1f s, fit %.1f s, total %.1f s wall; master CPU %.1f s, workers CPU %.1f s\n",
              k, agg$shards, replay_s, fit_s, wall, master_cpu, sum(agg$shard_seconds[, "cpu"])))
  if (!is.null(base))
    cat(sprintf("  speed-up over K = 1: replay %.2fx, end to end %.2fx; max |coefficient difference| %.1e\n",
                base[["replay"]] / replay_s, base[["total"]] / wall, max(abs(beta - base_beta))))
  cat(sprintf("  rows %d (K = 1: %d), intervals %.0f (K = 1: %.0f); futures until all values are back %.1f s, adding by key %.1f s\n",
              nrow(agg$table), nrow(single$table), agg$intervals, single$intervals, agg$master_seconds[["run"]],
              agg$master_seconds[["combine"]]))
  # Burn-in of each shard alone, in this process.
  starts <- c(0, agg$bounds)
  for (j in seq_len(agg$shards)) {
    burn <- if (starts[j] > 0) system.time(preprocess_rem_aggregated(
      events[events[, 1] <= starts[j], , drop = FALSE], terms, covariates, trans, n, start_time = starts[j],
      closing_time = starts[j]))[["user.self"]] else 0
    own_rows <- sum(events[, 1] > starts[j] & events[, 1] <= c(agg$bounds, Inf)[j])
    cat(sprintf("  shard %d: from %.1f, %d burn-in rows, %d own rows; worker %.1f s wall, %.1f s CPU; burn-in %.1f s CPU (%.0f%%)\n",
                j, starts[j], sum(events[, 1] <= starts[j]), own_rows, agg$shard_seconds[j, "elapsed"],
                agg$shard_seconds[j, "cpu"], burn, 100 * burn / agg$shard_seconds[j, "cpu"]))
  }
}
future::plan(future::sequential)
