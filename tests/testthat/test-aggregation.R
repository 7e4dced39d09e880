# Aggregated preprocessing against the full interval table: per-key totals
# recomputed in R from the full table, and Poisson fits (glm) on both tables.

# ---- streams ---------------------------------------------------------------

# Relational occurrences among n actors at times advancing by 0 to 2 (ties),
# with window expiries, a marker and a cut of every dyad.
rem_events <- function(seed, n, n_events, directed, windows) {
  set.seed(seed)
  time <- cumsum(sample(0:2, n_events, TRUE, prob = c(2, 3, 2)))
  s <- sample.int(n, n_events, TRUE)
  r <- (s + sample.int(n - 1, n_events, TRUE) - 1) %% n + 1
  ev <- cbind(time, s, r, 1)
  for (len in names(windows)) ev <- rbind(ev, cbind(time + as.numeric(len), s, r, 10 + windows[[len]]))
  ev <- rbind(ev, c(time[5] + 0.5, 1, 2, 2), c(time[9], 2, 1, 3))
  ev[sample.int(nrow(ev)), ]
}

# Durational starts and ends; unless availability is ignored an actor takes
# part in one interaction at a time. Some interactions stay open.
dem_events <- function(seed, n, slots, directed, ignore_availability) {
  set.seed(seed)
  t <- 0
  ongoing <- matrix(0, 0, 2)
  rows <- list()
  for (k in seq_len(slots)) {
    t <- t + sample(0:2, 1, prob = c(1, 3, 2))
    busy <- c(ongoing)
    free <- if (ignore_availability) seq_len(n) else setdiff(seq_len(n), busy)
    if (nrow(ongoing) && (runif(1) < 0.45 || length(free) < 2)) {
      e <- sample.int(nrow(ongoing), 1)
      rows[[k]] <- c(t, ongoing[e, ], 0)
      ongoing <- ongoing[-e, , drop = FALSE]
    } else if (length(free) >= 2) {
      p <- free[sample.int(length(free), 2)]
      if (ignore_availability && any(ongoing[, 1] == p[1] & ongoing[, 2] == p[2])) next
      rows[[k]] <- c(t, p, 1)
      ongoing <- rbind(ongoing, p)
    }
  }
  ev <- do.call(rbind, rows)
  rbind(ev, c(ev[4, 1] + 0.5, ev[4, 2:3], 2))
}

# A covariate with few distinct values (so that keys repeat), and one measured
# again at a later time.
few_values <- function(n, seed) { set.seed(seed); matrix(sample(c(0, 1, 2), n * n, TRUE), n) }

# ---- the full table aggregated in R ------------------------------------------

# The exact text of a double ("%a"), -0 written as 0.
bits <- function(v) sprintf("%a", v + 0)
key_of <- function(m) do.call(paste, c(lapply(seq_len(ncol(m)), function(j) bits(m[, j])), sep = "|"))

# Number of input events on each row's dyad at the row's end, of the kind the
# row is at risk of: occurrences (relational), starts when not interacting and
# ends when interacting (durational).
event_counts <- function(rows, ev, durational, directed) {
  kind <- if (durational) ifelse(rows[, 4] == 1, 0, 1) else rep(1, nrow(rows))
  ev <- ev[ev[, 4] %in% if (durational) c(0, 1) else 1, , drop = FALSE]
  a <- if (directed) ev[, 2] else pmin(ev[, 2], ev[, 3])
  b <- if (directed) ev[, 3] else pmax(ev[, 2], ev[, 3])
  counts <- table(paste(a, b, bits(ev[, 1]), ev[, 4]))
  y <- as.numeric(counts[paste(rows[, 6], rows[, 7], bits(rows[, 1]), kind)])
  ifelse(is.na(y), 0, y)
}

