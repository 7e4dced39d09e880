# The modelling interface: formula parsing, event input checks, labels and
# times in the outputs, and the methods of fitted models.

test_that("formula terms parse into labels, engine names, transformations and windows, or fail clearly", {
  ctx <- list(names = dyadix:::formula_term_names(), arg = "formula",
              covariates = list(dist = diag(3), Dist2 = diag(3)),
              actor_table = data.frame(actor = 1:3, age = c(1, 2, 3), team = c("a", "b", "a")))
  ok <- list(
    list(~ inertia, "inertia", "inertia", "identity", NULL),
    list(~ log(inertia), "log(inertia)", "inertia", "log", NULL),
    list(~ bin(reciprocity), "bin(reciprocity)", "reciprocity", "bin", NULL),
    list(~ sig(inertia, scale = 4), "sig(inertia, scale = 4)", "inertia", "sig", NULL),
    list(~ recip(general_degree_out_sender), "recip(general_degree_out_sender)", "general_degree_out_sender", "recip", NULL),
    list(~ inertia(window = 7), "inertia_wt7", "inertia_wt7", "identity", 7),
    list(~ inertia_wt7, "inertia_wt7", "inertia_wt7", "identity", 7),
    list(~ inertia_wt7.0, "inertia_wt7", "inertia_wt7", "identity", 7),
    list(~ log(degree_sum(window = 2.5)), "log(degree_sum_wt2.5)", "degree_sum_wt2.5", "log", 2.5),
    list(~ psABBA, "psABBA", "psABBA", "identity", NULL),
    list(~ current_common_partner_OSP, "current_common_partner_OSP", "current_common_partner_OSP", "identity", NULL),
    list(~ dyad(dist), "dyad(dist)", "dyadic_cov", "identity", NULL),
    list(~ log(dyad("Dist2")), "log(dyad(Dist2))", "dyadic_cov", "log", NULL),
    list(~ sender(age), "sender(age)", "dyadic_cov", "identity", NULL),
    list(~ same(team), "same(team)", "dyadic_cov", "identity", NULL),
    list(~ absdiff(age), "absdiff(age)", "dyadic_cov", "identity", NULL))
  for (case in ok) {
    p <- dyadix:::parse_formula(case[[1]], ctx)
    tm <- p$terms[[1]]
    info <- deparse(case[[1]])
    expect_length(p$terms, 1)
    expect_identical(c(tm$label, tm$native, tm$transformation), unlist(case[2:4]), info = info)
    expect_identical(tm$window, case[[5]], info = info)
  }
  p <- dyadix:::parse_formula(~ 0 + inertia + reciprocity, ctx)
  expect_false(p$intercept)
  expect_true(dyadix:::parse_formula(~ inertia, ctx)$intercept)
  expect_identical(vapply(dyadix:::parse_formula(~ reciprocity + inertia - 1, ctx)$terms, `[[`, "", "label"),
                   c("reciprocity", "inertia"))
  errors <- list(
    list(~ inertai, "unknown term 'inertai'; closest valid names: inertia"),
    list(~ reciprocty_wt5, "unknown term 'reciprocty'; closest valid names: reciprocity"),
    list(~ log(inertai), "unknown term 'inertai'"),
    list(~ lgo(inertia), "unknown term function 'lgo'; closest valid names: log"),
    list(~ dyad(dits), "unknown dyadic covariate 'dits'; closest valid names: dist"),
    list(~ sender(aeg), "unknown actor attribute 'aeg'; closest valid names: age"),
    list(~ absdiff(team), "'absdiff\\(team\\)' needs a numeric attribute; 'team' is character"),
    list(~ inertia:reciprocity, "interactions of terms"),
    list(~ log(log(inertia)), "nests transformations"),
    list(~ inertia(window = -1), "window of 'inertia' must be one positive"),
    list(~ inertia(7, 8), "takes one argument, window = length"),
    list(~ current_degree_out_sender(window = 3), "takes no window"),
    list(~ psABBA_wt3, "takes no window"),
    list(~ log(psABBA), "takes no transformation"),
    list(~ inertia_wt5 + inertia(window = 5), "appears twice"),
    list(~ dyadic_cov, "dyadic covariates are written dyad\\(name\\)"),
    list(~ sig(inertia, scale = -1), "scale of .* must be one positive number"),
    list(~ log(intercept), "intercept takes no transformation"),
    list(quote(inertia), "must be a formula"),
    list(events ~ inertia, "without a left-hand side"))
  for (case in errors)
    expect_error(dyadix:::parse_formula(case[[1]], ctx), case[[2]], info = deparse(case[[1]]))
  expect_error(dyadix:::parse_formula(~ sender(age), modifyList(ctx, list(actor_table = NULL))),
               "needs 'actors' as a data.frame")
})

