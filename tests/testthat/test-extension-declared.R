# A term of another package behaves as it declares at registration, whatever
# its name suggests (tests/extension: "ext_inertia_like" counts reverse events
# in a window and declares so; "ext_guessed_inertia_like" is the same function
# registered by name alone, which reads as a count of the dyad's own events).

test_that("a declared extension term keeps the declared raw-value rule under every transformation", {
  skip_if_not_installed("dyadixext")
  loadNamespace("dyadixext")
  # Events 2->1 at 1 and 2, 1->3 at 3; each leaves the 5-unit window 5 later.
  events <- rbind(c(1, 2, 1, 1), c(2, 2, 1, 1), c(3, 1, 3, 1),
                  c(6, 2, 1, 11), c(7, 2, 1, 11), c(8, 1, 3, 11))
  terms <- c("reciprocity_wt5", "ext_inertia_like_wt5", "ext_guessed_inertia_like_wt5")
  table <- function(transformation)
    preprocess_rem(events, terms, vector("list", 3), rep(transformation, 3), 3, windows = c("5" = 1),
                   closing_time = 10)
  for (transformation in c("identity", "log", "bin", "sig", "recip")) {
    out <- table(transformation)
    expect_equal(out[, 11], out[, 10], info = transformation)
  }
  # With "bin" a value that falls is recomputed from the raw-value rule: on
  # 1->2 the first expiry leaves one reverse event (still 1), while the rule
  # guessed from the name counts 1->2 events (none) and drops to 0 early.
  out <- table("bin")
  # Columns: end, start, dyad, status, event, first actor, second actor, ..., terms from 10.
  dyad12 <- out[, 6] == 1 & out[, 7] == 2
  between <- dyad12 & out[, 2] >= 6 & out[, 1] <= 7
  expect_true(any(between))
  expect_equal(out[between, 10], rep(1, sum(between)))
  expect_equal(out[between, 12], rep(0, sum(between)))
})
