# Diagnostics: residuals and the time-varying-effect test against survival's
# Cox model on the same risk sets, tv() against glm with hand-built period
# interactions, the test's size and power on streams drawn here, and the
# goodness-of-fit summaries against direct counts.

test_that("Schoenfeld residuals and zph equal coxph's and cox.zph's on the ordinal fit's table", {
  skip_if_not_installed("survival")
  fit <- rem(~ inertia + reciprocity + psABBA, wtc_calls, actors = wtc_actors, likelihood = "ordinal")
  tab <- interval_table(fit)
  d <- tab[tab$end > tab$start, ]
  cx <- survival::coxph(survival::Surv(start, end, events) ~ inertia + reciprocity + psABBA, data = d,
                        ties = "breslow", control = survival::coxph.control(eps = 1e-11, toler.chol = 1e-12))
  expect_equal(unname(coef(fit)), unname(coef(cx)), tolerance = 1e-6)
  r <- residuals(fit)
  expect_equal(nrow(r), nobs(fit))
  expect_equal(unname(colSums(r)), c(0, 0, 0), tolerance = 1e-5)
  expect_equal(unclass(r)[, ], unname(residuals(cx, type = "schoenfeld")), tolerance = 1e-6,
               ignore_attr = TRUE)
  for (tr in c("km", "rank", "identity")) {
    z <- zph(fit, transform = tr)
    ref <- survival::cox.zph(cx, transform = tr)
    expect_equal(z$table, ref$table, tolerance = 1e-6, ignore_attr = TRUE, label = tr)
    expect_equal(unname(z$y), unname(ref$y), tolerance = 1e-6, label = tr)
    expect_equal(z$x, ref$x, tolerance = 1e-8, label = tr)
  }
  user <- zph(fit, transform = function(t) t^2)
  expect_equal(user$table, survival::cox.zph(cx, transform = function(t) t^2)$table, tolerance = 1e-6,
               ignore_attr = TRUE)
  # dfbeta: the score contributions times the covariance of the estimates.
  expect_equal(unclass(residuals(fit, type = "dfbeta"))[, ], unclass(r)[, ] %*% vcov(fit), tolerance = 1e-10,
               ignore_attr = TRUE)
})

test_that("interval score residuals add up to the score, computed on the interval table", {
  fit <- rem(~ log(inertia) + reciprocity, classroom, end_time = 50.92)
  tab <- interval_table(fit)
  X <- as.matrix(tab[, c("log(inertia)", "reciprocity")])
  beta <- coef(fit)
  rate <- exp(beta[1] + drop(X %*% beta[-1]))
  s <- residuals(fit, type = "score")
  expect_equal(nrow(s), sum(tab$events))
  score <- colSums(tab$events * X) - colSums(tab$exposure * rate * X)
  # Both are near zero at the estimate: compare on the scale of the terms.
  expect_lt(max(abs(colSums(s) - score)), 1e-9 * max(colSums(tab$events * abs(X))))
  expect_lt(max(abs(score)), 1e-6)
  # The Schoenfeld residual of an event: its statistics minus their
  # rate-weighted mean over the dyads at risk at its time (brute force).
  sch <- residuals(fit)
  for (i in c(1, 250, 691)) {
    t <- attr(sch, "time")[i]
    risk <- tab$start < t & tab$end >= t
    ev <- which(tab$end == t & tab$events > 0)[1]
    expect_equal(unname(sch[i, ]), unname(X[ev, ] - colSums(rate[risk] * X[risk, ]) / sum(rate[risk])),
                 tolerance = 1e-10)
  }
  fit_rows <- event_fit(fit)
  expect_equal(nrow(fit_rows), 691)
  for (i in c(2, 400)) {
    t <- fit_rows$time[i]
    risk <- tab$start < t & tab$end >= t
    ev <- which(tab$end == t & tab$events > 0 & tab$sender == fit_rows$sender[i] &
                  tab$receiver == fit_rows$receiver[i])
    mine <- rate[ev]
    expect_equal(fit_rows$probability[i], mine / sum(rate[risk]), tolerance = 1e-12)
    expect_equal(fit_rows$rank[i], sum(rate[risk] > mine) + (sum(rate[risk] == mine) + 1) / 2)
    expect_equal(fit_rows$at_risk[i], sum(risk))
  }
})

