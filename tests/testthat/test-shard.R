# Time-sharded aggregated replay: the shards' rows, added by key, are the rows
# of the single replay, and rem()/dem() fit the same model whatever the number
# of shards and whatever future plan runs them.

# Times on a grid of quarters (exact in binary, so that event times plus
# window lengths fall exactly on other event times), with ties.
quarters <- function(t) round(t * 4) / 4

# Relational stream with tied times, a windowed term, degree terms and a
# time-varying dyadic covariate, one of whose measurements is at no event time.
shard_rem_case <- function(seed) {
  ev <- rem_stream(seed, n = 5, m = 90)
  ev$time <- quarters(ev$time) + 0.25
  set.seed(seed)
  span <- max(ev$time)
  mats <- replicate(3, matrix(rbinom(25, 1, 0.5), 5), simplify = FALSE)
  covs <- list(x = setNames(mats, c(0, quarters(span / 3), quarters(2 * span / 3) + 0.125)))
  list(events = ev, covariates = covs,
       formula = ~ inertia + reciprocity + inertia(window = 1.5) + degree_out_sender + dyad(x))
}

# Durational stream: on the grid with ties and availability ignored, or as
# drawn with busy actors.
shard_dem_case <- function(seed, grid = TRUE) {
  ints <- dem_stream(seed, n = 6, m = 50)
  if (grid) {
    ints$start <- quarters(ints$start) + 0.25
    ints$end <- pmax(quarters(ints$end) + 0.25, ints$start + 0.25)
    # A pair's next interaction starts after its last one ended.
    ints <- ints[order(ints$start), ]
    pair <- paste(pmin(ints$sender, ints$receiver), pmax(ints$sender, ints$receiver))
    keep <- rep(TRUE, nrow(ints))
    for (i in seq_len(nrow(ints))) {
      before <- which(keep & pair == pair[i] & seq_along(pair) < i)
      keep[i] <- !length(before) || ints$start[i] > max(ints$end[before])
    }
    ints <- ints[keep, ]
  }
  list(events = ints, busy = !grid)
}

fit_rem_case <- function(x, shards) rem(x$formula, x$events, covariates = x$covariates, shards = shards)
fit_dem_case <- function(x, shards) {
  dem(start = ~ inertia + reciprocity(window = 2) + degree_out_sender, end = ~ inertia, events = x$events,
      busy = x$busy, shards = shards)
}

expect_same_fit <- function(fit, ref, label) {
  expect_equal(coef(fit), coef(ref), tolerance = 1e-10, info = label)
  expect_equal(sqrt(diag(vcov(fit))), sqrt(diag(vcov(ref))), tolerance = 1e-10, info = label)
  expect_equal(fit$loglik, ref$loglik, tolerance = 1e-10, info = label)
  expect_identical(c(fit$nobs, fit$n_intervals), c(ref$nobs, ref$n_intervals), info = label)
  expect_equal(fit$compression, ref$compression, tolerance = 1e-12, info = label)
}

# Native inputs of a fit's replay, for calls of the shard machinery itself:
# the event matrix and the model description, and the same model in the
# positional form of the preprocessing routines.
replay_of <- function(fit) {
  m <- fit$spec
  inputs <- positional_inputs(m)
  list(ev = dyadix:::replay_events(m), description = dyadix:::model_description(m), natives = inputs$natives,
       covs = inputs$covariate_list, trans = inputs$trans, n = length(m$labels), directed = m$directed,
       ignore = !m$busy, windows = inputs$windows, end = m$end_time, durational = m$model == "dem")
}

sharded_rows <- function(r, bounds, sender = FALSE, receiver = FALSE) {
  dyadix:::aggregate_shards(r$ev, r$description, r$end, sender, receiver, length(bounds) + 1, bounds = bounds)
}

single_rows <- function(r, sender = FALSE, receiver = FALSE) {
  .Call(routine("model_aggregated"), r$description, r$ev, 0, r$end, sender, receiver, FALSE, FALSE)
}

# Rows sorted by their key columns, for comparing tables built in another order.
by_key <- function(tab) {
  keys <- setdiff(colnames(tab), c("exposure", "events", "intervals"))
  tab[do.call(order, unname(as.data.frame(tab[, keys, drop = FALSE]))), , drop = FALSE]
}

