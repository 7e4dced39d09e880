# Messages, warnings and result shapes that users of rem(), dem(), predict(),
# evaluate() and simulate() meet.

warnings_of <- function(expr) {
  w <- character(0)
  value <- withCallingHandlers(expr, warning = function(cnd) {
    w <<- c(w, conditionMessage(cnd))
    invokeRestart("muffleWarning")
  })
  list(value = value, warnings = w)
}

test_that("a stream that max_events ends before the duration is named in a warning", {
  # With one stream per seed, the capped stream is the start of the stream
  # drawn without a cap (the draws are the same up to the cap).
  for (seed in 1:6) {
    full <- warnings_of(simulate_rem(~ 1, actors = 4, coef = -2, duration = 20, max_events = 1e5, seed = seed))
    expect_length(full$warnings, 0)
    n_full <- nrow(full$value)
    if (n_full == 32) next  # a stream that ends at the cap and the duration at once
    capped <- warnings_of(simulate_rem(~ 1, actors = 4, coef = -2, duration = 20, max_events = 32, seed = seed))
    if (n_full > 32) {
      expect_identical(capped$warnings, paste("the simulation stopped at max_events = 32 events before reaching",
                                              "duration = 20; raise max_events to simulate the whole duration"))
      expect_equal(capped$value[, 1:3], full$value[1:32, 1:3], ignore_attr = TRUE)
    } else {
      expect_length(capped$warnings, 0)
      expect_equal(capped$value, full$value)
    }
  }
  # Several streams: the warning lists exactly those that hold max_events rows.
  got <- warnings_of(simulate_rem(~ 1, actors = 4, coef = -2, duration = 20, max_events = 32, nsim = 8, seed = 3))
  rows <- vapply(got$value, nrow, 0L)
  short <- which(rows == 32)
  expect_true(length(short) > 0 && length(short) < 8)
  expect_true(all(vapply(got$value[short], function(d) max(d$time), 0) < 20))
  expect_identical(got$warnings, paste0("simulations ", paste(short, collapse = ", "),
                                        " (of 8) stopped at max_events = 32 events before reaching duration = 20; ",
                                        "raise max_events to simulate the whole duration"))
  # A count of events ends the run itself: max_events plays no part then.
  expect_length(warnings_of(simulate_rem(~ 1, actors = 4, coef = -2, n_events = 50, duration = 20, max_events = 1,
                                         seed = 1))$warnings, 0)
  # simulate() of a durational fit.
  fit <- dem(~ inertia, events = dem_stream(5, n = 5, m = 40))
  expect_warning(simulate(fit, nsim = 2, seed = 1, duration = 1e4, max_events = 10),
                 "^simulations 1, 2 \\(of 2\\) stopped at max_events = 10 events before reaching duration = 10000")
})

test_that("a simulation whose rates outgrow the clock's resolution says so", {
  # Raw reciprocity at 0.5 makes one pair's rate grow as e^(k/2) while it
  # ping-pongs, until t + wait == t: the drawn events then share their times.
  got <- warnings_of(simulate_rem(~ log(inertia) + reciprocity, actors = 50, n_events = 2000, seed = 1,
                                  coef = c("(Intercept)" = -6, "log(inertia)" = 1, reciprocity = 0.5)))
  ties <- sum(diff(got$value$time) == 0)
  expect_gt(ties, 0)
  expect_length(got$warnings, 1)
  expect_match(got$warnings, paste0("^the simulation: ", ties, " of the 2000 events share their time with the ",
                                    "event before \\(from time [0-9.]+\\): the rates grew so large"))
  # A tame process draws no ties and warns of nothing.
  tame <- warnings_of(simulate_rem(~ log(inertia) + reciprocity, actors = 50, n_events = 2000, seed = 1,
                                   coef = c("(Intercept)" = -6, "log(inertia)" = 1, reciprocity = 0.1)))
  expect_false(anyDuplicated(tame$value$time) > 0)
  expect_length(tame$warnings, 0)
})

