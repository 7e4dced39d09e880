# Actor fixed effects against glm with dummy columns on the interval table,
# after the rows of actors without an event in a role are left out (their
# effect has no finite estimate; fixest drops such groups the same way).

tight <- glm.control(epsilon = 1e-13, maxit = 100)

# glm of a rem() fit with actor effects on its interval table: dummy columns
# in the fit's actor order (so the first remaining receiver is the reference
# when both effects are in), rows of never-sending / never-receiving actors out.
glm_on_table <- function(fit, tab, terms, count = "events") {
  keep <- rep(TRUE, nrow(tab))
  sides <- switch(fit$effects, sender = "sender", receiver = "receiver", both = c("sender", "receiver"))
  for (side in sides) {
    active <- unique(tab[[side]][tab[[count]] > 0])
    keep <- keep & tab[[side]] %in% active
  }
  d <- tab[keep, ]
  rhs <- c("0", terms, sprintf("factor(%s, levels = intersect(actors, %s))", sides, sides),
           "offset(log(exposure))")
  form <- stats::as.formula(paste(count, "~", paste(rhs, collapse = " + ")))
  environment(form) <- list2env(list(actors = fit$actors))
  glm(form, family = poisson, data = d, control = tight)
}

# glm's actor effects of one side by actor label (reference 0, left-out actors NA).
glm_side <- function(g, fit, side) {
  cf <- coef(g)
  se <- sqrt(diag(vcov(g)))
  at <- grep(paste0("^factor\\(", side), names(cf))
  lev <- sub("^factor\\(.*\\)", "", names(cf)[at])
  est <- se_out <- stats::setNames(rep(NA_real_, length(fit$actors)), fit$actors)
  est[lev] <- cf[at]
  se_out[lev] <- se[at]
  if (side == "receiver" && fit$effects == "both") {
    ref <- setdiff(g$xlevels[[grep("receiver", names(g$xlevels))]], lev)
    est[ref] <- 0
  }
  list(estimate = unname(est), std.error = unname(se_out))
}

never <- function(events, side, actors) sort(setdiff(actors, events[[side]]))

test_that("actor effects on both shipped data sets equal glm without the actors that have no events", {
  cases <- list(
    list(data = "wtc", events = wtc_calls, actors = wtc_actors, end_time = NULL),
    list(data = "classroom", events = classroom, actors = classroom_actors, end_time = 50.92))
  for (cs in cases) for (effects in c("sender", "receiver", "both")) {
    info <- paste(cs$data, effects)
    labels <- cs$actors$actor
    out <- list(sender = never(cs$events, "sender", labels), receiver = never(cs$events, "receiver", labels))
    sides <- switch(effects, sender = "sender", receiver = "receiver", both = c("sender", "receiver"))
    fit_one <- function(formula) {
      msgs <- character(0)
      fit <- withCallingHandlers(
        rem(formula, cs$events, actors = cs$actors, end_time = cs$end_time, effects = effects),
        message = function(m) {
          msgs <<- c(msgs, conditionMessage(m))
          invokeRestart("muffleMessage")
        })
      # The message names the left-out actors of each side.
      for (side in sides) {
        a <- out[[side]]
        if (length(a))
          expect_match(msgs, sprintf("%d actors? without an event as %s \\(%s\\)", length(a), side,
                                     paste(a, collapse = ", ")), all = FALSE, info = info)
      }
      if (!length(unlist(out[sides]))) expect_length(msgs, 0)
      fit
    }
    fit <- fit_one(~ inertia + reciprocity)
    tab <- interval_table(fit)
    g <- glm_on_table(fit, tab, c("inertia", "reciprocity"))
    expect_equal(coef(fit), coef(g)[1:2], tolerance = 1e-6, info = info)
    expect_equal(unname(vcov(fit)), unname(vcov(g)[1:2, 1:2]), tolerance = 1e-6, info = info)
    expect_equal(attr(logLik(fit), "df"), attr(logLik(g), "df"), info = info)
    # The model without effects is nested (left-out rows carry no event: at the
    # -Inf limit they add nothing), so the log-likelihood ratio is glm's on one table.
    none <- rem(~ inertia + reciprocity, cs$events, actors = cs$actors, end_time = cs$end_time)
    g0 <- glm(events ~ inertia + reciprocity + offset(log(exposure)), poisson, tab, control = tight)
    expect_equal(as.numeric(logLik(fit)) - as.numeric(logLik(none)),
                 as.numeric(logLik(g)) - as.numeric(logLik(g0)), tolerance = 1e-6, info = info)
    fx <- fixef(fit)
    expect_s3_class(fx, "dyadix_fixef")
    expect_named(fx, sides)
    for (side in sides) {
      want <- glm_side(g, fit, side)
      expect_equal(fx[[side]]$actor, labels, info = info)
      expect_equal(fx[[side]]$estimate, want$estimate, tolerance = 1e-6, info = paste(info, side))
      expect_equal(fx[[side]]$std.error, want$std.error, tolerance = 1e-6, info = paste(info, side))
      expect_equal(attr(fx[[side]], "dropped"), out[[side]], info = paste(info, side))
    }
    if (effects == "both")
      expect_equal(attr(fx$receiver, "reference"), setdiff(labels, out$receiver)[1], info = info)
  }
})

