# The streaming fit (no interval table) against the fit on the interval table.

# Interactions that may overlap (an actor in several at once), never two of
# one dyad at once.
overlapping_stream <- function(seed, n, m) {
  set.seed(seed)
  start <- cumsum(rexp(m, 2))
  end <- start + rexp(m, 0.7)
  s <- sample.int(n, m, replace = TRUE)
  r <- (s + sample.int(n - 1, m, replace = TRUE) - 1) %% n + 1
  keep <- rep(TRUE, m)
  for (k in seq_len(m)) {
    before <- which(keep[seq_len(k - 1)] & s[seq_len(k - 1)] == s[k] & r[seq_len(k - 1)] == r[k])
    if (length(before) && any(end[before] >= start[k])) keep[k] <- FALSE
  }
  data.frame(sender = s, receiver = r, start = start, end = end)[keep, ]
}

stream_cases <- function() {
  ev <- rem_stream(11, n = 7, m = 160)
  ev2 <- rem_stream(12, n = 6, m = 120)
  ev2$time <- round(ev2$time, 1)  # ties: several events at one time
  ev2 <- ev2[!duplicated(ev2[c("time", "sender", "receiver")]), ]
  set.seed(3)
  x <- matrix(rnorm(49), 7, 7)
  x[sample(49, 30)] <- 0
  tv <- list("0" = x, "40" = t(x) * 2)
  actors <- data.frame(actor = 1:7, age = c(30, 41, 25, 60, 33, 47, 52), group = c("a", "b", "a", "c", "b", "a", "c"))
  actors_tv <- rbind(data.frame(actor = 1:7, time = 0, z = (1:7) / 3),
                     data.frame(actor = c(2, 5), time = 30.5, z = c(4, -1)))
  list(
    list(name = "degrees, inertia, reciprocity, attributes (interval)", events = ev, likelihood = "interval",
         formula = ~ inertia + reciprocity + log(degree_out_sender) + log(degree_in_sender) +
           log(degree_out_receiver) + log(degree_in_receiver) + sender(age) + receiver(group), actors = actors),
    list(name = "the same (ordinal)", events = ev, likelihood = "ordinal",
         formula = ~ inertia + reciprocity + log(degree_out_sender) + degree_in_receiver + sender(age),
         actors = actors),
    list(name = "windows, counts and transformations", events = ev, likelihood = "interval",
         formula = ~ bin(inertia(window = 10)) + sig(reciprocity, scale = 2) + recip(general_count_out_sender) +
           log(general_count_in_receiver(window = 25)) + degree_out_receiver(window = 10)),
    list(name = "dyadic covariates, constant and measured, same()", events = ev, likelihood = "interval",
         formula = ~ inertia + dyad(x) + dyad(w) + same(group) + absdiff(age), covariates = list(x = x, w = tv), actors = actors),
    list(name = "attributes measured over time, burn-in", events = ev, likelihood = "interval",
         formula = ~ reciprocity + sender(z) + receiver(z) + log(degree_in_sender), actors = actors_tv,
         burn_in = 20),
    list(name = "ties (ordinal)", events = ev2, likelihood = "ordinal", formula = ~ inertia + reciprocity +
           general_count_out_receiver),
    list(name = "ties (interval), end after the last event", events = ev2, likelihood = "interval",
         formula = ~ inertia + log(reciprocity) + degree_in_sender, end_time = max(ev2$time) + 5),
    list(name = "durational, busy actors (start and end rates)", fun = dem, events = dem_stream(4, n = 7, m = 90),
         likelihood = "interval",
         start = ~ inertia + reciprocity + log(degree_out_sender) + general_count_in_receiver + sender(age),
         end = ~ inertia + general_count_in_receiver + dyad(x), actors = actors, covariates = list(x = x)),
    list(name = "durational, availability ignored, windows", fun = dem, events = overlapping_stream(5, n = 7, m = 120),
         likelihood = "interval", busy = FALSE,
         start = ~ inertia(window = 3) + reciprocity + current_degree_out_sender + degree_in_receiver(window = 6),
         end = ~ log(inertia) + current_degree_in_receiver),
    list(name = "durational (ordinal)", fun = dem, events = dem_stream(6, n = 7, m = 90), likelihood = "ordinal",
         start = ~ inertia + reciprocity + degree_out_receiver, end = ~ inertia + degree_in_sender)
  )
}

