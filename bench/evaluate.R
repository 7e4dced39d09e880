# Benchmark: held-out evaluation with the dyadix installed in a given library.
# Run from the repository root:
#   Rscript bench/evaluate.R LIBRARY_PATH [readme] [stream] [pertime]
# (default: readme stream). Parts, all in this one process:
#   readme   the held-out example of README.md: an ordinal fit on the first 400
#            radio calls, evaluate() on calls 401-481 (k = 1, 5, 10); one call
#            takes well under a second, so it is repeated and the median printed
#   stream   n = 200 directed actors, 20,000 events (uniform pairs, repeated
#            pairs and replies; drawn in base R, seed 42); rem() with five
#            statistics on the first 19,000, evaluate() on the last 1,000
#   pertime  the native held-out likelihood (get_oos_likelihood) at n = 1000
#            directed actors, 5 statistics, 10,000 training events: seconds per
#            test time = (time with 1,000 test times - time with one) / 999,
#            best of two each
# Only the evaluate() / routine calls are timed (seconds of elapsed time). Each
# part ends with "figure NAME VALUE" lines (read by bench/ab.sh) and the scores
# it computed, which must agree between builds.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1) stop("usage: Rscript bench/evaluate.R LIBRARY_PATH [readme] [stream] [pertime]")
.libPaths(c(normalizePath(args[1], mustWork = TRUE), .libPaths()))
suppressPackageStartupMessages(library(dyadix))
source("bench/workloads.R")
parts <- if (length(args) > 1) args[-1] else c("readme", "stream")
figure <- function(name, value) cat(sprintf("figure %s %.6g\n", name, value))
elapsed <- function(expr) system.time(expr)[["elapsed"]]
show_scores <- function(ev) print(format(as.data.frame(ev), digits = 10), row.names = FALSE)
cat(sprintf("dyadix from %s\n", find.package("dyadix")))

if ("readme" %in% parts) {
  fit <- rem(~ inertia + reciprocity + psABBA + sender(is_icr), wtc_calls, actors = wtc_actors,
             likelihood = "ordinal")
  fit4 <- update(fit, events = wtc_calls[1:400, ])
  reps <- 25
  times <- vapply(seq_len(reps), function(i) elapsed(ev <<- evaluate(fit4, wtc_calls[401:481, ], k = c(1, 5, 10))), 0)
  cat(sprintf("readme: evaluate() on 81 held-out calls, %d calls: median %.4f s, total %.3f s\n", reps,
              median(times), sum(times)))
  figure("readme_evaluate_s", median(times))
  show_scores(ev)
}

if ("stream" %in% parts) {
  n <- 200
  size <- 20000
  n_train <- 19000
  events <- structured_stream(n, size)
  fit <- rem(~ inertia + reciprocity + degree_out_sender + degree_in_receiver + psABBA,
             events[seq_len(n_train), ], actors = seq_len(n))
  seconds <- elapsed(ev <- evaluate(fit, events[(n_train + 1):size, ], k = c(1, 5, 10)))
  cat(sprintf("stream: n = %d, %d events, trained on %d, evaluate() on %d: %.2f s (%.2f ms per test event)\n",
              n, size, n_train, size - n_train, seconds, 1e3 * seconds / (size - n_train)))
  figure("stream_evaluate_s", seconds)
  print(signif(coef(fit), 8))
  show_scores(ev)
}

if ("pertime" %in% parts) {
  n <- 1000
  set.seed(1)
  stream <- function(k, t0) cbind(t0 + seq_len(k) - 1, random_pairs(k, n), 1)
  train <- stream(10000, 1)
  test <- stream(1000, 10001)
  terms <- c("inertia", "reciprocity", "general_degree_out_sender", "general_degree_in_receiver",
             "general_count_out_receiver")
  run <- function(test) get_oos_likelihood(train, test, terms, vector("list", length(terms)),
                                           rep("identity", length(terms)), n, c(0.5, 0.8, 0.05, 0.04, -0.02),
                                           relational = TRUE, baseline = 0)
  best <- function(test) min(vapply(1:2, function(i) elapsed(ll <<- run(test)), 0))
  one <- best(test[1, , drop = FALSE])
  all <- best(test)
  per <- (all - one) / (nrow(test) - 1)
  cat(sprintf("pertime: n = %d, 10,000 training events: %.3f s with one test time, %.3f s with %d: %.1f us per test time\n",
              n, one, all, nrow(test), 1e6 * per))
  figure("pertime_setup_s", one)
  figure("pertime_us", 1e6 * per)
  cat(sprintf("  sum of the held-out log-likelihoods: %.10g\n", sum(ll)))
}
