# Held-out scoring of fitted models against scores recomputed by brute force:
# every dyad's log-rate from the events before each test time, normalised over
# all dyads.

logsumexp <- function(x) { m <- max(x); m + log(sum(exp(x - m))) }

# Log-rates of all directed dyads at time `at` from the events before it.
# terms: list of functions(past, s, r) giving a statistic; beta: coefficients.
brute_scores <- function(events, at, n, terms, beta, sender_effects = NULL) {
  past <- events[events$time < at, ]
  d <- expand.grid(sender = seq_len(n), receiver = seq_len(n))
  d <- d[d$sender != d$receiver, ]
  d$score <- 0
  for (j in seq_along(terms))
    d$score <- d$score + beta[j] * mapply(function(s, r) terms[[j]](past, s, r, at), d$sender, d$receiver)
  if (!is.null(sender_effects)) d$score <- d$score + sender_effects[d$sender]
  d
}

inertia_b <- function(past, s, r, at) sum(past$sender == s & past$receiver == r)
reciprocity_b <- function(past, s, r, at) sum(past$sender == r & past$receiver == s)
windowed_inertia_b <- function(w) function(past, s, r, at)
  sum(past$sender == s & past$receiver == r & past$time > at - w)
# Outgoing two-paths s -> k -> r, and the triangles of a tie s -> r by
# incoming shared partners k -> s, k -> r, from the ties of the past events.
two_path_b <- function(past, s, r, at) {
  k <- setdiff(past$receiver[past$sender == s], c(s, r))
  sum(unique(k) %in% past$sender[past$receiver == r])
}
triangle_isp_b <- function(past, s, r, at) {
  if (!any(past$sender == s & past$receiver == r)) return(0)
  k <- setdiff(past$sender[past$receiver == s], c(s, r))
  sum(unique(k) %in% past$sender[past$receiver == r])
}

test_that("predict() and evaluate() agree with brute-force scores of the held-out events", {
  ev <- rem_stream(11, n = 5, m = 90)
  train <- ev[1:60, ]
  test <- ev[61:90, ]
  cases <- list(
    list(formula = ~ inertia + reciprocity, terms = list(inertia_b, reciprocity_b), effects = "none",
         likelihood = "interval"),
    list(formula = ~ reciprocity + inertia(window = 4), terms = list(reciprocity_b, windowed_inertia_b(4)),
         effects = "none", likelihood = "ordinal"),
    list(formula = ~ inertia + reciprocity, terms = list(inertia_b, reciprocity_b), effects = "sender",
         likelihood = "interval"),
    list(formula = ~ inertia + general_common_partner_OTP + general_triangle_ISP,
         terms = list(inertia_b, two_path_b, triangle_isp_b), effects = "none", likelihood = "interval")
  )
  for (cs in cases) {
    fit <- rem(cs$formula, train, likelihood = cs$likelihood, effects = cs$effects, end_time = max(train$time))
    cf <- coef(fit)
    beta <- cf[names(cf) != "(Intercept)"]
    icpt <- if ("(Intercept)" %in% names(cf)) cf[["(Intercept)"]] else 0
    se <- fit$models$rate$sender_effects
    ll <- predict(fit, test, type = "loglik")
    expect_equal(ll$time, test$time)
    expect_equal(ll$sender, test$sender)
    rank <- predict(fit, test, type = "rank", k = 3)
    expect_length(rank, nrow(test))
    recall <- numeric(nrow(test))
    for (i in seq_len(nrow(test))) {
      d <- brute_scores(ev, test$time[i], 5, cs$terms, beta, se)
      d$score <- d$score + icpt
      obs <- d$score[d$sender == test$sender[i] & d$receiver == test$receiver[i]]
      expect_equal(ll$loglik[i], obs - logsumexp(d$score), tolerance = 1e-8, info = deparse(cs$formula))
      expect_equal(rank[[i]]$predicted$score, sort(d$score, decreasing = TRUE)[1:3], tolerance = 1e-8)
      expect_equal(rank[[i]]$observed$sender, test$sender[i])
      above <- sum(d$score > obs + 1e-9)
      tied <- sum(abs(d$score - obs) <= 1e-9)
      recall[i] <- min(1, max(0, (3 - above) / tied))
    }
    e <- evaluate(fit, test, k = c(1, 3))
    expect_equal(e$recall_3[1], mean(recall), tolerance = 1e-8)
    expect_equal(e$mean_loglik[1], mean(ll$loglik), tolerance = 1e-10)
    # The intercept-only reference spreads every event uniformly over the 20 dyads.
    expect_equal(e$mean_loglik[2], -log(20))
    expect_equal(c(e$recall_1[2], e$recall_3[2]), c(1, 3) / 20)
  }
})

