# Sampled risk sets (controls, sample_events, replicates): against the exact
# fits, survival::clogit and a brute-force reading of the sampled dyads.

# A seeded stream with signal in every term and no explosive clustering.
sampling_case <- local({
  cached <- NULL
  function() {
    if (is.null(cached)) {
      actors <- data.frame(actor = 1:30, x = rep(c(0, 1), 15))
      f <- ~ log(inertia) + reciprocity(window = 5) + sender(x)
      ev <- simulate_rem(f, actors = actors, n_events = 3000, seed = 3,
                         coef = c("(Intercept)" = -6, "log(inertia)" = 0.4, reciprocity_wt5 = 0.5, "sender(x)" = 0.5))
      cached <<- list(events = ev, actors = actors, formula = f)
    }
    cached
  }
})

test_that("all dyads at risk as controls give exactly the exact fits", {
  ev <- rem_stream(21, n = 7, m = 150)
  ev2 <- ev
  ev2$time <- round(ev2$time)  # ties: several events at one time
  ev2 <- ev2[!duplicated(ev2[c("time", "sender", "receiver")]), ]
  f <- ~ inertia + reciprocity + log(degree_out_sender)
  for (e in list(ev, ev2)) {
    # Ordinal: m = (dyads at risk - 1) controls per event.
    ex <- rem(f, e, likelihood = "ordinal", method = "stream")
    s <- rem(f, e, likelihood = "ordinal", controls = 7 * 6 - 1, seed = 4, control = list(tol = 1e-12))
    expect_equal(coef(s), coef(ex), tolerance = 1e-7)
    expect_equal(vcov(s), vcov(ex), tolerance = 1e-7)
    expect_equal(logLik(s)[1], logLik(ex)[1], tolerance = 1e-10)
    # Interval: every dyad drawn, so every weight is 1 and the stretches
    # integrate the rate exactly.
    exi <- rem(f, e, method = "stream")
    si <- rem(f, e, controls = 7 * 6, seed = 4)
    expect_equal(coef(si), coef(exi), tolerance = 1e-7)
    expect_equal(vcov(si), vcov(exi), tolerance = 1e-6)
    expect_equal(logLik(si)[1], logLik(exi)[1], tolerance = 1e-9)
  }
  # The start rate of a durational model: busy actors and interacting dyads
  # are not at risk; the end rate stays exact.
  dv <- dem_stream(22, n = 7, m = 80)
  for (lik in c("ordinal", "interval")) {
    ex <- dem(start = ~ inertia + reciprocity, end = ~ inertia, events = dv, likelihood = lik, method = "stream")
    s <- dem(start = ~ inertia + reciprocity, end = ~ inertia, events = dv, likelihood = lik, controls = 42, seed = 1)
    expect_equal(coef(s), coef(ex), tolerance = 1e-7)
    expect_equal(logLik(s)[1], logLik(ex)[1], tolerance = 1e-9)
  }
})

test_that("the replicates' fits are those of survival::clogit and glm on the sampled table", {
  skip_if_not_installed("survival")
  ev <- rem_stream(23, n = 8, m = 200)
  f <- ~ inertia + reciprocity
  s <- rem(f, ev, likelihood = "ordinal", controls = 4, replicates = 3, seed = 9)
  tab <- sampled_table(s)
  expect_setequal(unique(tab$replicate), 1:3)
  est <- replicate_estimates(s)
  strata <- survival::strata
  V <- 0
  for (j in 1:3) {
    # The conditional logit as survival::clogit states it.
    d <- tab[tab$replicate == j, ]
    d$one <- 1
    cl <- survival::coxph(survival::Surv(one, case) ~ inertia + reciprocity + strata(stratum), data = d,
                          ties = "breslow")
    expect_equal(unname(est[j, ]), unname(coef(cl)), tolerance = 1e-6)
    V <- V + vcov(cl) / 3
  }
  expect_equal(unname(s$models$rate$sampled$within), unname(V), tolerance = 1e-5)
  expect_equal(coef(s), colMeans(est))
  # Interval: the weighted Poisson likelihood, weights times span as exposure.
  si <- rem(f, ev, controls = 4, replicates = 2, seed = 9, sample_events = 0.7)
  tab <- sampled_table(si)
  est <- replicate_estimates(si)
  for (j in 1:2) {
    d <- tab[tab$replicate == j, ]
    g <- suppressWarnings(glm(case ~ inertia + reciprocity, family = poisson, data = d,
                              offset = log(d$weight * d$span * 0.7)))
    expect_equal(unname(est[j, ]), unname(coef(g)), tolerance = 1e-6)
  }
})

