# Held-out evaluation against an independent computation: the scores every
# dyad must carry at a test time are read from the interval table of the
# concatenated training and test stream (the statistics in force just before
# that time) and combined with the coefficients, actor effects and baseline
# in R; the log-probabilities and the rankings follow from those scores.

# ---- streams -----------------------------------------------------------------

dyads_of <- function(n, directed) {
  g <- expand.grid(r = seq_len(n), s = seq_len(n))[, c("s", "r")]
  g <- if (directed) g[g$s != g$r, ] else g[g$s < g$r, ]
  rownames(g) <- NULL
  g
}

dyad_row <- function(s, r, n, directed) {
  if (!directed) { lo <- pmin(s, r); r <- pmax(s, r); s <- lo }
  d <- dyads_of(n, directed)
  match(paste(s, r), paste(d$s, d$r))
}

# Events at whole times: durational starts and ends (one interaction per actor
# unless availability is ignored) or relational occurrences; window expiries
# (kind 10 + id at time + length) and a few markers (kind 2) added; rows
# shuffled, as the routines must not rely on row order.
random_stream <- function(model, n, directed, ignore_availability, window_length, slots = 30) {
  pairs <- dyads_of(n, directed)
  ongoing <- pairs[0, ]
  rows <- list()
  t <- 0
  for (k in seq_len(slots)) {
    t <- t + sample(0:2, 1, prob = c(1, 3, 2))
    if (model == "dem") {
      busy <- c(ongoing$s, ongoing$r)
      free <- if (ignore_availability) !paste(pairs$s, pairs$r) %in% paste(ongoing$s, ongoing$r) else
        !(pairs$s %in% busy | pairs$r %in% busy)
      if (nrow(ongoing) && (runif(1) < 0.4 || !any(free))) {
        e <- sample.int(nrow(ongoing), 1)
        rows[[k]] <- c(t, ongoing$s[e], ongoing$r[e], 0)
        ongoing <- ongoing[-e, ]
        next
      }
      p <- pairs[which(free)[sample.int(sum(free), 1)], ]
      ongoing <- rbind(ongoing, p)
    } else {
      p <- pairs[sample.int(nrow(pairs), 1), ]
    }
    rows[[k]] <- c(t, p$s, p$r, 1)
  }
  ev <- do.call(rbind, rows)
  starts <- ev[ev[, 4] == 1, , drop = FALSE]
  expiries <- cbind(starts[, 1] + window_length, starts[, 2:3, drop = FALSE], 11)
  markers <- cbind(sample(ev[, 1], 3), t(replicate(3, sample.int(n, 2))), 2)
  ev <- rbind(ev, expiries, markers)
  ev[sample.int(nrow(ev)), ]
}

# Actor effects of every dyad: sender then receiver effect (directed), or the
# two actors' effects (undirected).
actor_part <- function(effects, d, n, directed) {
  if (!length(effects)) return(0)
  effects[d$s] + effects[if (directed) n + d$r else d$r]
}

# Scores of every dyad at time w from the interval table of the whole stream.
scores_at <- function(table, w, x, d, i) {
  rows <- table[table[, 2] < w & table[, 1] >= w, , drop = FALSE]
  rows <- rows[order(rows[, 3]), , drop = FALSE]
  stopifnot(nrow(rows) == nrow(d))
  stats <- rows[, -(1:9), drop = FALSE]
  base <- function(b) if (is.null(b)) 0 else b[min(i, length(b))]
  start <- drop(stats %*% x$beta_start) + actor_part(x$actor_start, d, x$n, x$directed) + base(x$baseline)
  if (x$model == "rem") return(start)
  end <- drop(stats %*% x$beta_end) + actor_part(x$actor_end, d, x$n, x$directed) + base(x$end_baseline)
  blocked <- !x$ignore_availability & (rows[, 8] == 0 | rows[, 9] == 0)
  ifelse(rows[, 4] == 1, end, ifelse(blocked, -Inf, start))
}

