# The routine table and the call frame as R sees them.

test_that("the registered routines keep their names, argument counts and order", {
  expected <- c(
    combinations_directed = 1, combinations_undirected = 1, topk_indices = 2,
    do_call_full_cpp = 2, preprocess = 11, preprocess_rem = 10, calc_llh_scaled = 4,
    find_to = 3, find_from = 3, get_A_B_C_D_E_F_exact = 9, get_A_B_C_exact = 3,
    get_data_degree = 6, get_data_time_alt = 9, integrate_step_function = 6,
    get_time_offset = 6, update_degree_fast = 9, update_degree_directed = 4,
    update_degree = 4, eval_llh_pois = 3, eval_llh_pois_log = 3, gd_step_halfing = 5,
    gd_estimation = 8, rem_simulate_from_empty_timevarying = 16,
    simulate_from_empty_timevarying = 19, rem_simulate_from_empty = 14,
    simulate_from_empty = 16, get_probabilities_per_test_event = 18,
    get_oos_likelihood_cpp = 17, update_core_cpp = 7, get_union_bounds = 3,
    registered_term_names = 0, poisson_fit = 12, ordinal_fit = 9,
    preprocess_aggregated = 13, preprocess_rem_aggregated = 12,
    preprocess_aggregated_shard = 14, add_aggregated_rows = 2, model_table = 5,
    model_aggregated = 8, model_simulate = 6, risk_set_sums = 5, model_scores = 7, stream_pass = 15,
    stream_checkpoints = 7, case_control = 10, case_control_start = 10, case_control_feed = 2,
    case_control_finish = 1)
  registered <- getDLLRegisteredRoutines("dyadix")$.Call
  reg_names <- unname(vapply(registered, function(r) r$name, ""))
  reg_args <- vapply(registered, function(r) r$numParameters, 0L)
  full <- paste0("_dyadix_", names(expected))
  expect_true(all(reg_names %in% full))
  # Relative order as in the fixed table, with the fixed argument counts.
  expect_identical(reg_names, full[full %in% reg_names])
  expect_equal(unname(reg_args), unname(expected[match(reg_names, full)]))
  expect_length(getDLLRegisteredRoutines("dyadix")$.C, 0)
  expect_length(getDLLRegisteredRoutines("dyadix")$.External, 0)
})

test_that("routines are reachable only through the registration table", {
  dll <- getLoadedDLLs()[["dyadix"]]
  expect_false(unclass(dll)$dynamicLookup)
  expect_error(.Call("dyadix_register_term_C", PACKAGE = "dyadix"))
  expect_error(.Call("find_from", 1, TRUE, 3, PACKAGE = "dyadix"))
  expect_equal(c(.Call(routine("find_from"), 1, TRUE, 3)), c(0, 1))
})

test_that("library failures become conditions with the C++ class vector and the call", {
  e <- condition_of(find_from(4, TRUE, 3))
  expect_identical(class(e), c("Rcpp::exception", "C++Error", "error", "condition"))
  expect_identical(conditionMessage(e), "The values that you want to find have to be below 3")
  expect_identical(names(unclass(e)), c("message", "call", "cppstack"))
  expect_identical(conditionCall(e), quote(find_from(4, TRUE, 3)))
  # Standard exceptions carry their own demangled type, e.g. from the matrix library.
  e <- condition_of(topk_indices(c(1, NaN), 1))
  expect_identical(class(e)[-1], c("C++Error", "error", "condition"))
  expect_match(class(e)[1], "^std::")
})

test_that("argument conversion failures are reported before the library runs and keep the RNG state", {
  set.seed(1)
  before <- .Random.seed
  expect_error(combinations_directed(integer(0)), "n must be a single value, not of length 0")
  expect_error(combinations_directed(c(2, 3)), "n must be a single value, not of length 2")
  expect_error(do_call_full_cpp(list(1:3), 1), "Not a matrix")
  expect_identical(.Random.seed, before)
  expect_equal(runif(1), {set.seed(1); runif(1)})
})
