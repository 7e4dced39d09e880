# The fitting engine against independent fits: glm (offset, dummy columns for
# the actor effects) and survival's coxph/clogit on the risk sets.

fit_poisson <- dyadix:::fit_poisson
fit_ordinal <- dyadix:::fit_ordinal
fit_control <- dyadix:::fit_control
tight <- glm.control(epsilon = 1e-14, maxit = 100)

# Interval-table-like rows: dyads of 7 actors, three statistics, exposures.
poisson_rows <- function(seed = 1, n_actors = 7, reps = 12) {
  set.seed(seed)
  dy <- expand.grid(s = seq_len(n_actors), r = seq_len(n_actors))
  dy <- dy[dy$s != dy$r, ]
  d <- dy[rep(seq_len(nrow(dy)), reps), ]
  n <- nrow(d)
  X <- cbind(inertia = rpois(n, 2), reciprocity = rbinom(n, 1, 0.4), cov = rnorm(n))
  exposure <- rexp(n, 2) + 0.01
  eta <- -1 + X %*% c(0.2, 0.5, -0.3) + 0.3 * sin(d$s) + 0.4 * cos(d$r) + log(exposure)
  list(X = X, y = rpois(n, exp(eta)), exposure = exposure, s = d$s, r = d$r, n_actors = n_actors)
}

test_that("fit_poisson equals glm with dummy columns, with and without actor effects", {
  d <- poisson_rows()
  fs <- factor(d$s)
  fr <- factor(d$r)
  cases <- list(
    none = list(form = y ~ 0 + X + offset(log(exposure)), X = cbind(intercept = 1, d$X)),
    sender = list(form = y ~ 0 + X + fs + offset(log(exposure)), X = d$X, sender = d$s),
    receiver = list(form = y ~ 0 + X + fr + offset(log(exposure)), X = d$X, receiver = d$r),
    both = list(form = y ~ 0 + X + fs + fr + offset(log(exposure)), X = d$X, sender = d$s, receiver = d$r),
    effects_only = list(form = y ~ 0 + fs + fr + offset(log(exposure)), X = d$X[, 0], sender = d$s,
                        receiver = d$r))
  for (case in names(cases)) {
    cs <- cases[[case]]
    X <- cs$X
    y <- d$y
    exposure <- d$exposure
    g <- glm(cs$form, family = poisson, control = tight)
    f <- fit_poisson(X, y, exposure, sender = cs$sender, receiver = cs$receiver,
                     n_senders = if (is.null(cs$sender)) 0L else d$n_actors,
                     n_receivers = if (is.null(cs$receiver)) 0L else d$n_actors)
    p <- ncol(X)
    gb <- coef(g)
    expect_true(f$converged, info = case)
    expect_equal(unname(f$coefficients), unname(gb[seq_len(p)]), tolerance = 1e-6, info = case)
    expect_named(f$coefficients, colnames(X))
    expect_equal(unname(sqrt(diag(f$vcov))), unname(sqrt(diag(vcov(g)))[seq_len(p)]), tolerance = 1e-6,
                 info = case)
    expect_equal(unname(f$vcov), unname(vcov(g)[seq_len(p), seq_len(p)]), tolerance = 1e-6, info = case)
    expect_equal(f$loglik, as.numeric(logLik(g)), tolerance = 1e-8, info = case)
    expect_equal(f$df, attr(logLik(g), "df"), info = case)
    expect_equal(f$fitted, unname(fitted(g)), tolerance = 1e-6, info = case)
    # Actor effects and their standard errors (from the full information
    # matrix): glm's factor coefficients (both: the first receiver is the
    # reference, fixed at 0 without a standard error).
    gse <- sqrt(diag(vcov(g)))
    if (!is.null(cs$sender)) {
      expect_equal(f$sender_effects, unname(gb[grep("^fs", names(gb))]), tolerance = 1e-6, info = case)
      expect_equal(f$sender_se, unname(gse[grep("^fs", names(gse))]), tolerance = 1e-6, info = case)
    }
    if (!is.null(cs$receiver)) {
      gr <- unname(gb[grep("^fr", names(gb))])
      gr_se <- unname(gse[grep("^fr", names(gse))])
      expect_equal(f$receiver_effects, if (is.null(cs$sender)) gr else c(0, gr), tolerance = 1e-6, info = case)
      expect_equal(f$receiver_se, if (is.null(cs$sender)) gr_se else c(NA, gr_se), tolerance = 1e-6, info = case)
    }
    if (is.null(cs$sender)) expect_null(f$sender_effects)
    if (is.null(cs$receiver)) expect_null(f$receiver_effects)
  }
})

