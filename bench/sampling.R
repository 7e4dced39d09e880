# Benchmark: fits on sampled risk sets (rem(..., controls = m)): one pass over
# the stream keeps the sparse state up to date and draws, for each sampled
# event, m controls among the dyads at risk in each of R replicates.
# Run from the repository root after `make install`:
#   Rscript bench/sampling.R N EVENTS [CONTROLS] [P] [REPLICATES] [twopath] [file] [preprocess|split]
# e.g. Rscript bench/sampling.R 1e6 1e8 10 1e-3 20 twopath (the issue's workload; "twopath" adds
# the outgoing two-paths general_common_partner_OTP, log-transformed, to the model). With `file`, the
# events are written to a CSV file first (outside the timing), block by block, never held whole,
# and the fit reads it in chunks, so the peak is that of the file fit alone. The controls are
# stratified, half among the dyads with a past event and half among the others: uniform
# controls among ~10^12 dyads almost never have a past event, which leaves the dyadic
# effects without information in the interval likelihood. Prints the
# elapsed and CPU time of the fit, the peak memory (bench/measure.R), the time of
# one pass with p so small that it samples (almost) nothing (the state update alone),
# and the cost per event and per sampled event (with `preprocess` or `split`, a split of
# the state update's peak instead: see below).
.libPaths(c(normalizePath(Sys.getenv("DYADIX_LIB", ".lib")), .libPaths()))
suppressPackageStartupMessages(library(dyadix))
source("bench/measure.R")

words <- commandArgs(trailingOnly = TRUE)
two_path <- "twopath" %in% words
from_file <- "file" %in% words
args <- as.numeric(setdiff(words, c("twopath", "file", "memory", "preprocess", "split")))
n <- if (length(args) >= 1) args[1] else 1e5
m <- if (length(args) >= 2) args[2] else 1e6
controls <- if (length(args) >= 3) args[3] else 10
p <- if (length(args) >= 4) args[4] else 1e-3
replicates <- if (length(args) >= 5) args[5] else 20

# k events among n actors (integers) after the events `before` (the last up
# to 1,000, a data.frame) and time t0, drawn without an R loop: a third
# repeat one of the last 1,000 events, a sixth answer one, the rest pick
# actors by activity.
set.seed(1)
activity <- rexp(n)^2
draw_events <- function(k, before = NULL, t0 = 0) {
  h <- if (is.null(before)) 0L else nrow(before)
  s <- sample.int(n, k, replace = TRUE, prob = activity)
  r <- (s + sample.int(n - 1, k, replace = TRUE) - 1) %% n + 1
  u <- runif(k)
  back <- pmax(1L, seq_len(k) + h - sample.int(1000L, k, replace = TRUE))
  s <- c(before$sender, s)
  r <- c(before$receiver, r)
  again <- which(u < 0.33)
  s[again + h] <- s[back[again]]
  r[again + h] <- r[back[again]]
  answer <- which(u >= 0.33 & u < 0.5)
  s2 <- r[back[answer]]
  r[answer + h] <- s[back[answer]]
  s[answer + h] <- s2
  s <- s[h + seq_len(k)]
  r <- r[h + seq_len(k)]
  loop <- s == r
  r[loop] <- s[loop] %% n + 1
  data.frame(time = t0 + cumsum(rexp(k)), sender = as.integer(s), receiver = as.integer(r))
}
if (!from_file) {
  events <- draw_events(m)
} else {
  # The file is written block by block (10^7 events each), so that the
  # stream is never held whole: its events differ from those of one block.
  input <- tempfile(fileext = ".csv")
  before <- NULL
  for (b in seq_len(ceiling(m / 1e7))) {
    block <- draw_events(min(1e7, m - (b - 1) * 1e7), before, if (is.null(before)) 0 else before$time[nrow(before)])
    data.table::fwrite(block, input, append = b > 1)
    before <- block[max(1, nrow(block) - 999):nrow(block), ]
  }
  rm(block, before)
  cat(sprintf("events written to a CSV file of %.0f MB\n", file.size(input) / 2^20))
}
f <- ~ inertia + reciprocity + log(degree_out_sender) + log(degree_in_sender) + log(degree_out_receiver) +
  log(degree_in_receiver)