test_that("the streaming fit equals the table fit: coefficients, standard errors, log-likelihood", {
  ctl <- rem_control(tol = 1e-12)
  for (case in stream_cases()) {
    fun <- if (is.null(case$fun)) rem else case$fun
    args <- list(events = case$events, likelihood = case$likelihood, control = ctl)
    for (opt in c("formula", "start", "end", "actors", "covariates", "burn_in", "end_time", "busy"))
      if (!is.null(case[[opt]])) args[[opt]] <- case[[opt]]
    table <- suppressMessages(do.call(fun, c(args, method = "table")))
    stream <- suppressMessages(do.call(fun, c(args, method = "stream")))
    expect_identical(stream$method, "stream", label = case$name)
    expect_equal(names(coef(stream)), names(coef(table)), label = case$name)
    expect_equal(coef(stream), coef(table), tolerance = 1e-8, label = case$name)
    expect_equal(sqrt(diag(vcov(stream))), sqrt(diag(vcov(table))), tolerance = 1e-6, label = case$name)
    expect_equal(as.numeric(logLik(stream)), as.numeric(logLik(table)), tolerance = 1e-8, label = case$name)
    expect_equal(nobs(stream), nobs(table), label = case$name)
  }
})

test_that("one pass at fixed coefficients gives the table's log-likelihood, score and information", {
  # Independent of the fit: the Poisson log-likelihood of the rates on the
  # explicit interval table, its score X'(y - mu) and information X' diag(mu) X.
  ev <- rem_stream(5, n = 6, m = 90)
  m <- dyadix:::model_spec("rem", list(rate = ~ inertia + reciprocity + log(degree_out_sender) +
                                         degree_in_receiver), c(rate = "formula"),
                           dyadix:::prepare_rem_events(ev, NULL, TRUE, NULL), NULL, list(), TRUE, "interval", "none",
                           NULL, FALSE)
  d <- dyadix:::build_design(m, aggregate = FALSE)$parts$rate
  beta <- c(-2, 0.3, 0.4, -0.2, 0.1)
  mu <- drop(exp(d$X %*% beta)) * d$exposure
  pass <- dyadix:::stream_pass(m, "rate", beta)
  expect_equal(pass$loglik, sum(d$y * (d$X %*% beta)) - sum(mu), tolerance = 1e-10)
  expect_equal(drop(pass$score), unname(drop(crossprod(d$X, d$y - mu))), tolerance = 1e-10)
  expect_equal(pass$information, unname(crossprod(d$X, d$X * mu)), tolerance = 1e-10)
})

test_that("method = \"stream\" refuses what it cannot fit yet, naming it and the method that can", {
  ev <- rem_stream(2, n = 5, m = 40)
  expect_error(rem(~ inertia + degree_sum, ev, method = "stream"), "degree_sum.*method = \"table\"")
  expect_error(rem(~ inertia + general_triangle, ev, method = "stream"), "general_triangle.*two-paths")
  expect_error(rem(~ inertia, ev, directed = FALSE, method = "stream"), "'method'.*directed")
  expect_error(rem(~ inertia, ev, method = "fast"), "'method' must be one of")
  expect_error(dem(~ current_interaction, dem_stream(1), method = "stream"), "current_interaction.*elapsed time")
  # The default takes the table for small streams.
  expect_identical(rem(~ inertia, ev)$method, "table")
})

