# Streams simulated from fits and from chosen effects: their rates checked
# against closed forms, effects recovered by fitting, and the streams fed back
# into rem() / dem().

test_that("simulated streams follow the chosen rates", {
  # Constant rate 0.5 on each of 20 dyads for 100 time units: Poisson(1000)
  # events, spread evenly over the dyads.
  ev <- simulate_rem(~ 1, actors = 5, coef = c("(Intercept)" = log(0.5)), duration = 100, seed = 1)
  expect_lt(abs(nrow(ev) - 1000), 4 * sqrt(1000))
  expect_true(all(diff(ev$time) >= 0) && max(ev$time) <= 100)
  expect_gt(chisq.test(table(factor(paste(ev$sender, ev$receiver))))$p.value, 1e-4)
  # A sender attribute with effect log(3): actors with x = 1 send three times as often.
  actors <- data.frame(actor = letters[1:6], x = c(1, 1, 1, 0, 0, 0))
  ev <- simulate_rem(~ sender(x), actors = actors, coef = c(-3, log(3)), n_events = 3000, seed = 2)
  expect_true(all(c(ev$sender, ev$receiver) %in% letters[1:6]))
  share <- mean(ev$sender %in% c("a", "b", "c"))
  expect_lt(abs(share - 0.75), 4 * sqrt(0.75 * 0.25 / 3000))
})

test_that("fitting a simulated stream recovers the effects that generated it", {
  actors <- data.frame(actor = 1:20, x = rep(c(1, 0), 10))
  # Rates grow less than linearly in the counts, so the stream does not
  # collapse onto one pair in a burst of nearly simultaneous events.
  truth <- c("(Intercept)" = -4, "log(inertia)" = 0.6, "log(reciprocity)" = 0.3, "sender(x)" = 0.7)
  f <- ~ log(inertia) + log(reciprocity) + sender(x)
  ev <- simulate_rem(f, actors = actors, coef = truth, n_events = 3000, seed = 3)
  fit <- rem(f, ev, actors = actors, end_time = max(ev$time))
  z <- (coef(fit)[names(truth)] - truth) / sqrt(diag(vcov(fit)))[names(truth)]
  expect_true(all(abs(z) < 4), info = paste(format(z), collapse = " "))
})

test_that("simulate() on a fit returns streams rem() accepts, reproducible by seed", {
  ev <- rem_stream(21, n = 6, m = 120, labels = paste0("u", 1:6))
  fit <- rem(~ inertia + reciprocity + psABBA, ev, end_time = max(ev$time))
  set.seed(99)
  before <- runif(1)
  set.seed(99)
  s1 <- simulate(fit, nsim = 2, seed = 7, n_events = 150)
  expect_identical(runif(1), before)  # the caller's random number stream is left as it was
  s2 <- simulate(fit, nsim = 2, seed = 7, n_events = 150)
  expect_identical(s1, s2)
  expect_false(identical(s1$sim_1, s1$sim_2))
  expect_false(identical(s1$sim_1, simulate(fit, seed = 8, n_events = 150)$sim_1))
  expect_equal(attr(s1, "seed")[1], 7)
  expect_named(s1, c("sim_1", "sim_2"))
  expect_equal(nrow(s1$sim_1), 150)
  expect_true(all(c(s1$sim_1$sender, s1$sim_1$receiver) %in% paste0("u", 1:6)))
  refit <- rem(~ inertia + reciprocity + psABBA, s1$sim_1, actors = paste0("u", 1:6))
  expect_s3_class(refit, "dyadix_rem")
  expect_equal(nobs(refit), 150)
  # A time limit instead of a count.
  s3 <- simulate(fit, seed = 1, duration = 5)$sim_1
  expect_true(nrow(s3) > 0 && max(s3$time) <= 5)
})

test_that("the generating model beats the intercept-only reference on held-out events", {
  truth <- c("(Intercept)" = -5, "log(inertia)" = 0.9, psABBA = 2)
  ev <- simulate_rem(~ log(inertia) + psABBA, actors = 15, coef = truth, n_events = 1200, seed = 4)
  fit <- rem(~ log(inertia) + psABBA, ev[1:1000, ], actors = 1:15, end_time = ev$time[1000])
  e <- evaluate(fit, ev[1001:1200, ], k = c(1, 5, 10))
  expect_true(all(unlist(e[1, c("recall_1", "recall_5", "recall_10")]) >
                    2 * unlist(e[2, c("recall_1", "recall_5", "recall_10")])))
  expect_gt(e$mean_loglik[1], e$mean_loglik[2])
})

test_that("durational streams keep busy actors out of second interactions and feed dem()", {
  ev <- simulate_dem(start = ~ inertia, end = ~ 1, actors = 8,
                     coef = c("start:(Intercept)" = -2, "start:inertia" = 0.5, "end:(Intercept)" = 0),
                     n_events = 400, seed = 5)
  expect_equal(sort(unique(ev$kind)), c("end", "start"))
  engaged <- integer(8)
  ok <- TRUE
  for (i in seq_len(nrow(ev))) {
    a <- c(ev$sender[i], ev$receiver[i])
    if (ev$kind[i] == "start") { ok <- ok && all(engaged[a] == 0); engaged[a] <- engaged[a] + 1 }
    else engaged[a] <- engaged[a] - 1
  }
  expect_true(ok)
  expect_true(all(engaged >= 0))
  fit <- dem(start = ~ inertia, end = ~ 1, events = ev, actors = 1:8)
  expect_s3_class(fit, "dyadix_dem")
  s <- simulate(fit, seed = 1, n_events = 50)$sim_1
  expect_equal(nrow(s), 50)
  expect_named(s, c("time", "sender", "receiver", "kind"))
})

test_that("bad arguments of the simulators end in errors naming them", {
  ev <- rem_stream(2, n = 4, m = 40)
  fit <- rem(~ inertia, ev, end_time = max(ev$time))
  cases <- list(
    list(quote(simulate(fit, nsim = 0)), "'nsim'"),
    list(quote(simulate(fit, n_events = -1)), "'n_events'"),
    list(quote(simulate(fit, duration = NA)), "'duration'"),
    list(quote(simulate(fit, seed = "a")), "'seed'"),
    list(quote(simulate_rem(~ inertia, actors = 1, coef = c(0, 0), n_events = 5)), "'actors'"),
    list(quote(simulate_rem(~ inertia, actors = 4, coef = 1, n_events = 5)), "'coef' must hold 2 values"),
    list(quote(simulate_rem(~ inertia, actors = 4, coef = c(a = 1, inertia = 1), n_events = 5)), "'coef': 'a'"),
    list(quote(simulate_rem(~ inertia, actors = 4, coef = c(0, 1))), "'n_events' or 'duration'"),
    list(quote(simulate_rem(~ inertai, actors = 4, coef = c(0, 1), n_events = 5)), "inertia")
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], info = deparse(cs[[1]]))
})
