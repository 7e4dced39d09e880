# Simulation: reproducibility, the law of the simulated process, parameter
# recovery through preprocessing and glm, consistency with preprocessing,
# durations across expiries and periods, limits and periods, input checks.

# Covariate-only relational model: constant rates exp(beta * x) per dyad.
cov_rem <- function(x, beta, ...) {
  rem_simulate_from_empty("cov", list(x), "identity", nrow(x), beta, ...)
}

test_that("a seed reproduces a stream; seed 0 continues R's generator", {
  rem <- function(seed) {
    rem_simulate_from_empty(c("inertia", "reciprocity"), list(NULL, NULL), c("bin", "bin"), 5, c(0.5, 0.3),
                            n_events = 300, seed = seed)
  }
  dem <- function(seed) {
    simulate_from_empty(c("inertia", "current_degree_sum"), list(NULL, NULL), c("bin", "identity"), 5,
                        c(0.4, -0.2), c(0.1, 0.2), n_events = 300, windows = list("0" = 0.5), seed = seed)
  }
  for (sim in list(rem, dem)) {
    a <- sim(7)
    expect_identical(a, sim(7))
    set.seed(7)
    expect_identical(sim(0), a)
    expect_false(identical(sim(0), sim(0)))
  }
  r <- rem(3)
  expect_equal(dim(r), c(300, 3))
  expect_true(all(diff(r[, 1]) >= 0) && all(r[, 2] != r[, 3]) && all(r[, 2:3] %in% 1:5))
  d <- dem(3)
  expect_equal(dim(d), c(300, 4))
  expect_true(all(d[, 4] %in% 0:1) && all(diff(d[, 1]) >= 0))
})

test_that("waiting times follow the exponential law of the total rate and dyads exp(beta * x)", {
  set.seed(1)
  n <- 6
  x <- matrix(runif(n * n, -1, 1), n, n)
  beta <- 0.8
  sim <- cov_rem(x, beta, n_events = 20000, seed = 11)
  rate <- exp(beta * x)
  diag(rate) <- 0
  total <- sum(rate)
  expect_gt(ks.test(diff(c(0, sim[, 1])), "pexp", total)$p.value, 1e-6)
  # Dyad frequencies against rate / total (dyads in R's column-major order).
  counts <- table(factor((sim[, 3] - 1) * n + sim[, 2], levels = seq_len(n * n)))
  keep <- as.vector(rate > 0)
  expect_equal(sum(counts[!keep]), 0)
  expect_gt(chisq.test(as.vector(counts[keep]), p = rate[keep] / total)$p.value, 1e-6)
})

test_that("durations of interactions follow the end rate", {
  # No terms: start rate exp(2 a_s), end rate exp(2 a_e) on every dyad.
  sim <- simulate_from_empty(character(0), list(), character(0), 4, numeric(0), numeric(0),
                             actor_start = 0, actor_end = log(3) / 2, n_events = 8000,
                             ignore_availability = TRUE, seed = 5)
  key <- paste(sim[, 2], sim[, 3])
  durations <- unlist(lapply(split(seq_len(nrow(sim)), key), function(i) {
    s <- sim[i, , drop = FALSE]
    expect_equal(s[, 4], rep_len(c(1, 0), nrow(s)))  # a dyad alternates start, end
    ends <- which(s[, 4] == 0)
    s[ends, 1] - s[ends - 1, 1]
  }))
  expect_gt(ks.test(durations, "pexp", 3)$p.value, 1e-6)
})

test_that("busy actors never start and blocks never interact", {
  sim <- simulate_from_empty(c("inertia", "current_degree_sum"), list(NULL, NULL), c("bin", "identity"), 6,
                             c(0.5, 0.3), c(-0.2, 0.1), n_events = 3000, seed = 2)
  busy <- integer(0)
  ongoing <- character(0)
  for (i in seq_len(nrow(sim))) {
    s <- sim[i, 2]; r <- sim[i, 3]; key <- paste(s, r)
    if (sim[i, 4] == 1) {
      expect_false(any(c(s, r) %in% busy))
      busy <- c(busy, s, r); ongoing <- c(ongoing, key)
    } else {
      expect_true(key %in% ongoing)
      busy <- setdiff(busy, c(s, r)); ongoing <- setdiff(ongoing, key)
    }
  }
  blocks <- c(1, 1, 1, 2, 2, 2)
  rem <- rem_simulate_from_empty("inertia", list(NULL), "bin", 6, 0.5, n_events = 2000, blocks = blocks, seed = 3)
  expect_true(all(blocks[rem[, 2]] != blocks[rem[, 3]]))
  # Equal labels exclude nothing.
  same <- rem_simulate_from_empty("inertia", list(NULL), "bin", 6, 0.5, n_events = 2000, blocks = rep(1, 6),
                                  seed = 3)
  expect_true(any(blocks[same[, 2]] == blocks[same[, 3]]))
})