expect_same_rows <- function(got, want, label) {
  g <- by_key(got$table)
  w <- by_key(want$table)
  sums <- c("exposure", "events", "intervals")
  expect_identical(dim(g), dim(w), label = label)
  keys <- setdiff(colnames(w), sums)
  expect_identical(g[, keys], w[, keys], label = label)
  expect_equal(g[, "exposure"], w[, "exposure"], tolerance = 1e-12, label = label)
  expect_identical(g[, c("events", "intervals")], w[, c("events", "intervals")], label = label)
  expect_equal(got$interval_log_terms, want$interval_log_terms, tolerance = 1e-12, label = label)
  expect_identical(c(got$keys, got$intervals, got$unavailable_intervals, got$unavailable_events),
                   c(want$keys, want$intervals, want$unavailable_intervals, want$unavailable_events),
                   label = label)
}

test_that("rem() and dem() fit the same model with 1, 2, 3 and 7 shards under a sequential plan", {
  skip_if_not_installed("future")
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  rem_x <- shard_rem_case(31)
  dem_cases <- list(shard_dem_case(32), shard_dem_case(33, grid = FALSE))
  ref_rem <- fit_rem_case(rem_x, 1)
  ref_dem <- lapply(dem_cases, fit_dem_case, 1)
  expect_identical(c(ref_rem$shards, ref_dem[[1]]$shards), c(1L, 1L))
  for (k in c(2, 3, 7)) {
    fit <- fit_rem_case(rem_x, k)
    expect_same_fit(fit, ref_rem, paste("rem, shards =", k))
    expect_identical(fit$shards, as.integer(k))
    for (i in seq_along(dem_cases)) {
      fit <- fit_dem_case(dem_cases[[i]], k)
      expect_same_fit(fit, ref_dem[[i]], paste("dem case", i, "shards =", k))
      expect_identical(fit$shards, as.integer(k))
    }
  }
  expect_output(print(summary(fit)), "replayed in 7 time shards")
  # The same rows, against the full interval table: every positive-length
  # interval is counted once, whatever the shards.
  r <- replay_of(ref_rem)
  full <- preprocess_rem(r$ev, r$natives, r$covs, r$trans, r$n, r$directed, r$windows, closing_time = r$end)
  rows <- sharded_rows(r, dyadix:::shard_bounds(r$ev[, 1], dyadix:::replay_changepoints(r$ev, r$description), 7))
  expect_identical(rows$intervals, as.numeric(sum(full[, 1] > full[, 2])))
  expect_equal(sum(rows$table[, "exposure"]), sum(full[, 1] - full[, 2]), tolerance = 1e-12)
})

test_that("shard boundaries on event times, ties, window spans, measurements and interactions give the single replay's rows", {
  rem_fit <- rem(~ inertia + reciprocity + inertia(window = 1.5) + degree_out_sender + dyad(x),
                 shard_rem_case(41)$events, covariates = shard_rem_case(41)$covariates)
  dem_fit <- fit_dem_case(shard_dem_case(42), 1)
  rem_r <- replay_of(rem_fit)
  dem_r <- replay_of(dem_fit)
  ev <- rem_r$ev
  tied <- ev[duplicated(ev[, 1]) & ev[, 4] == 1, 1]
  single <- ev[!ev[, 1] %in% ev[duplicated(ev[, 1]), 1] & ev[, 4] == 1, 1]
  expiry <- ev[ev[, 4] > 10 & !ev[, 1] %in% ev[ev[, 4] == 1, 1], 1]
  measured <- rem_r$description$covariates[[which(vapply(rem_r$description$covariates, is.list, TRUE))]]$times[-1]
  dev <- dem_r$ev
  ends <- dev[dev[, 4] == 0, 1]
  # A time inside an interaction: its start is before, its end after.
  ongoing <- dev[dev[, 4] == 1 & dev[, 1] > 1, 1]
  cases <- list(
    list("one event at the boundary", rem_r, single[10]),
    list("several events at the boundary time", rem_r, tied[c(3, 8)]),
    list("boundaries inside window spans", rem_r, single[c(15, 16, 25)]),
    list("boundary on a window expiry", rem_r, expiry[5]),
    list("boundaries on covariate measurements", rem_r, measured),
    list("adjacent change points as boundaries", rem_r, sort(unique(ev[, 1]))[30:33]),
    list("interactions across the boundary", dem_r, ongoing[c(5, 20)]),
    list("boundary on an end", dem_r, ends[10]),
    list("every change point a boundary", dem_r, head(sort(unique(dev[, 1])), -1)[-1]))
  for (case in cases) {
    r <- case[[2]]
    expect_true(all(case[[3]] %in% dyadix:::replay_changepoints(r$ev, r$description)), label = case[[1]])
    for (effects in list(c(FALSE, FALSE), c(TRUE, TRUE)))
      expect_same_rows(sharded_rows(r, sort(case[[3]]), effects[1], effects[2]),
                       single_rows(r, effects[1], effects[2]), paste(case[[1]], "effects", effects[1]))
  }
})

