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