test_that("the streaming fit with actor effects equals the table fit, eventless actors included", {
  ev <- rem_stream(11, n = 7, m = 160)
  # Actor 3 never sends and actor 5 never receives: no finite effect in that role, their dyads leave the fit.
  ev <- ev[ev$sender != 3 & ev$receiver != 5, ]
  actors <- data.frame(actor = 1:7, age = c(30, 41, 25, 60, 33, 47, 52))
  dv <- dem_stream(4, n = 7, m = 90)
  f <- ~ inertia + reciprocity + log(degree_out_sender) + degree_in_receiver
  cases <- list(
    list(name = "relational, sender effects", fun = rem, events = ev, formula = update(f, ~ . + receiver(age)),
         actors = actors, effects = "sender"),
    list(name = "relational, receiver effects", fun = rem, events = ev, formula = update(f, ~ . + sender(age)),
         actors = actors, effects = "receiver"),
    list(name = "relational, both effects", fun = rem, events = ev, formula = f, effects = "both"),
    list(name = "sender effects alone", fun = rem, events = ev, formula = ~ 1, effects = "sender"),
    list(name = "both effects alone", fun = rem, events = ev, formula = ~ 1, effects = "both"),
    list(name = "durational, sender effects", fun = dem, events = dv, effects = "sender",
         start = ~ inertia + reciprocity + log(degree_out_sender), end = ~ inertia + general_count_in_receiver),
    list(name = "durational, receiver effects (alone for the ends)", fun = dem, events = dv, effects = "receiver",
         start = ~ inertia + log(degree_out_sender), end = ~ 1),
    list(name = "durational, both effects", fun = dem, events = dv, effects = "both",
         start = ~ inertia + reciprocity, end = ~ general_count_in_receiver))
  for (case in cases) {
    args <- case[setdiff(names(case), c("name", "fun"))]
    # Both fits converged well past the default tolerance, where the table
    # fit's last Newton step can leave 1e-8 of a coefficient.
    args$control <- rem_control(tol = 1e-12)
    fit <- function(method) {
      notes <- character(0)
      f <- withCallingHandlers(do.call(case$fun, c(args, method = method)), message = function(e) {
        notes <<- c(notes, conditionMessage(e))
        invokeRestart("muffleMessage")
      })
      list(fit = f, notes = notes)
    }
    table <- fit("table")
    stream <- fit("stream")
    s <- stream$fit
    t <- table$fit
    expect_identical(s$method, "stream", label = case$name)
    expect_equal(coef(s), coef(t), tolerance = 1e-8, label = case$name)
    expect_equal(sqrt(diag(vcov(s))), sqrt(diag(vcov(t))), tolerance = 1e-6, label = case$name)
    expect_equal(logLik(s), logLik(t), tolerance = 1e-8, label = case$name)
    expect_equal(fixef(s), fixef(t), tolerance = 1e-6, label = case$name)
    # The same note names the senders without an event (the stream has no intervals to count).
    expect_identical(sub(" \\([0-9,]+ intervals?\\)", "", table$notes), stream$notes, label = case$name)
  }
  # Held-out scores, evaluation and simulation route through the same engines.
  held <- rem_stream(11, n = 7, m = 200)
  held <- held[held$time > max(ev$time) & held$sender != 3 & held$receiver != 5, ]
  t <- suppressMessages(rem(f, ev, effects = "both", method = "table"))
  s <- suppressMessages(rem(f, ev, effects = "both", method = "stream"))
  expect_equal(predict(s, held, type = "loglik"), predict(t, held, type = "loglik"), tolerance = 1e-6)
  expect_equal(unclass(evaluate(s, held)), unclass(evaluate(t, held)), tolerance = 1e-6)
  expect_equal(simulate(s, seed = 4), simulate(t, seed = 4), tolerance = 1e-6)
})

test_that("the streaming fit in time blocks under a future plan equals the one-piece fit", {
  skip_if_not_installed("future")
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  ev <- rem_stream(21, n = 6, m = 150)
  actors <- data.frame(actor = 1:6, age = c(3, 1, 4, 1, 5, 9))
  f <- ~ inertia(window = 8) + reciprocity + log(degree_in_receiver) + sender(age)
  one <- suppressMessages(rem(f, ev, actors = actors, method = "stream", burn_in = 10))
  for (k in c(2, 5)) {
    sharded <- suppressMessages(rem(f, ev, actors = actors, method = "stream", burn_in = 10, shards = k))
    expect_identical(sharded$shards, as.integer(k))
    expect_equal(coef(sharded), coef(one), tolerance = 1e-10)
    expect_equal(vcov(sharded), vcov(one), tolerance = 1e-10)
    expect_equal(logLik(sharded), logLik(one), tolerance = 1e-10)
  }
  # The blocks' per-actor and per-dyad integrals add up too.
  f <- ~ inertia(window = 8) + reciprocity + log(degree_in_receiver)
  one <- suppressMessages(rem(f, ev, method = "stream", burn_in = 10, effects = "both"))
  sharded <- suppressMessages(rem(f, ev, method = "stream", burn_in = 10, effects = "both", shards = 3))
  expect_equal(coef(sharded), coef(one), tolerance = 1e-10)
  expect_equal(vcov(sharded), vcov(one), tolerance = 1e-10)
  expect_equal(fixef(sharded), fixef(one), tolerance = 1e-10)
})

