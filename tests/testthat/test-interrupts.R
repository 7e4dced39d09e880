# Ctrl-C during a long loop: each row of the table starts a long call in a
# forked child, sends it SIGINT once the child has reported that the loop is
# running, and expects the call to end with an R interrupt raised from inside
# the routine (not an error, not a crash, not after the routine returned) and
# the same session to go on working.
#
# The outcome does not depend on how fast the machine is:
# - the signal goes out only after the child reported that the loop started:
#   a line the child writes just before the call, then the progress bar
#   headers the routine itself prints (the last one at the start of the loop
#   under test), all on the child's message stream, which goes to a file;
# - no workload ends on its own before the signal is handled: the replays and
#   evaluations need many minutes, the estimation, integrals and simulations
#   hours, longer than the timeout, and a call that completes is a failure;
#   the two sufficient-statistics cases, whose work is bounded by the memory
#   their input takes, need about a minute on the 2-core machine;
# - an interrupt counts only when the routine's R function is still on the
#   stack when R signals it: a loop that never polls cannot pass by having R
#   handle the signal after the call returned, however fast it ends.

# Every ordered pair of n actors once, in random order: every event makes a
# new tie, and the shared-partner and triangle terms then update a row for
# every partner of both actors, so a replay of these events costs about n^3
# row updates per term.
all_pairs <- function(n) {
  d <- which(diag(n) == 0) - 1
  d <- d[sample.int(length(d))]
  cbind(d %% n + 1, d %/% n + 1)
}

interrupt_cases <- function() {
  set.seed(7)
  n <- 1000
  pairs <- all_pairs(n)
  m <- nrow(pairs)
  times <- seq_len(m) / m * 1000
  rem_events <- cbind(times, pairs, 1)
  dem_events <- rbind(cbind(times, pairs, 1), cbind(times + 1e-4, pairs, 0))
  dem_events <- dem_events[order(dem_events[, 1]), ]
  terms <- c(outer(c("general_triangle", "general_common_partner"), c("", "_OSP", "_ISP", "_OTP", "_ITP"),
                   paste0))
  covs <- vector("list", length(terms))
  trans <- rep("identity", length(terms))
  beta <- rep(0.01, length(terms))
  # All change points lie before the start time, so the replays keep no table.
  replay <- function(f, events, ...)
    function() f(events, terms, covs, trans, n, start_time = 2000, progress = TRUE, ...)
  # Evaluation: a short training stream, then every pair as a test event.
  rem_test <- cbind(2000 + times, pairs, 1)
  dem_test <- rbind(cbind(2000 + times, pairs, 1), cbind(2000 + times + 1e-4, pairs, 0))
  dem_test <- dem_test[order(dem_test[, 1]), ]
  # Gradient ascent with a tolerance of zero runs until max_iter.
  X <- cbind(1, matrix(rnorm(1e4 * 5), ncol = 5))
  y <- rpois(nrow(X), 1)
  # Sufficient statistics: each row adds an outer product of 3003 values
  # (sender 1, receiver 2, weight 1, then the covariates; the routine by event
  # takes all columns as covariates).
  rows <- matrix(1, 6000, 3003)
  rows[, 2] <- 2
  k <- nrow(rows)
  # Step-function integrals, a million of them, each over a million pieces.
  pieces <- 1e6
  n_integrals <- 1e6
  # The simulators draw events until cap (the largest count) or until the
  # duration has passed; neither comes within hours.
  sim_duration <- 1e300
  sim_cap <- 2^32 - 1
  # The sampled pass fed in chunks of 10^4 events: every ordered pair of 2000
  # actors once (4 x 10^6 events), with the four directed shared-partner
  # terms, about 3 x 10^10 row updates (many minutes).
  sampled <- function() {
    p2 <- all_pairs(2000)
    ev <- data.frame(time = seq_len(nrow(p2)), sender = p2[, 1], receiver = p2[, 2])
    rem(~ general_common_partner_OSP + general_common_partner_ISP + general_common_partner_OTP +
          general_common_partner_ITP, ev, controls = 1, sample_events = 1e-4, seed = 1, chunk_size = 1e4,
        progress = TRUE)
  }
  # ready: marker lines to wait for ("started", then progress bar headers).
  list(
    list(loop = "sampled pass fed in chunks", routine = "case_control_feed", fn = dyadix:::sampled_chunks,
         ready = 2, call = sampled),
    list(loop = "relational preprocessing replay", routine = "preprocess_rem", fn = preprocess_rem, ready = 2,
         call = replay(preprocess_rem, rem_events)),
    list(loop = "durational preprocessing replay", routine = "preprocess", fn = preprocess, ready = 2,
         call = replay(preprocess, dem_events, ignore_availability = TRUE)),
    list(loop = "relational aggregated preprocessing replay", routine = "preprocess_rem_aggregated",
         fn = preprocess_rem_aggregated, ready = 2, call = replay(preprocess_rem_aggregated, rem_events)),
    list(loop = "durational aggregated preprocessing replay", routine = "preprocess_aggregated",
         fn = preprocess_aggregated, ready = 2,
         call = replay(preprocess_aggregated, dem_events, ignore_availability = TRUE)),
    list(loop = "gradient-ascent estimation", routine = "gd_estimation", fn = gd_estimation, ready = 1,
         call = function() gd_estimation(X, y, rep(0, ncol(X)), rep(0, nrow(X)), .Machine$integer.max, 1e-12, 0, 1)),
    list(loop = "sufficient statistics by event", routine = "get_A_B_C_D_E_F_exact", fn = get_A_B_C_D_E_F_exact,
         ready = 1,
         call = function() get_A_B_C_D_E_F_exact(rows[, 1], rows[, 2], rows[, 3], rows, rep(1, k), 1, 2, TRUE, TRUE)),
    list(loop = "sufficient statistics by row", routine = "get_A_B_C_exact", fn = get_A_B_C_exact, ready = 1,
         call = function() get_A_B_C_exact(rows, 2, TRUE)),
    list(loop = "step-function integrals", routine = "get_time_offset", fn = get_time_offset, ready = 1,
         call = function() get_time_offset(rep(1, n_integrals), rep(pieces, n_integrals), rep(0, n_integrals),
                                           rep(pieces, n_integrals), rep(1, pieces), seq(0, pieces))),
    list(loop = "relational simulation", routine = "rem_simulate_from_empty", fn = rem_simulate_from_empty,
         ready = 2,
         call = function() rem_simulate_from_empty(terms, covs, trans, 300, beta, duration = sim_duration,
                                                   cap = sim_cap, progress = TRUE)),
    list(loop = "durational simulation", routine = "simulate_from_empty", fn = simulate_from_empty, ready = 2,
         call = function() simulate_from_empty(terms, covs, trans, 300, beta, beta, duration = sim_duration,
                                               cap = sim_cap, progress = TRUE)),
    # The likelihood shares the evaluation loop and its poll. Evaluation
    # prints two bars: the training replay's, then the scoring loop's.
    list(loop = "relational evaluation (prediction)", routine = "get_probabilities_per_test_event",
         fn = get_probabilities_per_test_event, ready = 3,
         call = function() get_probabilities_per_test_event(rem_events[1:10, ], rem_test, terms, covs, trans, n,
                                                            beta, relational = TRUE, progress = TRUE)),
    list(loop = "durational evaluation (prediction)", routine = "get_probabilities_per_test_event",
         fn = get_probabilities_per_test_event, ready = 3,
         call = function() get_probabilities_per_test_event(dem_events[1:20, ], dem_test, terms, covs, trans, n,
                                                            beta, beta, ignore_availability = TRUE,
                                                            progress = TRUE))
  )
}

