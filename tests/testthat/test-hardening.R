# Bad input at the routine boundary: each case is a call with one faulty
# argument and the error it must raise, naming the argument and the fault.

test_that("faulty scalar arguments end in errors naming the argument", {
  x <- c(3, 1, 2)
  ev <- rbind(c(1, 1, 2, 1), c(2, 2, 1, 1))
  cases <- list(
    # negative, NA, NaN or fractional counts must not wrap around or truncate
    list(quote(topk_indices(x, -1)), "k must be a non-negative whole number, got -1"),
    list(quote(topk_indices(x, NaN)), "k must be a non-negative whole number, not NA"),
    list(quote(topk_indices(x, NA_integer_)), "k must be a non-negative whole number, not NA"),
    list(quote(topk_indices(x, 1.5)), "k must be a non-negative whole number, got 1.5"),
    list(quote(topk_indices(x, 2^32)), "k is too large: 4294967296 exceeds 4294967295"),
    list(quote(topk_indices(x, Inf)), "k is too large"),
    list(quote(topk_indices(x, "2")), "k must be a non-negative whole number, not of type character"),
    list(quote(topk_indices(x, TRUE)), "k must be a non-negative whole number, not of type logical"),
    list(quote(topk_indices(x, integer(0))), "k must be a single value, not of length 0"),
    list(quote(topk_indices(x, c(1, 2))), "k must be a single value, not of length 2"),
    list(quote(combinations_directed(-3)), "n must be a non-negative whole number, got -3"),
    list(quote(combinations_directed(factor("a"))), "n must be a non-negative whole number, not a factor"),
    # NA must not read as TRUE
    list(quote(find_from(1, NA, 3)), "directed must be TRUE or FALSE, not NA"),
    list(quote(find_to(1, "yes", 3)), "directed must be TRUE or FALSE, not of type character"),
    list(quote(preprocess_rem(ev, character(0), list(), character(0), 2, directed = NA)),
         "directed must be TRUE or FALSE, not NA"),
    list(quote(preprocess(ev, character(0), list(), character(0), 2, ignore_availability = NA)),
         "ignore_availability must be TRUE or FALSE, not NA"),
    list(quote(preprocess(ev, character(0), list(), character(0), 2.5)),
         "n_actors must be a non-negative whole number, got 2.5"),
    list(quote(preprocess(ev, character(0), list(), character(0), 2, start_time = NA)),
         "start_time must be a number, not NA or NaN"),
    list(quote(preprocess(ev, character(0), list(), character(0), 2, closing_time = TRUE)),
         "closing_time must be a number or NA, not TRUE or FALSE"),
    list(quote(get_A_B_C_exact(matrix(0, 0, 4), 2^31, TRUE)), "n_nodes is too large: 2147483648 exceeds 2147483647"),
    list(quote(get_A_B_C_exact(matrix(0, 0, 4), -2^31, TRUE)), "n_nodes is too small"),
    list(quote(gd_estimation(diag(2), c(1, 1), c(0, 0), c(0, 0), 2.5, 0.1, 1e-6, 1)),
         "max_iter must be a whole number, got 2.5"),
    list(quote(gd_step_halfing(diag(2), c(1, 1), c(0, 0), c(0, 0), NaN)), "c must be a number, not NA or NaN"),
    list(quote(do_call_full_cpp(list(), NA)), "closing_time must be a number, not NA or NaN"),
    list(quote(.Call(routine("update_core_cpp"), diag(2), c(1, 1), c(1, 1), c(0, 0), c(0, -1), numeric(0),
                     numeric(0))), "idx\\[2\\] must be a non-negative whole number, got -1"),
    list(quote(.Call(routine("update_core_cpp"), diag(2), c(1, 1), c(1, 1), c(0, 0), NA, numeric(0),
                     numeric(0))), "idx\\[1\\] must be a non-negative whole number, not NA"),
    # sizes beyond the matrix library's index say what is too large
    list(quote(combinations_directed(65536)), "The dyad table for n = 65536 actors is too large"),
    list(quote(get_A_B_C_D_E_F_exact(numeric(0), numeric(0), numeric(0), matrix(0, 0, 0), numeric(0), 2^31, 2^31,
                                     TRUE, TRUE)), "The actor cross-product for n_nodes = 2147483648 is too large"),
    list(quote(get_A_B_C_D_E_F_exact(numeric(0), numeric(0), numeric(0), matrix(0, 0, 0), numeric(0), -1, 2,
                                     TRUE, TRUE)), "n_slices must be a non-negative whole number"),
    list(quote(get_data_time_alt(1, 1, 0, 1, 1, 1, 2^31 - 1, 1, TRUE)),
         "The slice table for n_slices = 2147483647 is too large"),
    list(quote(update_degree_fast(numeric(0), numeric(0), numeric(0), numeric(0), numeric(0), numeric(0), 2^31,
                                  TRUE, TRUE)), "The degree vector for n_nodes = 2147483648 is too large"),
    # an event count the result cannot hold fails before drawing, not after hours
    list(quote(rem_simulate_from_empty("inertia", list(NULL), "identity", 3, 0.1, n_events = 2^31)),
         "The simulated event table for n_events = 2147483648 is too large"),
    list(quote(simulate_from_empty("inertia", list(NULL), "identity", 3, 0.1, 0.1, n_events = 2^31)),
         "The simulated event table for n_events = 2147483648 is too large"),
    # a huge piece number is rejected before any conversion to an integer
    list(quote(integrate_step_function(1, c(1, 2), 0, 2, 1e300, 1e300)),
         "piece_from must be a piece number between 1 and the number of values \\(2\\), got 1e\\+300"),
    list(quote(integrate_step_function(1, c(1, 2), 0, 2, 1, -1e300)), "piece_to must be a piece number")
  )
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_s3_class(e, "error")
    expect_match(conditionMessage(e), case[[2]], label = deparse(case[[1]])[1])
  }
})

