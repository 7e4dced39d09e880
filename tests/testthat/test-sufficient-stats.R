# Block cross-products against crossprod of an explicitly built design matrix.

# Events among n actors, self-loops included, with weights, covariates and slices 0..4.
events_fixture <- function(m = 80, n = 5, d = 3, seed = 5) {
  set.seed(seed)
  from <- sample(n, m, TRUE)
  to <- sample(n, m, TRUE)
  list(n = n, from = from, to = to, w = runif(m, 0.5, 2), x = matrix(rnorm(m * d), m, d),
       slice = sample(0:4, m, TRUE, prob = c(1, 3, 3, 3, 3)))
}

# Actor part of the design: a one at the sender's column and one at the receiver's
# (receiver columns follow the n sender columns when directed).
actor_design <- function(from, to, n, directed) {
  f <- if (directed) 2 * n else n
  Z <- matrix(0, length(from), f)
  for (i in seq_along(from)) {
    r <- if (directed) n + to[i] else to[i]
    Z[i, from[i]] <- Z[i, from[i]] + 1
    Z[i, r] <- Z[i, r] + 1
  }
  Z
}

# Slice part: effect k for slice k (all_slices) or for slice k + 1 (slice 1 the reference).
slice_design <- function(slice, n_slices, all_slices) {
  e <- if (all_slices) n_slices else max(n_slices - 1, 0)
  k <- if (all_slices) slice else slice - 1
  S <- matrix(0, length(slice), e)
  for (i in seq_along(slice)) if (k[i] >= 1) S[i, k[i]] <- 1
  S
}

test_that("get_A_B_C_exact equals the blocks of crossprod of [actors | covariates]", {
  ev <- events_fixture()
  for (directed in c(TRUE, FALSE)) {
    Z <- cbind(actor_design(ev$from, ev$to, ev$n, directed), ev$x)
    full <- crossprod(Z, ev$w * Z)
    f <- if (directed) 2 * ev$n else ev$n
    out <- get_A_B_C_exact(cbind(ev$from, ev$to, ev$w, ev$x), ev$n, directed)
    expect_named(out, c("A", "B", "C"))
    expect_equal(out$A, full[1:f, 1:f], info = directed)
    expect_equal(out$B, full[1:f, f + 1:3], info = directed)
    expect_equal(out$C, full[f + 1:3, f + 1:3], info = directed)
  }
})

test_that("get_A_B_C_D_E_F_exact equals the blocks of crossprod of [covariates | actors | slices]", {
  ev <- events_fixture()
  for (directed in c(TRUE, FALSE)) for (all_slices in c(TRUE, FALSE)) {
    A <- actor_design(ev$from, ev$to, ev$n, directed)
    S <- slice_design(ev$slice, 4, all_slices)
    full <- crossprod(cbind(ev$x, A, S), ev$w * cbind(ev$x, A, S))
    ix <- 1:3; ia <- 3 + seq_len(ncol(A)); is <- 3 + ncol(A) + seq_len(ncol(S))
    out <- get_A_B_C_D_E_F_exact(ev$from, ev$to, ev$w, ev$x, ev$slice, 4, ev$n, directed, all_slices)
    info <- paste(directed, all_slices)
    expect_named(out, c("A_mat", "B_mat", "C_mat", "D_mat", "E_mat", "F_mat"))
    expect_equal(out$A_mat, full[ix, ix], info = info)
    expect_equal(out$B_mat, full[ia, ia], info = info)
    expect_equal(out$C_mat, matrix(diag(full[is, is])), info = info)
    expect_equal(full[is, is], diag(c(out$C_mat)), info = info)   # the slice block is diagonal
    expect_equal(out$D_mat, full[ia, ix], info = info)
    expect_equal(out$E_mat, full[ix, is], info = info)
    expect_equal(out$F_mat, full[ia, is], info = info)
  }
})

