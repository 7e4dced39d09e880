# Benchmark: preprocessing of durational (DEM) and relational (REM) event streams.
# Run from the repository root after `make install`:
#   /usr/bin/time -v Rscript bench/preprocess.R dem 10000
#   /usr/bin/time -v Rscript bench/preprocess.R rem 50000
# The second argument is the number of interactions (dem) or events (rem).
# Prints wall time of the preprocessing call, interval rows, rows per second and the
# size of the returned table; peak memory comes from /usr/bin/time -v.
.libPaths(c(normalizePath(Sys.getenv("DYADIX_LIB", ".lib")), .libPaths()))  # DYADIX_LIB: another library
suppressPackageStartupMessages(library(dyadix))
args <- commandArgs(trailingOnly = TRUE)
model <- if (length(args) > 0) args[1] else "dem"
size <- if (length(args) > 1) as.numeric(args[2]) else if (model == "dem") 1e4 else 5e4
source("bench/workloads.R")
set.seed(42)

if (model == "dem") {
  n <- 100
  pairs <- random_pairs(size, n)
  start <- sort(runif(size, 0, size / 10))
  end <- start + rexp(size, 1)
  events <- rbind(cbind(start, pairs, 1), cbind(end, pairs, 0))
  terms <- c("degree_out_sender", "degree_in_receiver", "general_count_out_sender",
             "general_count_in_receiver", "inertia", "reciprocity", "general_common_partner_OTP",
             "general_triangle_OSP", "current_degree_out_sender", "current_interaction")
  run <- function() preprocess(events, terms, vector("list", 10), rep("identity", 10), n,
                               directed = TRUE, ignore_availability = FALSE)
} else {
  n <- 200
  pairs <- random_pairs(size, n)
  events <- cbind(sort(runif(size, 0, size / 10)), pairs, 1)
  covariate <- matrix(rnorm(n * n), n, n)
  terms <- c("inertia", "reciprocity", "degree_out_sender", "degree_in_sender", "degree_out_receiver",
             "degree_in_receiver", "general_common_partner_OTP", "general_common_partner_ITP", "psABBA",
             "similarity")
  covariates <- c(vector("list", 9), list(covariate))
  run <- function() preprocess_rem(events, terms, covariates, rep("identity", 10), n, directed = TRUE)
}

seconds <- system.time(table <- run())[["elapsed"]]
cat(sprintf("%s: n = %d, %d %s, %d interval rows x %d columns (%.0f MB)\n", model, n, as.integer(size),
            if (model == "dem") "interactions" else "events", nrow(table), ncol(table),
            prod(dim(table)) * 8 / 2^20))
cat(sprintf("  %.2f s, %.2f million interval rows per second, %.0f events per second\n", seconds,
            nrow(table) / seconds / 1e6, nrow(events) / seconds))
cat(sprintf("figure preprocess_%s_s %.6g\nfigure preprocess_%s_rows_per_s %.6g\n", model, seconds, model,
            nrow(table) / seconds))