# The rows of the full table at risk (durational: interacting, or both actors
# available) with the key columns of the aggregated table, exposures and event
# counts.
at_risk <- function(full, ev, n_terms, durational, directed, sender, receiver) {
  keep <- if (durational) full[, 4] == 1 | (full[, 8] == 1 & full[, 9] == 1) else rep(TRUE, nrow(full))
  f <- full[keep, , drop = FALSE]
  key <- cbind(f[, 9 + seq_len(n_terms), drop = FALSE], if (durational) f[, 4], if (sender) f[, 6],
               if (receiver) f[, 7])
  dropped <- full[!keep, , drop = FALSE]
  list(rows = f, key = key, exposure = f[, 1] - f[, 2], events = event_counts(f, ev, durational, directed),
       dropped = dropped, dropped_events = sum(event_counts(dropped, ev, durational, directed)))
}

expect_same_totals <- function(x, sender, receiver, label) {
  agg <- x$agg
  n_terms <- x$n_terms
  durational <- x$durational
  r <- at_risk(x$full, x$ev, n_terms, durational, x$directed, sender, receiver)
  k <- key_of(r$key)
  want <- data.frame(exposure = tapply(r$exposure, k, sum), events = tapply(r$events, k, sum),
                     intervals = tapply(r$events, k, length))
  tab <- agg$table
  n_key <- n_terms + durational + sender + receiver
  got_key <- key_of(tab[, seq_len(n_key), drop = FALSE])
  expect_false(anyDuplicated(got_key) > 0, label = label)
  expect_setequal(got_key, rownames(want))
  want <- want[got_key, ]
  expect_equal(unname(tab[, "exposure"]), unname(want$exposure), tolerance = 1e-12, label = label)
  expect_identical(unname(tab[, "events"]), unname(as.numeric(want$events)), label = label)
  expect_identical(unname(tab[, "intervals"]), unname(as.numeric(want$intervals)), label = label)
  expect_equal(agg$keys, nrow(tab))
  expect_equal(agg$intervals, nrow(r$rows))
  expect_equal(agg$unavailable_intervals, nrow(r$dropped))
  expect_equal(agg$unavailable_events, r$dropped_events)
  expect_gt(agg$bytes, 0)
}

# ---- settings ----------------------------------------------------------------

rem_terms <- c("inertia", "reciprocity", "degree_out_sender", "degree_in_receiver",
               "general_count_out_sender_wt5", "cov_fixed", "cov_varying")
rem_transformations <- c("identity", "log", "identity", "recip", "identity", "identity", "sig")
dem_terms <- c("inertia", "reciprocity", "current_degree_out_sender", "degree_in_receiver",
               "general_count_in_receiver_wt5", "cov_fixed", "cov_varying")
dem_transformations <- c("identity", "recip", "identity", "identity", "log", "identity", "identity")

covariates_for <- function(n, seed, ev) {
  later <- sort(unique(ev[, 1]))[10]
  c(vector("list", 5), list(few_values(n, seed), setNames(list(few_values(n, seed + 1), few_values(n, seed + 2)),
                                                          c("0", format(later)))))
}

settings <- list(
  list(model = "rem", directed = TRUE, sender = FALSE, receiver = FALSE, start = 0, closing = NA),
  list(model = "rem", directed = TRUE, sender = TRUE, receiver = TRUE, start = 6, closing = 200),
  list(model = "rem", directed = FALSE, sender = TRUE, receiver = FALSE, start = 0, closing = 150),
  list(model = "dem", directed = TRUE, sender = FALSE, receiver = FALSE, start = 0, closing = NA,
       ignore = FALSE),
  list(model = "dem", directed = TRUE, sender = TRUE, receiver = TRUE, start = 5, closing = 300,
       ignore = FALSE),
  list(model = "dem", directed = FALSE, sender = FALSE, receiver = TRUE, start = 0, closing = 300,
       ignore = TRUE))

