# Input a new user gives rem() and dem(): burn-in and events at the origin,
# ordinal ties, unlabelled and labelled covariate matrices, categorical actor
# attributes, windows with time units, dem(~ terms, events), open
# interactions, and a number of actors.

# The rows of a full interval table that a burn-in at `b` leaves: intervals
# ending after b, cut at b, with only the events after b.
cut_table <- function(tab, b) {
  tab <- tab[tab$end > b, ]
  tab$start <- pmax(tab$start, b)
  tab$exposure <- tab$end - tab$start
  tab
}

glm_on <- function(f, tab) glm(f, family = poisson(), data = tab, control = glm.control(epsilon = 1e-12, maxit = 100))

test_that("a burn-in fit is the Poisson and the Breslow fit of the interval table cut at the burn-in", {
  ev <- rem_stream(3, n = 5, m = 90)
  b <- ev$time[30] + 0.5 * (ev$time[31] - ev$time[30])   # between two events
  full <- suppressMessages(interval_table(rem(~ inertia + reciprocity, ev)))
  cut <- cut_table(full, b)
  expect_message(fit <- rem(~ inertia + reciprocity, ev, burn_in = b),
                 "^30 events at or before 'burn_in' \\(.*\\) only build history")
  g <- glm_on(events ~ inertia + reciprocity + offset(log(exposure)), cut)
  expect_equal(coef(fit), coef(g), tolerance = 1e-6)
  expect_equal(unname(sqrt(diag(vcov(fit)))), unname(sqrt(diag(vcov(g)))), tolerance = 1e-6)
  expect_equal(as.numeric(logLik(fit)), glm_rate_loglik(g), tolerance = 1e-6)
  expect_identical(nobs(fit), 60)
  # The fit's own table is the cut table (the cut adds no interval with an event).
  own <- interval_table(fit)
  expect_equal(min(own$start), b)
  key <- function(t) t[order(t$dyad, t$start), c("dyad", "end", "events", "inertia", "reciprocity")]
  expect_equal(key(own[own$events > 0, ]), key(cut[cut$events > 0, ]), ignore_attr = TRUE)
  expect_equal(sum(own$exposure), sum(cut$exposure))
  # Time shards of the replay start at the burn-in and give the same fit.
  skip_if_not_installed("future")
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  sharded <- suppressMessages(update(fit, shards = 3))
  expect_gt(sharded$shards, 1)
  expect_equal(coef(sharded), coef(fit), tolerance = 1e-8)
  expect_equal(logLik(sharded), logLik(fit), tolerance = 1e-8)
})

test_that("burn-in fits of the ordinal likelihood and of dem() follow the cut table", {
  ev <- rem_stream(5, n = 5, m = 70)
  b <- ev$time[20]   # at an event: that event only builds history too
  full <- suppressMessages(interval_table(rem(~ inertia + reciprocity, ev)))
  cut <- cut_table(full, b)
  fit <- suppressMessages(rem(~ inertia + reciprocity, ev, burn_in = b, likelihood = "ordinal"))
  cox <- survival::coxph(survival::Surv(start, end, events) ~ inertia + reciprocity, data = cut, ties = "breslow")
  expect_equal(coef(fit), coef(cox), tolerance = 1e-6)
  expect_equal(as.numeric(logLik(fit)), as.numeric(logLik(cox)), tolerance = 1e-6)
  expect_identical(nobs(fit), 50)

  talks <- dem_stream(2, n = 6, m = 50)
  b <- talks$start[15] + 0.01
  full <- suppressMessages(interval_table(dem(~ inertia, events = talks)))
  cut <- cut_table(full, b)
  fit <- suppressMessages(dem(~ inertia, events = talks, burn_in = b))
  at_risk <- cut[cut$status == 0 & cut$sender_available == 1 & cut$receiver_available == 1, ]
  expect_equal(unname(coef(fit)[1:2]), unname(coef(glm_on(starts ~ inertia + offset(log(exposure)), at_risk))),
               tolerance = 1e-6)
  expect_equal(unname(coef(fit)[3:4]),
               unname(coef(glm_on(ends ~ inertia + offset(log(exposure)), cut[cut$status == 1, ]))), tolerance = 1e-6)
})