test_that("actors without events get -Inf effects and their rows drop out, as glm on the rest", {
  d <- poisson_rows(seed = 2)
  # Sender 3 and receiver 1 (the would-be reference) never have an event;
  # actor 8 has no rows at all.
  keep <- d$s != 3 & d$r != 1
  d$y[!keep] <- 0
  expect_warning(
    expect_warning(
      f <- fit_poisson(d$X, d$y, d$exposure, sender = d$s, receiver = d$r, n_senders = 8, n_receivers = 8),
      "sender effects are -Inf for actors whose rows carry no event: 3"),
    "receiver effects are -Inf for actors whose rows carry no event: 1")
  fs <- factor(d$s[keep])
  fr <- factor(d$r[keep])
  X <- d$X[keep, ]
  g <- glm(d$y[keep] ~ 0 + X + fs + fr + offset(log(d$exposure[keep])), family = poisson, control = tight)
  gb <- coef(g)
  expect_equal(unname(f$coefficients), unname(gb[1:3]), tolerance = 1e-6)
  expect_equal(unname(sqrt(diag(f$vcov))), unname(sqrt(diag(vcov(g)))[1:3]), tolerance = 1e-6)
  expect_equal(f$loglik, as.numeric(logLik(g)), tolerance = 1e-8)
  # Only finite effects are parameters.
  expect_equal(f$df, attr(logLik(g), "df"))
  expect_equal(f$sender_se[c(1:2, 4:7)], unname(sqrt(diag(vcov(g)))[grep("^fs", names(gb))]), tolerance = 1e-6)
  expect_equal(f$sender_se[c(3, 8)], c(NA_real_, NA_real_))
  expect_equal(f$sender_effects[c(1:2, 4:7)], unname(gb[grep("^fs", names(gb))]), tolerance = 1e-6)
  expect_equal(f$sender_effects[c(3, 8)], c(-Inf, NA))
  # Receiver 2 is the first with an event, so it is the reference, as in glm.
  expect_equal(f$receiver_effects[2:7], c(0, unname(gb[grep("^fr", names(gb))])), tolerance = 1e-6)
  expect_equal(f$receiver_effects[c(1, 8)], c(-Inf, NA))
  expect_equal(f$fitted[!keep], rep(0, sum(!keep)))
})

# Counting-process rows: each dyad's time line cut into intervals (start, end]
# at random points, an event at some interval ends, tied event times included.
ordinal_rows <- function(seed = 3) {
  set.seed(seed)
  rows <- list()
  for (dyad in 1:15) {
    cuts <- sort(unique(sample(1:40, 6)))
    start <- c(0, head(cuts, -1))
    rows[[dyad]] <- data.frame(dyad = dyad, start = start, end = cuts)
  }
  d <- do.call(rbind, rows)
  n <- nrow(d)
  X <- cbind(inertia = rpois(n, 1.5), reciprocity = rbinom(n, 1, 0.5), cov = rnorm(n))
  d$event <- rbinom(n, 1, plogis(-1 + 0.4 * X[, 1] + 0.3 * X[, 3]))
  # Zero-length rows never belong to a risk set.
  d <- rbind(d, data.frame(dyad = 16, start = 5, end = 5, event = 0))
  X <- rbind(X, c(9, 9, 9))
  list(d = d, X = X)
}