run_both <- function(s, seed) {
  n <- 6
  windows <- c("5" = 1)
  if (s$model == "rem") {
    ev <- rem_events(seed, n, 150, s$directed, windows)
    cov <- covariates_for(n, seed, ev)
    args <- list(ev, rem_terms, cov, rem_transformations, n, directed = s$directed, windows = windows,
                 start_time = s$start, closing_time = s$closing)
    full <- do.call(preprocess_rem, args)
    agg <- do.call(preprocess_rem_aggregated, c(args, sender_effects = s$sender, receiver_effects = s$receiver))
  } else {
    ev <- dem_events(seed, n, 160, s$directed, s$ignore)
    cov <- covariates_for(n, seed, ev)
    args <- list(ev, dem_terms, cov, dem_transformations, n, directed = s$directed,
                 ignore_availability = s$ignore, windows = windows, start_time = s$start,
                 closing_time = s$closing)
    full <- do.call(preprocess, args)
    agg <- do.call(preprocess_aggregated, c(args, sender_effects = s$sender, receiver_effects = s$receiver))
  }
  list(full = full, agg = agg, ev = ev, n_terms = 7, durational = s$model == "dem", directed = s$directed)
}

test_that("aggregated rows hold the full table's exposure, events and intervals per key", {
  for (i in seq_along(settings)) for (seed in 1:2) {
    s <- settings[[i]]
    x <- run_both(s, 100 * i + seed)
    label <- sprintf("setting %d, seed %d", i, seed)
    expect_same_totals(x, s$sender, s$receiver, label)
    expect_lt(x$agg$keys, x$agg$intervals)
    expect_identical(colnames(x$agg$table)[seq_len(7)], if (x$durational) dem_terms else rem_terms)
  }
})

# ---- fits ----------------------------------------------------------------------

# Poisson fit of counts on the columns of X (dummy-coded actors when given),
# tightly converged.
pois_fit <- function(y, X, exposure, actors = NULL) {
  d <- data.frame(y = y, X, off = log(exposure))
  if (!is.null(actors)) for (a in names(actors)) d[[a]] <- factor(actors[[a]])
  rhs <- paste(c(colnames(X), names(actors)), collapse = " + ")
  glm(as.formula(paste("y ~", rhs, "+ offset(off)")), family = poisson(), data = d,
      control = glm.control(epsilon = 1e-14, maxit = 100))
}

# Standard errors from the information matrix at the final coefficients (glm's
# own come from the weights of its last iteration).
standard_errors <- function(fit) {
  X <- model.matrix(fit)
  sqrt(diag(solve(crossprod(X, X * fitted(fit)))))
}

test_that("Poisson fits on aggregated and full tables agree up to the documented constant", {
  for (i in seq_along(settings)) {
    s <- settings[[i]]
    x <- run_both(s, 7 * i)
    r <- at_risk(x$full, x$ev, x$n_terms, x$durational, x$directed, s$sender, s$receiver)
    tab <- x$agg$table
    # The start model of the durational fits: rows at risk of a start.
    full_rows <- if (x$durational) r$rows[, 4] == 0 else rep(TRUE, nrow(r$rows))
    agg_rows <- if (x$durational) tab[, "status"] == 0 else rep(TRUE, nrow(tab))
    Xf <- r$rows[full_rows, 9 + seq_len(x$n_terms), drop = FALSE]
    Xa <- tab[agg_rows, seq_len(x$n_terms), drop = FALSE]
    colnames(Xf) <- colnames(Xa) <- paste0("x", seq_len(x$n_terms))
    varying <- apply(Xf, 2, function(v) length(unique(v)) > 1)
    Xf <- Xf[, varying, drop = FALSE]
    Xa <- Xa[, varying, drop = FALSE]
    pick <- function(m, rows) {
      a <- list()
      if (s$sender) a$snd <- m[rows, if (ncol(m) == ncol(x$full)) 6 else "sender"]
      if (s$receiver) a$rcv <- m[rows, if (ncol(m) == ncol(x$full)) 7 else "receiver"]
      if (length(a)) a else NULL
    }
    full_fit <- pois_fit(r$events[full_rows], Xf, r$exposure[full_rows], pick(r$rows, full_rows))
    agg_fit <- pois_fit(tab[agg_rows, "events"], Xa, tab[agg_rows, "exposure"], pick(tab, agg_rows))
    label <- sprintf("setting %d", i)
    expect_equal(coef(agg_fit), coef(full_fit), tolerance = 1e-9, label = label)
    expect_equal(standard_errors(agg_fit), standard_errors(full_fit), tolerance = 1e-9, label = label)
    # The log-likelihoods differ by a constant free of the coefficients:
    # sum(y log e - log y!) over intervals minus sum(Y log E - log Y!) over keys.
    y <- r$events[full_rows]; e <- r$exposure[full_rows]
    Y <- tab[agg_rows, "events"]; E <- tab[agg_rows, "exposure"]
    constant <- sum(y * log(e) - lgamma(y + 1)) - sum(Y * log(E) - lgamma(Y + 1))
    # The replay's own sum over intervals gives the same constant.
    expect_equal(x$agg$interval_log_terms[1] - sum(Y * log(E) - lgamma(Y + 1)), constant, tolerance = 1e-12,
                 label = label)
    expect_equal(as.numeric(logLik(agg_fit)) + constant, as.numeric(logLik(full_fit)), tolerance = 1e-9,
                 label = label)
  }
})