test_that("names registered by another package are formula terms", {
  skip_if_not_installed("dyadixext")
  loadNamespace("dyadixext")
  ctx <- list(names = dyadix:::formula_term_names(), arg = "formula", covariates = list(), actor_table = NULL)
  expect_true(all(c("ext_event_count", "reciprocity_weighted", "psABBA", "inertia") %in% ctx$names))
  expect_false(any(c("dyadic_cov", "Intercept") %in% ctx$names))
  ev <- rem_stream(9)
  fit <- rem(~ ext_event_count + reciprocity, ev)
  expect_equal(coef(fit), setNames(coef(rem(~ inertia + reciprocity, ev)), names(coef(fit))), tolerance = 1e-8)
})

test_that("bad events stop with the column and the first offending row", {
  ev <- data.frame(time = c(1, 2, 3), sender = c("a", "b", "c"), receiver = c("b", "c", "a"))
  with_row <- function(col, value, row = 2) { ev[[col]][row] <- value; ev }
  cases <- list(
    list(ev[, c("time", "sender")], "'events' lacks the column 'receiver'"),
    list(with_row("time", NA), "column 'time' is NA in row 2"),
    list(with_row("sender", NA), "column 'sender' is NA in row 2"),
    list(with_row("receiver", "b"), "row 2 is a self-loop"),
    list(with_row("time", -1, 3), "row 3 has time -1, before 'origin' \\(0\\)"),
    list(with_row("time", Inf), "column 'time' is not finite in row 2"),
    list(transform(ev, time = as.character(time)), "column 'time' must be numeric, Date or POSIXct"),
    list(as.matrix(unname(ev)), "matrix without column names"),
    list(ev[0, ], "'events' has no rows"),
    list(list(1, 2), "must be a data.frame or a matrix"))
  for (case in cases) expect_error(rem(~ inertia, case[[1]]), case[[2]])
  expect_error(rem(~ inertia, ev, actors = c("a", "b")), "column 'sender' holds actor 'c' in row 3, which is not in 'actors'")
  expect_error(rem(~ inertia, ev, actors = c("a", "b", "a")), "'actors' holds the label 'a' twice")
  expect_error(rem(~ inertia, ev, directed = NA), "'directed' must be TRUE or FALSE")
  expect_error(rem(~ inertia, ev, likelihood = "partial"), "'likelihood' must be one of")
  expect_error(rem(~ inertia, ev, effects = "sender", likelihood = "ordinal"), "need likelihood = \"interval\"")
  expect_error(rem(~ inertia, ev, end_time = 2), "'end_time' \\(2\\) is before the last event")
  expect_error(rem(~ inertia, ev, control = list(tol = 1e-8, maxiter = 3)), "unknown setting 'maxiter'")
  expect_error(rem(~ inertia, ev, control = list(maxit = -1)), "'control': 'maxit' must be")
  expect_error(rem(~ dyad(d), ev, covariates = list(d = matrix(0, 2, 2))), "'covariates': 'd' is 2 x 2 but there are 3 actors")
  expect_error(rem(~ dyad(d), ev, actors = c("a", "b", "c"), covariates = list(d = matrix(c(0, 1, NA, 0, 0, 0, 1, 1, 0), 3))),
               "not finite at \\[3, 1\\]")
  expect_error(rem(~ dyad(d), ev, covariates = list(d = list(`2` = diag(3)))), "first measurement must be at or before")
  expect_error(rem(~ dyad(d), ev, covariates = list(d = list(`0` = diag(3), `0` = diag(3)))), "appears twice")
  # Durational streams: kinds, pairing and busy actors.
  iv <- data.frame(sender = c(1, 2), receiver = c(2, 3), start = c(1, 2), end = c(3, 4))
  dcases <- list(
    list(transform(iv, end = c(1, 4)), TRUE, "column 'end' is not after 'start' in row 1"),
    list(iv, TRUE, "row 2 starts an interaction of '2', who is busy"),
    list(data.frame(time = c(1, 2), sender = 1, receiver = 2, kind = c("end", "start")), TRUE,
         "row 1 ends an interaction between '1' and '2' that is not ongoing"),
    list(data.frame(time = c(1, 2), sender = 1, receiver = 2, kind = c("start", "begin")), TRUE,
         "column 'kind' must be \"start\"/\"end\" .* row 2 holds 'begin'"),
    list(data.frame(sender = c(1, 1), receiver = c(2, 2), start = c(1, 2), end = c(3, 4)), FALSE,
         "row 2 starts an interaction between '1' and '2' while one between them is ongoing"),
    # A start at the very time its actor (or dyad) becomes free has no time at risk.
    list(data.frame(sender = c(1, 1), receiver = c(2, 3), start = c(1, 3), end = c(3, 4)), TRUE,
         "row 2 starts an interaction at the time an interaction of '1' ends.*busy = FALSE"),
    list(data.frame(sender = c(1, 1), receiver = c(2, 2), start = c(1, 3), end = c(3, 4)), FALSE,
         "row 2 starts an interaction at the time an interaction of the same dyad ends"))
  for (case in dcases) expect_error(dem(~ inertia, events = case[[1]], busy = case[[2]]), case[[3]])
  # Actor 3 never starts an interaction: it leaves the start model, and the rest is checked as usual.
  # In the start model the repeated dyad 1 -> 2 is at risk after its interaction ends but starts no
  # other, so inertia runs off to -Inf there.
  expect_error(expect_message(expect_warning(dem(~ inertia, events = iv, busy = FALSE, effects = "sender"),
                                             "the start model's fit: the log-likelihood converged before 'inertia'",
                                             fixed = TRUE),
                              "start model: 1 actor without an event as sender \\(3\\)"),
               "'end': the term 'inertia' takes one value")
})

