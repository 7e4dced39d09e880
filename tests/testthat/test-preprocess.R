# Preprocessing: worked examples, input checks and messages.

ev <- function(...) matrix(c(...), ncol = 4, byrow = TRUE)

test_that("the two-actor durational example, row for row", {
  out <- preprocess(ev(1, 1, 2, 1, 3, 1, 2, 0), character(0), list(), character(0), 2,
                    ignore_availability = TRUE, closing_time = 5)
  expect_equal(out, rbind(c(1, 0, 1, 0, 1, 1, 2, 1, 1), c(3, 1, 1, 1, 1, 1, 2, 1, 1),
                          c(5, 3, 1, 0, 0, 1, 2, 1, 1), c(5, 0, 2, 0, 0, 2, 1, 1, 1)))
})

test_that("no events give an empty table with the term columns, whatever else is passed", {
  empty <- matrix(numeric(0), 0, 4)
  expect_equal(dim(preprocess(empty, c("a", "b"), list(1, 2), "x", 3)), c(0, 11))
  expect_equal(dim(preprocess_rem(empty, "inertia", list(), character(0), 3, windows = c(x = 1))), c(0, 10))
})

test_that("a constant and a time-varying covariate enter their columns", {
  m0 <- matrix(1:9, 3, 3)
  m2 <- matrix(10 * (1:9), 3, 3)
  out <- preprocess_rem(ev(1, 1, 2, 1, 3, 2, 3, 1), c("age", "tie"),
                        list(m0, list("0" = m0, " 2 " = m2)), c("identity", "identity"), 3,
                        closing_time = 4)
  dyad12 <- out[out[, 6] == 1 & out[, 7] == 2, , drop = FALSE]
  expect_equal(dyad12[, 10], rep(m0[1, 2], nrow(dyad12)))
  # The second covariate switches to the measurement at time 2 for every dyad.
  expect_equal(dyad12[dyad12[, 2] < 2, 11], rep(m0[1, 2], sum(dyad12[, 2] < 2)))
  expect_equal(dyad12[dyad12[, 2] >= 2, 11], rep(m2[1, 2], sum(dyad12[, 2] >= 2)))
  expect_true(all(out[out[, 2] == 2, 1] > 2))
})

test_that("error messages", {
  m <- diag(3)
  one <- ev(1, 1, 2, 1)
  cases <- list(
    list(quote(preprocess(one, "x", list(list(" " = m)), "identity", 3)),
         "Empty measurement time found for parsing change points during validation"),
    list(quote(preprocess(one, "x", list(list(" 1a" = m)), "identity", 3)),
         paste0("All names of the 'data' list must be numeric while parsing change points during validation: ",
                "' 1a'. (trailing characters). Please ensure all names in your covariate data list reflect ",
                "valid numeric measurement times.")),
    list(quote(preprocess(one, "x", list(list("abc" = m)), "identity", 3)),
         paste0("All names of the 'data' list must be numeric while parsing change points during validation: ",
                "'abc'. (stod). Please ensure all names in your covariate data list reflect ",
                "valid numeric measurement times.")),
    list(quote(preprocess(one, c("x", "y"), list(NULL, list("2" = m)), c("identity", "identity"), 3)),
         "The first measurement of a time-varying covariate (index 2) must be at or before the first event time (1.000000)."),
    list(quote(preprocess(one, "x", list(list("0.5" = m)), "identity", 3)),
         paste0("No measurement time found at or before the current time (0.000000). Please ensure each ",
                "time-varying covariate list contains at least one key <= current_time.")),
    list(quote(preprocess(ev(1, 2, 2, 1), character(0), list(), character(0), 3)), "Self-loops are not allowed."),
    list(quote(preprocess(one, character(0), list(), character(0), 3, windows = c("5x" = 1))),
         paste0("All names of the 'data' list must be numeric while parsing window length: '5x'. ",
                "(trailing characters). Please ensure all names in your covariate data list reflect ",
                "valid numeric measurement times.")),
    # Input the library checks before any work.
    list(quote(preprocess(one, c("x", "y"), list(NULL), c("identity", "identity"), 3)),
         paste0("The covariate list has 1 elements, but there are 2 term names: give one element ",
                "(NULL, a matrix or a list of matrices) per term")),
    list(quote(preprocess_rem(one, c("x", "y"), list(NULL, NULL), "identity", 3)),
         "There are 1 transformation names for 2 covariate list elements: give one transformation name per element"),
    list(quote(preprocess(one[, 1:3, drop = FALSE], character(0), list(), character(0), 3)),
         "The event matrix needs 4 columns (time, sender, receiver, event kind), got 3"),
    list(quote(preprocess(ev(1, 0, 2, 1), character(0), list(), character(0), 3)),
         "Senders must be whole numbers between 1 and 3 (the number of actors) (event row 1)"),
    list(quote(preprocess_rem(ev(1, 1, 2, 1, 2, 1, 2.5, 1), character(0), list(), character(0), 3)),
         "Receivers must be whole numbers between 1 and 3 (the number of actors) (event row 2)"),
    list(quote(preprocess(ev(1, 1, NaN, 1), character(0), list(), character(0), 3)),
         "Receivers must be whole numbers between 1 and 3 (the number of actors) (event row 1)"),
    list(quote(preprocess_rem(ev(1, 1, 4, 1), character(0), list(), character(0), 3)),
         "Receivers must be whole numbers between 1 and 3 (the number of actors) (event row 1)"),
    list(quote(preprocess(ev(Inf, 1, 2, 1), character(0), list(), character(0), 3)),
         "Event times must be finite numbers (event row 1)"),
    list(quote(preprocess(ev(1, 1, 2, -1), character(0), list(), character(0), 3)),
         "Event kinds must be non-negative whole numbers (event row 1)"),
    list(quote(preprocess(one, character(0), list(), character(0), 3, windows = c("5" = NaN))),
         "Window ids (the values of the windows vector) must be finite whole numbers")
  )
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_s3_class(e, "error")
    expect_identical(conditionMessage(e), case[[2]], info = deparse(case[[1]])[1])
  }
})