test_that("held-out scores of a durational fit follow the start and end rates", {
  iv <- dem_stream(5, n = 5, m = 40)
  train <- iv[1:30, ]
  test <- iv[31:40, ]
  # Only interactions that end before the split stay in the training part.
  cut <- min(test$start)
  tr_rows <- rbind(data.frame(time = train$start, sender = train$sender, receiver = train$receiver, kind = "start"),
                   data.frame(time = train$end, sender = train$sender, receiver = train$receiver, kind = "end"))
  te_rows <- rbind(data.frame(time = test$start, sender = test$sender, receiver = test$receiver, kind = "start"),
                   data.frame(time = test$end, sender = test$sender, receiver = test$receiver, kind = "end"))
  all <- rbind(tr_rows, te_rows)
  train_ev <- all[all$time < cut, ]
  test_ev <- all[all$time >= cut, ]
  fit <- dem(start = ~ inertia, end = ~ 1, events = train_ev, busy = FALSE, end_time = max(train_ev$time))
  b <- coef(fit)
  ll <- predict(fit, test_ev, type = "loglik")
  expect_equal(nrow(ll), nrow(test_ev))
  o <- order(test_ev$time)
  expect_equal(ll$kind, test_ev$kind[o])
  for (i in seq_len(nrow(ll))) {
    at <- ll$time[i]
    past <- all[all$time < at, ]
    d <- expand.grid(sender = 1:5, receiver = 1:5)
    d <- d[d$sender != d$receiver, ]
    starts <- mapply(function(s, r) sum(past$kind == "start" & past$sender == s & past$receiver == r), d$sender, d$receiver)
    ends <- mapply(function(s, r) sum(past$kind == "end" & past$sender == s & past$receiver == r), d$sender, d$receiver)
    ongoing <- starts > ends
    d$score <- ifelse(ongoing, b[["end:(Intercept)"]], b[["start:(Intercept)"]] + b[["start:inertia"]] * starts)
    obs <- d$score[d$sender == ll$sender[i] & d$receiver == ll$receiver[i]]
    expect_equal(ll$loglik[i], obs - logsumexp(d$score), tolerance = 1e-8)
  }
})

test_that("bad arguments of predict() and evaluate() end in errors naming them", {
  ev <- rem_stream(3, n = 4, m = 40)
  fit <- rem(~ inertia, ev[1:30, ], end_time = ev$time[30])
  later <- ev[31:40, ]
  cases <- list(
    list(quote(predict(fit, later, type = "score")), "'type'"),
    list(quote(predict(fit, later, k = 0)), "'k'"),
    list(quote(predict(fit, type = "rank")), "'newdata'"),
    list(quote(predict(fit, later, type = "link")), "'type'.*no 'newdata'"),
    list(quote(predict(fit, ev[1:10, ])), "'newdata'.*precede"),
    list(quote(predict(fit, transform(later, sender = 9))), "'newdata'.*actor '9'"),
    list(quote(predict(fit, later[, 1:2])), "'newdata' lacks the column 'receiver'"),
    list(quote(evaluate(ev, later)), "'fit'"),
    list(quote(evaluate(fit, later, k = c(1, NA))), "'k'")
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], info = deparse(cs[[1]]))
})