# Poisson regression of an interval table: event indicator on the term columns
# with log exposure as offset; returns estimates and standard errors.
fit_intervals <- function(tab, columns, rows = rep(TRUE, nrow(tab))) {
  exposure <- tab[, 1] - tab[, 2]
  use <- rows & exposure > 0
  X <- tab[use, 9 + columns, drop = FALSE]
  fit <- glm(tab[use, 5] ~ X, family = poisson(), offset = log(exposure[use]))
  list(est = coef(fit)[-1], se = sqrt(diag(vcov(fit)))[-1], intercept = coef(fit)[1],
       intercept_se = sqrt(vcov(fit)[1, 1]))
}

test_that("a relational model's coefficients are recovered by preprocessing and glm", {
  set.seed(4)
  n <- 8
  x <- matrix(rexp(n * n), n, n)  # covariate entering on the log(1 + x) scale
  terms <- c("inertia", "reciprocity", "cov")
  covs <- list(NULL, NULL, x)
  trans <- c("bin", "bin", "log")
  beta <- c(0.7, -0.6, 0.9)
  sim <- rem_simulate_from_empty(terms, covs, trans, n, beta, n_events = 6000, seed = 21)
  tab <- preprocess_rem(cbind(sim, 1), terms, covs, trans, n, closing_time = sim[nrow(sim), 1])
  f <- fit_intervals(tab, 1:3)
  expect_true(all(abs(f$est - beta) < 4 * f$se))
  expect_lt(abs(f$intercept), 4 * f$intercept_se)
})

test_that("a durational model's start and end coefficients are recovered", {
  set.seed(6)
  n <- 8
  x <- matrix(runif(n * n, -1, 1), n, n)
  terms <- c("cov", "inertia")
  covs <- list(x, NULL)
  trans <- c("identity", "bin")
  beta_start <- c(0.8, 0.5)
  beta_end <- c(-0.6, 0.4)
  sim <- simulate_from_empty(terms, covs, trans, n, beta_start, beta_end, n_events = 6000, seed = 8)
  tab <- preprocess(sim, terms, covs, trans, n, closing_time = sim[nrow(sim), 1])
  start <- fit_intervals(tab, 1:2, tab[, 4] == 0 & tab[, 8] == 1 & tab[, 9] == 1)
  end <- fit_intervals(tab, 1:2, tab[, 4] == 1)
  expect_true(all(abs(start$est - beta_start) < 4 * start$se))
  expect_true(all(abs(end$est - beta_end) < 4 * end$se))
})

# Last interval of every dyad: the values in force at the end.
final_rows <- function(tab) {
  tab <- tab[order(tab[, 3], tab[, 2]), , drop = FALSE]
  tab[!duplicated(tab[, 3], fromLast = TRUE), , drop = FALSE]
}

test_that("the final state matrix holds the statistics that preprocessing the stream gives", {
  n <- 6
  x0 <- matrix(1:36 / 10, n, n)
  x1 <- t(x0)
  terms <- c("intercept", "inertia_wt1", "reciprocity", "degree_sum", "cov")
  covs <- list(matrix(1, n, n), NULL, NULL, NULL, list("0" = x0, "3" = x1))
  trans <- c("identity", "identity", "bin", "log", "sig")
  out <- rem_simulate_from_empty_timevarying(terms, covs, trans, n, c(-1, -0.3, 0.3, 0.1, 0.2),
                                             baseline_times = c(0, 2, 4.5), baseline = c(0, 0.5, -0.3),
                                             duration = 6, cap = 1e5, windows = list("0" = 1), seed = 9)
  events <- do.call(rbind, out[-length(out)])
  state <- out[[length(out)]]
  expect_true(nrow(events) > 50 && nrow(events) < 1e5)  # the run ends at its duration, not at the cap
  # Preprocessing reads window expiries (kind 10 + window id) from the stream.
  expiries <- cbind(events[, 1] + 1, events[, 2:3, drop = FALSE], 10)
  stream <- rbind(cbind(events, 1), expiries[expiries[, 1] <= 6, , drop = FALSE])
  tab <- preprocess_rem(stream, terms, covs, trans, n, windows = c("1" = 0), closing_time = 6)
  last <- final_rows(tab)
  state <- state[order(state[, 1]), , drop = FALSE]
  expect_equal(last[, 3], state[, 1])
  expect_equal(last[, 10:14], state[, 8:12], ignore_attr = TRUE)
})