test_that("checks and counts over long streams find the first offending row and every row, block by block", {
  # Rows past the first 2^20 lie in the checks' second block.
  n <- 2^20 + 10
  ev <- data.frame(time = seq_len(n) / 8, sender = rep(1:4, length.out = n), receiver = rep(c(2:4, 1L), length.out = n))
  at <- 2^20 + 3
  with_row <- function(col, value) { ev[[col]][at] <- value; ev }
  cases <- list(list(with_row("receiver", ev$sender[at]), paste0("row ", at, " is a self-loop")),
                list(with_row("time", Inf), paste0("column 'time' is not finite in row ", at)),
                list(with_row("time", -1), paste0("row ", at, " has time -1, before 'origin'")),
                list(transform(with_row("sender", 2.5), receiver = as.numeric(receiver)),
                     paste0("column 'sender' holds actor '2.5' in row ", at)),
                list(with_row("receiver", 5L), paste0("column 'receiver' holds actor '5' in row ", at)))
  for (case in cases) expect_error(rem(~ inertia, case[[1]], actors = 4), case[[2]], fixed = TRUE)
  # Rows of a kind in a stretch of time, against the count of the whole columns.
  set.seed(7)
  t <- sort(round(runif(n, 0, 100), 1))
  kind <- rep(c(1, 0), length.out = n)
  streams <- list(sorted = list(time = t), unsorted = list(time = rev(t)), kinds = list(time = t, kind = kind))
  for (name in names(streams)) for (b in list(c(-Inf, Inf), c(50, Inf), c(-Inf, 50), c(0, 100))) {
    st <- streams[[name]]
    k <- if (is.null(st$kind)) rep(1, n) else st$kind
    for (kd in c(0, 1))
      expect_equal(dyadix:::count_rows(st, kd, after = b[1], upto = b[2]),
                   sum(st$time > b[1] & st$time <= b[2] & k == kd), info = paste(name, b, kd))
  }
})

test_that("actor labels and times come back in every output", {
  ev <- rem_stream(10, n = 4, m = 60, labels = c("w", "x", "y", "z"))
  ev$time <- ev$time + 1
  day0 <- as.Date("2024-03-01")
  dated <- transform(ev, time = day0 + time)
  # A factor's levels are the actor set: v never acts but is at risk.
  dated$sender <- factor(dated$sender, levels = c("z", "y", "x", "w"))
  dated$receiver <- factor(dated$receiver, levels = c("z", "y", "x", "w", "v"))
  fit_num <- rem(~ inertia + reciprocity, ev, actors = c("z", "y", "x", "w", "v"), end_time = max(ev$time) + 0.5)
  fit_date <- rem(~ inertia + reciprocity, dated, origin = day0, end_time = max(dated$time) + 0.5)
  expect_equal(coef(fit_date), coef(fit_num), tolerance = 1e-10)
  expect_message(rem(~ inertia, dated, origin = day0, effects = "receiver"),
                 "1 actor without an event as receiver \\(v\\).* its 4 dyads")
  tab <- interval_table(fit_date)
  expect_s3_class(tab$start, "Date")
  expect_setequal(unique(c(tab$sender, tab$receiver)), c("z", "y", "x", "w", "v"))
  ev_tab <- tab[tab$events > 0, ]
  key <- paste(ev_tab$sender, ev_tab$receiver, format(ev_tab$end))
  expect_setequal(key, paste(dated$sender, dated$receiver, format(dated$time)))
  expect_identical(names(tab)[1:5], c("start", "end", "dyad", "sender", "receiver"))
  # Effects are named by actor; POSIXct times in seconds change only the effects' scale.
  fit_s <- rem(~ inertia + reciprocity, ev, effects = "sender", actors = c("z", "y", "x", "w"))
  expect_identical(names(fit_s$models$rate$sender_effects), c("z", "y", "x", "w"))
  t0 <- as.POSIXct("2024-03-01 08:00", tz = "UTC")
  posix <- transform(ev, time = t0 + time * 3600)
  fit_posix <- rem(~ inertia + reciprocity, posix, effects = "sender", actors = c("z", "y", "x", "w"),
                   origin = t0)
  expect_equal(coef(fit_posix), coef(fit_s), tolerance = 1e-8)
  expect_equal(fit_posix$models$rate$sender_effects, fit_s$models$rate$sender_effects - log(3600), tolerance = 1e-8)
  expect_s3_class(interval_table(fit_posix)$end, "POSIXct")
})

