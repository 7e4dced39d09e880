# Benchmark: the streaming fit (method = "stream") against the fit on the
# interval table, on the workload of a directed relational event model with
# inertia, reciprocity, the four degree terms (log) and a sender attribute,
# interval likelihood. Run from the repository root after `make install`:
#   Rscript bench/stream.R [small|table|medium|large]
#   small   n = 200, 50,000 events: stream fit (time, peak memory, passes)
#   table   the same with method = "table" (the comparison; several minutes)
#   medium  n = 1,000, 10^6 events, stream fit
#   medium2 the same in 2 time blocks under plan(multisession, workers = 2)
#   large   n = 10^4, 10^7 events, stream fit
#   large8  the same in 8 time blocks under plan(multisession, workers = 8)
#   wide    n = 10^5, 10^6 events, stream fit of the workload without the attribute
#   cost    n = 1,000, 10^6 events: one pass in 10 blocks in turn (sequential plan), each
#           block's time per row against its rows' mean of (new dyad) x (dyads so far / n)
#           (the data of the blocks' cost rule, stream_row_cost in R/stream.R)
# Peak memory as in bench/measure.R (growth of the peak resident set).
.libPaths(c(normalizePath(Sys.getenv("DYADIX_LIB", ".lib")), .libPaths()))
suppressPackageStartupMessages(library(dyadix))
source("bench/measure.R")

# m events among n actors at exponential waiting times: 30% repeat the last
# event of a random earlier dyad, 20% reply to it, the rest pick actors with
# probabilities that differ by actor (so that degrees carry signal).
workload_events <- function(n, m, seed = 1) {
  set.seed(seed)
  activity <- rexp(n)
  s <- sample.int(n, m, replace = TRUE, prob = activity)
  r <- (s + sample.int(n - 1, m, replace = TRUE, prob = rexp(n - 1)) - 1) %% n + 1
  u <- runif(m)
  back <- pmax(1, seq_len(m) - sample.int(1000, m, replace = TRUE))
  for (k in which(u < 0.5 & seq_len(m) > 1)) {
    j <- back[k]
    if (u[k] < 0.3) { s[k] <- s[j]; r[k] <- r[j] } else { s[k] <- r[j]; r[k] <- s[j] }
  }
  list(events = data.frame(time = cumsum(rexp(m)), sender = s, receiver = r),
       actors = data.frame(actor = seq_len(n), age = round(rnorm(n, 40, 10))))
}

workload_formula <- ~ inertia + reciprocity + log(degree_out_sender) + log(degree_in_sender) +
  log(degree_out_receiver) + log(degree_in_receiver) + sender(age)

run <- function(n, m, method, shards = 1, formula = workload_formula) {
  w <- workload_events(n, m)
  r <- measure(function() rem(formula, w$events, actors = w$actors, method = method, shards = shards))
  f <- r$result
  cat(sprintf("n = %d, %d events, method = \"%s\", shards = %d: %.1f s (CPU %.1f s), peak +%.0f MB, loglik %.10g, %s\n",
              n, m, method, shards, r$seconds, r$cpu, r$peak_mb, as.numeric(logLik(f)),
              if (method == "stream") paste(f$models$rate$passes, "passes,", f$models$rate$stored_dyads, "stored dyads")
              else paste(f$n_intervals, "intervals")))
  print(signif(coef(f), 10))
  if (shards > 1) print(f$models$rate$block_times)  # the last pass: block start, own rows, seconds
  invisible(f)
}

which <- commandArgs(trailingOnly = TRUE)
if (!length(which)) which <- "small"
if ("small" %in% which) run(200, 5e4, "stream")
if ("table" %in% which) run(200, 5e4, "table")
if ("medium" %in% which) run(1000, 1e6, "stream")
if ("medium2" %in% which) {
  future::plan(future::multisession, workers = 2)
  run(1000, 1e6, "stream", shards = 2)
}
if ("cost" %in% which) {
  w <- workload_events(1000, 1e6)
  future::plan(future::sequential)
  options(dyadix.stream_warm_start = Inf)
  f <- rem(workload_formula, w$events, actors = w$actors, method = "stream", shards = 10,
           control = rem_control(maxit = 1))
  b <- as.data.frame(f$models$rate$block_times)
  ev <- w$events
  new <- !duplicated(ev$sender * 1001 + ev$receiver)
  received <- new * cumsum(new) / 1000  # a new dyad's row: the dyads its actors receive
  first <- findInterval(b$start, ev$time) + 1
  last <- c(first[-1] - 1, nrow(ev))
  b$new_received <- vapply(seq_len(nrow(b)), function(j) mean(received[first[j]:last[j]]), 0)
  b$us_per_row <- 1e6 * b$seconds / b$rows
  print(b)
  # us per row = a + c (new dyad x dyads received), the rule of stream_row_cost
  print(coef(lm(us_per_row ~ new_received, b)))
}
if ("large" %in% which) run(1e4, 1e7, "stream")
if ("large8" %in% which) {
  future::plan(future::multisession, workers = 8)
  run(1e4, 1e7, "stream", shards = 8)
}
if ("wide" %in% which) run(1e5, 1e6, "stream", formula = update(workload_formula, ~ . - sender(age)))