test_that("fit_ordinal equals coxph (Breslow) and clogit on the expanded risk sets", {
  o <- ordinal_rows()
  d <- o$d
  X <- o$X
  expect_gt(anyDuplicated(d$end[d$event == 1]), 0)  # ties are exercised
  f <- fit_ordinal(X, d$start, d$end, d$event)
  # coxph takes only positive-length rows; the zero-length one is never at risk anyway.
  pos <- d$start < d$end
  Xp <- X[pos, ]
  cx <- survival::coxph(survival::Surv(start, end, event) ~ Xp, data = d[pos, ], ties = "breslow",
                        control = survival::coxph.control(eps = 1e-10, iter.max = 100))
  expect_true(f$converged)
  expect_equal(unname(f$coefficients), unname(coef(cx)), tolerance = 1e-6)
  expect_equal(unname(f$vcov), unname(vcov(cx)), tolerance = 1e-6)
  expect_equal(f$loglik, cx$loglik[2], tolerance = 1e-8)
  expect_equal(f$df, 3L)
  expect_null(f$sender_effects)
  # Expanded by brute force: one stratum per event time holding every row at risk.
  times <- sort(unique(d$end[d$event == 1]))
  ex <- do.call(rbind, lapply(times, function(t) {
    at <- which(d$start < t & t <= d$end)
    data.frame(time = t, row = at, case = as.numeric(d$event[at] == 1 & d$end[at] == t))
  }))
  Xe <- X[ex$row, ]
  # clogit's own fit: a stratified Cox model with unit times, here with Breslow ties.
  strata <- survival::strata
  ex$one <- 1
  cl <- survival::coxph(survival::Surv(one, case) ~ Xe + strata(time), data = ex, ties = "breslow",
                        control = survival::coxph.control(eps = 1e-10, iter.max = 100))
  expect_equal(unname(f$coefficients), unname(coef(cl)), tolerance = 1e-6)
  expect_equal(unname(sqrt(diag(f$vcov))), unname(sqrt(diag(vcov(cl)))), tolerance = 1e-6)
  expect_equal(f$loglik, cl$loglik[2], tolerance = 1e-8)
})

test_that("bad arguments stop with messages naming the argument", {
  d <- poisson_rows(reps = 2)
  X <- d$X
  Xna <- X
  Xna[3, 2] <- NA
  ok <- list(X = X, y = d$y, exposure = d$exposure)
  cases <- list(
    list(list(X = "a"), "X must be a numeric matrix"),
    list(list(X = Xna), "X must be finite: row 3, column 2"),
    list(list(y = -d$y - 1), "y must be finite and >= 0: row 1"),
    list(list(y = d$y[-1]), "y must be a numeric vector with one value per row of X"),
    list(list(y = 0 * d$y), "y: no positive count"),
    list(list(exposure = replace(d$exposure, 4, 0)), "exposure must be finite and > 0: row 4"),
    list(list(sender = replace(d$s, 2, 0)), "sender must hold codes 1, 2, ...: row 2"),
    list(list(sender = d$s, n_senders = 3), "n_senders is 3 but sender holds code 7"),
    list(list(receiver = as.character(d$r)), "receiver must be integer codes"),
    list(list(X = cbind(X, twice = 2 * X[, 1])), "column 'twice' is a linear combination"),
    list(list(X = cbind(intercept = 1, X), sender = d$s), "column 'intercept' is a linear combination"),
    list(list(control = list(tol = 1)), "control must be a list made by fit_control"),
    list(list(progress = NA), "progress must be TRUE or FALSE"))
  for (case in cases)
    expect_error(do.call(fit_poisson, modifyList(ok, case[[1]])), case[[2]], fixed = TRUE)
  controls <- list(list(tol = -1), "tol must be", list(maxit = 0), "maxit must be",
                   list(maxit = 2.5), "maxit must be", list(trace = "yes"), "trace must be")
  for (i in seq(1, length(controls), 2))
    expect_error(do.call(fit_control, controls[[i]]), controls[[i + 1]])

  o <- ordinal_rows()
  od <- o$d
  expect_error(fit_ordinal(cbind(intercept = 1, o$X), od$start, od$end, od$event),
               "column 'intercept' is a linear combination")
  expect_error(fit_ordinal(o$X, od$start, od$end, 0 * od$event), "event: no events")
  expect_error(fit_ordinal(o$X, od$start, od$start - 1, od$event), "end must be finite and >= start: row 1")
  bad <- od
  bad$start[which(bad$event == 1)[1]] <- bad$end[which(bad$event == 1)[1]]
  expect_error(fit_ordinal(o$X, bad$start, bad$end, bad$event), "has an event but start is not below end")
  expect_error(fit_ordinal(o$X, od$start, od$end, od$event + 0.5), "event must be 0, 1 or another whole count")
})