# Lines of the child's message stream that mark progress towards the loop.
marker_lines <- function(path) {
  if (!file.exists(path)) return(0L)
  sum(grepl("^(started|0%)", readLines(path, warn = FALSE)))
}

# Runs case$call() in a forked child and sends SIGINT once the child's
# message stream holds case$ready marker lines. Returns how the call ended,
# whether the routine's function was on the stack when the interrupt was
# signalled, and the result of a later call in the same child. start_limit
# and timeout only bound a broken run (a child that never gets going or never
# ends); a working one stays far below both.
interrupted_outcome <- function(case, start_limit = 600, timeout = 300) {
  marker <- tempfile("interrupt-marker-")
  on.exit(unlink(marker))
  job <- parallel::mcparallel({
    log <- file(marker, open = "w")
    sink(log, type = "message")
    inside <- NA
    in_routine <- function() {
      frames <- lapply(seq_len(sys.nframe()), sys.function)
      any(vapply(frames, identical, NA, case$fn))
    }
    ended <- tryCatch(withCallingHandlers({
      writeLines("started", log)
      flush(log)
      case$call()
      "completed"
    }, interrupt = function(i) inside <<- in_routine()),
    interrupt = function(i) "interrupt", error = function(e) paste("error:", conditionMessage(e)))
    sink(type = "message")
    close(log)
    list(ended = ended, inside = inside, after = c(find_from(1, TRUE, 3)))
  }, silent = TRUE)
  stop_child <- function() {
    tools::pskill(job$pid, tools::SIGKILL)
    parallel::mccollect(job)
  }
  give_up <- Sys.time() + start_limit
  while (marker_lines(marker) < case$ready) {
    res <- parallel::mccollect(job, wait = FALSE, timeout = 0.1)
    if (!is.null(res)) {
      ended <- if (is.list(res[[1]])) res[[1]]$ended else "child died"
      return(list(ended = paste("ended before the loop was interrupted:", ended), inside = NA, after = NULL))
    }
    if (Sys.time() > give_up) {
      stop_child()
      return(list(ended = "never reported that the loop started", inside = NA, after = NULL))
    }
  }
  tools::pskill(job$pid, tools::SIGINT)
  res <- parallel::mccollect(job, wait = FALSE, timeout = timeout)
  if (is.null(res)) {
    stop_child()
    return(list(ended = "no end within the timeout after the interrupt", inside = NA, after = NULL))
  }
  if (!is.list(res[[1]])) return(list(ended = "child died", inside = NA, after = NULL))
  res[[1]]
}

test_that("Ctrl-C ends every long loop with an R interrupt and leaves the session usable", {
  skip_on_os("windows")
  registered <- vapply(getDLLRegisteredRoutines("dyadix")$.Call, function(r) r$name, "")
  for (case in interrupt_cases()) {
    if (!paste0("_dyadix_", case$routine) %in% registered) next
    out <- interrupted_outcome(case)
    why <- if (identical(out$ended, "completed"))
      " (the workload ended on its own: it must outlast any timeout)" else ""
    expect(identical(out$ended, "interrupt"),
           sprintf("%s: the call ended with '%s', expected an R interrupt%s", case$loop, out$ended, why))
    expect(!identical(out$ended, "interrupt") || isTRUE(out$inside),
           sprintf("%s: the interrupt was signalled after %s returned, not by its loop", case$loop, case$routine))
    expect_equal(out$after, c(0, 1), label = paste("a call after interrupting the", case$loop))
  }
})
