# Poisson likelihoods, the event-sequence likelihood, gradient ascent and the
# core Newton step, against dpois, glm and direct computations.

# Poisson regression data with an offset; glm's own fit as the reference.
poisson_fixture <- function(n = 400, seed = 11, weights = NULL) {
  set.seed(seed)
  X <- cbind(1, matrix(rnorm(n * 3), n), rbinom(n, 1, 0.3))
  offset <- log(runif(n, 0.5, 3))
  y <- rpois(n, exp(drop(X %*% c(-0.5, 0.4, -0.3, 0.2, 0.6)) + offset))
  fit <- if (is.null(weights)) {
    glm.fit(X, y, offset = offset, family = poisson(), control = list(epsilon = 1e-14, maxit = 100))
  } else {
    glm.fit(X, y, weights = weights, offset = offset, family = poisson(),
            control = list(epsilon = 1e-14, maxit = 100))
  }
  list(X = X, y = y, offset = offset, glm = fit$coefficients)
}

# The likelihood without the -log(y!) constant, from dpois.
dpois_llh <- function(y, lambda, w = rep(1, length(y))) sum(w * (dpois(y, lambda, log = TRUE) + lgamma(y + 1)))

test_that("eval_llh_pois and eval_llh_pois_log equal dpois sums", {
  set.seed(2)
  y <- rpois(50, 2)
  lambda <- runif(50, 0.1, 4)
  w <- runif(50)
  cases <- list(
    list(y, lambda, numeric(0), dpois_llh(y, lambda)),
    list(y, lambda, w, dpois_llh(y, lambda, w)),
    list(y, lambda, w[1:10], dpois_llh(y, lambda)),           # weights of another length are ignored
    list(rep(0, 5), c(0, 1, 2, 3, 4), numeric(0), -10),       # y all zero: -sum(lambda), lambda 0 allowed
    list(rep(0, 3), c(1, 2, 3), c(2, 2, 2), -12),
    list(c(0, 2), c(0, 1.5), numeric(0), dpois_llh(c(0, 2), c(0, 1.5))),
    list(c(1, 0), c(0, 1), numeric(0), -Inf),                  # positive count meets a zero rate
    list(c(1, 0), c(-1, 1), numeric(0), -Inf),
    list(numeric(0), numeric(0), numeric(0), 0))
  for (i in seq_along(cases)) {
    k <- cases[[i]]
    expect_equal(eval_llh_pois(k[[1]], k[[2]], k[[3]]), k[[4]], info = paste("case", i))
    expect_equal(eval_llh_pois_log(k[[1]], log(pmax(k[[2]], 0)), k[[3]]), k[[4]], info = paste("log case", i))
  }
  # The log-rate form takes eta as the logarithm, so huge eta stays finite in the log term.
  expect_equal(eval_llh_pois_log(c(2, 0), c(1, -Inf), numeric(0)), 2 - exp(1))
})

test_that("calc_llh_scaled adds log(rate) per event row and subtracts all hazard", {
  set.seed(4)
  n <- 40
  hazard <- runif(n)
  rate <- runif(n, 0.5, 2)
  block <- rep(1:8, each = 5)
  is_event <- integer(n)
  is_event[c(5, 10, 13, 30)] <- 1L    # one event inside a block closes it early
  expect_equal(calc_llh_scaled(hazard, rate, is_event, block), sum(log(rate[is_event == 1])) - sum(hazard))
  expect_equal(calc_llh_scaled(hazard, rate, integer(n), block), -sum(hazard))
  # Only the value 1 marks an event.
  expect_equal(calc_llh_scaled(hazard, rate, replace(is_event, 1, 2L), block), calc_llh_scaled(hazard, rate, is_event, block))
  expect_equal(calc_llh_scaled(numeric(0), numeric(0), integer(0), integer(0)), 0)
  for (bad in c(0, -1, NaN)) {
    expect_equal(calc_llh_scaled(hazard, replace(rate, 13, bad), is_event, block), -Inf)
    # A non-positive rate on a row that is not an event is never read.
    expect_equal(calc_llh_scaled(hazard, replace(rate, 14, bad), is_event, block),
                 calc_llh_scaled(hazard, rate, is_event, block))
  }
})