test_that("effects alone (~ 1) fit: no coefficients of their own, glm's effects and log-likelihood", {
  fit <- suppressMessages(rem(~ 1, classroom, end_time = 50.92, effects = "both"))
  expect_identical(coef(fit), stats::setNames(numeric(0), character(0)))
  expect_identical(dim(vcov(fit)), c(0L, 0L))
  tab <- interval_table(fit)
  g <- glm_on_table(fit, tab, character(0))
  g0 <- glm(events ~ 1 + offset(log(exposure)), poisson, tab, control = tight)
  expect_equal(attr(logLik(fit), "df"), attr(logLik(g), "df"))
  none <- rem(~ 1, classroom, end_time = 50.92)
  expect_equal(as.numeric(logLik(fit)) - as.numeric(logLik(none)),
               as.numeric(logLik(g)) - as.numeric(logLik(g0)), tolerance = 1e-6)
  fx <- fixef(fit)
  for (side in c("sender", "receiver")) {
    want <- glm_side(g, fit, side)
    expect_equal(fx[[side]]$estimate, want$estimate, tolerance = 1e-6, info = side)
    expect_equal(fx[[side]]$std.error, want$std.error, tolerance = 1e-6, info = side)
  }
  expect_output(print(summary(fit)), "none besides the actor effects")
  expect_output(print(fit), "none besides the actor effects")
  # A receiver model alone on all senders: every receiver has an event, so nothing is dropped.
  expect_silent(r <- rem(~ 1, classroom, end_time = 50.92, effects = "receiver"))
  expect_equal(attr(logLik(r), "df"), length(unique(classroom$receiver)))
})

test_that("a durational fit drops actors per rate model and matches glm on its start and end rows", {
  # Small stream: actor 4 never starts an interaction (but is a receiver),
  # every actor that starts one also ends it.
  set.seed(5)
  n_ev <- 40
  s <- sample(1:3, n_ev, replace = TRUE)
  r <- vapply(s, function(a) sample(setdiff(1:4, a), 1), 0)
  start <- cumsum(rexp(n_ev, 2))
  end_time <- max(start) + 1
  talks <- data.frame(sender = s, receiver = r, start = start, end = start + 0.8 * diff(c(start, end_time)))
  expect_message(fit <- dem(~ inertia, ~ inertia, events = talks, busy = FALSE, end_time = end_time,
                            effects = "sender"),
                 "start model: 1 actor without an event as sender \\(4\\)")
  tab <- interval_table(fit)
  fx <- fixef(fit)
  expect_named(fx, c("start", "end"))
  for (k in c("start", "end")) {
    rows <- tab[tab$status == (k == "end"), ]
    rows$y <- rows[[paste0(k, "s")]]
    g <- glm_on_table(fit, rows, "inertia", count = "y")
    expect_equal(unname(coef(fit)[paste0(k, ":inertia")]), unname(coef(g)[1]), tolerance = 1e-6, info = k)
    expect_equal(unname(sqrt(diag(vcov(fit)))[paste0(k, ":inertia")]), unname(sqrt(diag(vcov(g)))[1]),
                 tolerance = 1e-6, info = k)
    want <- glm_side(g, fit, "sender")
    expect_equal(fx[[k]]$sender$estimate, want$estimate, tolerance = 1e-6, info = k)
    expect_equal(fx[[k]]$sender$std.error, want$std.error, tolerance = 1e-6, info = k)
  }
  # Actor 4 left the start model for want of starts; in the end model it never was at risk.
  expect_equal(attr(fx$start$sender, "dropped"), 4)
  expect_true(is.na(fx$end$sender$estimate[4]))
  expect_output(print(fx), "NA: never at risk as sender \\(4\\)")
  # A rate model without any event stops naming its formula, with or without effects.
  open_ended <- data.frame(time = 1:3, sender = 1:3, receiver = c(2, 3, 1), kind = "start")
  for (effects in c("none", "sender"))
    expect_error(dem(~ 1, events = open_ended, busy = FALSE, end_time = 5, effects = effects),
                 "'end': no event of this rate model falls in the observation", info = effects)
})

test_that("summary shows the actor effects on request, fixef() refuses fits without them", {
  fit <- suppressMessages(rem(~ inertia, classroom, end_time = 50.92, effects = "sender"))
  expect_output(print(summary(fit)), "sender fixed effects of 20 actors not shown; summary\\(fit, fixef = TRUE\\)")
  out <- capture.output(print(summary(fit, fixef = TRUE)))
  expect_true(any(grepl("^Sender effects of 18 actors", out)))
  expect_true(any(grepl("NA: no event as sender \\(2, 19\\)", out)))
  expect_false(any(grepl("not shown", out)))
  expect_error(summary(fit, fixef = NA), "'fixef' must be TRUE or FALSE")
  plain <- rem(~ inertia, classroom, end_time = 50.92)
  expect_error(fixef(plain), "'object' has no actor fixed effects")
  expect_silent(capture.output(summary(plain, fixef = TRUE)))
})

test_that("held-out events of an actor that left the fit have log-likelihood -Inf, the others stay finite", {
  train <- wtc_calls[1:400, ]
  test <- wtc_calls[401:481, ]
  fit <- suppressMessages(rem(~ inertia, train, actors = wtc_actors, effects = "sender"))
  gone <- attr(fixef(fit)$sender, "dropped")
  ll <- predict(fit, test, type = "loglik")
  impossible <- ll$sender %in% gone
  expect_true(any(impossible))
  expect_true(all(ll$loglik[impossible] == -Inf))
  expect_true(all(is.finite(ll$loglik[!impossible])))
  # Their dyads are never among the top predictions, and simulated streams never hold them.
  top <- predict(fit, test, k = 5)
  expect_false(any(unlist(lapply(top, function(x) x$predicted$sender)) %in% gone))
  sim <- simulate(fit, nsim = 1, seed = 1)[[1]]
  expect_false(any(sim$sender %in% gone))
})
