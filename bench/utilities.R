# Benchmark: do_call_full_cpp and topk_indices against their base-R equivalents.
# Run from the repository root after `make install`:  Rscript bench/utilities.R
# Peak memory as in bench/measure.R.
.libPaths(c(normalizePath(Sys.getenv("DYADIX_LIB", ".lib")), .libPaths()))  # DYADIX_LIB: another library
suppressPackageStartupMessages(library(dyadix))

source("bench/measure.R")

base_r_intervals <- function(snaps, closing) {
  f <- do.call(rbind, snaps)
  f <- f[order(f[, 2], f[, 1]), , drop = FALSE]
  n <- nrow(f)
  same <- c(f[-1, 2] == f[-n, 2], FALSE)
  end <- ifelse(same, c(f[-1, 1], NA), closing)
  flag <- ifelse(same, c(f[-1, 4], NA), 0)
  out <- cbind(end, f[, 1:3, drop = FALSE], flag, f[, 5:ncol(f), drop = FALSE])
  out[out[, 1] != out[, 2], , drop = FALSE]
}

set.seed(1)
n_snap <- 1000; rows_per <- 1000; n_col <- 20; n_keys <- 1e5
snaps <- lapply(seq_len(n_snap), function(i) {
  m <- matrix(runif(rows_per * n_col), rows_per, n_col)
  m[, 1] <- i
  m[, 2] <- sample.int(n_keys, rows_per)
  m
})
out_mb <- function(m) prod(dim(m)) * 8 / 2^20

which <- commandArgs(trailingOnly = TRUE)
if (length(which) == 0) which <- c("cpp", "base", "topk")
if ("cpp" %in% which) {
  r <- measure(function() do_call_full_cpp(snaps, n_snap + 1))
  cat(sprintf("do_call_full_cpp: %.2f s, peak +%.0f MB, output %.0f MB (%d x %d)\n",
              r$seconds, r$peak_mb, out_mb(r$result), nrow(r$result), ncol(r$result)))
}
if ("base" %in% which) {
  r <- measure(function() base_r_intervals(snaps, n_snap + 1))
  cat(sprintf("base R:           %.2f s, peak +%.0f MB, output %.0f MB\n",
              r$seconds, r$peak_mb, out_mb(r$result)))
}
if ("topk" %in% which) {
  x <- rnorm(1e6)
  for (k in c(10, 1000, 1e5, 1e6)) {
    a <- measure(function() topk_indices(x, k))
    b <- measure(function() order(-x)[seq_len(k)])
    stopifnot(identical(c(a$result), b$result - 1))
    cat(sprintf("topk_indices k=%-7d %.3f s (peak +%.0f MB) | order(-x)[1:k] %.3f s (peak +%.0f MB)\n",
                as.integer(k), a$seconds, a$peak_mb, b$seconds, b$peak_mb))
  }
}
