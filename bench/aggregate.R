# Benchmark: aggregated preprocessing and fit against full preprocessing and fit.
# Run from the repository root after `make install`, one process per mode so that
# each peak memory is its own:
#   Rscript bench/aggregate.R rem200 aggregated   # n = 200, 50,000 events
#   Rscript bench/aggregate.R rem200 full
#   Rscript bench/aggregate.R rem1000 aggregated  # n = 1000, 10^6 events (long)
# An optional third argument overrides the number of events.
# Prints the replay and fit times, the table size, distinct keys, intervals merged
# and the process's peak resident memory (VmHWM).
.libPaths(c(normalizePath(Sys.getenv("DYADIX_LIB", ".lib")), .libPaths()))  # DYADIX_LIB: another library
suppressPackageStartupMessages(library(dyadix))
args <- commandArgs(trailingOnly = TRUE)
workload <- if (length(args) > 0) args[1] else "rem200"
mode <- if (length(args) > 1) args[2] else "aggregated"
source("bench/workloads.R")

peak_mb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(gsub("[^0-9]", "", grep("^VmHWM", status, value = TRUE))) / 1024
}

w <- bench_workload(workload, if (length(args) > 2) as.numeric(args[3]))
n <- w$n
size <- w$size
terms <- w$terms
covariates <- w$covariates
events <- w$events
transformations <- w$transformations
closing <- w$closing

# The Poisson fit with offset log(exposure): the package's engine when present,
# else glm.fit on the same columns plus an intercept.
fit <- function(X, y, exposure) {
  X <- cbind(intercept = 1, X)
  engine <- tryCatch(get("fit_poisson", asNamespace("dyadix")), error = function(e) NULL)
  if (!is.null(engine)) return(engine(X, y, exposure)$coefficients)
  coef(glm.fit(X, y, offset = log(exposure), family = poisson()))
}

if (mode == "aggregated") {
  replay_s <- system.time(agg <- preprocess_rem_aggregated(events, terms, covariates, transformations, n,
                                                           closing_time = closing))[["elapsed"]]
  tab <- agg$table
  fit_s <- system.time(beta <- fit(tab[, terms, drop = FALSE], tab[, "events"], tab[, "exposure"]))[["elapsed"]]
  cat(sprintf("%s aggregated: n = %d, %d events: %.0f intervals merged into %.0f keys (%.1f per key), %.0f MB held\n",
              workload, n, as.integer(size), agg$intervals, agg$keys, agg$intervals / agg$keys, agg$bytes / 2^20))
} else {
  replay_s <- system.time(tab <- preprocess_rem(events, terms, covariates, transformations, n,
                                                closing_time = closing))[["elapsed"]]
  table_mb <- prod(dim(tab)) * 8 / 2^20
  X <- tab[, 9 + seq_along(terms), drop = FALSE]
  colnames(X) <- terms
  fit_s <- system.time(beta <- fit(X, tab[, 5], tab[, 1] - tab[, 2]))[["elapsed"]]
  cat(sprintf("%s full: n = %d, %d events: %d interval rows (%.0f MB table)\n", workload, n, as.integer(size),
              nrow(tab), table_mb))
}
cat(sprintf("  replay %.1f s, fit %.1f s, total %.1f s, peak memory %.0f MB\n", replay_s, fit_s, replay_s + fit_s,
            peak_mb()))
cat("  coefficients:", format(signif(beta, 8)), "\n")
cat(sprintf("figure %s_replay_s %.6g\nfigure %s_fit_s %.6g\n", mode, replay_s, mode, fit_s))