# evaluate() scores the fit and the intercept-only reference in one replay;
# the separate replays (the reference without terms, windows or expiries, its
# intercepts from the design) must give the same ranks and log-likelihoods.
test_that("the one replay of evaluate() equals separate replays of the fit and of its reference", {
  ev <- rem_stream(11, n = 5, m = 90)
  iv <- dem_stream(5, n = 6, m = 60)
  cut <- iv$start[40]
  iv_train <- iv[iv$end < cut, ]
  iv_test <- iv[iv$start >= max(iv_train$end), ]
  cases <- list(
    list(fit = rem(~ inertia + reciprocity + inertia(window = 2), ev[1:60, ], end_time = ev$time[60]),
         test = ev[61:90, ]),
    list(fit = dem(~ inertia + reciprocity(window = 1), ~ inertia, iv_train), test = iv_test),
    list(fit = dem(~ inertia, ~ 1, iv_train, busy = FALSE, effects = "sender"), test = iv_test))
  for (cs in cases) {
    fit <- cs$fit
    mats <- dyadix:::held_out_matrices(fit$spec, dyadix:::held_out_stream(fit, cs$test))
    n <- length(fit$spec$labels)
    pair <- dyadix:::held_out_pair(fit, mats)
    for (reference in c(FALSE, TRUE)) {
      rank <- dyadix:::score_held_out(fit, mats, "rank", extra = n * (n - 1), reference = reference)
      ll <- dyadix:::score_held_out(fit, mats, "loglik", reference = reference)
      got <- pair[[if (reference) "reference" else "fit"]]
      # Dyads above and tied with each held-out event, counted in the full
      # ranking of every dyad at its time.
      test <- rank$test
      times <- unique(test[, 1])
      above <- tied <- rep(NA_real_, nrow(test))
      for (i in seq_along(times)) {
        pr <- rank$result[[i]]$predicted
        for (j in which(test[, 1] == times[i])) {
          s <- pr[pr[, 1] == test[j, 2] & pr[, 2] == test[j, 3], 3]
          above[j] <- sum(pr[, 3] > s)
          tied[j] <- sum(pr[, 3] == s)
        }
      }
      real <- !is.na(rank$row)
      expect_identical(got$row, rank$row)
      expect_equal(got$above[real], above[real])
      expect_equal(got$tied[real], tied[real])
      expect_equal(got$loglik, ll$result, tolerance = 1e-12)
    }
    # The intercepts from the totals kept by the fit equal those of its design.
    bare <- fit
    bare$models <- lapply(bare$models, function(f) { f$risk_totals <- NULL; f })
    expect_identical(dyadix:::reference_intercepts(fit), dyadix:::reference_intercepts(bare))
  }
})

test_that("held-out scores of a fit with tv() terms use the coefficients of the period of each test time", {
  # Brute-force scores with the coefficient of the period holding each test
  # time: a break between the last training event and the end of observation
  # puts the held-out events in two periods, and those after the end in the
  # last one. Coefficients are set by hand, so that each period's differs.
  ev <- rem_stream(11, n = 5, m = 90)
  train <- ev[1:60, ]
  test <- ev[61:90, ]
  mid <- (max(train$time) + test$time[10]) / 2
  # (Values apart enough that no two dyads' scores tie by rounding.)
  periods <- c(0.31, -0.113, 0.537)
  for (effects in c("none", "sender")) {
    fit <- suppressWarnings(rem(~ tv(inertia, breaks = c(10, mid)) + reciprocity, train, effects = effects,
                                end_time = test$time[20]))
    cf <- fit$models$rate$coefficients
    cf[grep("inertia", names(cf))] <- periods
    cf[["reciprocity"]] <- 0.217
    fit$models$rate$coefficients <- cf
    icpt <- if ("(Intercept)" %in% names(cf)) cf[["(Intercept)"]] else 0
    se <- fit$models$rate$sender_effects
    ll <- predict(fit, test, type = "loglik")
    rank <- predict(fit, test, type = "rank", k = 3)
    recall <- numeric(nrow(test))
    for (i in seq_len(nrow(test))) {
      b <- c(periods[if (test$time[i] <= mid) 2 else 3], 0.217)
      d <- brute_scores(ev, test$time[i], 5, list(inertia_b, reciprocity_b), b, se)
      d$score <- d$score + icpt
      obs <- d$score[d$sender == test$sender[i] & d$receiver == test$receiver[i]]
      expect_equal(ll$loglik[i], obs - logsumexp(d$score), tolerance = 1e-8, info = paste(effects, i))
      expect_equal(rank[[i]]$predicted$score, sort(d$score, decreasing = TRUE)[1:3], tolerance = 1e-8)
      recall[i] <- min(1, max(0, (3 - sum(d$score > obs + 1e-9)) / sum(abs(d$score - obs) <= 1e-9)))
    }
    e <- evaluate(fit, test, k = c(1, 3))
    expect_equal(e$recall_3[1], mean(recall), tolerance = 1e-8, info = effects)
    expect_equal(e$mean_loglik[1], mean(ll$loglik), tolerance = 1e-10, info = effects)
    expect_equal(e$mean_loglik[2], -log(20))
  }
  expect_error(simulate(fit, n_events = 5), "'object'.*tv\\(\\) terms cannot be simulated")
  expect_error(gof(fit, nsim = 1), "'fit'.*tv\\(\\) terms cannot be simulated")
})

