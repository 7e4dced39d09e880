# rem() and dem() against independent fits: glm on the interval table built
# directly by the preprocessing routines (covariate columns looked up in R),
# glm with dummy columns for actor effects, clogit on expanded risk sets.

relational_table <- function(ev, idx_s, idx_r, terms, n, closing, windows = NULL) {
  m <- cbind(ev$time, idx_s, idx_r, 1)
  preprocess_rem(m, terms, vector("list", length(terms)), rep("identity", length(terms)), n,
                 windows = windows, closing_time = closing)
}

test_that("rem() equals glm on the interval table, with labels, transformations and covariates", {
  actors <- c("eve", "bob", "dan", "amy", "cat")
  ev <- rem_stream(1, labels = actors)
  s <- match(ev$sender, actors)
  r <- match(ev$receiver, actors)
  set.seed(2)
  age <- c(30, 41, 25, 52, 38)
  D <- matrix(round(runif(25, 0, 5), 1), 5, dimnames = list(actors, actors))
  alpha <- order(actors)
  D_sorted <- D[alpha, alpha]   # covariate given in another actor order
  tab <- preprocess_rem(cbind(ev$time, s, r, 1), c("inertia", "reciprocity", "psABBA"), vector("list", 3),
                        c("log", "identity", "identity"), 5, closing_time = max(ev$time))
  X <- cbind(tab[, 10:12], D[cbind(tab[, 6], tab[, 7])], age[tab[, 6]])
  g <- glm_fit(tab[, 5], X, tab[, 1] - tab[, 2])
  fit <- rem(~ log(inertia) + reciprocity + psABBA + dyad(dist) + sender(age), ev,
             actors = data.frame(actor = actors, age = age), covariates = list(dist = D_sorted))
  expect_identical(names(coef(fit)),
                   c("(Intercept)", "log(inertia)", "reciprocity", "psABBA", "dyad(dist)", "sender(age)"))
  expect_equal(unname(coef(fit)), unname(coef(g)), tolerance = 1e-6)
  expect_equal(unname(sqrt(diag(vcov(fit)))), unname(sqrt(diag(vcov(g)))), tolerance = 1e-6)
  expect_equal(as.numeric(logLik(fit)), glm_rate_loglik(g), tolerance = 1e-6)
  expect_equal(nobs(fit), nrow(ev))
})

test_that("actor effects equal glm with dummy columns", {
  ev <- rem_stream(3, n = 4, m = 120)
  tab <- relational_table(ev, ev$sender, ev$receiver, c("inertia", "reciprocity"), 4, max(ev$time))
  for (effects in c("sender", "receiver", "both")) {
    fit <- rem(~ inertia + reciprocity, ev, effects = effects)
    g <- glm_fit(tab[, 5], tab[, 10:11], tab[, 1] - tab[, 2],
                 list(sender = tab[, 6], receiver = tab[, 7], effects = effects))
    expect_identical(names(coef(fit)), c("inertia", "reciprocity"), info = effects)
    expect_matches_glm(coef(fit), sqrt(diag(vcov(fit))), g, 2)
    expect_equal(as.numeric(logLik(fit)), glm_rate_loglik(g), tolerance = 1e-6, info = effects)
    cf <- coef(g)[-(1:2)]
    se <- fit$models$rate$sender_effects
    re <- fit$models$rate$receiver_effects
    if (effects != "receiver") {
      expect_equal(unname(se), unname(cf[1:4]), tolerance = 1e-6, info = effects)
      expect_identical(names(se), as.character(1:4))
    }
    if (effects == "receiver") expect_equal(unname(re), unname(cf[1:4]), tolerance = 1e-6)
    if (effects == "both") expect_equal(unname(re), c(0, unname(cf[5:7])), tolerance = 1e-6)
  }
})