test_that("a burn-in fit updates, predicts and simulates on its own terms", {
  ev <- rem_stream(7, n = 5, m = 80)
  b <- ev$time[25]
  fit <- suppressMessages(rem(~ inertia, ev[1:60, ], burn_in = b))
  up <- suppressMessages(update(fit, ~ . + reciprocity))
  expect_identical(nobs(up), nobs(fit))
  expect_equal(coef(up), coef(suppressMessages(rem(~ inertia + reciprocity, ev[1:60, ], burn_in = b))))
  # Scores of held-out events use the whole history, burn-in included.
  same_history <- suppressMessages(rem(~ inertia, ev[1:60, ]))
  same_history$models$rate$coefficients <- fit$models$rate$coefficients
  expect_equal(predict(fit, ev[61:80, ], type = "loglik"), predict(same_history, ev[61:80, ], type = "loglik"))
  expect_identical(nrow(simulate(fit, seed = 1)$sim_1), as.integer(nobs(fit)))
})

test_that("events at the origin are counted in a message and events before it name 'origin'", {
  day <- as.Date("2024-03-01")
  ev <- data.frame(time = day + c(0, 0, 1, 2, 3, 5), sender = c("a", "b", "a", "c", "b", "a"),
                   receiver = c("b", "c", "c", "a", "a", "b"))
  expect_message(fit <- rem(~ inertia, ev), "^2 events at the origin \\(2024-03-01\\) only build history")
  expect_identical(nobs(fit), 4)
  # (inertia is 0 on every modelled event there: its coefficient diverges)
  suppressWarnings(expect_message(rem(~ inertia, ev[-1, ]), "^1 event at the origin .* only builds history"))
  expect_message(rem(~ inertia, ev, origin = day - 1), NA)
  talks <- data.frame(sender = c(1, 3), receiver = c(2, 4), start = c(0, 1), end = c(2, 3))
  expect_message(dem(~ 1, talks), "^1 start and 0 ends at the origin \\(0\\)")
  errors <- list(
    list(quote(rem(~ inertia, ev, origin = day + 1)),
         "'events': row 1 has time 2024-03-01, before 'origin' \\(2024-03-02\\).*earliest time \\(2024-03-01\\)"),
    list(quote(rem(~ inertia, transform(ev, time = as.numeric(time - day) + 1), origin = 2)),
         "'events': row 1 has time 1, before 'origin' \\(2\\)"),
    list(quote(dem(~ 1, talks, origin = 0.5)), "'events': row 1 has start 0, before 'origin' \\(0.5\\)"),
    list(quote(rem(~ inertia, ev, burn_in = day - 1)), "'burn_in' \\(2024-02-29\\) is before 'origin' \\(2024-03-01\\)"),
    list(quote(rem(~ inertia, ev, burn_in = day + 5, end_time = day + 9)), "'burn_in' \\(2024-03-06\\) is at or after the last event"),
    list(quote(rem(~ inertia, ev, burn_in = day + 9, end_time = day + 9)), "'burn_in' .* leaves no time to model"),
    list(quote(rem(~ inertia, ev, burn_in = "March")), "'burn_in' must be Date times"),
    list(quote(rem(~ inertia, ev, burn_in = day + 0:1)), "'burn_in' must be one finite time"))
  for (case in errors) expect_error(suppressMessages(eval(case[[1]])), case[[2]], info = deparse(case[[1]]))
})

test_that("ordinal ties name the rows of the data, the time and the actors", {
  ev <- data.frame(time = c(3, 1, 2, 2, 4), sender = c("c", "a", "b", "b", "a"), receiver = c("a", "b", "c", "c", "c"))
  cases <- list(
    list(ev, TRUE, "rows 3, 4 are 2 events between 'b' and 'c' at time 2"),
    list(transform(ev, time = as.POSIXct("2024-01-01 10:00", tz = "UTC") + 60 * time), TRUE,
         "rows 3, 4 are 2 events between 'b' and 'c' at time 2024-01-01 10:02:00"),
    list(transform(ev, sender = c("c", "a", "b", "c", "a"), receiver = c("a", "b", "c", "b", "c")), FALSE,
         "rows 3, 4 are 2 events between 'b' and 'c' at time 2"))
  for (case in cases)
    expect_error(suppressMessages(rem(~ inertia, case[[1]], likelihood = "ordinal", directed = case[[2]])),
                 case[[3]], fixed = TRUE)
})

