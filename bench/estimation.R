# Benchmark: update_core_cpp iterated to glm.fit's log-likelihood, and
# get_A_B_C_D_E_F_exact on a large event list.
# Run from the repository root after `make install`:  Rscript bench/estimation.R [core|cross]
# Peak memory is the growth of the process's peak resident set (VmHWM) during
# the call, after the inputs are built; /proc/self/clear_refs resets the peak.
.libPaths(c(normalizePath(Sys.getenv("DYADIX_LIB", ".lib")), .libPaths()))  # DYADIX_LIB: another library
suppressPackageStartupMessages(library(dyadix))

status_kb <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}
peak_reset <- function() {
  invisible(gc())
  writeLines("5", "/proc/self/clear_refs")
  status_kb("VmRSS")
}
peak_growth_mb <- function(base) (status_kb("VmHWM") - base) / 1024

which <- commandArgs(trailingOnly = TRUE)
if (length(which) == 0) which <- c("core", "cross")

if ("core" %in% which) {
  # 10^6 rows, intercept and 10 covariates, offset log(exposure).
  set.seed(1)
  n <- 1e6; p <- 10
  X <- cbind(1, matrix(rnorm(n * p), n, p))
  X[, 2:4] <- X[, 2:4] > 0.5                     # a few binary covariates
  offset <- log(runif(n, 0.1, 5))
  beta_true <- c(-2, seq(-0.3, 0.3, length.out = p))
  y <- rpois(n, exp(drop(X %*% beta_true) + offset))

  t_glm <- system.time(fit <- glm.fit(X, y, offset = offset, family = poisson()))[["elapsed"]]
  llh_glm <- eval_llh_pois(y, exp(drop(X %*% fit$coefficients) + offset))

  cat(sprintf("glm.fit: %.2f s (%d iterations), llh %.6f\n", t_glm, fit$iter, llh_glm))

  # Each round refreshes mu, takes one Newton step on all coefficients and checks
  # the log-likelihood against glm.fit's. Two starts: all zero, and the
  # intercept matching the total count (glm.fit too starts from the data).
  idx <- 0:p
  starts <- list(zero = rep(0, p + 1), intercept = c(log(sum(y) / sum(exp(offset))), rep(0, p)))
  for (start in names(starts)) {
    rounds <- 0
    t_core <- system.time({
      beta <- starts[[start]]
      repeat {
        mu <- exp(drop(X %*% beta) + offset)
        llh <- eval_llh_pois(y, mu)
        if (abs(llh - llh_glm) <= 1e-8 * abs(llh_glm) || rounds >= 50) break
        beta <- c(update_core_cpp(X, y, mu, beta, idx, offset))
        rounds <- rounds + 1
      }
    })[["elapsed"]]
    cat(sprintf("update_core_cpp from %s start: %.2f s for %d steps, relative llh gap %.1e, speed-up %.1fx\n",
                start, t_core, rounds, abs(llh - llh_glm) / abs(llh_glm), t_glm / t_core))
  }
  # At the optimum no trial improves: all 11 step sizes are tried.
  t_step <- system.time(update_core_cpp(X, y, mu, beta, idx, offset))[["elapsed"]]
  cat(sprintf("one update_core_cpp call at the optimum (11 trials): %.2f s\n", t_step))
}

if ("cross" %in% which) {
  # 10^6 events, 1000 actors, directed, 5 covariates, 50 time slices.
  set.seed(2)
  m <- 1e6; n_nodes <- 1000; d <- 5; n_slices <- 50
  # Doubles, as the routine takes them (integer vectors would be converted first).
  from <- as.numeric(sample.int(n_nodes, m, TRUE))
  to <- as.numeric(sample.int(n_nodes, m, TRUE))
  w <- runif(m)
  x <- matrix(rnorm(m * d), m, d)
  slices <- as.numeric(sort(sample.int(n_slices, m, TRUE)))
  for (all_slices in c(TRUE, FALSE)) {
    base <- peak_reset()
    t <- system.time(out <- get_A_B_C_D_E_F_exact(from, to, w, x, slices, n_slices, n_nodes, TRUE,
                                                   all_slices))[["elapsed"]]
    result_mb <- sum(vapply(out, function(b) length(b) * 8, 0)) / 2^20
    cat(sprintf("get_A_B_C_D_E_F_exact (all_slices = %s): %.3f s, peak +%.0f MB, result %.0f MB\n",
                all_slices, t, peak_growth_mb(base), result_mb))
    rm(out)
  }
}
