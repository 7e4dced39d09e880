# Ctrl-C during a long loop: each row of the table starts a long call in a
# forked child, sends it SIGINT, and expects the call to end with an R
# interrupt (not an error, not a crash) and the same session to go on working.

# Single calls that would run far longer than the timeout, so an interrupt
# handled only after the call returned would fail the test. The
# replays build triangle and shared-partner counts over a dense history (all
# change points before the start time, so no table is kept).
interrupt_cases <- function() {
  set.seed(7)
  n <- 300
  m <- 2e5
  times <- sort(runif(m, 0, 1000))
  pairs <- t(replicate(m, sample.int(n, 2)))
  rem_events <- cbind(times, pairs, 1)
  dem_events <- rbind(cbind(times, pairs, 1), cbind(times + 1e-3, pairs, 0))
  dem_events <- dem_events[order(dem_events[, 1]), ]
  terms <- c("general_triangle", "general_common_partner", "inertia")
  covs <- vector("list", length(terms))
  trans <- rep("identity", length(terms))
  X <- cbind(1, matrix(rnorm(2e5 * 5), ncol = 5))
  y <- rpois(nrow(X), 1)
  list(
    list(loop = "relational preprocessing replay", routine = "preprocess_rem",
         call = function() preprocess_rem(rem_events, terms, covs, trans, n, start_time = 2000)),
    list(loop = "durational preprocessing replay", routine = "preprocess",
         call = function() preprocess(dem_events, terms, covs, trans, n, ignore_availability = TRUE,
                                      start_time = 2000)),
    list(loop = "gradient-ascent estimation", routine = "gd_estimation",
         call = function() gd_estimation(X, y, rep(0, ncol(X)), rep(0, nrow(X)), 1e8L, 1e-12, 0, 1))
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