test_that("covariate matrices: unlabelled ones need a fixed actor order, labelled ones are taken by name", {
  ev <- rem_stream(11, n = 4, m = 60, labels = c("d", "b", "a", "c"))
  set.seed(2)
  big <- matrix(round(rnorm(36), 2), 6, 6, dimnames = rep(list(c("f", "c", "a", "e", "b", "d")), 2))
  order4 <- c("c", "a", "d", "b")
  expect_error(rem(~ dyad(x), ev, covariates = list(x = unname(big[1:4, 1:4]))),
               "'covariates': 'x' has no dimnames, and the order of the actors is only the sorted labels.*'actors'")
  expect_error(rem(~ dyad(x), ev, covariates = list(x = list("0" = unname(big[1:4, 1:4])))),
               "'covariates': 'x' at time '0' has no dimnames")
  by_name <- rem(~ dyad(x), ev, covariates = list(x = big))
  by_order <- rem(~ dyad(x), ev, covariates = list(x = unname(big[order4, order4])), actors = order4)
  expect_equal(coef(by_name), coef(by_order), tolerance = 1e-10)
  tab <- interval_table(by_name)
  expect_equal(tab[["dyad(x)"]], big[cbind(tab$sender, tab$receiver)])
  # Actors 1..n fix the order themselves.
  num <- rem_stream(11, n = 4, m = 60)
  fit <- rem(~ dyad(x), num, covariates = list(x = unname(big[1:4, 1:4])))
  tab <- interval_table(fit)
  expect_equal(tab[["dyad(x)"]], big[cbind(tab$sender, tab$receiver)])
  one_side <- big[1:5, ]
  colnames(one_side) <- NULL
  expect_error(rem(~ dyad(x), ev, covariates = list(x = one_side)), "is 5 x 6 with names on one side only")
  expect_error(rem(~ dyad(x), ev, covariates = list(x = big[-2, -2])), "'c' is missing")
})

test_that("categorical actor attributes enter as glm's treatment dummies; same() compares labels", {
  ev <- rem_stream(4, n = 5, m = 120, labels = c("v", "w", "x", "y", "z"))
  actors <- data.frame(actor = c("v", "w", "x", "y", "z"), team = c("red", "blue", "red", "green", "blue"),
                       rank = factor(c("hi", "lo", "lo", "hi", "lo"), levels = c("lo", "hi")))
  fit <- rem(~ inertia + sender(team) + receiver(rank) + same(team), ev, actors = actors)
  glm_names <- function(var, fn) {
    cols <- colnames(model.matrix(reformulate(var), actors))[-1]
    paste0(fn, "(", var, ")", substring(cols, nchar(var) + 1))
  }
  expect_identical(names(coef(fit)), c("(Intercept)", "inertia", glm_names("team", "sender"),
                                       glm_names("rank", "receiver"), "same(team)"))
  tab <- interval_table(fit)
  attr_of <- function(who, col) actors[[col]][match(who, actors$actor)]
  tab$s_team <- attr_of(tab$sender, "team")
  tab$r_rank <- attr_of(tab$receiver, "rank")
  tab$same_team <- as.numeric(tab$s_team == attr_of(tab$receiver, "team"))
  expect_equal(tab[["same(team)"]], tab$same_team)
  g <- glm_on(events ~ inertia + s_team + r_rank + same_team + offset(log(exposure)), tab)
  expect_equal(unname(coef(fit)), unname(coef(g)), tolerance = 1e-6)
  expect_equal(unname(sqrt(diag(vcov(fit)))), unname(sqrt(diag(vcov(g)))), tolerance = 1e-6)
  sims <- simulate_rem(~ sender(team), actors = actors, n_events = 20, seed = 1,
                       coef = c("(Intercept)" = -2, "sender(team)green" = 1, "sender(team)red" = -1))
  expect_identical(nrow(sims), 20L)
  errors <- list(
    list(~ absdiff(team), "'absdiff\\(team\\)' needs a numeric attribute; 'team' is character; same\\(team\\)"),
    list(~ log(sender(team)), "dummies of the categorical attribute 'team' take no transformation"),
    list(~ sender(one), "the attribute 'one' has one category"))
  for (case in errors)
    expect_error(rem(case[[1]], ev, actors = transform(actors, one = "a")), case[[2]], info = deparse(case[[1]]))
})