test_that("the ordinal likelihood equals clogit on the expanded risk sets", {
  skip_if_not_installed("survival")
  suppressPackageStartupMessages(library(survival))
  ev <- rem_stream(4, n = 5, m = 70)
  tab <- relational_table(ev, ev$sender, ev$receiver, c("inertia", "reciprocity", "psABBA"), 5, max(ev$time))
  # One stratum per event time: every dyad's row in force at that time.
  sets <- lapply(seq_len(nrow(ev)), function(k) {
    t <- ev$time[k]
    at <- tab[tab[, 2] < t & tab[, 1] >= t, , drop = FALSE]
    data.frame(stratum = k, event = as.numeric(at[, 6] == ev$sender[k] & at[, 7] == ev$receiver[k]),
               at[, 10:12])
  })
  d <- do.call(rbind, sets)
  names(d)[3:5] <- c("inertia", "reciprocity", "psABBA")
  cl <- survival::clogit(event ~ inertia + reciprocity + psABBA + strata(stratum), data = d,
                         method = "breslow", control = survival::coxph.control(eps = 1e-10, toler.chol = 1e-12))
  fit <- rem(~ inertia + reciprocity + psABBA, ev, likelihood = "ordinal")
  expect_identical(names(coef(fit)), c("inertia", "reciprocity", "psABBA"))
  expect_equal(unname(coef(fit)), unname(coef(cl)), tolerance = 1e-6)
  expect_equal(unname(sqrt(diag(vcov(fit)))), unname(sqrt(diag(vcov(cl)))), tolerance = 1e-6)
  expect_equal(as.numeric(logLik(fit)), cl$loglik[2], tolerance = 1e-6)
})

test_that("dem() fits the start model on rows at risk of a start and the end model on interacting rows", {
  ints <- dem_stream(5)
  ev <- rbind(cbind(ints$end, ints$sender, ints$receiver, 0), cbind(ints$start, ints$sender, ints$receiver, 1))
  ev <- ev[order(ev[, 1]), ]
  terms <- c("inertia", "reciprocity", "current_interaction")
  tab <- preprocess(ev, terms, vector("list", 3), c("identity", "identity", "log"), 6, closing_time = max(ev[, 1]))
  start_rows <- tab[, 4] == 0 & tab[, 8] == 1 & tab[, 9] == 1
  end_rows <- tab[, 4] == 1
  g_start <- glm_fit(tab[start_rows, 5], tab[start_rows, 10:11], tab[start_rows, 1] - tab[start_rows, 2])
  g_end <- glm_fit(tab[end_rows, 5], tab[end_rows, 12, drop = FALSE], tab[end_rows, 1] - tab[end_rows, 2])
  fit <- dem(start = ~ inertia + reciprocity, end = ~ log(current_interaction), events = ints)
  expect_identical(names(coef(fit)), c("start:(Intercept)", "start:inertia", "start:reciprocity",
                                       "end:(Intercept)", "end:log(current_interaction)"))
  expect_equal(unname(coef(fit)), unname(c(coef(g_start), coef(g_end))), tolerance = 1e-6)
  expect_equal(unname(sqrt(diag(vcov(fit)))), unname(sqrt(c(diag(vcov(g_start)), diag(vcov(g_end))))),
               tolerance = 1e-6)
  expect_equal(as.numeric(logLik(fit)), glm_rate_loglik(g_start) + glm_rate_loglik(g_end), tolerance = 1e-6)
  expect_equal(nobs(fit), 2 * nrow(ints))
  # The same stream as start/end rows gives the same fit.
  rows <- data.frame(time = ev[, 1], sender = ev[, 2], receiver = ev[, 3],
                     kind = ifelse(ev[, 4] == 1, "start", "end"))
  fit2 <- dem(start = ~ inertia + reciprocity, end = ~ log(current_interaction), events = rows[nrow(rows):1, ])
  expect_equal(coef(fit2), coef(fit), tolerance = 1e-10)
})

