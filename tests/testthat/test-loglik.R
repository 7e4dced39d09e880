# The log-likelihood of interval fits is that of the rates: the sum over
# modelled events of the log rate minus the rate integrated over the time at
# risk. Computed here by hand from interval_table() of another (larger) model,
# whose rows cut the stream more finely.

# Log rate of every row of an interval table under coefficients `beta` (names
# are columns of `tab`, "(Intercept)" included) and actor effects.
log_rate_by_hand <- function(tab, beta, sender_effects = NULL) {
  X <- as.matrix(cbind(`(Intercept)` = 1, tab[setdiff(names(beta), "(Intercept)")]))[, names(beta), drop = FALSE]
  eta <- drop(X %*% beta)
  if (!is.null(sender_effects)) eta <- eta + sender_effects[as.character(tab$sender)]
  eta
}

rate_loglik_by_hand <- function(events, exposure, eta) sum(events * eta) - sum(exposure * exp(eta))

# Log-likelihood of a fit's coefficients on the interval table `tab` (of this
# or a larger model); terms of `tab` that the fit lacks have coefficient 0.
loglik_on_table <- function(fit, tab) {
  if (inherits(fit, "dyadix_rem")) {
    f <- fit$models$rate
    return(rate_loglik_by_hand(tab$events, tab$exposure,
                               log_rate_by_hand(tab, f$coefficients, f$sender_effects)))
  }
  at_start <- tab$status == 0 & tab$sender_available == 1 & tab$receiver_available == 1
  at_end <- tab$status == 1
  s <- fit$models$start$coefficients
  e <- fit$models$end$coefficients
  rate_loglik_by_hand(tab$starts[at_start], tab$exposure[at_start], log_rate_by_hand(tab[at_start, ], s)) +
    rate_loglik_by_hand(tab$ends[at_end], tab$exposure[at_end], log_rate_by_hand(tab[at_end, ], e))
}

test_that("a smaller model's log-likelihood is the larger model's on its finer table with the extra terms at 0", {
  ev <- rem_stream(21, n = 5, m = 120)
  ints <- dem_stream(22)
  cases <- list(
    list(label = "relational", finer = TRUE,
         small = rem(~ inertia, ev), big = rem(~ inertia + reciprocity + psABBA + psABXB, ev)),
    list(label = "relational, sender effects", finer = TRUE,
         small = rem(~ reciprocity, ev, effects = "sender"),
         big = rem(~ reciprocity + inertia(window = 2) + degree_out_sender, ev, effects = "sender")),
    # Availability changes cut every dyad's row at every event: one partition.
    list(label = "durational", finer = FALSE,
         small = dem(start = ~ inertia, end = ~ 1, events = ints),
         big = dem(start = ~ inertia + reciprocity + degree_out_sender, end = ~ inertia, events = ints))
  )
  for (cs in cases) {
    tab <- interval_table(cs$big)
    # The larger model's table cuts the stream into more intervals.
    if (cs$finer) expect_gt(nrow(tab), nrow(interval_table(cs$small)), label = cs$label)
    ll_small <- loglik_on_table(cs$small, tab)
    ll_big <- loglik_on_table(cs$big, tab)
    expect_equal(as.numeric(logLik(cs$small)), ll_small, tolerance = 1e-8, info = cs$label)
    expect_equal(as.numeric(logLik(cs$big)), ll_big, tolerance = 1e-8, info = cs$label)
    # Nested fits: a non-negative likelihood-ratio statistic, the hand computation's.
    a <- anova(cs$small, cs$big)
    expect_equal(a$Chisq[2], 2 * (ll_big - ll_small), tolerance = 1e-7, info = cs$label)
    expect_gte(a$Chisq[2], 0)
    expect_equal(deviance(cs$small) - deviance(cs$big), a$Chisq[2], tolerance = 1e-10, info = cs$label)
  }
})

