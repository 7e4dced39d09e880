# Benchmark: simulation from chosen effects with the dyadix installed in a given
# library. Run from the repository root:
#   Rscript bench/simulate.R LIBRARY_PATH [rem] [dem]   (default: both)
#   rem  simulate_rem(): n = 1000 directed actors (999,000 dyads), log(inertia),
#        reciprocity and two degree statistics, 10,000 events from an empty network
#   dem  simulate_dem(): n = 300 directed actors, busy actors, start rate with
#        log(inertia), reciprocity and a degree statistic, end rate with inertia,
#        10,000 start and end events
# Only the simulate_rem() / simulate_dem() call is timed; prints seconds, events
# per second, "figure NAME VALUE" lines (read by bench/ab.sh) and a digest of
# the simulated stream (equal between builds that draw the same stream).
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1) stop("usage: Rscript bench/simulate.R LIBRARY_PATH [rem] [dem]")
.libPaths(c(normalizePath(args[1], mustWork = TRUE), .libPaths()))
suppressPackageStartupMessages(library(dyadix))
parts <- if (length(args) > 1) args[-1] else c("rem", "dem")
cat(sprintf("dyadix from %s\n", find.package("dyadix")))

report <- function(label, seconds, sim) {
  cat(sprintf("%s: %d events in %.2f s, %.0f events per second\n", label, nrow(sim), seconds, nrow(sim) / seconds))
  cat(sprintf("  stream: last time %.10g, sum of actor ids %.0f\n", max(sim$time),
              sum(as.numeric(sim$sender)) + sum(as.numeric(sim$receiver))))
  cat(sprintf("figure simulate_%s_s %.6g\nfigure simulate_%s_events_per_s %.6g\n", label, seconds, label,
              nrow(sim) / seconds))
}

if ("rem" %in% parts) {
  seconds <- system.time(sim <- simulate_rem(
    ~ log(inertia) + reciprocity + degree_out_sender + degree_in_receiver, actors = 1000, n_events = 10000,
    seed = 1, coef = c("(Intercept)" = -9, "log(inertia)" = 1, reciprocity = 0.5, degree_out_sender = 0.002,
                       degree_in_receiver = 0.002)))[["elapsed"]]
  report("rem", seconds, sim)
}

if ("dem" %in% parts) {
  seconds <- system.time(sim <- simulate_dem(
    start = ~ log(inertia) + reciprocity + degree_out_sender, end = ~ inertia, actors = 300, n_events = 10000,
    seed = 1, coef = c("start:(Intercept)" = -7, "start:log(inertia)" = 1, "start:reciprocity" = 0.5,
                       "start:degree_out_sender" = 0.002, "end:(Intercept)" = 0,
                       "end:inertia" = -0.01)))[["elapsed"]]
  report("dem", seconds, sim)
}