test_that("a fit whose tv() periods share their coefficients scores held-out events as the constant fit", {
  # Relational and durational fits, the held-out events across a break after
  # the last training event, window expiries among them.
  ev <- rem_stream(4, n = 5, m = 70)
  train <- ev[1:50, ]
  test <- ev[51:70, ]
  mid <- (max(train$time) + test$time[8]) / 2
  iv <- dem_stream(5, n = 5, m = 40)
  rows <- rbind(data.frame(time = iv$start, sender = iv$sender, receiver = iv$receiver, kind = "start"),
                data.frame(time = iv$end, sender = iv$sender, receiver = iv$receiver, kind = "end"))
  rows <- rows[order(rows$time), ]
  dtrain <- rows[1:50, ]
  dtest <- rows[51:80, ]
  dmid <- (max(dtrain$time) + dtest$time[12]) / 2
  cases <- list(
    list(tv = function() rem(~ tv(inertia, breaks = c(5, mid)) + reciprocity(window = 3), train,
                             end_time = test$time[15]),
         constant = function() rem(~ inertia + reciprocity(window = 3), train, end_time = test$time[15]),
         test = test),
    list(tv = function() dem(start = ~ tv(inertia, breaks = c(3, dmid)), end = ~ 1, events = dtrain, busy = FALSE,
                             end_time = dtest$time[20]),
         constant = function() dem(start = ~ inertia, end = ~ 1, events = dtrain, busy = FALSE,
                                   end_time = dtest$time[20]),
         test = dtest))
  for (cs in cases) {
    const <- cs$constant()
    fit <- suppressWarnings(cs$tv())
    f <- names(fit$models)[1]
    cf <- fit$models[[f]]$coefficients
    c0 <- const$models[[f]]$coefficients
    at <- grep("inertia", names(cf))
    cf[at] <- c0[grep("inertia", names(c0))]
    cf[-at] <- c0[-grep("inertia", names(c0))]
    fit$models[[f]]$coefficients <- cf
    # A rate model without tv() terms is fitted alike, its intervals cut at the other's breaks or not.
    for (g in names(fit$models)[-1])
      expect_equal(fit$models[[g]]$coefficients, const$models[[g]]$coefficients, tolerance = 1e-8)
    fit$models[-1] <- const$models[-1]
    expect_equal(predict(fit, cs$test, type = "loglik"), predict(const, cs$test, type = "loglik"), tolerance = 1e-12)
    expect_equal(unclass(predict(fit, cs$test, k = 4)), unclass(predict(const, cs$test, k = 4)), tolerance = 1e-12)
    expect_equal(evaluate(fit, cs$test), evaluate(const, cs$test), tolerance = 1e-12)
  }
})