log_sum_exp <- function(s) {
  s <- s[is.finite(s)]
  if (!length(s)) return(-Inf)
  m <- max(s)
  m + log(sum(exp(s - m)))
}

evaluate_args <- function(x) {
  list(train_events = x$train, test_events = x$test, terms = x$terms, covariates = x$covariates,
       transformations = x$transformations, n_actors = x$n, coefficients = x$beta_start,
       end_coefficients = x$beta_end, actor_effects = x$actor_start, end_actor_effects = x$actor_end,
       directed = x$directed, ignore_availability = x$ignore_availability, relational = x$model == "rem",
       windows = x$windows, baseline = x$baseline, end_baseline = x$end_baseline)
}

run_prediction <- function(x, extra) do.call(get_probabilities_per_test_event, c(evaluate_args(x), extra = extra))
run_likelihood <- function(x) do.call(get_oos_likelihood, evaluate_args(x))

# A seeded setting: the stream split at a time into training and test rows,
# terms with a time-varying covariate measured between event times, random
# coefficients, actor effects and baselines shorter than the test times.
make_case <- function(model, seed, n, directed, ignore_availability = TRUE) {
  set.seed(seed)
  window_length <- 4
  ev <- random_stream(model, n, directed, ignore_availability, window_length)
  split <- sort(unique(ev[, 1]))[12]
  terms <- if (model == "dem") {
    c("inertia", "reciprocity_wt4", "current_degree_out_sender", "general_degree_in_receiver",
      if (directed) "general_common_partner_OSP" else "general_triangle", "cov_varying")
  } else {
    c("inertia", "reciprocity", "inertia_wt4", "general_degree_out_sender", "degree_sum",
      if (directed) "general_triangle_OSP" else "general_common_partner", "cov_varying")
  }
  k <- length(terms)
  draw <- function() matrix(round(runif(n * n, 0, 2), 2), n)
  later <- c(split - 0.5, split + 3.5)
  covariates <- c(rep(list(NULL), k - 1),
                  list(setNames(list(draw(), draw(), draw()), c("0", format(later)))))
  n_effects <- if (directed) 2 * n else n
  list(model = model, n = n, directed = directed, ignore_availability = ignore_availability,
       train = ev[ev[, 1] <= split, , drop = FALSE], test = ev[ev[, 1] > split, , drop = FALSE],
       terms = terms, covariates = covariates,
       transformations = rep_len(c("identity", "log", "identity", "bin"), k),
       windows = c("4" = 1), beta_start = round(rnorm(k, 0, 0.5), 2), beta_end = round(rnorm(k, 0, 0.5), 2),
       actor_start = round(rnorm(n_effects, 0, 0.3), 2), actor_end = round(rnorm(n_effects, 0, 0.3), 2),
       baseline = c(-1, -0.5), end_baseline = c(0.25, 0.5, -0.25))
}

# The interval table of the concatenated stream.
whole_table <- function(x) {
  ev <- rbind(x$train, x$test)
  if (x$model == "dem") {
    preprocess(ev, x$terms, x$covariates, x$transformations, x$n, directed = x$directed,
               ignore_availability = x$ignore_availability, windows = x$windows, closing_time = max(ev[, 1]) + 1)
  } else {
    preprocess_rem(ev, x$terms, x$covariates, x$transformations, x$n, directed = x$directed,
                   windows = x$windows, closing_time = max(ev[, 1]) + 1)
  }
}