test_that("on the classroom data the nested models' LR statistic is positive and AIC prefers the larger", {
  big <- rem(~ log(inertia) + reciprocity, classroom, end_time = 50.92)
  small <- update(big, ~ . - reciprocity)
  tab <- interval_table(big)
  expect_equal(as.numeric(logLik(big)), loglik_on_table(big, tab), tolerance = 1e-9)
  expect_equal(as.numeric(logLik(small)), loglik_on_table(small, tab), tolerance = 1e-9)
  expect_equal(as.numeric(logLik(big)), -2549.30, tolerance = 2e-6)
  expect_equal(as.numeric(logLik(small)), -2556.43, tolerance = 2e-6)
  a <- anova(small, big)
  expect_equal(a$Chisq[2], 14.26, tolerance = 1e-3)
  expect_lt(AIC(big), AIC(small))
})

test_that("tied events of one dyad at one time each add their log rate, without a log(k!) term", {
  ev <- data.frame(time = c(0.5, 1, 1, 1.5, 2, 3), sender = c(1, 1, 1, 2, 3, 2), receiver = c(2, 2, 2, 1, 1, 3))
  # The intercept-only model: one rate for the 6 dyads over 4 time units.
  null <- rem(~ 1, ev, end_time = 4)
  rate <- 6 / (6 * 4)
  expect_equal(as.numeric(logLik(null)), 6 * log(rate) - 6 * rate * 4, tolerance = 1e-10)
  expect_equal(unname(coef(null)), log(rate), tolerance = 1e-8)
  fit <- rem(~ inertia, ev, end_time = 4)
  tab <- interval_table(fit)
  expect_identical(max(tab$events), 2)
  expect_equal(as.numeric(logLik(fit)), loglik_on_table(fit, tab), tolerance = 1e-9)
})

test_that("the Newton trace shows the reported log-likelihood", {
  ev <- rem_stream(23, n = 5, m = 100)
  fits <- list()
  out <- capture.output(fits$rem <- rem(~ inertia + reciprocity, ev, control = list(trace = TRUE)))
  last <- as.numeric(sub(".*log-likelihood ([-0-9.e+]+),.*", "\\1", utils::tail(out, 1)))
  expect_equal(last, as.numeric(logLik(fits$rem)), tolerance = 1e-9)
  # A durational fit traces each rate model; their last values add up to the total.
  out <- capture.output(fits$dem <- dem(~ inertia, events = dem_stream(24), control = list(trace = TRUE)))
  steps <- as.integer(sub("Newton step ([0-9]+):.*", "\\1", out))
  ends <- which(c(diff(steps) <= 0, TRUE))
  expect_length(ends, 2)
  values <- as.numeric(sub(".*log-likelihood ([-0-9.e+]+),.*", "\\1", out[ends]))
  expect_equal(sum(values), as.numeric(logLik(fits$dem)), tolerance = 1e-9)
})

test_that("a coefficient that runs off to infinity gets a warning naming it", {
  set.seed(1)
  ev <- data.frame(time = cumsum(rexp(60)), sender = sample(3, 60, TRUE))
  ev$receiver <- ev$sender %% 3 + 1
  # x is 1 exactly on the dyads that never have an event.
  x <- matrix(1, 4, 4)
  diag(x) <- 0
  x[cbind(ev$sender, ev$receiver)] <- 0
  for (likelihood in c("interval", "ordinal")) {
    expect_warning(fit <- rem(~ inertia + dyad(x), ev, actors = 1:4, covariates = list(x = x),
                              likelihood = likelihood),
                   "converged before 'dyad\\(x\\)'; the coefficient may be infinite", info = likelihood)
    expect_identical(fit$infinite, "dyad(x)", info = likelihood)
    out <- capture.output(print(summary(fit)))
    expect_true(any(grepl("may be infinite", out)), info = likelihood)
    expect_false(any(grepl("^Converged", out)), info = likelihood)
    # Without the separating term the fit is finite and quiet.
    expect_no_warning(ok <- rem(~ inertia, ev, actors = 1:4, likelihood = likelihood))
    expect_identical(ok$infinite, character(0))
  }
})