test_that("methods agree with each other and with the fit", {
  ev <- rem_stream(11, n = 5, m = 100)
  small <- rem(~ inertia, ev)
  big <- rem(~ inertia + reciprocity + psABBA, ev)
  ll <- logLik(big)
  expect_identical(attr(ll, "df"), 4)
  expect_identical(attr(ll, "nobs"), 100)
  expect_equal(AIC(big), -2 * as.numeric(ll) + 2 * 4)
  expect_equal(BIC(big), -2 * as.numeric(ll) + log(100) * 4)
  ci <- confint(big, level = 0.9)
  se <- sqrt(diag(vcov(big)))
  expect_equal(ci[, 1], coef(big) - qnorm(0.95) * se)
  expect_identical(colnames(ci), c("5 %", "95 %"))
  expect_equal(confint(big, "reciprocity"), confint(big)["reciprocity", , drop = FALSE])
  s <- summary(big)
  expect_equal(s$coefficients$rate[, "Std. Error"], se)
  expect_equal(s$coefficients$rate[, "Pr(>|z|)"], 2 * pnorm(-abs(coef(big) / se)))
  expect_output(print(s), "AIC")
  expect_output(print(big), "Relational event model")
  a <- anova(small, big)
  expect_equal(a$Chisq[2], 2 * (as.numeric(logLik(big)) - as.numeric(logLik(small))))
  expect_equal(a$`Pr(>Chisq)`[2], pchisq(a$Chisq[2], 2, lower.tail = FALSE))
  expect_error(anova(big, rem(~ inertia, ev[-1, ])), "same events")
  up <- update(small, ~ . + reciprocity + psABBA)
  expect_equal(coef(up), coef(big))
  expect_identical(formula(up), ~inertia + reciprocity + psABBA)
  ints <- dem_stream(12)
  d1 <- dem(~ inertia, events = ints)
  d2 <- update(d1, start = ~ . + reciprocity)
  expect_identical(names(coef(d2)), c("start:(Intercept)", "start:inertia", "start:reciprocity",
                                      "end:(Intercept)", "end:inertia"))
  expect_equal(anova(d1, d2)$Df, c(4, 5))
})

test_that("a fit that does not converge warns once, naming the model part", {
  ev <- rem_stream(11, n = 5, m = 100)
  collect <- function(expr) {
    w <- character(0)
    withCallingHandlers(expr, warning = function(cnd) {
      w <<- c(w, conditionMessage(cnd))
      invokeRestart("muffleWarning")
    })
    w
  }
  w <- collect(rem(~ inertia + reciprocity, ev, control = list(maxit = 1)))
  expect_identical(w, "the fit did not converge in maxit = 1 steps (raise it with control = rem_control(maxit = ...))")
  w <- collect(dem(~ inertia, events = dem_stream(12), control = list(maxit = 1)))
  expect_identical(w, c("the start model's fit did not converge in maxit = 1 steps (raise it with control = rem_control(maxit = ...))",
                        "the end model's fit did not converge in maxit = 1 steps (raise it with control = rem_control(maxit = ...))"))
  # The streaming fit, with and without actor effects.
  stopped <- "stream fit did not converge in 1 Newton steps (raise it with control = rem_control(maxit = ...))"
  for (effects in c("none", "sender", "both")) {
    w <- collect(rem(~ inertia + reciprocity, ev, method = "stream", effects = effects, control = list(maxit = 1)))
    expect_identical(w, paste("the", stopped), info = effects)
    w <- collect(dem(~ inertia, events = dem_stream(12), method = "stream", effects = effects, control = list(maxit = 1)))
    expect_identical(w, paste0("the ", c("start", "end"), " model's ", stopped), info = effects)
  }
})
