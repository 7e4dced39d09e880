# Benchmark: model fits from a formula (rem(), dem()) with the dyadix installed
# in a given library. Run from the repository root:
#   Rscript bench/models.R LIBRARY_PATH [rem] [ordinal] [dem]   (default: all)
#   rem      rem(), Poisson likelihood: n = 200 directed actors, 20,000 events
#            (structured_stream() of bench/workloads.R), six statistics
#   ordinal  rem(..., likelihood = "ordinal") on the first 3,000 of those events
#   dem      dem(), busy actors: n = 100 directed actors, 30,000 proposed
#            interactions (uniform pairs, exponential durations), those whose
#            actors are free kept; four start and two end statistics
# The streams are drawn in base R. Only the rem() / dem() call is timed; prints
# seconds, "figure NAME VALUE" lines (read by bench/ab.sh) and the coefficients,
# which must agree between builds.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1) stop("usage: Rscript bench/models.R LIBRARY_PATH [rem] [ordinal] [dem]")
.libPaths(c(normalizePath(args[1], mustWork = TRUE), .libPaths()))
suppressPackageStartupMessages(library(dyadix))
source("bench/workloads.R")
parts <- if (length(args) > 1) args[-1] else c("rem", "ordinal", "dem")
cat(sprintf("dyadix from %s\n", find.package("dyadix")))

report <- function(label, seconds, fit, rows) {
  cat(sprintf("%s: %d events, fit in %.2f s\n", label, rows, seconds))
  cat(sprintf("figure fit_%s_s %.6g\n", label, seconds))
  print(signif(coef(fit), 8))
}

if (any(c("rem", "ordinal") %in% parts)) {
  n <- 200
  size <- 20000
  events <- structured_stream(n, size)
  formula <- ~ inertia + reciprocity + degree_out_sender + degree_in_receiver + general_common_partner_OTP + psABBA
  if ("rem" %in% parts) {
    seconds <- system.time(fit <- rem(formula, events, actors = seq_len(n)))[["elapsed"]]
    report("rem", seconds, fit, size)
  }
  if ("ordinal" %in% parts) {
    part <- events[1:3000, ]
    seconds <- system.time(fit <- rem(formula, part, actors = seq_len(n), likelihood = "ordinal"))[["elapsed"]]
    report("ordinal", seconds, fit, nrow(part))
  }
}

if ("dem" %in% parts) {
  set.seed(42)
  n <- 100
  size <- 30000
  pairs <- random_pairs(size, n)
  start <- sort(runif(size, 0, size / 20))
  end <- start + rexp(size, 2)
  # Keep an interaction only when both its actors are free at its start.
  free_at <- numeric(n)
  keep <- logical(size)
  for (i in seq_len(size)) {
    s <- pairs[i, 1]
    r <- pairs[i, 2]
    if (free_at[s] <= start[i] && free_at[r] <= start[i]) {
      keep[i] <- TRUE
      free_at[c(s, r)] <- end[i]
    }
  }
  talks <- data.frame(sender = pairs[keep, 1], receiver = pairs[keep, 2], start = start[keep], end = end[keep])
  seconds <- system.time(fit <- dem(start = ~ inertia + reciprocity + degree_out_sender + general_common_partner_OTP,
                                    end = ~ inertia + reciprocity, events = talks,
                                    actors = seq_len(n)))[["elapsed"]]
  report("dem", seconds, fit, 2 * nrow(talks))
}