test_that("windows are in the unit of the event times and difftime windows are converted to it", {
  ev <- rem_stream(8, n = 4, m = 60)
  secs <- transform(ev, time = as.POSIXct("2024-05-01", tz = "UTC") + 3600 * time)
  days <- transform(ev, time = as.Date("2024-05-01") + round(10 * time))
  cases <- list(
    list(secs, ~ inertia(window = as.difftime(2, units = "hours")), ~ inertia(window = 7200)),
    list(secs, ~ reciprocity(window = as.difftime(90, units = "mins")), ~ reciprocity_wt5400),
    list(days, ~ inertia(window = as.difftime(3, units = "days")), ~ inertia(window = 3)),
    list(days, ~ inertia(window = as.difftime(1, units = "weeks")), ~ inertia(window = 7)))
  for (case in cases) {
    a <- suppressMessages(rem(case[[2]], case[[1]]))
    b <- suppressMessages(rem(case[[3]], case[[1]]))
    expect_identical(names(coef(a)), names(coef(b)), info = deparse(case[[2]]))
    expect_equal(coef(a), coef(b), info = deparse(case[[2]]))
  }
  # Brute force: an event counts in the window while less than 2 hours old.
  tab <- suppressMessages(interval_table(rem(~ inertia(window = as.difftime(2, units = "hours")), secs)))
  t <- as.numeric(secs$time)
  brute <- mapply(function(s, r, at) sum(secs$sender == s & secs$receiver == r & t < at & t >= at - 7200),
                  tab$sender, tab$receiver, as.numeric(tab$end))
  expect_equal(tab$inertia_wt7200, brute)
  expect_error(rem(~ inertia(window = as.difftime(2, units = "hours")), ev),
               "the window of 'inertia' is a difftime \\(2 hours\\), but the event times are numbers without a unit")
})

test_that("dem(~ terms, events) takes the events from the place of the end model; an NA end is still open", {
  talks <- dem_stream(6, n = 5, m = 40)
  a <- dem(~ inertia + reciprocity, talks)
  b <- dem(~ inertia + reciprocity, events = talks)
  expect_equal(coef(a), coef(b))
  expect_equal(coef(update(a, ~ . - reciprocity, end = ~ . - reciprocity)),
               coef(dem(~ inertia, events = talks)))
  expect_error(dem(~ inertia), "'events' is missing")
  # The last interaction has not ended by the end of observation.
  open <- talks
  last <- nrow(open)
  open$end[last] <- NA
  end_time <- max(talks$end) + 1
  changes <- with(open, data.frame(time = c(start, end[-last]), sender = c(sender, sender[-last]),
                                   receiver = c(receiver, receiver[-last]),
                                   kind = rep(c("start", "end"), c(last, last - 1))))
  fit <- dem(~ inertia, open, end_time = end_time)
  expect_equal(coef(fit), coef(dem(~ inertia, events = changes, end_time = end_time)))
  expect_identical(nobs(fit), 2 * last - 1)
  tab <- interval_table(fit)
  who <- tab$sender == open$sender[last] & tab$receiver == open$receiver[last] & tab$start >= open$start[last]
  expect_true(all(tab$status[who] == 1))
  expect_equal(max(tab$end[who]), end_time)
})

test_that("actors = n means the actors 1..n in rem(), dem() and simulate_rem()", {
  ev <- rem_stream(2, n = 4, m = 50)
  expect_equal(coef(rem(~ inertia, ev, actors = 7)), coef(rem(~ inertia, ev, actors = 1:7)))
  expect_identical(rem(~ inertia, ev, actors = 7)$actors, 1:7)
  talks <- dem_stream(3, n = 4, m = 20)
  expect_equal(coef(dem(~ inertia, talks, actors = 6)), coef(dem(~ inertia, talks, actors = 1:6)))
  sim <- simulate_rem(~ 1, actors = 20, coef = 0, n_events = 400, seed = 3)
  expect_setequal(c(sim$sender, sim$receiver), 1:20)
  # Actors numbered as doubles that R prints in scientific notation (1e+05)
  # are the same actors as the integers 1..n.
  big <- data.frame(time = 1:4, sender = c(1, 1e5, 2, 3e5), receiver = c(1e5, 2, 3e5, 1))
  fit <- rem(~ 1, big, actors = 3e5, method = "stream")
  expect_identical(fit$actors, seq_len(3e5))
  expect_equal(rem(~ 1, big, actors = c(1, 2, 1e5, 3e5))$nobs, 4)
  for (bad in list(1, 2.5, -3, NA_real_, Inf)) {
    expect_error(rem(~ inertia, ev, actors = bad), "'actors' is .*; give a number of actors", info = format(bad))
    expect_error(simulate_rem(~ 1, actors = bad, coef = 0, n_events = 5), "'actors' is .*; give a number of actors",
                 info = format(bad))
  }
})