# Problems of the evaluation results of a case, as readable lines.
evaluation_problems <- function(x) {
  d <- dyads_of(x$n, x$directed)
  table <- whole_table(x)
  times <- sort(unique(x$test[, 1]))
  n_dyads <- nrow(d)
  everything <- run_prediction(x, n_dyads)
  top3 <- run_prediction(x, 3)
  llh <- run_likelihood(x)
  problems <- character()
  add <- function(...) problems <<- c(problems, sprintf(...))
  if (length(everything) != length(times)) return(sprintf("%d elements for %d times", length(everything), length(times)))
  close <- function(a, b) (is.infinite(a) & a == b) | abs(a - b) <= 1e-9 * pmax(1, abs(b))
  for (i in seq_along(times)) {
    w <- times[i]
    want <- scores_at(table, w, x, d, i)
    J <- which(x$test[, 1] == w)
    observed <- unname(x$test[J, 2:3, drop = FALSE])
    for (res in list(everything[[i]], top3[[i]]))
      if (!identical(unname(res$observed), observed)) add("time %g: observed rows differ", w)
    # All dyads, highest first, equal scores by row.
    p <- everything[[i]]$predicted
    rows <- dyad_row(p[, 1], p[, 2], x$n, x$directed)
    if (!setequal(rows, seq_len(n_dyads)) || length(rows) != n_dyads) {
      add("time %g: predicted rows are not every dyad once", w)
      next
    }
    bad <- which(!close(p[, 3], want[rows]))
    for (b in head(bad, 3)) add("time %g dyad (%g, %g): score %g, expected %g", w, p[b, 1], p[b, 2], p[b, 3], want[rows[b]])
    a <- head(p[, 3], -1); b <- tail(p[, 3], -1)
    if (any(a < b) || any(diff(rows)[a == b] < 0)) add("time %g: not ordered by score, then row", w)
    # u + 3 - 1 highest: none left out scores above the last one taken.
    q <- top3[[i]]$predicted
    k <- min(length(J) + 2, n_dyads)
    if (nrow(q) != k || !identical(q, p[seq_len(k), , drop = FALSE])) add("time %g: top %d differ", w, k)
    # Log-probabilities of the observed dyads against the normaliser.
    expected <- want[dyad_row(x$test[J, 2], x$test[J, 3], x$n, x$directed)] - log_sum_exp(want)
    if (!all(close(llh[J], expected))) add("time %g: log-probabilities %s, expected %s", w, toString(llh[J]), toString(expected))
    finite <- want[is.finite(want)]
    if (length(finite) && abs(sum(exp(finite - log_sum_exp(want))) - 1) > 1e-12) add("time %g: not normalised", w)
  }
  problems
}

test_that("scores, log-probabilities and rankings follow the statistics in force before each test time", {
  cases <- expand.grid(model = c("dem", "rem"), directed = c(TRUE, FALSE), ignore = c(TRUE, FALSE),
                       stringsAsFactors = FALSE)
  cases <- cases[cases$model == "dem" | cases$ignore, ]
  for (k in seq_len(nrow(cases))) for (seed in 1:2) {
    cs <- cases[k, ]
    x <- make_case(cs$model, seed * 10 + k, n = 4 + seed, directed = cs$directed, ignore_availability = cs$ignore)
    problems <- evaluation_problems(x)
    expect(length(problems) == 0, sprintf("%s seed %d directed %s ignore %s:\n%s", cs$model, seed * 10 + k,
                                          cs$directed, cs$ignore, paste(head(problems, 8), collapse = "\n")))
  }
})

# ---- hand-made streams -------------------------------------------------------

ev_rows <- function(...) do.call(rbind, list(...))

# Scores of every dyad at each test time, from a prediction of all dyads.
all_scores <- function(result, n, directed) {
  lapply(result, function(el) {
    p <- el$predicted
    s <- numeric(nrow(p))
    s[dyad_row(p[, 1], p[, 2], n, directed)] <- p[, 3]
    s
  })
}