test_that("valid scalars of every accepted type still convert", {
  expect_equal(c(topk_indices(c(3, 1, 2), 2L)), c(0, 2))
  expect_equal(c(topk_indices(c(3, 1, 2), 2)), c(0, 2))
  expect_equal(c(find_from(1, 1, 3)), c(0, 1))          # a number as a flag
  expect_equal(c(find_from(1, TRUE, 3L)), c(0, 1))
  expect_equal(integrate_step_function(1, c(1, 2), 0, 2, 1.7, 2.2), 1 + 2)  # piece numbers truncate
  ev <- rbind(c(1, 1, 2, 1), c(2, 2, 1, 1))
  # closing time NA: the intervals close at the last change point
  out <- preprocess_rem(ev, character(0), list(), character(0), 2, closing_time = NA)
  expect_equal(max(out[, 1]), 2)
})

test_that("a faulty registration from another package is an R error, not a crash", {
  skip_if_not_installed("dyadixext")
  loadNamespace("dyadixext")
  register_null <- function(what) .Call("dyadixext_register_null", what, PACKAGE = "dyadixext")
  expect_error(register_null("function"), "Invalid function pointer passed to dyadix_register_term_C")
  expect_error(register_null("name"), "null\\) term name")
  # The session goes on and models still build.
  expect_equal(c(find_from(1, TRUE, 3)), c(0, 1))
})

test_that("negative times, negative window lengths and unknown transformations are rejected", {
  ev <- rbind(c(1, 1, 2, 1), c(-1, 2, 1, 1), c(2, 2, 1, 1))
  ok <- rbind(c(1, 1, 2, 1), c(2, 2, 1, 1))
  timed <- list(list("-1" = matrix(1, 2, 2), "0" = matrix(2, 2, 2)))
  one_of <- "use one of \"identity\", \"log\", \"bin\", \"sig\", \"recip\""
  cases <- list(
    list(quote(preprocess_rem(ev, "inertia", list(NULL), "identity", 2)),
         "events: event times must not be negative, but row 2 has time -1.000000"),
    list(quote(preprocess(ev, "inertia", list(NULL), "identity", 2, ignore_availability = TRUE)),
         "events: event times must not be negative, but row 2 has time -1.000000"),
    list(quote(preprocess_rem(ok, "dyadic_cov", timed, "identity", 2)),
         "covariates: measurement times must not be negative, but element 1 has a measurement at time -1.000000"),
    list(quote(preprocess_rem(ok, "inertia_wt5", list(NULL), "identity", 2, windows = c("-5" = 1))),
         "windows: window lengths must not be negative, but window 1 has length -5.000000"),
    list(quote(preprocess_rem(ok, c("inertia", "reciprocity"), list(NULL, NULL), c("identity", "logg"), 2)),
         paste0("transformations: unknown transformation 'logg' \\(element 2\\); ", one_of)),
    list(quote(preprocess(ok, "inertia", list(NULL), NA_character_, 2)),
         "transformations: unknown transformation 'NA' \\(element 1\\)")
  )
  if (requireNamespace("dyadixext", quietly = TRUE))
    cases[[length(cases) + 1]] <- list(quote(preprocess_rem(ok, "ext_event_count", list(NULL), "Log", 2)),
                                       "transformations: unknown transformation 'Log' \\(element 1\\)")
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_s3_class(e, "error")
    expect_match(conditionMessage(e), case[[2]], label = deparse(case[[1]])[1])
  }
})

test_that("a window expiry without an event of its pair in that window changes nothing and warns once", {
  # Window 1 has length 5. The expiries of (2, 1) at 3 and 4 have no event in
  # the window; the one of (1, 2) at 6 ends the event at 1.
  ev <- rbind(c(1, 1, 2, 1), c(3, 2, 1, 11), c(4, 2, 1, 11), c(6, 1, 2, 11))
  expect_warning(
    out <- preprocess_rem(ev, "inertia_wt5", list(NULL), "identity", 2, windows = c("5" = 1), closing_time = 8),
    "^2 window-expiry rows have no event of their pair in that window and were ignored; the first: time 3.000000, sender 2, receiver 1, kind 11$")
  # Windowed inertia recomputed by definition: events of the dyad in (t - 5, t].
  value_at <- function(dyad, t) {
    sender <- if (dyad == 1) 1 else 2
    sum(ev[, 4] == 1 & ev[, 2] == sender & ev[, 1] <= t & ev[, 1] > t - 5)
  }
  for (i in seq_len(nrow(out))) {
    expect_equal(out[i, 10], value_at(out[i, 3], out[i, 2]), label = paste("row", i))
  }
  expect_true(all(out[out[, 3] == 2, 10] == 0))
})