test_that("gd_step_halfing takes the first halved step that passes the threshold", {
  f <- poisson_fixture(n = 100)
  beta <- c(0, 0.1, 0, 0, 0)
  eta <- drop(f$X %*% beta) + f$offset
  g <- drop(crossprod(f$X, f$y - exp(eta)))
  llh0 <- dpois_llh(f$y, exp(eta))
  for (c in c(0, 1e-4, 0.5)) {
    t <- 2 / 2^(0:999)
    ok <- vapply(t, function(s) dpois_llh(f$y, exp(eta + s * drop(f$X %*% g))) > llh0 + c * s^2 * sum(g^2), TRUE)
    expect_true(any(ok))
    expect_equal(c(gd_step_halfing(f$X, f$y, beta, f$offset, c)), beta + t[which(ok)[1]] * g, info = c)
  }
  # A zero score (intercept at log(mean y)) leaves no step that improves: beta comes back unchanged.
  expect_identical(c(gd_step_halfing(matrix(1, 4, 1), rep(1, 4), 0, rep(0, 4), 0)), 0)
})

test_that("gd_estimation reaches glm's estimates and reports its history", {
  f <- poisson_fixture()
  fit <- gd_estimation(f$X, f$y, rep(0, 5), f$offset, 20000, 10, 1e-12, 0)
  expect_named(fit, c("coef", "llh", "coef_hist"))
  L <- length(fit$llh)
  expect_lt(L, 20000)
  expect_equal(dim(fit$coef), c(5, 1))
  expect_equal(dim(fit$coef_hist), c(L, 5))
  expect_equal(c(fit$coef), unname(f$glm), tolerance = 1e-7)
  expect_equal(fit$coef_hist[L, ], c(fit$coef))
  expect_equal(fit$llh[L], dpois_llh(f$y, exp(drop(f$X %*% fit$coef) + f$offset)))
  # Accepted steps raise the log-likelihood (up to rounding in its recomputation).
  expect_true(all(diff(fit$llh) > -1e-9))
})

test_that("gd_estimation: step_size 10 selects halving, anything else a fixed step on the mean score", {
  f <- poisson_fixture(n = 100)
  beta0 <- rep(0, 5)
  halving <- gd_estimation(f$X, f$y, beta0, f$offset, 1, 10, 0, 0.1)
  expect_equal(halving$coef, gd_step_halfing(f$X, f$y, beta0, f$offset, 0.1))
  for (s in c(10.000001, 0.01)) {
    lambda <- exp(drop(f$X %*% beta0) + f$offset)
    fixed <- gd_estimation(f$X, f$y, beta0, f$offset, 1, s, 0, 0.1)
    expect_equal(c(fixed$coef), beta0 + s * drop(crossprod(f$X, f$y - lambda)) / length(f$y), info = s)
  }
  # Start values are not part of the history; a large tol stops after one iteration.
  one <- gd_estimation(f$X, f$y, beta0, f$offset, 50, 0.01, 1e6, 0)
  expect_length(one$llh, 1)
  expect_equal(one$coef_hist, t(one$coef))
  # A failed halving step leaves beta unchanged, so the loop stops at once.
  at_max <- gd_estimation(matrix(1, 4, 1), rep(1, 4), 0, rep(0, 4), 50, 10, 1e-300, 0)
  expect_equal(at_max, list(coef = matrix(0), llh = -4, coef_hist = matrix(0)))
  # Without convergence the loop runs max_iter times.
  expect_length(gd_estimation(f$X, f$y, beta0, f$offset, 7, 1e-6, 0, 0)$llh, 7)
})