if (two_path) f <- update(f, ~ . + log(general_common_partner_OTP))

if (!from_file) input <- events
fit <- function(p, replicates) rem(f, input, actors = n, controls = c(past = controls / 2, new = controls / 2),
                                   sample_events = p, replicates = replicates, seed = 1)
run <- function(p, replicates, sure = TRUE) {
  measure(if (sure) function() fit(p, replicates) else function() tryCatch(fit(p, replicates), error = conditionMessage))
}
# The split of the state update's peak (one per process: memory freed by one run serves
# the next without growth). `preprocess`: R's preprocessing up to the native pass alone.
# `split`: at the pass's end, the resident set against R's live heap (the rest is the
# native state, with the memory the allocator keeps).
if (any(c("preprocess", "split") %in% words)) {
  ns <- asNamespace("dyadix")
  traced <- function(...) suppressMessages(trace("sampled_chunks", ..., where = ns, print = FALSE))
  per_event <- function(mb) mb * 2^20 / m
  if ("preprocess" %in% words) {
    at_pass <- structure(class = c("at_pass", "condition"), list(message = "", call = NULL))
    traced(tracer = substitute(stop(x), list(x = at_pass)))
    pre <- measure(function() tryCatch(fit(20 / m, 1), at_pass = function(e) NULL))
    cat(sprintf("R preprocessing up to the pass: peak +%.0f MB (%.1f bytes per event)\n", pre$peak_mb,
                per_event(pre$peak_mb)))
  } else {
    # R's live heap (after a collection) and the resident set then.
    usage <- function() {
      heap <- sum(gc()[, 2]) * 1024
      c(rss = status_kb("VmRSS"), heap = heap)
    }
    base <- usage()
    # Just before the pass is finished (its state then still lives).
    step <- which(vapply(as.list(body(ns$sampled_chunks)), identical, TRUE, quote(done <- TRUE)))
    traced(at = step, tracer = substitute(assign("pass_end", u(), envir = globalenv()), list(u = usage)))
    state <- run(20 / m, 1, sure = FALSE)
    d <- (pass_end - base) / 1024
    cat(sprintf(paste0("state update alone: peak +%.0f MB (%.1f bytes per event); at the pass's end: resident +%.0f MB, ",
                       "R's live heap +%.0f MB (%.1f bytes per event), the rest +%.0f MB (%.1f bytes per event)\n"),
                state$peak_mb, per_event(state$peak_mb), d[["rss"]], d[["heap"]], per_event(d[["heap"]]),
                d[["rss"]] - d[["heap"]], per_event(d[["rss"]] - d[["heap"]])))
  }
  quit(save = "no")
}
# About 20 sampled events: the pass is the state update. (Their fit may fail when
# a dyadic term such as the two-paths is zero on all of their rows; the pass is timed all the same.)
state <- run(20 / m, 1, sure = FALSE)
cat(sprintf("n = %g, %g events%s%s: state update alone %.1f s (%.2f us per event), peak +%.0f MB (%.0f bytes per event)\n",
            n, m, if (two_path) ", with two-paths" else "", if (from_file) " from a file" else "",
            state$seconds, 1e6 * state$seconds / m, state$peak_mb, state$peak_mb * 2^20 / m))
full <- run(p, replicates)
sampled <- p * m * replicates
cat(sprintf("controls = %g, p = %g, R = %g: %.1f s (CPU %.1f s), peak +%.0f MB (%.0f bytes per event); %.3g sampled events in all, %.2f us each beyond the state update\n",
            controls, p, replicates, full$seconds, full$cpu, full$peak_mb, full$peak_mb * 2^20 / m, sampled,
            1e6 * (full$seconds - state$seconds) / sampled))
print(signif(coef(full$result), 6))