test_that("evaluate() returns the documented data.frame", {
  train <- wtc_calls[1:400, ]
  test <- wtc_calls[401:440, ]
  fit <- rem(~ inertia + reciprocity, train, actors = wtc_actors, likelihood = "ordinal")
  ev <- evaluate(fit, test, k = c(5, 1))
  expect_s3_class(ev, c("dyadix_evaluation", "data.frame"), exact = TRUE)
  expect_identical(rownames(ev), c("fit", "reference"))
  expect_identical(names(ev), c("model", "recall_1", "recall_5", "mean_loglik", "events"))
  expect_identical(ev$model, c("fit", "reference"))
  expect_identical(attr(ev, "k"), c(1L, 5L))
  expect_identical(ev$events, c(40L, 40L))
  expect_identical(ev["reference", "recall_5"], ev$recall_5[2])
  # The mean log-likelihood is that of predict()'s per-event figures.
  expect_equal(ev["fit", "mean_loglik"], mean(predict(fit, test, type = "loglik")$loglik))
})

# The long form of a ranking, built directly from its elements.
ranking_rows <- function(r, directed) {
  key <- function(s, t) if (directed) paste(s, t) else paste(pmin(s, t), pmax(s, t))
  do.call(rbind, lapply(r, function(el) {
    obs <- unique(key(as.character(el$observed$sender), as.character(el$observed$receiver)))
    pred <- key(as.character(el$predicted$sender), as.character(el$predicted$receiver))
    data.frame(time = el$time, key = c(pred, setdiff(obs, pred)),
               rank = c(seq_along(pred), rep(NA, length(setdiff(obs, pred)))),
               score = c(el$predicted$score, rep(NA, length(setdiff(obs, pred)))),
               observed = c(pred %in% obs, rep(TRUE, length(setdiff(obs, pred)))))
  }))
}

test_that("as.data.frame() of a ranking holds every predicted and observed dyad of every test time", {
  ev <- rem_stream(21, n = 6, m = 120)
  dev <- dem_stream(22, n = 6, m = 60)
  changes <- rbind(data.frame(time = dev$start, sender = dev$sender, receiver = dev$receiver, kind = "start"),
                   data.frame(time = dev$end, sender = dev$sender, receiver = dev$receiver, kind = "end"))
  changes <- changes[order(changes$time), ]
  cut <- changes$time[80]
  cases <- list(
    list(fit = rem(~ inertia + reciprocity, ev[1:90, ]), test = ev[91:120, ], directed = TRUE),
    list(fit = rem(~ inertia, ev[1:90, ], directed = FALSE), test = ev[91:120, ], directed = FALSE),
    list(fit = dem(~ inertia, events = changes[changes$time <= cut, ]), test = changes[changes$time > cut, ],
         directed = TRUE))
  for (cs in cases) {
    r <- predict(cs$fit, cs$test, k = 3)
    d <- as.data.frame(r)
    expect_identical(names(d)[1:6], c("time", "rank", "sender", "receiver", "score", "observed"))
    want <- ranking_rows(r, cs$directed)
    key <- if (cs$directed) paste(d$sender, d$receiver) else
      paste(pmin(as.character(d$sender), as.character(d$receiver)), pmax(as.character(d$sender), as.character(d$receiver)))
    expect_equal(d$time, want$time)
    expect_identical(key, want$key)
    expect_identical(d$rank, as.integer(want$rank))
    expect_equal(d$score, want$score)
    expect_identical(d$observed, want$observed)
    # The fixtures have observed dyads both inside and outside the top 3.
    expect_true(any(d$observed & !is.na(d$rank)) && any(is.na(d$rank)), info = deparse1(cs$fit$call))
  }
  # Durational rankings carry the kind of the observed event.
  expect_true(all(d$kind[d$observed] %in% c("start", "end")) && all(is.na(d$kind[!d$observed])))
})

