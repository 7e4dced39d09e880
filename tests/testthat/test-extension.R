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