test_that("durations of ongoing interactions equal the time since their start, across expiries and periods", {
  n <- 5
  out <- simulate_from_empty_timevarying(c("intercept", "current_interaction"), list(matrix(1, n, n), NULL),
                                         c("identity", "identity"), n, c(0, 0), c(0, 0),
                                         baseline_times = c(0, 2, 5), baseline_start = c(0, 0.5, -0.5),
                                         baseline_end = c(0, -0.5, 0.3), duration = 8, cap = 1e5,
                                         ignore_availability = TRUE, windows = list("0" = 0.3, "1" = 0.7),
                                         seed = 12)
  events <- do.call(rbind, out[-length(out)])
  state <- out[[length(out)]]
  expect_gt(nrow(events), 20)
  starts <- events[events[, 4] == 1, 1]
  expiries <- c(starts + 0.3, starts + 0.7)
  last_processed <- max(events[, 1], expiries[expiries <= 8])
  ongoing <- state[state[, 2] == 1, , drop = FALSE]
  expect_gt(nrow(ongoing), 0)
  for (i in seq_len(nrow(ongoing))) {
    s <- ongoing[i, 4]; r <- ongoing[i, 5]
    started <- max(events[events[, 2] == s & events[, 3] == r & events[, 4] == 1, 1])
    expect_equal(ongoing[i, 9], last_processed - started, tolerance = 1e-9)
  }
  expect_true(all(state[state[, 2] == 0, 9] == 0))
})

test_that("limits, periods and result layouts", {
  x <- matrix(0, 4, 4)
  tv <- list("0" = x, "50" = x + 1)
  cases <- list(
    # number of events 0 and duration 0: nothing, whatever the cap
    list(cov_rem(x, 0, cap = 10, seed = 1), c(0, 3)),
    # number of events 0 and cap 0: nothing, whatever the duration
    list(cov_rem(x, 0, cap = 0, duration = 5, seed = 1), c(0, 3)),
    list(rem_simulate_from_empty("cov", list(tv), "identity", 4, 0, duration = 60, cap = 0), c(0, 3)),
    list(simulate_from_empty("cov", list(x), "identity", 4, 0, 0, cap = 10, seed = 1), c(0, 4)),
    # the number of events overrides the cap, also with a time-indexed covariate
    list(cov_rem(x, 0, n_events = 7, seed = 1), c(7, 3)),
    list(rem_simulate_from_empty("cov", list(tv), "identity", 4, 0, n_events = 7, seed = 1), c(7, 3)),
    list(simulate_from_empty("cov", list(tv), "identity", 4, 0, 0, n_events = 7, seed = 1), c(7, 4)),
    # the cap ends a time-limited run
    list(cov_rem(x, 0, duration = 1e6, cap = 25, seed = 1), c(25, 3))
  )
  for (case in cases) expect_equal(dim(case[[1]]), case[[2]])
  # Whichever limit comes first; no event after the end time.
  short <- cov_rem(x, 0, n_events = 1e5, duration = 2, seed = 1)
  expect_lt(nrow(short), 1e5)
  expect_true(all(short[, 1] <= 2))
  # Covariate periods: the rates switch at 50, where x + 1 makes them e times higher.
  per <- rem_simulate_from_empty("cov", list(tv), "identity", 4, 1, duration = 100, cap = 1e5, seed = 2)
  expect_true(all(per[, 1] < 100))
  expect_equal(mean(per[, 1] >= 50) / mean(per[, 1] < 50), exp(1), tolerance = 0.25)
  # Baseline periods (2, 5) with duration 10: three baseline periods and the state.
  rem_tv <- rem_simulate_from_empty_timevarying("intercept", list(matrix(1, 4, 4)), "identity", 4, 0,
                                                baseline_times = c(2, 5), baseline = c(1, -1), duration = 10,
                                                cap = 1e5, seed = 3)
  expect_length(rem_tv, 4)
  bounds <- c(0, 2, 5, 10)
  for (k in 1:3) expect_true(all(rem_tv[[k]][, 1] >= bounds[k] & rem_tv[[k]][, 1] < bounds[k + 1]))
  dem_tv <- simulate_from_empty_timevarying("intercept", list(matrix(1, 4, 4)), "identity", 4, 0, 0,
                                            baseline_times = c(2, 5), baseline_start = c(1, -1),
                                            baseline_end = c(0, 0), duration = 10, cap = 1e5, seed = 3)
  expect_length(dem_tv, 4)
  expect_equal(dim(dem_tv[[4]]), c(12, 8))
  # No change point and no limit: one empty element and the state.
  empty <- rem_simulate_from_empty_timevarying("intercept", list(matrix(1, 4, 4)), "identity", 4, 0,
                                               baseline_times = numeric(0), baseline = numeric(0), seed = 1)
  expect_length(empty, 2)
  expect_equal(dim(empty[[1]]), c(0, 3))
  # A measurement named 0 adds no change point; the run is one call.
  expect_identical(rem_simulate_from_empty("cov", list(list("0" = x)), "identity", 4, 0, n_events = 50, seed = 4),
                   cov_rem(x, 0, n_events = 50, seed = 4))
})