test_that("cross-product edge cases: shapes, ignored weights, self-loops, slices without an effect", {
  ev <- events_fixture(m = 30)
  m <- length(ev$from)
  zero <- function(r, c) matrix(0, r, c)
  # Weights of another length count as 1 everywhere.
  expect_equal(get_A_B_C_D_E_F_exact(ev$from, ev$to, 1, ev$x, ev$slice, 4, 5, TRUE, TRUE),
               get_A_B_C_D_E_F_exact(ev$from, ev$to, rep(1, m), ev$x, ev$slice, 4, 5, TRUE, TRUE))
  # No covariates: empty covariate blocks of the documented shapes.
  out <- get_A_B_C_D_E_F_exact(ev$from, ev$to, ev$w, zero(m, 0), ev$slice, 4, 5, FALSE, FALSE)
  expect_equal(lapply(out, dim), list(A_mat = c(0L, 0L), B_mat = c(5L, 5L), C_mat = c(3L, 1L),
                                      D_mat = c(5L, 0L), E_mat = c(0L, 3L), F_mat = c(5L, 3L)))
  # No events: zero blocks.
  out <- get_A_B_C_D_E_F_exact(numeric(0), numeric(0), numeric(0), zero(0, 2), numeric(0), 0, 3, TRUE, TRUE)
  expect_equal(out, list(A_mat = zero(2, 2), B_mat = zero(6, 6), C_mat = zero(0, 1), D_mat = zero(6, 2),
                         E_mat = zero(2, 0), F_mat = zero(6, 0)))
  expect_equal(get_A_B_C_exact(zero(0, 5), 3, TRUE), list(A = zero(6, 6), B = zero(6, 2), C = zero(2, 2)))
  expect_equal(get_A_B_C_exact(zero(0, 2), 2, FALSE), list(A = zero(2, 2), B = zero(2, 0), C = zero(0, 0)))
  # An undirected self-loop puts 4t on one diagonal cell; a directed one hits sender and receiver rows.
  expect_equal(get_A_B_C_exact(cbind(2, 2, 1.5, 1), 3, FALSE)$A, diag(c(0, 6, 0)))
  expect_equal(which(get_A_B_C_exact(cbind(1, 3, 1, 1), 3, TRUE)$A != 0), c(1, 6, 31, 36))
  expect_equal(which(get_A_B_C_exact(cbind(3, 1, 1, 1), 3, TRUE)$A != 0), c(15, 16, 21, 22))
  # Slice 1 without all_slices, and slices mapping below the first effect, add to no slice block.
  for (case in list(list(1, FALSE), list(0, TRUE), list(0, FALSE), list(0.5, FALSE))) {
    out <- get_A_B_C_D_E_F_exact(1, 2, 2, matrix(1), case[[1]], 3, 2, TRUE, case[[2]])
    expect_equal(sum(abs(out$C_mat)) + sum(abs(out$F_mat)) + sum(abs(out$E_mat)), 0, info = case[[1]])
    expect_equal(out$B_mat[1, 1], 2)
  }
})

test_that("cross-product error messages", {
  ev <- events_fixture(m = 10)
  x <- ev$x
  cases <- list(
    list(quote(get_A_B_C_exact(cbind(c(1, 0), 2, 1, 1), 3, TRUE)), "Node indices out of bounds in get_A_B_C_exact."),
    list(quote(get_A_B_C_exact(cbind(1, 4, 1, 1), 3, FALSE)), "Node indices out of bounds in get_A_B_C_exact."),
    list(quote(get_A_B_C_exact(cbind(NaN, 1, 1, 1), 3, FALSE)), "Node indices out of bounds in get_A_B_C_exact."),
    list(quote(get_A_B_C_exact(cbind(1, 2, 1), 3, FALSE)),
         "get_A_B_C_exact: data must have at least 4 columns (sender, receiver, weight, covariates), got 3"),
    list(quote(get_A_B_C_exact(cbind(1, 2, 1, 1), -1, FALSE)), "get_A_B_C_exact: n_nodes must not be negative, got -1"),
    list(quote(get_A_B_C_D_E_F_exact(c(1, 2), 1, 1, x[1:2, ], c(1, 1), 2, 3, TRUE, TRUE)),
         "from_v, to_v, and time_slices must have the same length."),
    list(quote(get_A_B_C_D_E_F_exact(1, 2, 1, x[1:2, ], 1, 2, 3, TRUE, TRUE)),
         "Covariates matrix must have the same number of rows as the number of events."),
    list(quote(get_A_B_C_D_E_F_exact(c(1, 0), c(2, 2), 1, x[1:2, ], c(1, 1), 2, 3, TRUE, TRUE)),
         "Node indices must be between 1 and n_nodes. Found indices: 0, 2"),
    list(quote(get_A_B_C_D_E_F_exact(3, -2, 1, x[1, , drop = FALSE], 1, 2, 3, FALSE, TRUE)),
         "Node indices must be between 1 and n_nodes. Found indices: 3, -2"),
    list(quote(get_A_B_C_D_E_F_exact(1, 4, 1, x[1, , drop = FALSE], 1, 2, 3, FALSE, TRUE)),
         "Node indices must be between 1 and n_nodes. Found indices: 1, 4"),
    list(quote(get_A_B_C_D_E_F_exact(1, 2, 1, x[1, , drop = FALSE], 5, 4, 3, TRUE, TRUE)),
         "Time slice index out of bounds: 5"),
    list(quote(get_A_B_C_D_E_F_exact(1, 2, 1, x[1, , drop = FALSE], 5, 4, 3, TRUE, FALSE)),
         "Time slice index out of bounds: 4"),
    list(quote(get_A_B_C_D_E_F_exact(1, 2, 1, x[1, , drop = FALSE], 1, 0, 3, TRUE, TRUE)),
         "Time slice index out of bounds: 1"),
    list(quote(get_A_B_C_D_E_F_exact(c(1, 1), c(2, 2), 1, x[1:2, ], c(1, NA), 2, 3, TRUE, TRUE)),
         "get_A_B_C_D_E_F_exact: time_slices must hold slice numbers, got NaN at event 2"),
    list(quote(get_A_B_C_D_E_F_exact(1, 2, 1, x[1, , drop = FALSE], 1, -1, 3, TRUE, TRUE)),
         "n_slices must be a non-negative whole number"),
    list(quote(get_A_B_C_D_E_F_exact(1, 2, 1, x[1, , drop = FALSE], 1, 2, NA, TRUE, TRUE)),
         "n_nodes must be a non-negative whole number"))
  for (k in cases) {
    e <- condition_of(eval(k[[1]]))
    expect_false(is.null(e), info = deparse(k[[1]]))
    expect_identical(conditionMessage(e), k[[2]])
  }
})
