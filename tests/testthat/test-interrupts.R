# Ctrl-C during a long loop: each row of the table starts a long call in a
# forked child, sends it SIGINT, and expects the call to end with an R
# interrupt (not an error, not a crash) and the same session to go on working.

# Single calls that would run far longer than the timeout (minutes each), so
# an interrupt handled only after the call returned would fail the test. The
# replays build triangle and shared-partner counts over a dense history (all
# change points before the start time, so no table is kept; the aggregated
# replays are cheaper per event and get more events); evaluation
# replays a short training stream and then scores every dyad at many test
# times; the simulators draw far more events than a second allows.
interrupt_cases <- function() {
  set.seed(7)
  n <- 1000
  m <- 1e6
  times <- sort(runif(m, 0, 1000))
  sender <- sample.int(n, m, TRUE)
  pairs <- cbind(sender, (sender + sample.int(n - 1, m, TRUE) - 1) %% n + 1)
  rem_events <- cbind(times, pairs, 1)
  dem_events <- rbind(cbind(times, pairs, 1), cbind(times + 1e-4, pairs, 0))
  dem_events <- dem_events[order(dem_events[, 1]), ]
  terms <- c("general_triangle", "general_common_partner", "inertia")
  covs <- vector("list", length(terms))
  trans <- rep("identity", length(terms))
  beta <- rep(0.01, length(terms))
  replay <- function(f, events, ...) function() f(events, terms, covs, trans, n, start_time = 2000, ...)
  rem_part <- rem_events[seq_len(2e5), ]
  dem_part <- dem_events[seq_len(4e5), ]
  k <- 3e4  # test events
  rem_test <- cbind(2000 + seq_len(k), pairs[seq_len(k), ], 1)
  dem_test <- rbind(cbind(2000 + seq_len(k), pairs[seq_len(k), ], 1),
                    cbind(2000.5 + seq_len(k), pairs[seq_len(k), ], 0))
  dem_test <- dem_test[order(dem_test[, 1]), ]
  rem_eval <- function(f) function() f(rem_events[1:100, ], rem_test, terms, covs, trans, n, beta, relational = TRUE)
  dem_eval <- function(f) function() f(dem_events[1:200, ], dem_test, terms, covs, trans, n, beta, beta,
                                       ignore_availability = TRUE)
  X <- cbind(1, matrix(rnorm(2e5 * 5), ncol = 5))
  y <- rpois(nrow(X), 1)
  # Sufficient statistics: each row adds an outer product of 2500 covariates.
  n_rows <- 4000
  covariates <- matrix(1, n_rows, 2500)
  # Step-function integrals, each over a million pieces.
  pieces <- 1e6
  n_integrals <- 1e5
  list(
    list(loop = "relational preprocessing replay", routine = "preprocess_rem",
         call = replay(preprocess_rem, rem_part)),
    list(loop = "durational preprocessing replay", routine = "preprocess",
         call = replay(preprocess, dem_part, ignore_availability = TRUE)),
    list(loop = "relational aggregated preprocessing replay", routine = "preprocess_rem_aggregated",
         call = replay(preprocess_rem_aggregated, rem_events)),
    list(loop = "durational aggregated preprocessing replay", routine = "preprocess_aggregated",
         call = replay(preprocess_aggregated, dem_events, ignore_availability = TRUE)),
    list(loop = "gradient-ascent estimation", routine = "gd_estimation",
         call = function() gd_estimation(X, y, rep(0, ncol(X)), rep(0, nrow(X)), 1e8L, 1e-12, 0, 1)),
    list(loop = "sufficient statistics by event", routine = "get_A_B_C_D_E_F_exact",
         call = function() get_A_B_C_D_E_F_exact(rep(1, n_rows), rep(2, n_rows), rep(1, n_rows), covariates,
                                                 rep(1, n_rows), 1, 2, TRUE, TRUE)),
    list(loop = "sufficient statistics by row", routine = "get_A_B_C_exact",
         call = function() get_A_B_C_exact(cbind(1, 2, 1, covariates), 2, TRUE)),
    list(loop = "step-function integrals", routine = "get_time_offset",
         call = function() get_time_offset(rep(1, n_integrals), rep(pieces, n_integrals), rep(0, n_integrals),
                                           rep(pieces, n_integrals), rep(1, pieces), seq(0, pieces))),
    list(loop = "relational simulation", routine = "rem_simulate_from_empty",
         call = function() rem_simulate_from_empty(terms, covs, trans, 300, beta, n_events = 4e6, cap = 4e6)),
    list(loop = "durational simulation", routine = "simulate_from_empty",
         call = function() simulate_from_empty(terms, covs, trans, 300, beta, beta, n_events = 4e6, cap = 4e6)),
    # The likelihood shares the evaluation loop and its poll; it keeps running
    # totals, so no test stream of a sensible size outlasts the timeout.
    list(loop = "relational evaluation (prediction)", routine = "get_probabilities_per_test_event",
         call = rem_eval(get_probabilities_per_test_event)),
    list(loop = "durational evaluation (prediction)", routine = "get_probabilities_per_test_event",
         call = dem_eval(get_probabilities_per_test_event))
  )
}

# Runs call() in a forked child, interrupts it after `delay` seconds, and
# returns how the call ended and whether a later call in the child worked.
interrupted_outcome <- function(call, delay = 1, timeout = 60) {
  job <- parallel::mcparallel({
    ended <- tryCatch({ call(); "completed" },
                      interrupt = function(i) "interrupt",
                      error = function(e) paste("error:", conditionMessage(e)))
    list(ended = ended, after = c(find_from(1, TRUE, 3)))
  }, silent = TRUE)
  Sys.sleep(delay)
  tools::pskill(job$pid, tools::SIGINT)
  res <- parallel::mccollect(job, wait = FALSE, timeout = timeout)
  if (is.null(res)) {
    tools::pskill(job$pid, tools::SIGKILL)
    parallel::mccollect(job)
    return(list(ended = "no end within the timeout", after = NULL))
  }
  if (!is.list(res[[1]])) return(list(ended = "child died", after = NULL))
  res[[1]]
}

test_that("Ctrl-C ends every long loop with an R interrupt and leaves the session usable", {
  skip_on_os("windows")
  registered <- vapply(getDLLRegisteredRoutines("dyadix")$.Call, function(r) r$name, "")
  for (case in interrupt_cases()) {
    if (!paste0("_dyadix_", case$routine) %in% registered) next
    out <- interrupted_outcome(case$call)
    expect_identical(out$ended, "interrupt", label = case$loop)
    expect_equal(out$after, c(0, 1), label = paste("a call after interrupting the", case$loop))
  }
})
