# The streaming fit (no interval table) against the fit on the interval table.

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
  xs <- x + t(x)  # undirected: a symmetric covariate
  tvs <- list("0" = xs, "40" = 2 * xs)
  ev3 <- ev2[!duplicated(data.frame(ev2$time, pmin(ev2$sender, ev2$receiver), pmax(ev2$sender, ev2$receiver))), ]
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
         start = ~ inertia + reciprocity + degree_out_receiver, end = ~ inertia + degree_in_sender),
    list(name = "participation shifts, degree and count sums (interval)", events = ev, likelihood = "interval",
         formula = ~ inertia + psABBA + psABBY + psABAY + psABXA + psABXB + psABXY + degree_sum +
           general_count_sum(window = 10)),
    list(name = "sums alone: no dyadic column, no stored-dyad corrections", events = ev, likelihood = "interval",
         formula = ~ degree_sum + general_count_sum(window = 5) + degree_out_sender),
    list(name = "participation shifts and sums at ties (ordinal)", events = ev2, likelihood = "ordinal",
         formula = ~ psABBA + psABBY + psABAY + psABXA + psABXB + general_count_sum + degree_sum(window = 10)),
    list(name = "participation shifts at ties (interval)", events = ev2, likelihood = "interval",
         formula = ~ reciprocity + psABBA + psABXB + psABXY + general_degree_sum),
    list(name = "durational shifts and sums, busy actors", fun = dem, events = dem_stream(4, n = 7, m = 90),
         likelihood = "interval", start = ~ inertia + psABBA + psABBY + psABXY + degree_sum,
         end = ~ inertia + psABXY + general_count_sum),
    list(name = "durational shifts and sums, availability ignored", fun = dem,
         events = overlapping_stream(5, n = 7, m = 120), likelihood = "interval", busy = FALSE,
         start = ~ psABBA + psABAY + psABXB + psABXY + current_degree_sum + degree_sum(window = 6),
         end = ~ psABXY + psABBY + current_count_sum),
    list(name = "durational shifts and sums at tied starts and ends", fun = dem,
         events = overlapping_stream(5, n = 7, m = 150, digits = 0), likelihood = "interval", busy = FALSE,
         start = ~ psABBA + psABAY + psABXB + psABXY + psABBY + psABXA + degree_sum,
         end = ~ psABXY + psABBY + general_count_sum),
    list(name = "durational shifts and sums (ordinal)", fun = dem, events = dem_stream(6, n = 7, m = 90),
         likelihood = "ordinal", start = ~ psABBA + psABXA + degree_sum, end = ~ inertia + psABXY),
    list(name = "shared partners of every kind, a triangle (interval)", events = ev, likelihood = "interval",
         formula = ~ inertia + general_common_partner_OSP + general_common_partner_ISP + general_common_partner_OTP +
           general_common_partner_ITP + general_triangle_OTP),
    list(name = "two-paths and triangles in windows, transformed, ties (ordinal)", events = ev2,
         likelihood = "ordinal",
         formula = ~ reciprocity + log(general_common_partner_OTP(window = 10)) +
           sig(general_triangle_ITP(window = 25), scale = 2) + bin(general_common_partner_ISP) +
           recip(general_triangle_OSP) + general_triangle_ISP(window = 10)),
    list(name = "durational two-paths and triangles (start and end rates)", fun = dem,
         events = dem_stream(4, n = 7, m = 90), likelihood = "interval",
         start = ~ inertia + general_common_partner_OTP + log(general_triangle_ISP(window = 10)),
         end = ~ inertia + log(general_common_partner_ITP) + general_triangle_OSP),
    list(name = "durational two-paths, availability ignored, a window", fun = dem,
         events = overlapping_stream(5, n = 7, m = 120), likelihood = "interval", busy = FALSE,
         start = ~ inertia + general_common_partner_ISP(window = 6) + general_triangle_OTP,
         end = ~ inertia + general_common_partner_OSP),
    # Long interactions, so that several are in progress at once.
    list(name = "shared partners and triangles of interactions in progress", fun = dem,
         events = overlapping_stream(5, n = 7, m = 160, end_rate = 0.15), likelihood = "interval", busy = FALSE,
         start = ~ inertia + current_common_partner_OTP + log(current_common_partner_OSP),
         end = ~ inertia + current_common_partner_ITP + current_triangle_OTP + current_triangle_ISP),
    # Undirected: the smaller actor of a pair is its sender, the larger its receiver.
    list(name = "undirected: degrees, counts, covariates (interval)", events = ev, likelihood = "interval",
         directed = FALSE, formula = ~ inertia + log(degree_out_sender) + log(degree_in_receiver) +
           general_count_out_receiver + same(group) + absdiff(age) + dyad(xs) + dyad(ws),
         covariates = list(xs = xs, ws = tvs), actors = actors),
    list(name = "undirected: windows and transformations, burn-in", events = ev, likelihood = "interval",
         directed = FALSE, formula = ~ bin(inertia(window = 10)) + log(general_count_in_receiver(window = 25)) +
           degree_out_sender, burn_in = 10, end_time = max(ev$time) + 5),
    list(name = "undirected, ties (ordinal)", events = ev3, likelihood = "ordinal", directed = FALSE,
         formula = ~ inertia(window = 10) + sig(degree_in_sender, scale = 2) + recip(general_count_out_sender) +
           degree_out_receiver(window = 10) + same(group), actors = actors),
    list(name = "undirected durational, busy actors", fun = dem, events = dem_stream(4, n = 7, m = 90),
         likelihood = "interval", directed = FALSE,
         start = ~ inertia + log(degree_out_sender) + general_count_in_receiver + absdiff(age),
         end = ~ inertia + general_count_in_receiver + dyad(xs), actors = actors, covariates = list(xs = xs)),
    list(name = "undirected durational, availability ignored, windows", fun = dem,
         events = overlapping_stream(5, n = 7, m = 120, directed = FALSE), likelihood = "interval", busy = FALSE,
         directed = FALSE, start = ~ inertia(window = 3) + current_degree_out_sender + degree_in_receiver(window = 6) +
           log(general_count_out_sender), end = ~ log(inertia) + current_degree_in_receiver),
    list(name = "undirected durational (ordinal)", fun = dem, events = dem_stream(6, n = 7, m = 90),
         likelihood = "ordinal", directed = FALSE, start = ~ inertia + degree_out_receiver,
         end = ~ inertia + degree_in_sender),
    # tv(): one coefficient per period, the rates changing at every break.
    list(name = "tv(): two terms with different breaks, attributes (interval)", events = ev, likelihood = "interval",
         formula = ~ tv(inertia, breaks = c(20, 50)) + tv(reciprocity, breaks = 35) + log(degree_out_sender) +
           sender(age), actors = actors),
    list(name = "tv(): windows and ties (ordinal)", events = ev2, likelihood = "ordinal",
         formula = ~ tv(inertia(window = 10), breaks = 20) + reciprocity +
           tv(general_count_out_receiver, breaks = c(10, 30))),
    # A mixed-sign covariate has a finite effect in a period without events.
    list(name = "tv(): breaks before the first event and after the last", events = ev, likelihood = "interval",
         formula = ~ inertia + tv(dyad(x), breaks = c(ev$time[1] / 2, max(ev$time) + 2)),
         covariates = list(x = x), end_time = max(ev$time) + 6),
    list(name = "tv(): a burn-in, a measured covariate", events = ev, likelihood = "interval", burn_in = 20,
         formula = ~ tv(inertia, breaks = c(30, 55)) + reciprocity + tv(dyad(w), breaks = 45), covariates = list(w = tv)),
    list(name = "tv(): durational start and end rates, busy actors", fun = dem, events = dem_stream(4, n = 7, m = 90),
         likelihood = "interval", start = ~ tv(inertia, breaks = 10) + reciprocity + tv(sender(age), breaks = 25),
         end = ~ tv(inertia, breaks = c(5, 20)) + dyad(x), actors = actors, covariates = list(x = x)),
    list(name = "tv(): durational (ordinal), shared partners", fun = dem, events = dem_stream(6, n = 7, m = 90),
         likelihood = "ordinal", start = ~ tv(inertia, breaks = 15) + general_common_partner_OTP,
         end = ~ tv(degree_in_sender, breaks = 12)),
    list(name = "tv(): undirected, a burn-in", events = ev, likelihood = "interval", directed = FALSE, burn_in = 10,
         formula = ~ tv(bin(inertia(window = 10)), breaks = c(25, 50)) + degree_out_sender + dyad(xs),
         covariates = list(xs = xs)),
    list(name = "tv(): undirected durational", fun = dem, events = dem_stream(4, n = 7, m = 90),
         likelihood = "interval", directed = FALSE, start = ~ tv(inertia, breaks = 20) + log(degree_out_sender),
         end = ~ tv(inertia, breaks = 20))
  )
}