test_that("bad settings and times stop with the value and a way forward", {
  ev <- data.frame(time = 1:4, sender = c(1, 2, 3, 1), receiver = c(2, 1, 1, 3))
  day <- transform(ev, time = as.Date("2020-01-01") + time)
  sec <- transform(ev, time = as.POSIXct("2020-01-01 00:00:00", tz = "UTC") + 3600 * time)
  cases <- list(
    list(quote(rem(~ inertia, ev, end_time = 2)),
         "'end_time' (2) is before the last event (4); give a later end_time or leave it NULL"),
    list(quote(rem(~ inertia, day, end_time = as.Date("2020-01-03"))),
         "'end_time' (2020-01-03) is before the last event (2020-01-05)"),
    list(quote(rem(~ inertia, sec, end_time = as.POSIXct("2020-01-01 02:00:00", tz = "UTC"))),
         "'end_time' (2020-01-01 02:00:00) is before the last event (2020-01-01 04:00:00)"),
    list(quote(rem_control(tol = 0)), "'tol' must be one positive finite number (the convergence tolerance), not 0"),
    list(quote(rem_control(maxit = 2.5)), "'maxit' must be one whole number >= 1 (the most Newton steps), not 2.5"),
    list(quote(rem_control(trace = "yes")), "'trace' must be TRUE or FALSE, not \"yes\""),
    list(quote(rem_control(tol = c(1, 2))), "'tol' must be one positive finite number (the convergence tolerance), not 2 double values"),
    list(quote(rem(~ inertia, ev, control = list(maxit = 0))), "'control': 'maxit' must be one whole number >= 1"),
    list(quote(dem(~ inertia, events = dem_stream(5), control = list(maxiter = 5))),
         "'control': unknown setting 'maxiter'; settings are tol, maxit, trace (see ?rem_control)"),
    list(quote(rem(~ inertia, ev, control = 5)), "'control' must be a named list of fit settings"),
    list(quote(rem(~ inertia, ev, directed = "yes")), "'directed' must be TRUE or FALSE, not \"yes\""),
    list(quote(rem(~ inertia, ev, likelihood = "partial")),
         "'likelihood' must be one of \"interval\", \"ordinal\", not \"partial\""),
    list(quote(simulate_rem(~ 1, actors = 3, coef = -1, n_events = 5, nsim = 0)), "'nsim' must be one whole number >= 1, not 0"),
    list(quote(simulate_rem(~ 1, actors = 3, coef = -1, duration = -1)), "'duration' must be one finite number >= 0 (0: no time limit), not -1"),
    # (inertia would run off to -Inf on these events: the dyads that repeat never act again)
    list(quote(evaluate(rem(~ reciprocity, ev), ev[4, ], k = c(0, 2))), "'k' must hold whole numbers of at least 1, not 0, 2"))
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, info = deparse1(cs[[1]]))
  # rem_control() is what control = list(...) means.
  expect_identical(rem_control(maxit = 7), list(tol = 1e-9, maxit = 7L, trace = FALSE))
  a <- rem(~ inertia + reciprocity, rem_stream(3), control = rem_control(tol = 1e-12))
  b <- rem(~ inertia + reciprocity, rem_stream(3), control = list(tol = 1e-12))
  expect_identical(coef(a), coef(b))
})