# ---- keys ----------------------------------------------------------------------

test_that("two events of a dyad at one time count twice; markers and events at the start count not", {
  ev <- rbind(c(0, 2, 1, 1), c(1, 1, 2, 1), c(1, 1, 2, 1), c(2, 2, 1, 1), c(2.5, 2, 1, 0))
  out <- preprocess_rem_aggregated(ev, character(0), list(), character(0), 2, closing_time = 3)
  # Dyad 1-2: [0, 1] with 2 events, [1, 3]; dyad 2-1: [0, 2] with 1, [2, 2.5], [2.5, 3].
  expect_equal(out$table, cbind(exposure = 6, events = 3, intervals = 5))
  dem <- rbind(c(1, 1, 2, 1), c(2, 1, 2, 0), c(2, 1, 2, 1), c(4, 1, 2, 0))
  out <- preprocess_aggregated(dem, character(0), list(), character(0), 2, closing_time = 5)
  # Dyad 1-2 at risk of a start on [0, 1] and [4, 5], of an end on [1, 2] and [2, 4]
  # (an end and a start at 2); dyad 2-1 unavailable on [1, 4].
  tab <- out$table[order(out$table[, "status"]), ]
  expect_equal(unname(tab), rbind(c(0, 4, 1, 4), c(1, 3, 2, 2)))
  expect_equal(c(out$unavailable_intervals, out$unavailable_events), c(2, 0))
})

test_that("keys are the bit patterns of the values, with -0 equal to 0", {
  n <- 4
  m <- matrix(0, n, n)
  vals <- c(0.3, 0.1 + 0.2, -0, 0, 1, 1, 0.3, 2, 2 + 1e-15, 0.1 + 0.2, -0, 1)
  m[row(m) != col(m)] <- vals
  out <- preprocess_rem_aggregated(rbind(c(1, 1, 2, 0), c(2, 3, 4, 0)), "cov", list(m), "identity", n,
                                   closing_time = 3)
  # Kind 0 is a marker in the relational model: every dyad's value stays fixed.
  expected <- table(bits(vals))
  got <- setNames(out$table[, "intervals"], bits(out$table[, "cov"]))
  expect_setequal(names(got), names(expected))
  full <- preprocess_rem(rbind(c(1, 1, 2, 0), c(2, 3, 4, 0)), "cov", list(m), "identity", n, closing_time = 3)
  expect_equal(unname(got[names(expected)]), as.numeric(tapply(full[, 1], bits(full[, 10]), length)[names(expected)]))
  expect_false(any(1 / out$table[, "cov"] == -Inf))
})

