# Covariate schedules read once per model, and term properties decided from
# the resolved term name.

ev <- function(...) matrix(c(...), ncol = 4, byrow = TRUE)

test_that("time-varying covariates follow their measurement times, whatever the list order", {
  set.seed(3)
  n <- 4
  m <- lapply(1:3, function(i) matrix(rnorm(n * n), n, n))
  events <- cbind(c(0.5, 1.5, 2.5, 3.5, 4.5), c(1, 2, 3, 4, 1), c(2, 3, 4, 1, 3), 1)
  run <- function(covariate) preprocess_rem(events, "x", list(covariate), "identity", n, closing_time = 5)
  in_order <- run(list("0" = m[[1]], "2" = m[[2]], "4" = m[[3]]))
  # The matrix in force on each interval, from its start time.
  in_force <- function(t) m[[findInterval(t, c(0, 2, 4))]]
  expected <- mapply(function(t, s, r) in_force(t)[s, r], in_order[, 2], in_order[, 6], in_order[, 7])
  expect_equal(in_order[, 10], expected)
  expect_identical(run(list("4" = m[[3]], "0" = m[[1]], "2" = m[[2]])), in_order)
  expect_identical(run(list("2" = m[[2]], "4" = m[[3]], "0" = m[[1]])), in_order)
})

test_that("two measurements of one covariate at the same time are an error", {
  m <- diag(3)
  for (names in list(c("0", "1", "1"), c("1", "0", "1.0"))) {
    covariate <- setNames(list(m, 2 * m, 3 * m), names)
    for (call in list(
      quote(preprocess_rem(ev(1, 1, 2, 1), c("a", "x"), list(NULL, covariate), c("identity", "identity"), 3)),
      quote(preprocess(ev(1, 1, 2, 1), c("a", "x"), list(NULL, covariate), c("identity", "identity"), 3))))
      expect_error(eval(call), "covariate (index 2) has two measurements at time 1.000000", fixed = TRUE)
  }
})

test_that("participation shifts are never transformed and start at 0", {
  events <- ev(1, 1, 2, 1, 2, 2, 1, 1, 3, 3, 1, 1, 4, 1, 3, 1)
  shifts <- c("psABBA", "psABBY", "psABAY", "psABXA", "psABXB", "psABXY")
  run <- function(transformation)
    preprocess_rem(events, shifts, vector("list", 6), rep(transformation, 6), 3, closing_time = 5)
  plain <- run("identity")
  expect_true(all(plain[plain[, 2] == 0, 10:15] == 0))
  for (transformation in c("log", "bin", "sig", "recip")) expect_identical(run(transformation), plain)
})

test_that("a term reads the ongoing history when its resolved name is a current term", {
  # Actor 1 interacts with 2, then with 3: at the second end its ongoing
  # out-degree drops to 0 while its full out-degree stays 1.
  events <- ev(1, 1, 2, 1, 2, 1, 2, 0, 3, 1, 3, 1, 4, 1, 3, 0)
  dyad12 <- function(term) {
    out <- preprocess(events, term, list(NULL), "bin", 3, ignore_availability = TRUE, closing_time = 5)
    out[out[, 6] == 1 & out[, 7] == 2, 10]
  }
  for (term in c("current_degree_out_sender", "x_current_degree_out_sender"))
    expect_equal(dyad12(term), c(0, 1, 0, 1, 0), info = term)
})