test_that("update_core_cpp iterated over all coefficients reaches glm, with and without weights", {
  for (weighted in c(FALSE, TRUE)) {
    w <- if (weighted) {set.seed(9); runif(400, 0.2, 2)} else NULL
    f <- poisson_fixture(weights = w)
    beta <- rep(0, 5)
    for (i in 1:40) {
      mu <- exp(drop(f$X %*% beta) + f$offset)
      beta <- update_core_cpp(f$X, f$y, mu, beta, 0:4, f$offset, if (weighted) w else numeric(0))
    }
    expect_equal(c(beta), unname(f$glm), tolerance = 1e-9, info = weighted)
  }
})

test_that("update_core_cpp over cycling subsets reaches glm and changes only the listed coefficients", {
  f <- poisson_fixture()
  beta <- rep(0, 5)
  blocks <- list(c(3, 0), 1, c(4, 2))
  for (i in 1:300) {
    idx <- blocks[[(i - 1) %% 3 + 1]]
    mu <- exp(drop(f$X %*% beta) + f$offset)
    new <- c(update_core_cpp(f$X, f$y, mu, beta, idx, f$offset))
    expect_identical(new[-(idx + 1)], beta[-(idx + 1)])
    beta <- new
  }
  # Block steps stall once their gain falls below the resolution of the log-likelihood.
  expect_equal(beta, unname(f$glm), tolerance = 1e-6)
})

test_that("update_core_cpp takes the full Newton step when it improves, else the first improving halving", {
  f <- poisson_fixture(n = 200)
  newton <- function(beta, idx) {
    mu <- exp(drop(f$X %*% beta) + f$offset)
    Xc <- f$X[, idx + 1, drop = FALSE]
    drop(solve(crossprod(Xc, mu * Xc), crossprod(Xc, f$y - mu)))
  }
  llh <- function(beta) dpois_llh(f$y, exp(drop(f$X %*% beta) + f$offset))
  beta <- c(-0.3, 0, 0, 0, 0)
  step <- update_core_cpp(f$X, f$y, exp(drop(f$X %*% beta) + f$offset), beta, c(1, 3), f$offset)
  expect_equal(c(step), beta + c(0, newton(beta, c(1, 3))[1], 0, newton(beta, c(1, 3))[2], 0))
  # Far below the data the full step overshoots; the first improving t = 0.5^j is taken.
  beta <- c(-8, 0, 0, 0, 0)
  d <- newton(beta, 0)
  t <- 0.5^(0:10)
  improves <- vapply(t, function(s) llh(beta + c(s * d, 0, 0, 0, 0)) > llh(beta), TRUE)
  expect_false(improves[1])
  step <- update_core_cpp(f$X, f$y, exp(drop(f$X %*% beta) + f$offset), beta, 0, f$offset)
  expect_equal(c(step), beta + c(t[which(improves)[1]] * d, 0, 0, 0, 0))
})

test_that("update_core_cpp edge cases", {
  f <- poisson_fixture(n = 100)
  mu_at <- function(beta) exp(drop(f$X %*% beta) + f$offset)
  beta <- rep(0.1, 5)
  # Empty idx: beta unchanged, nothing else looked at (even mismatched inputs).
  expect_equal(c(update_core_cpp(f$X, f$y, 1, beta, integer(0), 1)), beta)
  # At the maximum no step improves the log-likelihood.
  expect_equal(c(update_core_cpp(f$X, f$y, mu_at(f$glm), f$glm, 0:4, f$offset)), unname(f$glm))
  # An infinite current mean: weight 1e150 on its row (the information is then
  # nearly singular, which the matrix library reports), and the finite step wins
  # over the -1e150 that the infinite log-likelihood counts as.
  mu <- replace(mu_at(beta), 3, Inf)
  printed <- capture.output(step <- c(update_core_cpp(f$X, f$y, mu, beta, 0:4, f$offset)), type = "message")
  expect_true(all(is.finite(step)))
  # Every mean overflows: the working weights are capped at 1e150, so the Newton
  # step on the intercept is -1; the trial means, all non-finite, become 1e-10,
  # whose finite log-likelihood beats the -1e150 that the infinite one counts as.
  huge <- c(800, 0, 0, 0, 0)
  expect_equal(c(update_core_cpp(f$X, f$y, mu_at(huge), huge, 0, f$offset)), c(799, 0, 0, 0, 0))
  # A duplicated column makes the core information singular: the matrix library
  # warns on the error console and the step goes on with an approximate solution.
  X2 <- cbind(f$X, f$X[, 2])
  printed <- capture.output(step <- update_core_cpp(X2, f$y, mu_at(beta), c(beta, 0), c(1, 5), f$offset),
                            type = "message")
  expect_match(paste(printed, collapse = " "), "singular")
  expect_true(all(is.finite(step)))
  expect_gt(dpois_llh(f$y, exp(drop(X2 %*% step) + f$offset)), dpois_llh(f$y, mu_at(beta)))
})