test_that("the first test time adds only the time since the last training change point to durations", {
  # 1 -> 2 starts at 1 and 2 -> 3 at 5 (training); at the test times 7 and 9
  # their end scores are their durations so far, the start scores 0.
  train <- ev_rows(c(1, 1, 2, 1), c(5, 2, 3, 1))
  test <- ev_rows(c(7, 1, 3, 1), c(9, 3, 1, 1))
  res <- get_probabilities_per_test_event(train, test, "current_interaction", list(NULL), "identity", 3,
                                          coefficients = 0, end_coefficients = 1, extra = 6,
                                          ignore_availability = TRUE)
  d <- dyads_of(3, TRUE)
  expected_at <- function(durations) { s <- numeric(6); s[dyad_row(durations$s, durations$r, 3, TRUE)] <- durations$v; s }
  expect_equal(all_scores(res, 3, TRUE),
               list(expected_at(data.frame(s = c(1, 2), r = c(2, 3), v = c(6, 2))),
                    expected_at(data.frame(s = c(1, 2, 1), r = c(2, 3, 3), v = c(8, 4, 2)))))
  # The likelihood replays the same durations: the observed start of 1 -> 3
  # at 7 competes with exp(6) and exp(2).
  llh <- get_oos_likelihood(train, test, "current_interaction", list(NULL), "identity", 3, coefficients = 0,
                            end_coefficients = 1, ignore_availability = TRUE)
  expect_equal(llh[1], -log(4 + exp(6) + exp(2)))
})

test_that("a covariate measured after the last training time reaches only the later test times", {
  late <- matrix(5, 3, 3)
  cov <- list(list("0" = matrix(0, 3, 3), "6" = late))
  train <- ev_rows(c(1, 1, 2, 1), c(4, 2, 1, 1))
  test <- ev_rows(c(5, 1, 3, 1), c(8, 3, 1, 1))
  for (relational in c(FALSE, TRUE)) {
    res <- get_probabilities_per_test_event(train, test, "cov", cov, "identity", 3, coefficients = 1,
                                            end_coefficients = 0, extra = 6, relational = relational,
                                            ignore_availability = TRUE)
    scores <- all_scores(res, 3, TRUE)
    expect_equal(scores[[1]][dyad_row(2, 3, 3, TRUE)], 0, info = relational)
    expect_equal(scores[[2]][dyad_row(2, 3, 3, TRUE)], 5, info = relational)
  }
})

test_that("edge cases of the evaluation routines", {
  train <- ev_rows(c(1, 1, 2, 1), c(3, 2, 3, 1), c(3, 1, 2, 0))
  base <- list(train_events = train, terms = c("inertia", "reciprocity"), covariates = list(NULL, NULL),
               transformations = c("identity", "identity"), n_actors = 4, coefficients = c(0.5, 1),
               end_coefficients = c(-1, 0.2))
  predict_with <- function(...) do.call(get_probabilities_per_test_event, modifyList(base, list(...)))
  llh_with <- function(...) do.call(get_oos_likelihood, modifyList(base, list(...)))
  two_at_six <- ev_rows(c(6, 3, 4, 1), c(6, 1, 2, 1))

  # e = 0 with one observed event: an empty prediction; e = 1: one dyad per observed event.
  res <- predict_with(test_events = ev_rows(c(5, 1, 3, 1)), extra = 0)
  expect_equal(dim(res[[1]]$predicted), c(0, 3))
  res <- predict_with(test_events = two_at_six, extra = 1)
  expect_length(res, 1)
  expect_equal(unname(res[[1]]$observed), unname(two_at_six[, 2:3]))
  expect_equal(nrow(res[[1]]$predicted), 2)
  # No test rows: nothing to report.
  empty <- matrix(numeric(0), 0, 4)
  expect_identical(predict_with(test_events = empty), list())
  expect_identical(llh_with(test_events = empty), numeric(0))
  # An actor unavailable at the test time: its start scores minus infinity
  # (2 -> 3 is ongoing), unless availability is ignored.
  busy <- ev_rows(c(5, 3, 4, 1))
  expect_equal(llh_with(test_events = busy), -Inf)
  expect_true(is.finite(llh_with(test_events = busy, ignore_availability = TRUE)))
  # A test time equal to a training time is scored after all training events:
  # the relational event 1 -> 2 at 3 already counts for inertia there.
  res <- predict_with(test_events = ev_rows(c(3, 1, 2, 1)), relational = TRUE, coefficients = c(1, 0), extra = 12)
  expect_equal(all_scores(res, 4, TRUE)[[1]][dyad_row(1, 2, 4, TRUE)], 1)
  # Relational: the availability flag is not read, and a baseline shifts every
  # score alike, so the log-probabilities do not depend on either.
  test <- ev_rows(c(4, 2, 1, 1), c(7, 1, 3, 1), c(9, 2, 1, 1))
  ref <- llh_with(test_events = test, relational = TRUE)
  expect_equal(llh_with(test_events = test, relational = TRUE, ignore_availability = TRUE), ref)
  expect_equal(llh_with(test_events = test, relational = TRUE, baseline = c(3, -2)), ref)
  res <- predict_with(test_events = test, relational = TRUE, baseline = c(3, -2), extra = 12)
  shift <- mapply(function(a, b) unique(round(a - b, 10)), all_scores(res, 4, TRUE),
                  all_scores(predict_with(test_events = test, relational = TRUE, extra = 12), 4, TRUE))
  expect_equal(shift, c(3, -2, -2))
  # No finite score anywhere: every test row of that time has probability 0.
  cov <- list(matrix(-Inf, 3, 3))
  expect_equal(get_oos_likelihood(matrix(numeric(0), 0, 4), ev_rows(c(1, 1, 2, 1), c(1, 2, 3, 1)), "cov", cov,
                                  "identity", 3, coefficients = 1, relational = TRUE), c(-Inf, -Inf))
})