test_that("few controls: a replicate that separates the events warns as clogit does, one constant within its risk sets stops", {
  skip_if_not_installed("survival")
  # 2 controls among 37 * 36 dyads for a tenth of the calls: the controls
  # rarely have a past call, and in replicate 2 a combination of the terms
  # favours every case, so its estimates run off to infinity (clogit: "may be
  # infinite"); the fit once stopped there, calling a term a linear
  # combination of the others. Replicate 1 is an ordinary fit.
  f <- ~ degree_sum + inertia + reciprocity
  expect_warning(s <- rem(f, wtc_calls, actors = wtc_actors, likelihood = "ordinal", controls = 2, sample_events = 0.1,
                          replicates = 2, seed = 6),
                 "replicate 2 of the sampled fit: the log-likelihood converged before 'degree_sum', 'inertia', 'reciprocity'")
  expect_identical(s$infinite, c("degree_sum", "inertia", "reciprocity"))
  expect_true(any(grepl("The log-likelihood converged before 'degree_sum'", capture.output(summary(s)))))
  tab <- sampled_table(s)
  strata <- survival::strata
  clogit <- function(d) survival::coxph(survival::Surv(rep(1, nrow(d)), case) ~ degree_sum + inertia + reciprocity +
                                          strata(stratum), data = d, ties = "breslow")
  expect_equal(unname(replicate_estimates(s)[1, ]), unname(coef(clogit(tab[tab$replicate == 1, ]))), tolerance = 1e-6)
  said <- character(0)
  withCallingHandlers(clogit(tab[tab$replicate == 2, ]), warning = function(w) {
    said <<- c(said, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  expect_true(any(grepl("may be infinite", said)))
  # All 15 cases and their controls without a past event: inertia is 0 in every risk set.
  ev <- rem_stream(4, n = 40, m = 15)
  expect_error(rem(~ degree_out_sender + inertia + reciprocity, ev, likelihood = "ordinal", controls = 1, seed = 4),
               paste("'formula': the term 'inertia' takes one value within every sampled risk set of replicate 1,",
                     "so the conditional logit cannot estimate its effect; raise 'controls' or drop the term"), fixed = TRUE)
})

test_that("sampled rows hold the statistics of their dyads at that instant, drawn among the dyads at risk", {
  # Brute force: counts of the events before the row's time.
  dv <- dem_stream(24, n = 6, m = 70)
  s <- dem(start = ~ inertia + reciprocity, end = ~ inertia, events = dv, controls = 3, replicates = 2, seed = 3,
           sample_events = 0.8, likelihood = "ordinal")
  tab <- sampled_table(s)
  expect_true(all(tab$rate == "start"))
  n <- 6
  for (k in unique(tab$stratum)) for (j in 1:2) {
    rows <- tab[tab$stratum == k & tab$replicate == j, ]
    if (!nrow(rows)) next
    t <- rows$time[1]
    case <- rows[rows$case == 1, ]
    expect_equal(nrow(case), 1)
    # The case is the interaction that starts then.
    expect_equal(as.numeric(c(case$sender, case$receiver)), as.numeric(unlist(dv[dv$start == t, c("sender", "receiver")])))
    past <- dv[dv$start < t, ]
    busy <- unique(unlist(dv[dv$start < t & dv$end >= t, c("sender", "receiver")]))
    free <- setdiff(seq_len(n), busy)
    K <- length(free) * (length(free) - 1)
    expect_equal(rows$at_risk, rep(K, nrow(rows)))
    ctrl <- rows[rows$case == 0, ]
    expect_equal(nrow(ctrl), min(3, K - 1))
    expect_true(all(as.numeric(ctrl$sender) %in% free & as.numeric(ctrl$receiver) %in% free))
    expect_false(anyDuplicated(paste(rows$sender, rows$receiver)) > 0)
    expect_equal(ctrl$weight, rep((K - 1) / nrow(ctrl) / 0.8, nrow(ctrl)))
    expect_equal(case$weight, 1 / 0.8)
    count <- function(a, b) sum(past$sender == a & past$receiver == b)
    expect_equal(rows$inertia, mapply(count, as.numeric(rows$sender), as.numeric(rows$receiver)))
    expect_equal(rows$reciprocity, mapply(count, as.numeric(rows$receiver), as.numeric(rows$sender)))
  }
  # About the share p of the events is sampled in each replicate.
  ev <- rem_stream(25, n = 6, m = 400)
  s <- rem(~ inertia, ev, controls = 1, replicates = 4, sample_events = 0.25, seed = 1, likelihood = "ordinal")
  share <- tapply(sampled_table(s)$case, sampled_table(s)$replicate, sum) / 400
  expect_true(all(abs(share - 0.25) < 0.07))
})

test_that("a sampled table of many pages of rows holds every row's stratum, dyad and counts", {
  # 2,000 events with 40 controls each: 82,000 rows, more than one page of
  # the pass's row store (2^16 rows), checked row by row against the events.
  ev <- rem_stream(27, n = 12, m = 2000)
  s <- rem(~ inertia + reciprocity, ev, controls = 40, seed = 5, likelihood = "ordinal")
  tab <- sampled_table(s)
  expect_equal(nrow(tab), 2000 * 41)
  case <- tab[tab$case == 1, ]
  expect_equal(case$stratum, seq_len(2000))
  expect_equal(cbind(case$time, case$sender, case$receiver), cbind(ev$time, ev$sender, ev$receiver))
  expect_equal(tab$time, ev$time[tab$stratum])
  # Events on a dyad before a time: the row's dyad, and its reverse.
  before <- function(a, b, t) {
    key <- paste(ev$sender, ev$receiver)
    times <- split(ev$time, factor(key, levels = unique(key)))
    mapply(function(k, t) if (is.null(times[[k]])) 0 else sum(times[[k]] < t), paste(a, b), t)
  }
  expect_equal(tab$inertia, unname(before(tab$sender, tab$receiver, tab$time)))
  expect_equal(tab$reciprocity, unname(before(tab$receiver, tab$sender, tab$time)))
  expect_equal(tab$weight, ifelse(tab$case == 1, 1, 131 / 40))
})

test_that("a column of more distinct values than the row store codes reads back exactly", {
  # 162,000 rows over 101,000 or so dyads of distinct covariate values.
  set.seed(8)
  n <- 400
  s <- sample.int(n, 2000, TRUE)
  ev <- data.frame(time = cumsum(rexp(2000)), sender = s, receiver = (s + sample.int(n - 1, 2000, TRUE) - 1) %% n + 1)
  x <- matrix(rnorm(n * n), n, n)
  f <- rem(~ inertia + dyad(x), ev, actors = n, covariates = list(x = x), controls = 80, seed = 2,
           likelihood = "ordinal")
  tab <- sampled_table(f)
  expect_gt(length(unique(tab[["dyad(x)"]])), 65536)
  expect_identical(tab[["dyad(x)"]], x[cbind(as.numeric(tab$sender), as.numeric(tab$receiver))])
})

test_that("sampled rows hold the shared partners and triangles of their dyads at that instant", {
  # Brute force from the event list: the ties of a history as a 0/1 matrix A
  # (A[i, j]: an event i -> j in it), then the shared partners of (i, j) of
  # each kind as a product of A and its transpose (their diagonals are zero,
  # so i and j are never their own partners); a triangle counts them on ties.
  n <- 7
  kinds <- list(OSP = function(A) A %*% t(A), ISP = function(A) t(A) %*% A, OTP = function(A) A %*% A,
                ITP = function(A) t(A %*% A))
  transform <- list(identity = identity, log = log1p, bin = function(x) as.numeric(x > 0),
                    sig2 = function(x) x / (x + 2), recip = function(x) 1 / (1 + x))
  ev <- rem_stream(30, n = n, m = 160)
  dv <- overlapping_stream(31, n = n, m = 140, end_rate = 0.15)
  # Per case: the model, and per column: kind, triangle, history ("past",
  # a window length, or "progress": the interactions in progress) and
  # transformation. (A start is never on a dyad in an interaction, so a
  # triangle of the interactions in progress is zero for it.)
  cases <- list(
    list(name = "relational, every past event and windows", events = ev,
         formula = ~ general_common_partner_OSP + log(general_common_partner_ISP) +
           general_common_partner_OTP(window = 5) + sig(general_triangle_ITP(window = 10), scale = 2) +
           bin(general_common_partner_ITP) + recip(general_triangle_OTP) + general_triangle_OSP,
         columns = list(c("OSP", FALSE, "past", "identity"), c("ISP", FALSE, "past", "log"),
                        c("OTP", FALSE, "5", "identity"), c("ITP", TRUE, "10", "sig2"),
                        c("ITP", FALSE, "past", "bin"), c("OTP", TRUE, "past", "recip"),
                        c("OSP", TRUE, "past", "identity"))),
    list(name = "durational starts: past starts, a window, interactions in progress", events = dv,
         formula = ~ general_common_partner_OTP + log(general_triangle_ISP(window = 15)) +
           current_common_partner_OSP + log(current_common_partner_OTP) + current_common_partner_ITP,
         columns = list(c("OTP", FALSE, "past", "identity"), c("ISP", TRUE, "15", "log"),
                        c("OSP", FALSE, "progress", "identity"), c("OTP", FALSE, "progress", "log"),
                        c("ITP", FALSE, "progress", "identity")))
  )
  for (case in cases) {
    durational <- is.null(case$events$time)
    s <- if (durational) dem(start = case$formula, end = ~ inertia, events = case$events, busy = FALSE, controls = 4,
                             replicates = 2, seed = 5, sample_events = 0.6, likelihood = "ordinal")
         else rem(case$formula, case$events, controls = 4, replicates = 2, seed = 5, sample_events = 0.6,
                  likelihood = "ordinal")
    tab <- sampled_table(s)
    stats <- as.matrix(tab[, seq_along(case$columns) + (ncol(tab) - length(case$columns))])
    start <- if (durational) case$events$start else case$events$time
    seen <- 0
    for (t in unique(tab$time)) {
      at <- which(tab$time == t)
      A_of <- function(h) {
        keep <- start < t
        if (h == "progress") keep <- keep & case$events$end > t
        else if (h != "past") keep <- keep & start > t - as.numeric(h)
        A <- matrix(0, n, n)
        A[cbind(case$events$sender[keep], case$events$receiver[keep])] <- 1
        A
      }
      for (j in seq_along(case$columns)) {
        col <- case$columns[[j]]
        A <- A_of(col[3])
        X <- kinds[[col[1]]](A)
        if (as.logical(col[2])) X <- X * A
        ij <- cbind(as.numeric(tab$sender[at]), as.numeric(tab$receiver[at]))
        expect_equal(unname(stats[at, j]), transform[[col[4]]](X[ij]), info = paste(case$name, t, colnames(stats)[j]))
        seen <- seen + sum(X[ij] > 0)
      }
    }
    # The stream has shared partners and triangles at the sampled dyads to read.
    expect_gt(seen, 50)
  }
})

test_that("over 50 replicates the estimates centre on the exact fit with the variance the replicates report", {
  d <- sampling_case()
  for (lik in c("ordinal", "interval")) {
    ex <- rem(d$formula, d$events, actors = d$actors, likelihood = lik, method = "stream")
    s <- rem(d$formula, d$events, actors = d$actors, likelihood = lik, controls = 5, replicates = 50, seed = 5)
    se <- sqrt(diag(vcov(ex)))
    est <- replicate_estimates(s)
    expect_true(all(abs(colMeans(est) - coef(ex)) < 0.5 * se), info = lik)
    # Between-replicate variance against the sampling variance each replicate
    # reports (its variance minus the exact fit's).
    ratio <- apply(est, 2, var) / (diag(s$models$rate$sampled$within) - se^2)
    expect_true(all(ratio > 0.6 & ratio < 1.6), info = paste(lik, paste(format(ratio), collapse = " ")))
    # The combined variance: the exact one plus the sampling variance over R.
    expect_equal(diag(vcov(s)), diag(s$models$rate$sampled$within) - (1 - 1 / 50) * apply(est, 2, var))
    out <- capture.output(summary(s))
    expect_true(any(grepl("Sampled risk sets: 5 control dyads per event", out)))
    expect_true(any(grepl("Replicates: 50 \\(seed 5\\); per replicate", out)))
  }
  # The weighted log-likelihood of the interval fit estimates the exact one.
  exi <- rem(d$formula, d$events, actors = d$actors, method = "stream")
  expect_equal(logLik(s)[1], logLik(exi)[1], tolerance = 0.002)
})

test_that("controls are uniform among the dyads at risk, by rejection and by shuffle, in each group", {
  # Four actors: 12 dyads; the last event's 11 others (and its groups) get
  # drawn 3000 times.
  ev <- data.frame(time = 1:8, sender = c(1, 2, 1, 3, 4, 2, 1, 3), receiver = c(2, 1, 3, 1, 2, 4, 4, 2))
  R <- 3000
  # The rows alone (3000 fits of eight events are not the point).
  # (No event repeats a dyad, so inertia runs off to -Inf; only the model's description is used.)
  expect_warning(fit <- rem(~ inertia + reciprocity, ev, method = "stream"),
                 "the stream fit: the log-likelihood converged before 'inertia'")
  m <- fit$spec
  past <- unique(paste(ev$sender[1:7], ev$receiver[1:7]))
  all <- paste(rep(1:4, each = 4), rep(1:4, 4))[rep(1:4, each = 4) != rep(1:4, 4)]
  for (controls in list(2, 8, c(past = 2, new = 2))) {
    m$sampling <- list(controls = controls, stratified = !is.null(names(controls)), sample_events = 1,
                       replicates = R, seed = 11)
    rows <- dyadix:::sampled_rows(m, "rate")
    last <- rows[rows[, "stratum"] == 8 & rows[, "case"] == 0, ]
    dyad <- paste(last[, "sender"], last[, "receiver"])
    for (g in unique(last[, "group"])) {
      seen <- table(dyad[last[, "group"] == g])
      # Every dyad of the group but the case's, each as often as the others.
      pool <- setdiff(if (is.null(names(controls))) all else if (g == 1) past else setdiff(all, past), "3 2")
      expect_setequal(names(seen), pool)
      expected <- sum(seen) / length(pool)
      # The case (new) counts as one of its group's draws.
      wanted <- if (is.null(names(controls))) controls else if (g == 1) controls[["past"]] else controls[["new"]] - 1
      expect_equal(sum(seen), R * min(wanted, length(pool)))
      expect_true(all(abs(seen - expected) < 5 * sqrt(expected)), info = paste(controls, collapse = ","))
    }
  }
})

test_that("summary and print of a sampled fit give the events and each replicate's sample as counted in its table", {
  ev <- rem_stream(27, n = 6, m = 90)
  for (lik in c("ordinal", "interval")) {
    s <- rem(~ inertia + reciprocity, ev, likelihood = lik, controls = 2, replicates = 3, seed = 2, sample_events = 0.6)
    tab <- sampled_table(s)
    per <- function(f) paste(vapply(split(tab, tab$replicate), f, 0), collapse = ", ")
    cases <- per(function(d) sum(d$case))
    strata <- per(function(d) length(unique(d$stratum)))
    out <- capture.output(summary(s))
    expect_false(any(grepl("NA", out)), info = lik)
    expect_true(paste0("Events: ", nrow(ev), "  Actors: 6  Dyads: 30") %in% out, info = lik)
    expect_true(any(grepl(paste0("each of the ", nrow(ev), " events sampled with probability 0.6"), out, fixed = TRUE)))
    expect_true(paste0("Replicates: 3 (seed 2); per replicate ", cases, " sampled events, ", strata, " ",
                       if (lik == "ordinal") "risk sets (strata)" else "strata (stretches of time at risk)", ", ",
                       per(nrow), " rows.") %in% out, info = lik)
    expect_true(any(grepl(paste0("Events: ", nrow(ev), " *$"), capture.output(print(s)))))
    expect_equal(nobs(s), mean(tab$case) * nrow(tab) / 3)
  }
  # A durational fit: its start and end events, one replicate.
  dv <- dem_stream(22, n = 7, m = 80)
  s <- dem(start = ~ inertia, end = ~ inertia, events = dv, controls = 3, seed = 1)
  out <- capture.output(summary(s))
  expect_true(paste0("Events: ", 2 * 80, "  Actors: 7  Dyads: 42") %in% out)
  expect_true(any(grepl("Replicates: 1 (seed 1): 80 sampled events,", out, fixed = TRUE)))
  expect_false(any(grepl("NA", out)))
})

test_that("samples are fixed by the seed, differ between seeds, and do not touch R's generator", {
  ev <- rem_stream(26, n = 6, m = 120)
  fit <- function(seed) rem(~ inertia + reciprocity, ev, controls = 2, replicates = 3, seed = seed)
  set.seed(1)
  before <- .Random.seed
  a <- fit(7)
  expect_identical(.Random.seed, before)
  b <- fit(7)
  expect_identical(sampled_table(a), sampled_table(b))
  expect_identical(replicate_estimates(a), replicate_estimates(b))
  expect_false(identical(sampled_table(fit(8)), sampled_table(a)))
  # Replicates are different samples.
  tab <- sampled_table(a)
  expect_false(identical(tab[tab$replicate == 1, c("sender", "receiver")],
                         tab[tab$replicate == 2, c("sender", "receiver")]))
})

test_that("time blocks sample their own time with seeds of their own, whatever the plan", {
  skip_if_not_installed("future")
  ev <- rem_stream(29, n = 6, m = 300)
  f <- ~ inertia + reciprocity
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  one <- rem(f, ev, controls = 3, replicates = 3, seed = 4)
  three <- rem(f, ev, controls = 3, replicates = 3, seed = 4, shards = 3)
  ord <- rem(f, ev, controls = 3, replicates = 2, seed = 4, shards = 3, likelihood = "ordinal")
  t1 <- sampled_table(one)
  t3 <- sampled_table(three)
  # Every event and stretch once per replicate, the cases and spans of the one-block pass.
  key <- function(t) t[t$case == 1, c("replicate", "stratum", "time", "sender", "receiver", "span")]
  expect_equal(key(t3)[order(t3$replicate[t3$case == 1], t3$stratum[t3$case == 1]), ],
               key(t1)[order(t1$replicate[t1$case == 1], t1$stratum[t1$case == 1]), ], ignore_attr = TRUE)
  expect_equal(sum(t3$span[!duplicated(t3[c("replicate", "stratum")])]), 3 * max(ev$time))
  expect_false(identical(t1, t3))
  # The same rows under another plan.
  future::plan(future::multisession, workers = 2)
  expect_identical(sampled_table(three), t3)
  expect_identical(coef(update(ord)), coef(ord))
})

test_that("bad sampling settings stop with errors that name the argument", {
  ev <- rem_stream(27, n = 5, m = 40)
  cases <- list(
    list(list(controls = 0), "'controls' must be one whole number >= 1"),
    list(list(controls = 2.5), "'controls'"), list(list(controls = NA), "'controls'"),
    list(list(controls = "3"), "'controls'"), list(list(controls = c(1, 2)), "'controls'"),
    list(list(controls = 2, sample_events = 0), "'sample_events' must be one probability in \\(0, 1\\]"),
    list(list(controls = 2, sample_events = 1.5), "'sample_events'"),
    list(list(controls = 2, sample_events = NA_real_), "'sample_events'"),
    list(list(controls = 2, replicates = 0), "'replicates'"),
    list(list(controls = 2, replicates = Inf), "'replicates'"),
    list(list(controls = 2, replicates = 2^31), "'replicates' must be at most 10000"),
    list(list(controls = 2, seed = -1), "'seed'"), list(list(controls = 2, seed = 2^33), "'seed'"),
    list(list(replicates = 5), "'replicates' sets how risk sets are sampled; give 'controls'"),
    list(list(seed = 1), "'seed' sets how risk sets are sampled"),
    list(list(controls = 2, method = "table"), "'controls': sampled risk sets are drawn on the event stream"),
    list(list(controls = 2, effects = "sender"), "'controls': sampled risk sets cannot be drawn"),
    list(list(controls = 2, directed = FALSE), "'controls': sampled risk sets cannot be drawn"),
    list(list(controls = 2, sample_events = 0.001, seed = 1), "'sample_events': replicate 1 sampled no event")
  )
  for (k in cases)
    expect_error(do.call(rem, c(list(~ inertia, ev), k[[1]])), k[[2]], info = paste(names(k[[1]]), collapse = ","))
  expect_error(rem(~ tv(inertia, breaks = median(ev$time)), ev, controls = 2),
               "'controls': sampled risk sets cannot be drawn for this model: they are drawn without tv\\(\\) terms")
  full <- rem(~ inertia, ev)
  expect_error(sampled_table(full), "'fit' was fitted on the full risk sets")
  expect_error(replicate_estimates(full), "'fit' was fitted on the full risk sets")
})

test_that("a stratum with few members in a large network lists its members, not every pair", {
  # 20,000 actors (4e8 pairs) and 60 events: early on fewer dyads have a past
  # event than controls are asked of them, so they are all taken.
  set.seed(5)
  n <- 2e4
  s <- sample.int(30, 60, replace = TRUE)
  ev <- data.frame(time = cumsum(rexp(60)), sender = s, receiver = (s + sample.int(29, 60, TRUE) - 1) %% 30 + 1)
  fit <- rem(~ inertia + reciprocity, ev, actors = n, likelihood = "ordinal", controls = c(past = 3, new = 3),
             seed = 1)
  tab <- sampled_table(fit)
  for (k in unique(tab$stratum)) {
    rows <- tab[tab$stratum == k & tab$case == 0 & tab$group == 1, ]
    past <- unique(ev[ev$time < tab$time[tab$stratum == k][1], c("sender", "receiver")])
    own <- tab[tab$stratum == k & tab$case == 1, ]
    others <- nrow(past) - (own$group == 1)
    expect_equal(nrow(rows), min(3 - (own$group == 1), others))
    expect_true(all(paste(rows$sender, rows$receiver) %in% paste(past$sender, past$receiver)))
    expect_false(anyDuplicated(paste(rows$sender, rows$receiver)) > 0)
  }
})

test_that("controls stratified by past events carry the Borgan-Goldstein-Langholz weights", {
  ev <- rem_stream(28, n = 5, m = 60)
  s <- rem(~ inertia + reciprocity, ev, likelihood = "ordinal", controls = c(past = 2, new = 3), replicates = 2,
           seed = 2, sample_events = 0.9)
  tab <- sampled_table(s)
  n_dyads <- 20
  for (k in unique(tab$stratum)) for (j in 1:2) {
    rows <- tab[tab$stratum == k & tab$replicate == j, ]
    if (!nrow(rows)) next
    past <- ev[ev$time < rows$time[1], ]
    had <- function(a, b) any(past$sender == a & past$receiver == b)
    n_g <- c(n_dyads - nrow(unique(past[c("sender", "receiver")])), nrow(unique(past[c("sender", "receiver")])))
    expect_equal(rows$group, as.integer(mapply(had, as.numeric(rows$sender), as.numeric(rows$receiver))))
    l <- rows$group[rows$case == 1] + 1
    for (g in 1:2) {
      own <- as.numeric(g == l)
      drawn <- min(c(3, 2)[g] - own, n_g[g] - own)
      ctrl <- rows[rows$case == 0 & rows$group == g - 1, ]
      expect_equal(nrow(ctrl), drawn)
      expect_equal(ctrl$weight, rep((n_g[g] - own) / drawn / 0.9, drawn))
      expect_equal(rows$set_weight[rows$group == g - 1], rep(n_g[g] / (drawn + own), drawn + own))
    }
  }
  # The fit is the conditional logit with log set weights as offsets.
  skip_if_not_installed("survival")
  strata <- survival::strata
  est <- replicate_estimates(s)
  V <- 0
  for (j in 1:2) {
    d <- tab[tab$replicate == j, ]
    d$one <- 1
    cl <- survival::coxph(survival::Surv(one, case) ~ inertia + reciprocity + offset(log(set_weight)) +
                            strata(stratum), data = d, ties = "breslow")
    expect_equal(unname(est[j, ]), unname(coef(cl)), tolerance = 1e-6)
    V <- V + vcov(cl) / 2
  }
  expect_equal(unname(s$models$rate$sampled$within), unname(V), tolerance = 1e-5)
  # Every dyad of both groups drawn: the exact fits.
  f <- ~ inertia + reciprocity
  for (lik in c("ordinal", "interval")) {
    all <- rem(f, ev, likelihood = lik, controls = c(past = 20, new = 20), seed = 1)
    ex <- rem(f, ev, likelihood = lik, method = "stream")
    expect_equal(coef(all), coef(ex), tolerance = 1e-7)
    expect_equal(logLik(all)[1], logLik(ex)[1], tolerance = 1e-9)
  }
  # Over 50 replicates the estimates centre on the exact fit.
  d <- sampling_case()
  for (lik in c("ordinal", "interval")) {
    ex <- rem(d$formula, d$events, actors = d$actors, likelihood = lik, method = "stream")
    st <- rem(d$formula, d$events, actors = d$actors, likelihood = lik, controls = c(past = 3, new = 3),
              replicates = 50, seed = 6)
    est <- replicate_estimates(st)
    se <- sqrt(diag(vcov(ex)))
    expect_true(all(abs(colMeans(est) - coef(ex)) < 0.5 * se), info = lik)
    ratio <- apply(est, 2, var) / (diag(st$models$rate$sampled$within) - se^2)
    expect_true(all(ratio > 0.6 & ratio < 1.6), info = paste(lik, paste(format(ratio), collapse = " ")))
  }
  expect_error(rem(f, ev, controls = c(past = 1, old = 2)), "'controls' must be one whole number >= 1")
  expect_error(rem(f, ev, controls = c(past = 0, new = 0)), "'controls'")
  expect_error(dem(start = ~ inertia, end = ~ inertia, events = dem_stream(1), controls = c(past = 1, new = 1)),
               "'controls': controls stratified by past events are drawn for rem\\(\\) so far")
})