test_that("windows: expiry rows make a windowed inertia count the events of the last w time units", {
  ev <- rem_stream(6, n = 4, m = 60)
  for (w in c(0.5, 2)) {
    fit <- rem(~ inertia(window = w) + inertia, ev)
    fit2 <- rem(stats::as.formula(paste0("~ inertia_wt", w, " + inertia")), ev)
    expect_equal(coef(fit2), coef(fit))
    tab <- interval_table(fit)
    # Value on (start, end]: events of the dyad at e with e <= start < e + w.
    brute <- mapply(function(a, b, t) sum(ev$sender == a & ev$receiver == b & ev$time <= t & ev$time + w > t),
                    tab$sender, tab$receiver, tab$start)
    expect_equal(tab[[paste0("inertia_wt", w)]], brute, info = paste("w =", w))
    expect_equal(sum(tab$events), nrow(ev))
  }
})

test_that("time-varying dyadic and actor covariates take the measurement in force", {
  ev <- rem_stream(7, n = 4, m = 80)
  span <- round(max(ev$time), 2)
  set.seed(8)
  mats <- replicate(3, matrix(round(runif(16), 2), 4), simplify = FALSE)
  at <- c(0, round(span / 3, 2), round(2 * span / 3, 2))
  # Given in scrambled order, and with an extra measurement before the origin.
  covs <- list(x = setNames(c(list(matrix(9, 4, 4)), mats[c(3, 1, 2)]), c(-1, at[c(3, 1, 2)])))
  actors <- data.frame(actor = rep(1:4, 2), time = rep(c(0, span / 2), each = 4), z = c(1, 2, 3, 4, 4, 1, 1, 2))
  fit <- rem(~ reciprocity + dyad(x) + receiver(z) + same(z), ev, actors = actors, covariates = covs)
  tab <- interval_table(fit)
  k <- findInterval(tab$start, at)
  x_brute <- vapply(seq_len(nrow(tab)), function(i) mats[[k[i]]][tab$sender[i], tab$receiver[i]], 0)
  expect_equal(tab[["dyad(x)"]], x_brute)
  z_at <- function(a, t) if (t >= span / 2) c(4, 1, 1, 2)[a] else c(1, 2, 3, 4)[a]
  expect_equal(tab[["receiver(z)"]], mapply(z_at, tab$receiver, tab$start))
  expect_equal(tab[["same(z)"]], as.numeric(mapply(z_at, tab$sender, tab$start) == mapply(z_at, tab$receiver, tab$start)))
  g <- glm_fit(tab$events, cbind(tab$reciprocity, x_brute, tab[["receiver(z)"]], tab[["same(z)"]]), tab$exposure)
  expect_equal(unname(coef(fit)), unname(coef(g)), tolerance = 1e-6)
})

test_that("undirected networks: events in either direction fall on one dyad", {
  ev <- rem_stream(13, n = 5, m = 90)
  s <- pmin(ev$sender, ev$receiver)
  r <- pmax(ev$sender, ev$receiver)
  set.seed(14)
  W <- matrix(runif(25), 5)
  W <- W + t(W)
  tab <- preprocess_rem(cbind(ev$time, s, r, 1), c("inertia", "degree_sum"), vector("list", 2),
                        c("identity", "identity"), 5, directed = FALSE, closing_time = max(ev$time))
  counts <- table(factor(paste(s, r, ev$time)))
  y <- ifelse(tab[, 5] == 1, as.numeric(counts[paste(tab[, 6], tab[, 7], tab[, 1])]), 0)
  g <- glm_fit(y, cbind(tab[, 10:11], W[cbind(tab[, 6], tab[, 7])]), tab[, 1] - tab[, 2])
  fit <- rem(~ inertia + degree_sum + dyad(w), ev, directed = FALSE, covariates = list(w = W))
  expect_equal(unname(coef(fit)), unname(coef(g)), tolerance = 1e-6)
  expect_equal(unname(sqrt(diag(vcov(fit)))), unname(sqrt(diag(vcov(g)))), tolerance = 1e-6)
  expect_error(rem(~ dyad(w), ev, directed = FALSE, covariates = list(w = W + diag(5) + upper.tri(W))),
               "must be symmetric in an undirected network")
  expect_error(rem(~ inertia, ev, directed = FALSE, effects = "sender"), "need a directed network")
})
