# A second package registers term functions through dyadix's C-callable entry
# point (tests/extension, installed by `make test`); models use them by name.

test_that("terms registered by another package resolve by name, longer names first", {
  skip_if_not_installed("dyadixext")
  expect_silent(loadNamespace("dyadixext"))
  events <- rbind(c(1, 1, 2, 1), c(2, 2, 1, 1), c(3, 1, 2, 1), c(4, 3, 1, 1), c(5, 1, 3, 1))
  terms <- c("inertia", "ext_event_count", "reciprocity", "reciprocity_weighted")
  out <- preprocess_rem(events, terms, vector("list", 4), rep("identity", 4), 3, closing_time = 6)
  stat <- function(k) out[, 9 + k]
  expect_true(any(stat(1) > 0))
  expect_equal(stat(2), stat(1))
  # "reciprocity" stays the built-in; the longer registered name wins for "reciprocity_weighted".
  expect_true(any(stat(3) > 0))
  expect_equal(stat(4), 2 * stat(3))
})

test_that("registered terms honour every transformation through the installed interface", {
  skip_if_not_installed("dyadixext")
  loadNamespace("dyadixext")
  events <- rbind(c(1, 1, 2, 1), c(2, 2, 1, 1), c(3, 1, 2, 1), c(4, 3, 1, 1), c(5, 1, 2, 1))
  for (transformation in c("identity", "log", "bin", "sig", "recip")) {
    out <- preprocess_rem(events, c("inertia", "ext_event_count", "reciprocity", "reciprocity_weighted"),
                          vector("list", 4), rep(transformation, 4), 3, closing_time = 6)
    # The same raw counts as the built-ins (twice the reciprocity count), transformed alike.
    expect_equal(out[, 11], out[, 10], info = transformation)
    raw <- 2 * c(identity = identity, log = expm1, bin = identity, sig = function(v) v / (1 - v),
                 recip = function(v) 1 / v - 1)[[transformation]](out[, 12])
    f <- c(identity = identity, log = log1p, bin = function(s) as.numeric(s > 0), sig = function(s) s / (s + 1),
           recip = function(s) 1 / (1 + s))[[transformation]]
    expect_equal(out[, 13], f(raw), info = transformation)
  }
})
