# Benchmark: fit_poisson (the Poisson fit under rem()/dem()) against glm.fit,
# and its time and peak memory with sender and receiver effects for many actors.
# Run from the repository root after `make install`:
#   Rscript bench/fit.R [plain|actors50|actors1000|ordinal]
# glm.fit gets a prebuilt design (dummy columns included), so its times leave
# out model-frame work that glm() adds. Peak memory as in bench/measure.R.
.libPaths(c(normalizePath(Sys.getenv("DYADIX_LIB", ".lib")), .libPaths()))  # DYADIX_LIB: another library
suppressPackageStartupMessages(library(dyadix))
source("bench/measure.R")
fit_poisson <- dyadix:::fit_poisson

# Rows of an interval table: n_rows dyad intervals among n_actors actors,
# n_terms statistics, exposures, counts from a Poisson model with actor effects.
table_rows <- function(n_rows, n_terms, n_actors, seed = 1) {
  set.seed(seed)
  s <- sample.int(n_actors, n_rows, replace = TRUE)
  r <- (s + sample.int(n_actors - 1, n_rows, replace = TRUE) - 1) %% n_actors + 1
  X <- matrix(rpois(n_rows * n_terms, 1.5), n_rows, n_terms,
              dimnames = list(NULL, paste0("term", seq_len(n_terms))))
  X[, 2] <- rnorm(n_rows)
  beta <- seq(-0.2, 0.2, length.out = n_terms)
  exposure <- rexp(n_rows) + 0.01
  eta <- -2 + X %*% beta + rnorm(n_actors, sd = 0.5)[s] + rnorm(n_actors, sd = 0.5)[r] + log(exposure)
  list(X = X, y = rpois(n_rows, exp(eta)), exposure = exposure, s = s, r = r)
}

glm_loglik <- function(g, y) sum(dpois(y, g$fitted.values, log = TRUE))
report <- function(label, ours, theirs, ll_ours, ll_theirs, names = c("fit_poisson", "glm.fit")) {
  cat(sprintf("%s:\n  %s %.2f s (CPU %.2f s, peak +%.0f MB) | %s %.2f s (CPU %.2f s, peak +%.0f MB)\n  speed-up %.1fx elapsed, %.1fx CPU | loglik %.10g vs %.10g (relative difference %.1e)\n",
              label, names[1], ours$seconds, ours$cpu, ours$peak_mb, names[2], theirs$seconds, theirs$cpu,
              theirs$peak_mb, theirs$seconds / ours$seconds, theirs$cpu / ours$cpu, ll_ours, ll_theirs,
              abs(ll_ours - ll_theirs) / abs(ll_theirs)))
}

which <- commandArgs(trailingOnly = TRUE)
if (length(which) == 0) which <- c("plain", "actors50", "actors1000", "ordinal")

if ("plain" %in% which) {
  d <- table_rows(1e6, 10, 100)
  X <- cbind(intercept = 1, d$X)
  ours <- measure(function() fit_poisson(X, d$y, d$exposure))
  theirs <- measure(function() glm.fit(X, d$y, offset = log(d$exposure), family = poisson()))
  report("10^6 rows x 10 terms + intercept", ours, theirs, ours$result$loglik, glm_loglik(theirs$result, d$y))
}

if ("actors50" %in% which) {
  d <- table_rows(2e5, 10, 50, seed = 2)
  ours <- measure(function() fit_poisson(d$X, d$y, d$exposure, sender = d$s, receiver = d$r))
  D <- cbind(d$X, model.matrix(~ 0 + factor(d$s)), model.matrix(~ factor(d$r))[, -1])
  theirs <- measure(function() glm.fit(D, d$y, offset = log(d$exposure), family = poisson()))
  report("2 x 10^5 rows x 10 terms, sender + receiver effects of 50 actors", ours, theirs,
         ours$result$loglik, glm_loglik(theirs$result, d$y))
}

if ("actors1000" %in% which) {
  d <- table_rows(2e6, 10, 1000, seed = 3)
  ours <- measure(function() fit_poisson(d$X, d$y, d$exposure, sender = d$s, receiver = d$r))
  cat(sprintf("2 x 10^6 rows x 10 terms, sender + receiver effects of 1000 actors: %.1f s (CPU %.1f s), peak +%.0f MB, %d Newton steps, converged %s (input %.0f MB)\n",
              ours$seconds, ours$cpu, ours$peak_mb, ours$result$iterations, ours$result$converged,
              (object.size(d$X) + object.size(d$y) + object.size(d$exposure)) / 2^20))
}

# Ordinal likelihood: fit_ordinal against survival::coxph (Breslow ties) on
# counting-process rows. Times on a grid of 0.01 so that both see the same ties
# (coxph merges times closer than its own tolerance; fit_ordinal compares exactly).
if ("ordinal" %in% which) {
  set.seed(4)
  n <- 1e6
  X <- matrix(rpois(n * 10, 1.5), n, 10, dimnames = list(NULL, paste0("term", 1:10)))
  start <- round(runif(n, 0, 100), 2)
  end <- round(start + round(rexp(n, 0.2), 2) + 0.01, 2)
  event <- rbinom(n, 1, plogis(-3 + X %*% seq(-0.1, 0.1, length.out = 10)))
  ours <- measure(function() dyadix:::fit_ordinal(X, start, end, event))
  theirs <- measure(function() survival::coxph(survival::Surv(start, end, event) ~ X, ties = "breslow",
                                               control = survival::coxph.control(eps = 1e-10)))
  report(sprintf("ordinal, 10^6 rows x 10 terms, %d event times", length(unique(end[event == 1]))), ours, theirs,
         ours$result$loglik, theirs$result$loglik[2], c("fit_ordinal", "coxph"))
}