test_that("non-convergence and separation are reported as warnings", {
  d <- poisson_rows()
  expect_warning(f <- fit_poisson(d$X, d$y, d$exposure, sender = d$s, control = fit_control(maxit = 1)),
                 "did not converge in maxit = 1 steps")
  expect_false(f$converged)
  # A column that is positive only on rows without events pushes its coefficient to -Inf.
  sep <- as.numeric(d$y == 0 & seq_along(d$y) %% 3 == 0)
  expect_warning(f <- fit_poisson(cbind(d$X, sep = sep), d$y, d$exposure, sender = d$s,
                                  control = fit_control(maxit = 15)), "fit_poisson")
  expect_lt(f$coefficients[["sep"]], -5)
})

test_that("a fit that runs off to infinity along a combination of columns warns and keeps its finite part", {
  skip_if_not_installed("survival")
  # Risk sets of a case and a control. In the 3 of type A only x1 - x2 tells
  # the case from the control, and always in its favour: b1 - b2 runs off to
  # infinity, and the information along it vanishes on the way (sooner the
  # larger the values of B and C). B and C identify x3 and b1 + b2 (x1 = x2
  # there), which a fit on them alone gives.
  set.seed(1)
  type <- c(rep("A", 3), rep(c("B", "C"), 50))
  case <- list(A = c(1, 0), B = c(10, 10), C = c(0, 0))
  control <- list(A = c(0, 0), B = c(0, 0), C = c(10, 10))
  X <- do.call(rbind, lapply(type, function(t) rbind(case[[t]], control[[t]])))
  d <- data.frame(set = rep(seq_along(type), each = 2), case = rep(c(1, 0), length(type)), x1 = X[, 1], x2 = X[, 2])
  d$x3 <- rnorm(nrow(d)) + 0.3 * d$case
  X <- as.matrix(d[c("x3", "x1", "x2")])
  bc <- d[d$set > 3, ]
  ref <- survival::coxph(survival::Surv(rep(1, nrow(bc)), case) ~ x3 + x1 + survival::strata(set), data = bc,
                         ties = "breslow", control = survival::coxph.control(eps = 1e-11))
  expect_warning(fp <- fit_poisson(X, d$case, rep(1, nrow(d)), sender = d$set),
                 "fit_poisson: the log-likelihood converged before 'x1', 'x2'; these coefficients may be infinite")
  expect_warning(fo <- fit_ordinal(X, d$set - 0.5, d$set, d$case),
                 "fit_ordinal: the log-likelihood converged before 'x1', 'x2'; these coefficients may be infinite")
  for (f in list(fp, fo)) {
    expect_true(f$converged)
    expect_identical(f$infinite, c("x1", "x2"))
    expect_gt(f$coefficients[["x1"]] - f$coefficients[["x2"]], 20)
    expect_equal(f$coefficients[["x3"]], coef(ref)[["x3"]], tolerance = 1e-6)
    expect_equal(f$coefficients[["x1"]] + f$coefficients[["x2"]], coef(ref)[["x1"]], tolerance = 1e-6)
    expect_equal(sqrt(f$vcov[1, 1]), sqrt(vcov(ref)[1, 1]), tolerance = 1e-5)
  }
  # A column the other columns determine on the rows themselves is still an error.
  expect_error(fit_poisson(cbind(X, x4 = X[, "x1"] + 2 * X[, "x3"]), d$case, rep(1, nrow(d)), sender = d$set),
               "column 'x4' is a linear combination of the other columns and the actor effects")
  expect_error(fit_ordinal(cbind(X, x4 = X[, "x1"] + 2 * X[, "x3"]), d$set - 0.5, d$set, d$case),
               "column 'x4' is a linear combination of the other columns within the risk sets")
})

test_that("trace prints one line per Newton step and progress draws a bar", {
  d <- poisson_rows(reps = 2)
  out <- capture.output(f <- fit_poisson(d$X, d$y, d$exposure, sender = d$s,
                                         control = fit_control(trace = TRUE)))
  expect_length(grep("^Newton step [0-9]+: log-likelihood", out), f$iterations)
  expect_error(capture.output(invisible(fit_poisson(cbind(one = 1, d$X), d$y, d$exposure, progress = TRUE)),
                              type = "message"), NA)
})