test_that("bad test rows and arguments stop with a message naming the problem", {
  train <- ev_rows(c(1, 1, 2, 1))
  call_with <- function(test, ...) {
    args <- modifyList(list(train_events = train, test_events = test, terms = "inertia", covariates = list(NULL),
                            transformations = "identity", n_actors = 3, coefficients = 1), list(...))
    condition_of(do.call(get_oos_likelihood, args))
  }
  cases <- list(
    list(ev_rows(c(2, 1, 2, 1), c(3, 2, 2, 1)), "^Self-loops are not allowed\\.$"),
    list(ev_rows(c(2, 1, 4, 1)), "^Node index out of bounds\\.$"),
    list(ev_rows(c(2, 0, 1, 1)), "^Node index out of bounds\\.$"),
    list(ev_rows(c(2, 1, 2, 1), c(-1, 2, 1, 1)), "test_events.*row 2"),
    list(ev_rows(c(NaN, 1, 2, 1)), "test_events.*row 1"),
    list(ev_rows(c(2, 1.5, 2, 1)), "test_events.*whole numbers.*row 1"),
    list(matrix(c(2, 1, 2), 1), "test_events"))
  for (case in cases) expect_match(conditionMessage(call_with(case[[1]])), case[[2]], info = case[[2]])
  ok <- ev_rows(c(2, 1, 2, 1))
  expect_match(conditionMessage(call_with(ok, baseline = c(0, NA))), "baseline")
  expect_match(conditionMessage(call_with(ok, coefficients = c(1, 2))), "coefficients")
  expect_match(conditionMessage(call_with(ok, coefficients = NA_real_)), "coefficients")
  expect_match(conditionMessage(call_with(ok, windows = c(a = 1))), "windows")
  # The routine itself checks what reaches it directly.
  e <- condition_of(.Call(routine("get_oos_likelihood_cpp"), "inertia", list(NULL), "identity", 3, FALSE, TRUE,
                          1, numeric(0), numeric(0), numeric(0), FALSE, train, ev_rows(c(-2, 1, 2, 1)), TRUE,
                          list(), NULL, numeric(0)))
  expect_match(conditionMessage(e), "test_events times must not be negative \\(test_events row 1\\)")
})
