# Streams of the models the streaming fit takes, drawn on its sparse network:
# waiting times against the closed-form total rate, effects recovered by a fit
# of the table method, time-varying covariates and windows against their
# closed-form rates, the durational risk sets replayed event by event, and
# the law of both simulators compared on the same models.

test_that("waiting times follow the total rate of every dyad", {
  # Attribute effects only: the total rate stays sum over s != r of
  # exp(b0 + b1 x_s + b2 y_r), so the gaps are exponential with its inverse as mean.
  actors <- data.frame(actor = 1:12, x = seq(-1, 1, length.out = 12), y = rep(c(0, 1, 2), 4))
  b <- c("(Intercept)" = -3, "sender(x)" = 0.8, "receiver(y)" = -0.5)
  ev <- simulate_rem(~ sender(x) + receiver(y), actors = actors, coef = b, n_events = 4000, seed = 11)
  w <- outer(exp(b[1] + b[2] * actors$x), exp(b[3] * actors$y))
  S0 <- sum(w) - sum(diag(w))
  gaps <- diff(c(0, ev$time))
  # 4000 exponential gaps: the mean within 4 standard errors (6.3 %) of 1 / S0.
  expect_lt(abs(mean(gaps) * S0 - 1), 4 / sqrt(4000))
  # The dyads in proportion to their rates.
  p <- w / S0
  seen <- table(factor(ev$sender, 1:12), factor(ev$receiver, 1:12))
  off <- row(p) != col(p)
  expect_equal(sum(seen[!off]), 0)
  expect_gt(chisq.test(as.vector(seen[off]), p = p[off])$p.value, 1e-4)
})

test_that("the sparse simulator's streams give back degree, window, reciprocity and covariate effects", {
  set.seed(5)
  n <- 25
  actors <- data.frame(actor = 1:n, x = rnorm(n))
  z <- matrix(0, n, n)
  z[sample(n * n, 60)] <- 1
  f <- ~ log(inertia) + bin(inertia(window = 5)) + log(reciprocity) + degree_in_receiver + sender(x) + dyad(z)
  truth <- c("(Intercept)" = -6, "log(inertia)" = 0.8, "bin(inertia_wt5)" = 0.5, "log(reciprocity)" = 0.6,
             degree_in_receiver = 0.05, "sender(x)" = 0.5, "dyad(z)" = 1)
  ev <- simulate_rem(f, actors = actors, coef = truth, covariates = list(z = z), n_events = 3000, seed = 6)
  fit <- rem(f, ev, actors = actors, covariates = list(z = z), end_time = max(ev$time))
  z_scores <- (coef(fit)[names(truth)] - truth) / sqrt(diag(vcov(fit)))[names(truth)]
  expect_true(all(abs(z_scores) < 4), info = paste(names(truth), format(z_scores), collapse = "; "))
})

test_that("a covariate measured again changes the rate from its measurement time on", {
  # The sender attribute x is 0 for everyone until time 50, then 1 for actors 1..3:
  # their events go from rate 0.02 to 0.02 e^2 per dyad.
  actors <- data.frame(actor = rep(1:6, 2), time = rep(c(0, 50), each = 6), x = c(rep(0, 6), 1, 1, 1, 0, 0, 0))
  ev <- simulate_rem(~ sender(x), actors = actors, coef = c(log(0.02), 2), duration = 100, seed = 8)
  late <- ev$time >= 50
  marked <- ev$sender %in% 1:3
  expected <- c(early = 30 * 0.02 * 50, late_marked = 15 * 0.02 * exp(2) * 50, late_other = 15 * 0.02 * 50)
  seen <- c(early = sum(!late), late_marked = sum(late & marked), late_other = sum(late & !marked))
  expect_true(all(abs(seen - expected) < 4 * sqrt(expected)), info = paste(seen, collapse = " "))
})

test_that("events leave their window: a windowed rate falls back when the window ends", {
  # bin(inertia(window = 1)) with effect log(50): a dyad's rate is 0.5 within one
  # time unit of its last event, 0.01 otherwise. So the next event of a dyad
  # comes within 1 with probability 1 - exp(-0.5) = 0.39, and a dyad whose
  # window ended waits at rate 0.01 (mean 100) for its next event.
  ev <- simulate_rem(~ bin(inertia(window = 1)), actors = 4, coef = c(log(0.01), log(50)), n_events = 3000,
                     seed = 9)
  key <- paste(ev$sender, ev$receiver)
  nxt <- ave(ev$time, key, FUN = function(t) c(t[-1], NA)) - ev$time
  nxt <- nxt[!is.na(nxt)]
  within <- nxt < 1
  expect_lt(abs(mean(within) - (1 - exp(-0.5))), 4 * sqrt(0.39 * 0.61 / length(nxt)))
  # Past the window: the wait beyond 1 is exponential with mean 100.
  expect_lt(abs(mean(nxt[!within] - 1) / 100 - 1), 4 / sqrt(sum(!within)))
})