test_that("constant covariates enter on their transformation's scale", {
  # Two groups of dyads with x = 0 and x = e^2 - 1: on the log(1 + x) scale
  # their rates differ by e^2 (raw values would give e^6.4).
  n <- 4
  x <- matrix(0, n, n)
  x[1, ] <- exp(2) - 1
  sim <- rem_simulate_from_empty("cov", list(x), "log", n, 1, n_events = 10000, seed = 5)
  from1 <- mean(sim[, 2] == 1)
  expect_equal(from1 / (1 - from1), 3 * exp(2) / 9, tolerance = 0.1)
})

test_that("bad input ends in an error naming the argument", {
  x <- matrix(0, 3, 3)
  tv <- function(times) {
    rem_simulate_from_empty_timevarying("intercept", list(x), "identity", 3, 0, baseline_times = times,
                                        baseline = c(0, 0), n_events = 5)
  }
  cases <- list(
    list(quote(tv(c(2, 2))), "baseline_times"),
    list(quote(tv(c(3, 1))), "baseline_times"),
    list(quote(tv(c(-1, 2))), "baseline_times"),
    list(quote(tv(c(1, NaN))), "baseline_times"),
    list(quote(tv(c(1, Inf))), "baseline_times"),
    list(quote(cov_rem(x, 0, n_events = -1)), "n_events"),
    list(quote(cov_rem(x, 0, n_events = 2.5)), "n_events"),
    list(quote(cov_rem(x, 0, n_events = NA)), "n_events"),
    list(quote(cov_rem(x, 0, duration = NaN)), "duration"),
    list(quote(cov_rem(x, 0, duration = -1)), "duration"),
    list(quote(cov_rem(x, 0, seed = -3)), "seed"),
    list(quote(cov_rem(x, NA, n_events = 3)), "beta"),
    list(quote(cov_rem(x, 0, n_events = 3, windows = list("0" = -1))), "windows"),
    list(quote(cov_rem(x, 0, n_events = 3, windows = list(a = 1))), "windows"),
    list(quote(cov_rem(x, c(1, 2), n_events = 3)), "beta"),
    list(quote(cov_rem(x, 0, n_events = 3, blocks = c(1, 2))), "Block labels")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]])
  # The routines themselves reject what would corrupt the result.
  expect_error(.Call(routine("rem_simulate_from_empty_timevarying"), 3, 0, numeric(0), c(0, 0), 5, 0, 0,
                     c(2, 2), "identity", "intercept", FALSE, TRUE, list(x), 0, numeric(0), list()),
               "strictly increasing")
  expect_error(.Call(routine("simulate_from_empty"), "cov", list(x), "identity", 3, FALSE, TRUE, 0, 0,
                     numeric(0), numeric(0), 3, NaN, 0, FALSE, list(), 0), "duration")
  expect_error(.Call(routine("simulate_from_empty"), "cov", list(x), "identity", 3, FALSE, TRUE, 0, 0,
                     numeric(0), numeric(0), 3, 0, 0, FALSE, list("0" = -2), 0), "windows")
})