test_that("a statistic the engine cannot fit is reported by term, dyad and time", {
  ev <- data.frame(time = 1:6, sender = c(1, 2, 1, 3, 2, 1), receiver = c(2, 1, 3, 1, 3, 2))
  w <- matrix(1, 3, 3)
  w[1, 2] <- -1
  set.seed(1)
  a <- matrix(runif(9), 3)
  huge <- matrix(1, 3, 3)
  huge[1, 2] <- 1e308
  talks <- dem_stream(5, n = 4, m = 30)
  b <- matrix(runif(16), 4)
  cases <- list(
    # Interval table row by row: the dyad and the interval are known.
    list(quote(rem(~ recip(dyad(w)) + inertia, ev, covariates = list(w = w), likelihood = "ordinal")),
         "^'formula': the term 'recip\\(dyad\\(w\\)\\)' is Inf on an interval at risk \\(dyad 1 -> 2, time 0 to 1\\); a transformation"),
    list(quote(rem(~ log(dyad(w)) + inertia, ev, covariates = list(w = 3 * w), likelihood = "ordinal")),
         "^'formula': the term 'log\\(dyad\\(w\\)\\)' is NaN on an interval at risk \\(dyad 1 -> 2, time 0 to 1\\)"),
    # Merged intervals: the replay names the time of the first bad value.
    list(quote(rem(~ log(dyad(w)) + inertia, ev, covariates = list(w = 3 * w))),
         "^'formula': the term 'log\\(dyad\\(w\\)\\)' is not a number \\(NaN\\) at time 0; a transformation"),
    list(quote(rem(~ recip(dyad(w)) + inertia, ev, covariates = list(w = w))),
         "^'formula': the term 'recip\\(dyad\\(w\\)\\)' is Inf on an interval at risk; a transformation"),
    list(quote(rem(~ inertia + dyad(a) + dyad(a2), ev, covariates = list(a = a, a2 = 2 * a))),
         "^'formula': the term 'dyad\\(a2\\)' is a linear combination of the other terms on the intervals at risk; drop one"),
    list(quote(rem(~ dyad(huge) + inertia, ev, covariates = list(huge = huge))),
         "^'formula': the term 'dyad\\(huge\\)' is zero on every interval at risk, or its values are too large"),
    list(quote(dem(~ inertia, ~ dyad(b) + dyad(b2), events = talks, covariates = list(b = b, b2 = 2 * b))),
         "^'end': the term 'dyad\\(b2\\)' is a linear combination of the other terms"))
  for (cs in cases) {
    e <- condition_of(eval(cs[[1]]))
    expect_match(conditionMessage(e), cs[[2]], info = deparse1(cs[[1]]))
    expect_null(conditionCall(e))
  }
  # A covariate that turns bad at 30.5, found by a later time shard.
  skip_if_not_installed("future")
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  long <- data.frame(time = 1:40, sender = rep(c(1, 2, 1, 3, 2), 8), receiver = rep(c(2, 1, 3, 1, 3), 8))
  expect_error(rem(~ log(dyad(w)) + inertia, long, covariates = list(w = list("0" = 3 * abs(w), "30.5" = 3 * w)),
                   shards = 3),
               "^'formula': the term 'log\\(dyad\\(w\\)\\)' is not a number \\(NaN\\) at time 30.5; a transformation")
})

test_that("an empty baseline of the evaluation routines means no baseline", {
  # Training leaves 1 -> 2 interacting, so start and end rates both score dyads.
  train <- rbind(c(1, 1, 2, 1), c(2, 2, 3, 1), c(3, 2, 3, 0))
  test <- rbind(c(4, 1, 3, 1), c(5, 1, 2, 0), c(6, 2, 3, 1))
  run <- function(f, ...) f(train, test, "inertia", list(NULL), "identity", 3, coefficients = 0.5,
                            end_coefficients = -0.3, ignore_availability = TRUE, ...)
  for (f in list(get_oos_likelihood, function(...) get_probabilities_per_test_event(..., extra = 3))) {
    none <- run(f)
    expect_identical(run(f, baseline = numeric(0), end_baseline = numeric(0)), none)
    expect_identical(run(f, baseline = 0, end_baseline = 0), none)
    expect_identical(run(f, baseline = numeric(0), end_baseline = 0), none)
    # The fixture is sensitive to the baseline.
    expect_false(identical(run(f, baseline = 1), none))
  }
  # The other checks stay.
  expect_error(run(get_oos_likelihood, baseline = c(0, Inf)), "^baseline must be NULL or a vector of finite numbers$")
  expect_error(run(get_oos_likelihood, end_baseline = "a"), "^end_baseline must be")
})