test_that("tv() equals glm with period interactions built by hand on the interval table", {
  fit <- rem(~ tv(log(inertia), breaks = c(20, 35)) + reciprocity, classroom, end_time = 50.92)
  tab <- interval_table(rem(~ log(inertia) + reciprocity, classroom, end_time = 50.92))
  b <- c(0, 20, 35, 50.92)
  pieces <- lapply(1:3, function(j) {
    s <- pmax(tab$start, b[j])
    e <- pmin(tab$end, b[j + 1])
    keep <- e > s
    d <- tab[keep, ]
    d$events <- ifelse(d$end <= b[j + 1], d$events, 0)
    d$exposure <- e[keep] - s[keep]
    d$period <- j
    d
  })
  d <- do.call(rbind, pieces)
  g <- glm(events ~ factor(period):`log(inertia)` + reciprocity + offset(log(exposure)), poisson, data = d,
           control = glm.control(epsilon = 1e-12))
  want <- coef(g)[c("(Intercept)", paste0("factor(period)", 1:3, ":`log(inertia)`"), "reciprocity")]
  expect_equal(unname(coef(fit)), unname(want), tolerance = 1e-7)
  expect_equal(unname(sqrt(diag(vcov(fit)))), unname(sqrt(diag(vcov(g)))[names(want)]), tolerance = 1e-6)
  expect_match(names(coef(fit))[2:4], "^tv\\(log\\(inertia\\)\\):\\(")
  # The constant model's log-likelihood on the finer table cut at the breaks
  # is its own: the likelihood-ratio test against tv() is sound.
  constant <- rem(~ log(inertia) + reciprocity, classroom, end_time = 50.92)
  eta0 <- drop(cbind(1, d$`log(inertia)`, d$reciprocity) %*% coef(constant))
  expect_equal(as.numeric(logLik(constant)), sum(d$events * eta0) - sum(d$exposure * exp(eta0)), tolerance = 1e-8)
  expect_equal(as.numeric(logLik(fit)), glm_rate_loglik(g), tolerance = 1e-8)
  a <- anova(constant, fit)
  expect_equal(a$Chisq[2], 2 * (glm_rate_loglik(g) - as.numeric(logLik(constant))), tolerance = 1e-6)
  expect_gt(a$Chisq[2], 0)
  expect_error(simulate(fit, nsim = 1, n_events = 5), "tv\\(\\)")
  expect_error(rem(~ tv(inertia, breaks = 60), classroom, end_time = 50.92), "inside the observation")
  expect_error(rem(~ tv(inertia), classroom), "breaks")
})

# A stream drawn here by competing exponential clocks: the rate of dyad (i, j)
# is exp(b(t) * x[i, j]) with b = b1 before `switch_at` and b2 after.
switch_stream <- function(seed, n_events, b1, b2, n = 8) {
  set.seed(seed)
  x <- matrix(rnorm(n * n), n, n)
  dyads <- which(row(x) != col(x))
  t <- 0
  out <- matrix(0, n_events, 3)
  for (i in seq_len(n_events)) {
    b <- if (i <= n_events / 2) b1 else b2
    rate <- exp(b * x[dyads])
    t <- t + rexp(1, sum(rate))
    k <- dyads[sample.int(length(dyads), 1, prob = rate)]
    out[i, ] <- c(t, row(x)[k], col(x)[k])
  }
  list(events = data.frame(time = out[, 1], sender = out[, 2], receiver = out[, 3]), x = x)
}

test_that("zph holds its size under a constant effect, finds a switch, and tv() recovers both halves", {
  p_value <- function(seed, b2) {
    s <- switch_stream(seed, 120, 1, b2)
    fit <- rem(~ dyad(x), s$events, actors = 1:8, covariates = list(x = s$x), likelihood = "ordinal")
    zph(fit, transform = "rank")$table["dyad(x)", "p"]
  }
  constant <- vapply(1:100, p_value, 0, b2 = 1)
  expect_gte(mean(constant < 0.05), 0.01)
  expect_lte(mean(constant < 0.05), 0.11)
  switched <- vapply(1:30, p_value, 0, b2 = -1)
  expect_gte(mean(switched < 0.05), 0.9)
  s <- switch_stream(1, 300, 1, -1)
  half <- (s$events$time[150] + s$events$time[151]) / 2
  fit <- rem(~ tv(dyad(x), breaks = half), s$events, actors = 1:8, covariates = list(x = s$x))
  est <- coef(fit)[2:3]
  se <- sqrt(diag(vcov(fit)))[2:3]
  expect_true(all(abs(est - c(1, -1)) < 3 * se))
})

test_that("gof's observed summaries are the counts of the events", {
  fit <- rem(~ inertia + reciprocity, wtc_calls, actors = wtc_actors, likelihood = "ordinal")
  g <- gof(fit, nsim = 2, seed = 3)
  ev <- wtc_calls
  lab <- as.character(wtc_actors$actor)
  expect_equal(g$observed$out_degree, sort(tabulate(match(ev$sender, lab), length(lab)), decreasing = TRUE))
  expect_equal(g$observed$in_degree, sort(tabulate(match(ev$receiver, lab), length(lab)), decreasing = TRUE))
  answered <- vapply(seq_len(nrow(ev)), function(i)
    any(ev$sender[seq_len(i - 1)] == ev$receiver[i] & ev$receiver[seq_len(i - 1)] == ev$sender[i]), TRUE)
  expect_equal(g$observed$reciprocated, mean(answered))
  tab <- interval_table(fit)
  expect_equal(g$observed$statistics, colSums(tab[, c("inertia", "reciprocity")] * tab$events) / sum(tab$events))
  expect_equal(dim(g$simulated$out_degree), c(2, length(lab)))
  expect_null(g$observed$inter_event)  # no time scale under the ordinal likelihood
  only <- gof(fit, nsim = 1, seed = 3, statistics = "reciprocity")
  expect_named(only$observed, "reciprocated")
  expect_error(gof(fit, statistics = "triads"), "'statistics' must name")
})

test_that("diagnostics name what does not apply", {
  talks <- with(classroom, data.frame(sender, receiver, start = time,
                                      end = time + 0.9 * diff(c(time, 50.92))))
  f3 <- dem(start = ~ inertia + reciprocity, end = ~ inertia, events = talks, end_time = 50.92)
  expect_named(residuals(f3), c("start", "end"))
  expect_error(zph(f3), "rate = \"start\" or \"end\"")
  expect_error(zph(f3, rate = "end"), "no information on a change over time")
  expect_error(residuals(f3, rate = "middle"), "'rate' must be one of")
  expect_error(residuals(f3, type = "martingale"), "'type' must be one of")
  expect_error(zph(f3, rate = "start", transform = "log2"), "'transform' must be one of")
  expect_error(zph(list()), "'fit' must be")
})