test_that("a NaN statistic stops the aggregation with the term's name", {
  m <- matrix(1, 3, 3)
  m[2, 3] <- NaN
  ev <- rbind(c(1, 1, 2, 1), c(2, 2, 1, 1))
  e <- condition_of(preprocess_rem_aggregated(ev, c("inertia", "distance"), list(NULL, m),
                                              c("identity", "identity"), 3))
  expect_match(conditionMessage(e), "term \"distance\" is NaN", fixed = TRUE)
  e <- condition_of(preprocess_aggregated(ev, c("inertia", "distance"), list(NULL, m),
                                          c("identity", "identity"), 3))
  expect_match(conditionMessage(e), "term \"distance\" is NaN", fixed = TRUE)
})

test_that("no events give an empty table with the key and total columns", {
  empty <- matrix(numeric(0), 0, 4)
  out <- preprocess_aggregated(empty, c("a", "b"), list(), character(0), 3, sender_effects = TRUE)
  expect_identical(colnames(out$table), c("a", "b", "status", "sender", "exposure", "events", "intervals"))
  expect_equal(nrow(out$table), 0)
  out <- preprocess_rem_aggregated(empty, "inertia", list(), character(0), 3, receiver_effects = TRUE)
  expect_identical(colnames(out$table), c("inertia", "receiver", "exposure", "events", "intervals"))
  expect_equal(out$keys, 0)
})

# ---- rem() and dem() -------------------------------------------------------------

test_that("rem() and dem() fit the aggregated table by default, as the full table", {
  refit_full <- function(fit) dyadix:::fit_model(fit$spec, fit$call, list(), FALSE, fit$events, aggregate = FALSE)
  ev <- rem_stream(5, n = 6, m = 200)
  group <- c(1, 1, 2, 2, 3, 3)
  same <- outer(group, group, "==") + 0
  dimnames(same) <- list(1:6, 1:6)
  busy_ev <- dem_stream(6, n = 6, m = 80)
  fits <- list(
    rem(~ inertia + reciprocity + degree_out_sender + dyad(same), ev, covariates = list(same = same)),
    rem(~ inertia + reciprocity + psABBA, ev, effects = "sender"),
    rem(~ psABBA + psABXB, ev, effects = "both"),
    rem(~ inertia + degree_in_receiver, ev, directed = FALSE),
    dem(~ inertia + reciprocity, ~ inertia, busy_ev),
    dem(~ inertia + degree_out_sender, ~ inertia, busy_ev, busy = FALSE, effects = "receiver"))
  for (i in seq_along(fits)) {
    agg <- fits[[i]]
    full <- refit_full(agg)
    label <- paste("fit", i)
    expect_true(agg$aggregated, label = label)
    expect_false(full$aggregated, label = label)
    expect_equal(coef(agg), coef(full), tolerance = 1e-7, label = label)
    expect_equal(vcov(agg), vcov(full), tolerance = 1e-7, label = label)
    expect_equal(as.numeric(logLik(agg)), as.numeric(logLik(full)), tolerance = 1e-9, label = label)
    expect_identical(c(agg$n_intervals, nobs(agg)), c(full$n_intervals, nobs(full)))
    expect_gt(agg$compression, 1, label = label)
    expect_equal(full$compression, 1)
  }
  expect_output(print(summary(fits[[1]])), "intervals per fitted row")
})

test_that("a covariate with a distinct value for most dyads falls back to the full table", {
  ev <- rem_stream(7, n = 12, m = 60)
  set.seed(3)
  dist <- matrix(runif(144), 12, 12, dimnames = list(1:12, 1:12))
  fit <- rem(~ inertia + dyad(dist), ev, covariates = list(dist = dist))
  expect_false(fit$aggregated)
  expect_equal(fit$compression, 1)
  expect_false(grepl("intervals per fitted row", paste(capture.output(print(summary(fit))), collapse = "\n")))
})