test_that("durational streams start only on dyads at risk and end only interactions in progress", {
  for (busy in c(TRUE, FALSE)) {
    ev <- simulate_dem(start = ~ log(inertia) + reciprocity + degree_out_sender, end = ~ inertia, actors = 10,
                       coef = c("start:(Intercept)" = -3, "start:log(inertia)" = 1, "start:reciprocity" = 0.2,
                                "start:degree_out_sender" = 0.1, "end:(Intercept)" = 0.5,
                                "end:inertia" = -0.2),
                       busy = busy, n_events = 1500, seed = 10)
    ongoing <- matrix(0, 10, 10)
    engaged <- integer(10)
    bad <- character(0)
    for (i in seq_len(nrow(ev))) {
      s <- ev$sender[i]; r <- ev$receiver[i]
      if (ev$kind[i] == "start") {
        if (ongoing[s, r] > 0) bad <- c(bad, paste("row", i, "starts an interacting dyad"))
        if (busy && (engaged[s] > 0 || engaged[r] > 0)) bad <- c(bad, paste("row", i, "starts with a busy actor"))
        ongoing[s, r] <- ongoing[s, r] + 1
        engaged[c(s, r)] <- engaged[c(s, r)] + 1
      } else {
        if (ongoing[s, r] == 0) bad <- c(bad, paste("row", i, "ends no interaction in progress"))
        ongoing[s, r] <- ongoing[s, r] - 1
        engaged[c(s, r)] <- engaged[c(s, r)] - 1
      }
    }
    expect_identical(bad, character(0), info = paste("busy =", busy))
    expect_true(any(ev$kind == "end") && any(ev$kind == "start"))
  }
})

test_that("a durational model's start and end effects are recovered from the sparse simulator's stream", {
  # Interactions get shorter as a dyad repeats them (a longer one each time
  # would stall the stream on a few endless interactions).
  truth <- c("start:(Intercept)" = -3, "start:log(inertia)" = 0.8, "start:degree_out_sender" = 0.05,
             "end:(Intercept)" = 0.5, "end:log(inertia)" = 0.3)
  ev <- simulate_dem(start = ~ log(inertia) + degree_out_sender, end = ~ log(inertia), actors = 12, coef = truth,
                     n_events = 4000, seed = 12)
  fit <- dem(start = ~ log(inertia) + degree_out_sender, end = ~ log(inertia), events = ev, actors = 1:12,
             end_time = max(ev$time))
  est <- coef(fit)[names(truth)]
  z <- (est - truth) / sqrt(diag(vcov(fit)))[names(truth)]
  expect_true(all(abs(z) < 4), info = paste(names(truth), format(z), collapse = "; "))
})

test_that("a model whose rates overflow ends in an error, not a hang", {
  expect_error(simulate_rem(~ inertia, actors = 3, coef = c(0, 800), n_events = 50, seed = 1), "overflowed")
})