test_that("actor attributes reach the stream engine as one value per actor, not n x n matrices", {
  n <- 3000
  set.seed(2)
  s <- sample.int(n, 400, replace = TRUE)
  ev <- data.frame(time = cumsum(rexp(400)), sender = s, receiver = (s + sample.int(n - 1, 400, TRUE) - 1) %% n + 1)
  actors <- data.frame(actor = seq_len(n), age = rnorm(n), size = rexp(n))
  fit <- rem(~ reciprocity + sender(age) + receiver(size), ev, actors = actors, method = "stream")
  # One n x n matrix of doubles alone would take 72 MB.
  expect_lt(as.numeric(object.size(fit)), 5e6)
  expect_true(all(is.finite(coef(fit))))
  # A malformed attribute is an error that names it.
  m <- fit$spec
  inputs <- dyadix:::stream_inputs(m, "rate")
  for (bad in list(list(actor = "sideways", values = list(actors$age)), list(actor = "sender", values = list(1:3)),
                   list(actor = "sender", values = list(c(NA, actors$age[-1]))))) {
    inputs$description$covariates[[1]] <- bad
    expect_error(dyadix:::stream_pass(m, "rate", coef(fit), inputs = inputs), "covariate 1")
  }
})

test_that("a pass over stretches of time adds up the passes over each stretch", {
  # Each stretch alone: the events before it only build the network.
  ev <- rem_stream(9, n = 6, m = 160)
  m <- dyadix:::model_spec("rem", list(rate = ~ inertia(window = 5) + reciprocity + log(degree_out_sender) +
                                         degree_in_receiver), c(rate = "formula"),
                           dyadix:::prepare_rem_events(ev, NULL, TRUE, NULL), NULL, list(), TRUE, "interval", "none",
                           NULL, FALSE)
  beta <- c(-2, 0.3, 0.4, -0.2, 0.1)
  t <- m$stream$time
  stretches <- c(t[10], t[30] + 1e-3, t[60], t[61], t[100], t[140])
  inputs <- dyadix:::stream_inputs(m, "rate")
  inputs$scored <- stretches
  for (likelihood in c("interval", "ordinal")) {
    m$likelihood <- likelihood
    whole <- dyadix:::stream_pass(m, "rate", beta, inputs = inputs)
    parts <- lapply(seq(1, length(stretches), 2), function(k) {
      .Call(dyadix:::`_dyadix_stream_pass`, inputs$description, inputs$columns, inputs$roles, inputs$intercept,
            inputs$risk, inputs$events[inputs$events[, 1] <= stretches[k + 1], , drop = FALSE], stretches[k],
            stretches[k + 1], beta, likelihood, FALSE, NULL, NULL, NULL)
    })
    for (name in c("loglik", "score", "information", "events", "integral"))
      expect_equal(whole[[name]], Reduce(`+`, lapply(parts, `[[`, name)), tolerance = 1e-10, info = name)
  }
  bad <- list(c(1, 2, 3), c(2, 1), c(1, 3, 2, 4), c(NA, 1))
  for (b in bad) {
    inputs$scored <- b
    expect_error(dyadix:::stream_pass(m, "rate", beta, inputs = inputs), "scored")
  }
})

test_that("a long stream's fit starts from a tenth of it and ends at the same optimum", {
  op <- options(dyadix.stream_warm_start = 50)
  on.exit(options(op), add = TRUE)
  ev <- rem_stream(8, n = 6, m = 200)
  f <- ~ inertia + reciprocity + log(degree_out_sender) + degree_in_receiver
  stream <- rem(f, ev, method = "stream", control = rem_control(tol = 1e-12))
  table <- rem(f, ev, method = "table", control = rem_control(tol = 1e-12))
  expect_gt(stream$models$rate$warm_passes, 0)
  expect_equal(coef(stream), coef(table), tolerance = 1e-8)
  expect_equal(sqrt(diag(vcov(stream))), sqrt(diag(vcov(table))), tolerance = 1e-6)
})

test_that("a stream fit prints and compares like a table fit", {
  ev <- rem_stream(3, n = 5, m = 80)
  stream <- rem(~ inertia + reciprocity, ev, method = "stream")
  table <- rem(~ inertia + reciprocity, ev, method = "table")
  expect_null(dim(coef(stream)))
  expect_identical(colnames(coef(summary(stream))), colnames(coef(summary(table))))
  expect_output(print(summary(stream)), "without an interval table")
  expect_equal(anova(update(stream, ~ inertia), stream)$Chisq, anova(update(table, ~ inertia), table)$Chisq,
               tolerance = 1e-6)
})