test_that("estimation error messages", {
  f <- poisson_fixture(n = 20)
  X <- f$X; y <- f$y; off <- f$offset; b <- rep(0, 5); mu <- rep(1, 20)
  cases <- list(
    list(quote(eval_llh_pois(1:3, 1:2)), "eval_llh_pois: lambda must have 3 elements (one per element of y), got 2"),
    list(quote(eval_llh_pois_log(1:3, 1:4)), "eval_llh_pois_log: eta must have 3 elements (one per element of y), got 4"),
    list(quote(calc_llh_scaled(c(1, 2), 1, 0:1, 1:2)),
         "calc_llh_scaled: rate must have 2 elements (one per element of hazard), got 1"),
    list(quote(calc_llh_scaled(c(1, 2), c(1, 1), 0L, 1:2)),
         "calc_llh_scaled: is_event must have 2 elements (one per element of hazard), got 1"),
    list(quote(calc_llh_scaled(c(1, 2), c(1, 1), 0:1, 1:3)),
         "calc_llh_scaled: block must have 2 elements (one per element of hazard), got 3"),
    list(quote(gd_estimation(X, y, b, off, 0, 10, 1e-6, 0)), "gd_estimation: max_iter must be at least 1, got 0"),
    list(quote(gd_estimation(X, y, b[-1], off, 5, 10, 1e-6, 0)),
         "gd_estimation: beta must have 5 elements (one per column of X), got 4"),
    list(quote(gd_step_halfing(X, y[-1], b, off, 0)), "gd_step_halfing: y must have 20 elements (one per row of X), got 19"),
    list(quote(gd_estimation(X, y, b, off[-1], 5, 0.1, 1e-6, 0)),
         "gd_estimation: offset must have 20 elements (one per row of X), got 19"),
    list(quote(update_core_cpp(X, y, mu[-1], b, 0, off)), "update_core_cpp: mu must have 20 elements (one per row of X), got 19"),
    list(quote(update_core_cpp(X, y, mu, b, 0, off[-1])), "update_core_cpp: offset must have 20 elements (one per row of X), got 19"),
    list(quote(update_core_cpp(X, y, mu, b[-1], 0, off)), "update_core_cpp: beta must have 5 elements (one per column of X), got 4"),
    list(quote(update_core_cpp(X, y, mu, b, c(0, 5), off)),
         "update_core_cpp: idx holds 0-based column numbers below 5 (the columns of X), got 5"),
    list(quote(update_core_cpp(X, y, mu, b, -1, off)),
         "idx must hold 0-based column numbers of X (non-negative whole numbers)"),
    list(quote(update_core_cpp(X, y, mu, b, NA, off)),
         "idx must hold 0-based column numbers of X (non-negative whole numbers)"))
  for (k in cases) {
    e <- condition_of(eval(k[[1]]))
    expect_false(is.null(e), info = deparse(k[[1]]))
    expect_identical(conditionMessage(e), k[[2]])
  }
})