test_that("balanced boundaries are change points that the burn-in and the shard before split alike", {
  cps <- c(0, 1, 2, 2 + 1e-11, 3, 4, 5, 6)
  times <- c(0, 1, 1, 2, 2 + 1e-11, 3, 4, 5, 6)
  cases <- list(
    list(shards = 1, cps = cps, times = times, want = numeric(0)),
    list(shards = 50, cps = cps, times = times, want = c(1, 2 + 1e-11, 3, 4, 5)),
    list(shards = 3, cps = c(0.5, 7, 8, 9), times = c(7, 8, 9), want = c(7, 8)),
    list(shards = 4, cps = c(1, 2), times = c(1, 1, 2), want = 1),
    list(shards = 4, cps = 3, times = c(3, 3, 3), want = numeric(0)))
  for (case in cases) {
    got <- dyadix:::shard_bounds(case$times, case$cps, case$shards, own_cost = 2)
    expect_equal(got, case$want, info = paste("shards", case$shards))
  }
  # Equal work: the shards' own rows shrink as their burn-in grows.
  times <- seq_len(10000)
  b <- dyadix:::shard_bounds(times, times, 4, own_cost = 2)
  own <- diff(c(0, b, 10000))
  work <- c(0, b) + 2 * own
  expect_lt(max(work) / min(work), 1.01)
  expect_true(all(diff(own) < 0))
})

test_that("the master adds the shards' rows by key, -0 and 0 alike", {
  set.seed(5)
  keys <- cbind(a = sample(c(0, -0, 1.5, 2), 60, TRUE), status = sample(0:1, 60, TRUE), sender = sample(1:3, 60, TRUE))
  rows <- cbind(keys, exposure = runif(60), events = rpois(60, 1), intervals = rpois(60, 2) + 1)
  got <- .Call(dyadix:::`_dyadix_add_aggregated_rows`, list(rows[1:25, ], rows[26:60, ]), colnames(keys))
  label <- paste(keys[, 1] + 0, keys[, 2], keys[, 3])
  want <- rowsum(rows[, 4:6], label, reorder = FALSE)
  expect_identical(nrow(got), nrow(want))
  expect_equal(unname(got[, 4:6]), unname(want), tolerance = 1e-14)
  expect_identical(paste(got[, 1] + 0, got[, 2], got[, 3]), rownames(want))
  expect_error(.Call(dyadix:::`_dyadix_add_aggregated_rows`, list(rows, rows[, -1]), colnames(keys)),
               "Table 2 to add up must be a numeric matrix of the 3 key columns")
})

test_that("bad shard settings and failing workers end in errors that name them", {
  ev <- rem_stream(3, n = 4, m = 30)
  for (bad in list(0, 1.5, -2, NA, Inf, "2", c(2, 3), TRUE))
    expect_error(rem(~ inertia, ev, shards = bad), "'shards' must be one whole number of at least 1",
                 info = deparse(bad))
  expect_error(rem(~ inertia, ev, likelihood = "ordinal", shards = 2), "'shards': time shards need likelihood")
  expect_identical(dyadix:::shard_setting(1e12, "interval"), .Machine$integer.max)
  skip_if_not_installed("future")
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  fit <- rem(~ inertia, ev, shards = 3)
  r <- replay_of(fit)
  broken_task <- function(k) {
    task <- dyadix:::shard_task(k, r$ev, r$description, r$end, FALSE, FALSE,
                                dyadix:::shard_bounds(r$ev[, 1], r$ev[, 1], 3))
    if (k == 2) task$events[2, 2] <- 9
    task
  }
  expect_error(dyadix:::run_shards(3, broken_task), "^shard 2 of 3: Senders must be whole numbers between 1 and 4")
})

test_that("shards run on multisession workers give the same fits", {
  skip_if_not_installed("future")
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old), add = TRUE)
  rem_x <- shard_rem_case(51)
  dem_x <- shard_dem_case(52)
  ref_rem <- fit_rem_case(rem_x, 1)
  ref_dem <- fit_dem_case(dem_x, 1)
  for (k in c(2, 3, 7)) {
    expect_same_fit(fit_rem_case(rem_x, k), ref_rem, paste("rem, shards =", k))
    expect_same_fit(fit_dem_case(dem_x, k), ref_dem, paste("dem, shards =", k))
  }
  r <- replay_of(ref_rem)
  broken_task <- function(k) {
    task <- dyadix:::shard_task(k, r$ev, r$description, r$end, FALSE, FALSE,
                                dyadix:::shard_bounds(r$ev[, 1], r$ev[, 1], 3))
    if (k == 3) task$description$n_actors <- -1
    task
  }
  expect_error(dyadix:::run_shards(3, broken_task), "^shard 3 of 3: n_actors")
})