test_that("the sparse simulator and the engine that updates every changed dyad draw from the same law", {
  # The same descriptions drawn by both: without the covariate roles the
  # description goes to the engine that keeps a rate per dyad. Means of
  # statistics of 200 streams each agree within 4 standard errors.
  both <- function(fit, n_events, stats) {
    plain <- dyadix:::fitted_description(fit)
    sparse <- plain
    sparse$roles <- dyadix:::stream_roles(fit$spec)
    draw <- function(d) .Call(dyadix:::`_dyadix_model_simulate`, d, n_events, 0, 1e5, 0, FALSE)
    set.seed(1)
    a <- replicate(200, vapply(stats, function(f) f(draw(sparse)), 0))
    b <- replicate(200, vapply(stats, function(f) f(draw(plain)), 0))
    (rowMeans(a) - rowMeans(b)) / sqrt(apply(a, 1, var) / 200 + apply(b, 1, var) / 200)
  }
  last_time <- function(ev) ev[nrow(ev), 1]
  repeats <- function(ev) {
    starts <- if (ncol(ev) == 4) ev[ev[, 4] == 1, , drop = FALSE] else ev
    mean(duplicated(paste(starts[, 2], starts[, 3])))
  }
  reciprocated <- function(ev) mean(paste(ev[, 3], ev[, 2]) %in% paste(ev[, 2], ev[, 3]))
  # Events s -> r that close an outgoing two-path s -> k -> r of earlier events.
  closing <- function(ev) {
    starts <- if (ncol(ev) == 4) ev[ev[, 4] == 1, , drop = FALSE] else ev
    tie <- matrix(FALSE, 15, 15)
    closed <- logical(nrow(starts))
    for (i in seq_len(nrow(starts))) {
      s <- starts[i, 2]
      r <- starts[i, 3]
      closed[i] <- any(tie[s, ] & tie[, r])
      tie[s, r] <- TRUE
    }
    mean(closed)
  }
  set.seed(2)
  actors <- data.frame(actor = 1:10, x = rnorm(10))
  models <- list(
    dem_busy = dyadix:::chosen_model("dem",
      list(start = ~ log(inertia) + inertia(window = 2) + reciprocity + current_degree_out_sender + sender(x),
           end = ~ inertia + receiver(x)), c(start = "start", end = "end"), actors, list(), TRUE, TRUE,
      c("start:(Intercept)" = -3, "start:log(inertia)" = 0.8, "start:inertia_wt2" = 0.3, "start:reciprocity" = 0.4,
        "start:current_degree_out_sender" = 0.3, "start:sender(x)" = 0.5, "end:(Intercept)" = 0,
        "end:inertia" = 0.05, "end:receiver(x)" = -0.4)),
    dem_free = dyadix:::chosen_model("dem", list(start = ~ log(inertia) + reciprocity, end = ~ inertia),
      c(start = "start", end = "end"), 8, list(), TRUE, FALSE,
      c("start:(Intercept)" = -2, "start:log(inertia)" = 0.8, "start:reciprocity" = 0.4, "end:(Intercept)" = 0,
        "end:inertia" = 0.05)),
    rem = dyadix:::chosen_model("rem",
      list(rate = ~ log(inertia) + bin(inertia(window = 1)) + log(reciprocity) + degree_in_receiver +
             degree_out_sender), c(rate = "formula"), 15, list(), TRUE, FALSE, c(-5, 0.8, 1, 0.5, 0.05, 0.03)),
    rem_two_paths = dyadix:::chosen_model("rem",
      list(rate = ~ log(inertia) + general_common_partner_OTP + log(general_triangle_ISP) +
             general_common_partner_ITP(window = 2)), c(rate = "formula"), 15, list(), TRUE, FALSE,
      c(-5, 0.8, 0.4, 0.6, -0.3)),
    dem_two_paths = dyadix:::chosen_model("dem",
      list(start = ~ log(inertia) + general_common_partner_OTP + general_triangle_OSP,
           end = ~ inertia + log(general_common_partner_ISP)), c(start = "start", end = "end"), 10, list(), TRUE,
      TRUE, c("start:(Intercept)" = -3, "start:log(inertia)" = 0.8, "start:general_common_partner_OTP" = 0.4,
              "start:general_triangle_OSP" = 0.3, "end:(Intercept)" = 0, "end:inertia" = 0.05,
              "end:log(general_common_partner_ISP)" = -0.4)),
    dem_in_progress = dyadix:::chosen_model("dem",
      list(start = ~ log(inertia) + current_common_partner_OTP,
           end = ~ inertia + current_triangle_ISP + current_common_partner_ITP), c(start = "start", end = "end"), 8,
      list(), TRUE, FALSE, c("start:(Intercept)" = -2, "start:log(inertia)" = 0.8,
                             "start:current_common_partner_OTP" = 0.5, "end:(Intercept)" = 0,
                             "end:inertia" = 0.05, "end:current_triangle_ISP" = -0.5,
                             "end:current_common_partner_ITP" = 0.4)))
  for (k in names(models)) {
    z <- both(models[[k]], 300, list(last_time = last_time, repeats = repeats, reciprocated = reciprocated,
                                     closing = closing))
    expect_true(all(abs(z) < 4), info = paste(k, paste(names(z), format(z), collapse = "; ")))
  }
  # Participation shifts follow the last event; a degree sum has a part on each side.
  shifts <- dyadix:::chosen_model("rem", list(rate = ~ psABBA + psABBY + psABXY + degree_sum + log(inertia)),
                                  c(rate = "formula"), 12, list(), TRUE, FALSE, c(-4, 2, 0.8, -0.5, 0.04, 0.5))
  # The share of events that answer the last one, and of those that pass it on.
  after <- function(ev, same_receiver) {
    by_receiver <- ev[-1, 2] == ev[-nrow(ev), 3]
    mean(by_receiver & (ev[-1, 3] == ev[-nrow(ev), 2]) == same_receiver)
  }
  z <- both(shifts, 300, list(last_time = last_time, repeats = repeats, replies = function(ev) after(ev, TRUE),
                              passes_on = function(ev) after(ev, FALSE)))
  expect_true(all(abs(z) < 4), info = paste("shifts", paste(names(z), format(z), collapse = "; ")))
})