test_that("the streaming fit equals the table fit: coefficients, standard errors, log-likelihood", {
  ctl <- rem_control(tol = 1e-12)
  for (case in stream_cases()) {
    fun <- if (is.null(case$fun)) rem else case$fun
    args <- list(events = case$events, likelihood = case$likelihood, control = ctl)
    for (opt in c("formula", "start", "end", "actors", "covariates", "burn_in", "end_time", "busy", "directed"))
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

test_that("a coefficient that runs off to infinity is flagged by the stream fit as by the table fit", {
  # No event repeats a dyad: inertia is positive only where nothing happens.
  ev <- data.frame(time = 1:8, sender = c(1, 2, 1, 3, 4, 2, 1, 3), receiver = c(2, 1, 3, 1, 2, 4, 4, 2))
  for (effects in c("none", "sender")) {
    expect_warning(table <- rem(~ inertia + reciprocity, ev, effects = effects, method = "table"),
                   "the fit: the log-likelihood converged before 'inertia'; the coefficient may be infinite", fixed = TRUE)
    expect_warning(stream <- rem(~ inertia + reciprocity, ev, effects = effects, method = "stream"),
                   "the stream fit: the log-likelihood converged before 'inertia'; the coefficient may be infinite",
                   fixed = TRUE)
    expect_identical(stream$infinite, table$infinite, info = effects)
    expect_identical(stream$infinite, "inertia", info = effects)
    expect_lt(coef(stream)[["inertia"]], -15)
    finite <- setdiff(names(coef(table)), "inertia")
    expect_equal(coef(stream)[finite], coef(table)[finite], tolerance = 1e-6, info = effects)
    expect_true(any(grepl("converged before 'inertia'", capture.output(summary(stream)))))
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

test_that("a pass with tv() terms gives the log-likelihood, score and information on the table's period columns", {
  # The explicit interval table, each tv() column spread over its periods,
  # at coefficients that differ between the periods; with a burn-in, a break
  # in the middle of an interval of many dyads and two terms' breaks apart.
  ev <- rem_stream(5, n = 6, m = 90)
  for (burn_in in list(NULL, 8)) {
    m <- dyadix:::model_spec("rem", list(rate = ~ tv(inertia, breaks = c(12, 30)) + reciprocity +
                                           tv(log(degree_out_sender), breaks = 21.5)), c(rate = "formula"),
                             dyadix:::prepare_rem_events(ev, NULL, TRUE, NULL), NULL, list(), TRUE, "interval", "none",
                             NULL, FALSE, burn_in = burn_in)
    d <- dyadix:::build_design(m, aggregate = FALSE)$parts$rate
    expect_identical(c("(Intercept)", dyadix:::stream_labels(m, "rate")), colnames(d$X))
    beta <- c(-2, 0.3, 0.1, -0.2, 0.4, -0.3, 0.2)
    mu <- drop(exp(d$X %*% beta)) * d$exposure
    pass <- dyadix:::stream_pass(m, "rate", beta)
    label <- paste("burn-in", format(burn_in))
    expect_equal(pass$loglik, sum(d$y * (d$X %*% beta)) - sum(mu), tolerance = 1e-10, label = label)
    expect_equal(drop(pass$score), unname(drop(crossprod(d$X, d$y - mu))), tolerance = 1e-10, label = label)
    expect_equal(pass$information, unname(crossprod(d$X, d$X * mu)), tolerance = 1e-10, label = label)
    expect_equal(pass$events, sum(d$y), label = label)
  }
})

test_that("method = \"stream\" refuses what it cannot fit yet, naming it and the method that can", {
  ev <- rem_stream(2, n = 5, m = 40)
  # Sums of the two actors' degrees split into sender and receiver parts
  # only untransformed; absolute differences never.
  for (term in c("log(degree_sum)", "bin(general_count_sum)", "degree_absdiff", "general_count_absdiff")) {
    err <- tryCatch(rem(stats::as.formula(paste("~ inertia +", term)), ev, method = "stream"),
                    error = conditionMessage)
    expect_match(err, paste0("the term '", term, "'"), fixed = TRUE, info = term)
    expect_match(err, "method = \"table\"", fixed = TRUE, info = term)
  }
  # The plain forms follow the undirected update, no count of one kind of partner.
  expect_error(rem(~ inertia + general_triangle, ev, method = "stream"), "general_triangle.*undirected update")
  expect_error(rem(~ general_common_partner, ev, method = "stream"), "general_common_partner.*undirected update")
  expect_error(rem(~ inertia + current_triangle_OTP, ev, method = "stream"),
               "current_triangle_OTP.*interactions in progress.*method = \"table\"")
  expect_error(rem(~ inertia + degree_sum, ev, directed = FALSE, method = "stream"), "degree_sum.*method = \"table\"")
  expect_error(rem(~ inertia, ev, method = "fast"), "'method' must be one of")
  # A period of a tv() term within the burn-in has nothing to fit.
  expect_error(suppressMessages(rem(~ tv(inertia, breaks = c(2, 10)), ev, burn_in = 5, method = "stream")),
               "'formula': the term 'tv(inertia):(0,2]' ends at or before 'burn_in'", fixed = TRUE)
  expect_error(dem(~ current_interaction, dem_stream(1), method = "stream"), "current_interaction.*elapsed time")
  # The default takes the table for small streams.
  expect_identical(rem(~ inertia, ev)$method, "table")
})

test_that("the default method takes the stream where the table would be long and the stream can fit", {
  ev <- rem_stream(3, n = 100, m = 3000)  # about 1.2 million table rows
  fit <- rem(~ inertia + reciprocity + log(degree_in_receiver), ev)
  expect_identical(fit$method, "stream")
  expect_equal(coef(fit), coef(update(fit, method = "table")), tolerance = 1e-8)
  expect_identical(rem(~ tv(inertia, breaks = 500) + reciprocity, ev)$method, "stream")
  # A term the stream cannot take keeps the table, whatever the size.
  expect_identical(rem(~ inertia + degree_absdiff, ev)$method, "table")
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
         start = ~ inertia + reciprocity, end = ~ general_count_in_receiver),
    list(name = "relational, both effects, tv() terms", fun = rem, events = ev, effects = "both",
         formula = ~ tv(inertia, breaks = c(20, 50)) + tv(reciprocity, breaks = 35) + log(degree_out_sender)),
    list(name = "durational, sender effects, tv() terms", fun = dem, events = dv, effects = "sender",
         start = ~ tv(inertia, breaks = 15) + reciprocity, end = ~ tv(general_count_in_receiver, breaks = 10)))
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
  # A block's replay of the events before it also gives it the last event.
  for (f in list(~ inertia(window = 8) + reciprocity + log(degree_in_receiver) + sender(age),
                 ~ psABBA + psABXY + degree_sum)) {
    one <- suppressMessages(rem(f, ev, actors = actors, method = "stream", burn_in = 10))
    for (k in c(2, 5)) {
      sharded <- suppressMessages(rem(f, ev, actors = actors, method = "stream", burn_in = 10, shards = k))
      expect_identical(sharded$shards, as.integer(k))
      expect_equal(coef(sharded), coef(one), tolerance = 1e-10)
      expect_equal(vcov(sharded), vcov(one), tolerance = 1e-10)
      expect_equal(logLik(sharded), logLik(one), tolerance = 1e-10)
    }
  }
  # The blocks' per-actor and per-dyad integrals add up too.
  f <- ~ inertia(window = 8) + reciprocity + log(degree_in_receiver)
  one <- suppressMessages(rem(f, ev, method = "stream", burn_in = 10, effects = "both"))
  sharded <- suppressMessages(rem(f, ev, method = "stream", burn_in = 10, effects = "both", shards = 3))
  expect_equal(coef(sharded), coef(one), tolerance = 1e-10)
  expect_equal(vcov(sharded), vcov(one), tolerance = 1e-10)
  expect_equal(fixef(sharded), fixef(one), tolerance = 1e-10)
})

# Every case of stream_cases() fitted in K time blocks (each block after the
# first starts from a checkpoint of the state at its start and gets only its
# own rows) against the one-piece replay; under a multisession plan for the
# cases with windows, measured covariates, a burn-in, busy actors and ties.
test_that("fits in time blocks started from checkpoints equal the one-piece fit, whatever the plan", {
  skip_if_not_installed("future")
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  fit_case <- function(case, shards) {
    fun <- if (is.null(case$fun)) rem else case$fun
    args <- list(events = case$events, likelihood = case$likelihood, method = "stream", shards = shards)
    for (opt in c("formula", "start", "end", "actors", "covariates", "burn_in", "end_time", "busy"))
      if (!is.null(case[[opt]])) args[[opt]] <- case[[opt]]
    suppressMessages(do.call(fun, args))
  }
  expect_same <- function(fit, one, label) {
    expect_equal(coef(fit), coef(one), tolerance = 1e-10, label = label)
    expect_equal(vcov(fit), vcov(one), tolerance = 1e-10, label = label)
    expect_equal(as.numeric(logLik(fit)), as.numeric(logLik(one)), tolerance = 1e-10, label = label)
  }
  cases <- stream_cases()
  ones <- lapply(cases, fit_case, shards = 1)
  for (i in seq_along(cases))
    for (k in c(2, 5)) {
      fit <- fit_case(cases[[i]], k)
      expect_identical(fit$shards, as.integer(k), label = cases[[i]]$name)
      expect_same(fit, ones[[i]], paste(cases[[i]]$name, "in", k, "blocks"))
    }
  # On workers: a pass per case and block count (what the plan changes) near
  # the one-piece optimum (off it, so that the score is not all rounding),
  # against the one-piece pass; and one whole fit.
  future::plan(future::multisession, workers = 2)
  parallel <- c("windows, counts and transformations", "attributes measured over time, burn-in",
                "durational, busy actors (start and end rates)", "ties (ordinal)")
  for (i in which(vapply(cases, `[[`, "", "name") %in% parallel)) {
    m <- ones[[i]]$spec
    for (part in names(m$parts)) {
      beta <- coef(ones[[i]]$models[[part]]) + 0.05
      one <- dyadix:::stream_pass(m, part, beta)
      for (k in c(2, 5)) {
        blocks <- dyadix:::stream_pass(modifyList(m, list(shards = k)), part, beta)
        expect_identical(blocks$blocks, as.integer(k))
        for (name in c("loglik", "score", "information", "events", "exposure"))
          expect_equal(blocks[[name]], one[[name]], tolerance = 1e-10,
                       label = paste(cases[[i]]$name, part, name, "in", k, "workers' blocks"))
      }
    }
  }
  ties <- which(vapply(cases, `[[`, "", "name") == "ties (ordinal)")
  expect_same(fit_case(cases[[ties]], 2), ones[[ties]], "ties (ordinal) in 2 workers' blocks")
})

test_that("a block's pass from its checkpoint equals the pass that replays the events before it", {
  case <- stream_cases()[[8]]  # durational with busy actors: interactions in progress at the block starts
  fit <- suppressMessages(dem(start = case$start, end = case$end, events = case$events, actors = case$actors,
                              covariates = case$covariates, method = "stream"))
  m <- fit$spec
  m$shards <- 3
  for (k in names(m$parts)) {
    inputs <- dyadix:::stream_inputs(m, k)
    beta <- coef(fit$models[[k]])
    for (b in inputs$blocks[-1]) {
      from <- .Call(dyadix:::`_dyadix_stream_pass`, b$description, inputs$columns, inputs$roles, inputs$intercept,
                    inputs$risk, b$events, b$start, b$closing, beta, "interval", FALSE, NULL, b$checkpoint, NULL, NULL)
      whole <- .Call(dyadix:::`_dyadix_stream_pass`, b$description, inputs$columns, inputs$roles, inputs$intercept,
                     inputs$risk, inputs$events[inputs$events[, 1] <= b$closing, , drop = FALSE], b$start, b$closing,
                     beta, "interval", FALSE, NULL, NULL, NULL, NULL)
      for (name in c("loglik", "score", "information", "events", "exposure", "integral", "stored_dyads"))
        expect_equal(from[[name]], whole[[name]], tolerance = 1e-12, label = paste(k, name))
    }
    # Scored stretches (the warm start's) across the blocks.
    inputs$scored <- dyadix:::warm_windows(sort(m$stream$time), 0, share = 0.3, stretches = 4)
    one <- inputs[setdiff(names(inputs), c("bounds", "blocks"))]
    for (name in c("loglik", "score", "information", "events", "exposure"))
      expect_equal(dyadix:::stream_pass(m, k, beta, inputs = inputs)[[name]],
                   dyadix:::stream_pass(m, k, beta, inputs = one)[[name]], tolerance = 1e-12,
                   label = paste(k, name, "over stretches"))
  }
})

test_that("a malformed or foreign checkpoint is a clear error, never a crash", {
  ev <- rem_stream(21, n = 6, m = 150)
  fit <- suppressMessages(rem(~ inertia(window = 8) + reciprocity + log(degree_in_receiver), ev, method = "stream"))
  m <- fit$spec
  m$shards <- 2
  inputs <- dyadix:::stream_inputs(m, "rate")
  b <- inputs$blocks[[2]]
  cp <- b$checkpoint
  pass <- function(checkpoint, events = b$events, start = b$start, description = b$description)
    .Call(dyadix:::`_dyadix_stream_pass`, description, inputs$columns, inputs$roles, inputs$intercept, inputs$risk,
          events, start, b$closing, coef(fit), "interval", FALSE, NULL, checkpoint, NULL, NULL)
  expect_true(is.finite(pass(cp)$loglik))
  # Header: mark, format, time, actors, histories, kind, reverse dyads; then the dyads (sender, receiver, counts).
  histories <- cp[5]
  first <- 9  # the first stored dyad's sender
  bad <- list(
    "not a checkpoint" = cp[-1], "not a checkpoint" = replace(cp, 2, 99), "checkpoint must be NULL" = "x",
    "checkpoint must be NULL" = numeric(0), "ends before its kind" = cp[1:5],
    "does not fit its length" = cp[-length(cp)], "longer than" = c(cp, 0),
    "another model" = replace(cp, 4, 7), "another model" = replace(cp, 5, histories + 1),
    "another model" = replace(cp, 7, 0), "not at the start" = replace(cp, 3, b$start / 2),
    "not finite" = replace(cp, 3, NaN), "number of stored dyads" = replace(cp, 8, 1e15),
    "number of stored dyads" = replace(cp, 8, -1), "receiver of a stored dyad" = replace(cp, first + 1, 6),
    "sender of a stored dyad" = replace(cp, first, 0.5), "loop, repeated" = replace(cp, first + 1, cp[first]),
    "loop, repeated" = replace(cp, first + 2 + histories + 0:1, cp[first + 0:1]),
    "count of a stored dyad" = replace(cp, first + 2, -1), "count of a stored dyad" = replace(cp, first + 2, 0.5),
    "its last event" = replace(cp, length(cp), 99), "its last event" = replace(cp, length(cp), cp[length(cp) - 1]))
  for (i in seq_along(bad))
    expect_error(pass(bad[[i]]), names(bad)[i], label = paste(names(bad)[i], i))
  expect_error(pass(cp, events = inputs$events), "at or before the checkpoint's time")
  expect_error(.Call(dyadix:::`_dyadix_stream_checkpoints`, inputs$description, inputs$columns, inputs$roles,
                     inputs$intercept, inputs$risk, inputs$events, c(5, 3)), "ascending")
})

test_that("actor attributes reach the stream engine as one value per actor, not n x n matrices", {
  n <- 3000
  set.seed(2)
  s <- sample.int(n, 400, replace = TRUE)
  ev <- data.frame(time = cumsum(rexp(400)), sender = s, receiver = (s + sample.int(n - 1, 400, TRUE) - 1) %% n + 1)
  actors <- data.frame(actor = seq_len(n), age = rnorm(n), size = rexp(n))
  # Among 3000 actors no event reciprocates one before it: reciprocity runs off to -Inf.
  expect_warning(fit <- rem(~ reciprocity + sender(age) + receiver(size), ev, actors = actors, method = "stream"),
                 "the stream fit: the log-likelihood converged before 'reciprocity'")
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
            stretches[k + 1], beta, likelihood, FALSE, NULL, NULL, NULL, NULL)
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

test_that("an undirected stream fit simulates and scores held-out events as its table fit does", {
  # Undirected models stay on the engines that update every dyad an event
  # changes; fed the same coefficients, both fits give the same streams and scores.
  ev <- rem_stream(14, n = 6, m = 140)
  f <- ~ inertia + log(degree_out_sender) + degree_in_receiver
  fits <- lapply(c(table = "table", stream = "stream"), function(method)
    rem(f, ev[1:110, ], directed = FALSE, method = method, control = rem_control(tol = 1e-12)))
  expect_equal(coef(fits$stream), coef(fits$table), tolerance = 1e-8)
  fits$stream$coefficients <- coef(fits$table)
  fits$stream$models$rate$coefficients <- coef(fits$table)
  sims <- lapply(fits, simulate, nsim = 1, seed = 7, n_events = 60)
  expect_equal(sims$stream, sims$table)
  scores <- lapply(fits, predict, ev[111:140, ], type = "loglik")
  expect_equal(scores$stream, scores$table)
  expect_true(all(is.finite(scores$stream$loglik)))
})
