# Per-dyad totals and degree-parameter updates, against their formulas written
# out in R and against glm with actor dummies.

# Per-dyad table (sender, receiver, y, exposure) of a network with sender and
# receiver effects (directed) or one effect per actor (undirected).
dyad_table <- function(n, directed, seed = 8) {
  set.seed(seed)
  pairs <- if (directed) combinations_directed(n) else combinations_undirected(n)
  a <- rnorm(n, 0, 0.5); r <- rnorm(n, 0, 0.5)
  b <- runif(nrow(pairs), 1, 3)
  eff <- if (directed) a[pairs[, 1]] + r[pairs[, 2]] else a[pairs[, 1]] + a[pairs[, 2]]
  cbind(pairs, rpois(nrow(pairs), b * exp(1 + eff)), b)
}

# The update formulas, actor by actor.
undirected_update <- function(data, theta) {
  n <- length(theta); s <- data[, 1]; r <- data[, 2]
  O <- sapply(1:n, function(j) sum(data[s == j, 3]) + sum(data[r == j, 3]))
  E <- sapply(1:n, function(j) sum(exp(theta[r[s == j]]) * data[s == j, 4]) + sum(exp(theta[s[r == j]]) * data[r == j, 4]))
  log(sqrt(exp(theta) * pmax(O, 1e-15) / pmax(E, 1e-15)))
}
directed_update <- function(data, alpha, beta) {
  n <- length(alpha); s <- data[, 1]; r <- data[, 2]
  out_o <- sapply(1:n, function(j) sum(data[s == j, 3]))
  out_e <- sapply(1:n, function(j) sum(exp(beta[r[s == j]]) * data[s == j, 4]))
  in_o <- sapply(1:n, function(j) sum(data[r == j, 3]))
  in_e <- sapply(1:n, function(j) sum(exp(alpha[s[r == j]]) * data[r == j, 4]))
  c(log(out_o / pmax(out_e, 1e-15)), log(in_o / pmax(in_e, 1e-15)))
}

test_that("get_data_degree sums events into their dyad rows", {
  from <- c(1, 3, 1, 2, 3, 1)
  to <- c(2, 1, 2, 3, 2, 3)
  y <- c(1, 2, 3, 4, 5, 6); b <- c(0.5, 1, 1.5, 2, 2.5, 3)
  for (directed in c(TRUE, FALSE)) {
    pairs <- if (directed) combinations_directed(3) else combinations_undirected(3)
    key <- function(s, r) if (directed) paste(s, r) else paste(pmin(s, r), pmax(s, r))
    rows <- match(key(from, to), key(pairs[, 1], pairs[, 2]))
    expected <- cbind(pairs, tabulate(rep(rows, y), nrow(pairs)), vapply(seq_len(nrow(pairs)), function(k) sum(b[rows == k]), 0))
    expect_equal(get_data_degree(from, to, y, b, 3, directed), expected, info = directed)
  }
  expect_equal(get_data_degree(numeric(0), numeric(0), numeric(0), numeric(0), 3, TRUE), cbind(combinations_directed(3), 0, 0))
})

test_that("update_degree and update_degree_directed follow their formulas", {
  und <- dyad_table(5, FALSE)
  theta <- c(-0.2, 0.1, 0, 0.3, -0.1)
  expect_equal(c(update_degree(und, theta + 0, 5, FALSE)), undirected_update(und, theta))
  # All observed totals zero: every O floors at 1e-15, theta moves half way to log(1e-15 / E).
  zero <- und; zero[, 3] <- 0
  expect_equal(c(update_degree(zero, theta + 0, 5)), undirected_update(zero, theta))
  dir <- dyad_table(4, TRUE)
  alpha <- c(0.1, -0.3, 0.2, 0); beta <- c(0, 0.4, -0.2, 0.1)
  expect_equal(c(update_degree_directed(dir, alpha, beta, 4)), directed_update(dir, alpha, beta))
  expect_equal(update_degree(dir, c(alpha, beta), 4, TRUE), update_degree_directed(dir, alpha, beta, 4))
  # An actor that sent nothing gets a sender parameter of -Inf.
  silent <- dir; silent[silent[, 1] == 2, 3] <- 0
  expect_equal(update_degree_directed(silent, alpha, beta, 4)[2], -Inf)
})

test_that("update_degree writes the undirected update into a double vector passed to it", {
  und <- dyad_table(4, FALSE)
  theta <- c(0.5, 0, 0, 0)
  result <- update_degree(und, theta, 4, FALSE)
  expect_equal(theta, c(result))
  # An integer vector is converted first and stays as it was.
  theta_int <- c(1L, 0L, 0L, 0L)
  update_degree(und, theta_int, 4, FALSE)
  expect_identical(theta_int, c(1L, 0L, 0L, 0L))
  # The directed update returns new values and leaves its input alone.
  dir <- dyad_table(3, TRUE)
  theta_dir <- rep(0, 6)
  update_degree(dir, theta_dir, 3, TRUE)
  expect_identical(theta_dir, rep(0, 6))
})

test_that("iterated degree updates reach glm with actor dummies", {
  # Directed: sender and receiver effects, alternating the two halves of the update.
  dir <- dyad_table(6, TRUE)
  alpha <- beta <- rep(0, 6)
  for (i in 1:300) {
    alpha <- update_degree_directed(dir, alpha, beta, 6)[1:6]
    beta <- update_degree_directed(dir, alpha, beta, 6)[7:12]
  }
  s <- factor(dir[, 1]); r <- factor(dir[, 2])
  fit <- glm(dir[, 3] ~ 0 + s + r, offset = log(dir[, 4]), family = poisson, control = list(epsilon = 1e-14))
  expect_equal(dir[, 4] * exp(alpha[dir[, 1]] + beta[dir[, 2]]), unname(fitted(fit)), tolerance = 1e-8)
  cf <- coef(fit)
  # glm's receiver effects are relative to receiver 1.
  expect_equal(alpha - alpha[1], unname(cf[1:6] - cf[1]), tolerance = 1e-8)
  expect_equal(beta - beta[1], c(0, unname(cf[7:11])), tolerance = 1e-8)
  # Undirected: one effect per actor, both actors of a dyad in the design.
  und <- dyad_table(6, FALSE)
  theta <- rep(0, 6)
  for (i in 1:300) theta <- c(update_degree(und, theta, 6, FALSE))
  Z <- t(apply(und[, 1:2], 1, function(p) tabulate(p, 6)))
  fit <- glm.fit(Z, und[, 3], offset = log(und[, 4]), family = poisson(), control = list(epsilon = 1e-14))
  expect_equal(theta, unname(fit$coefficients), tolerance = 1e-8)
})

test_that("update_degree_fast follows its formula on each side", {
  set.seed(12)
  m <- 40; n <- 5
  from <- sample(1:4, m, TRUE)            # actor 5 takes part in no event
  to <- (from %% 4) + 1
  ev <- rpois(m, 1); pred <- runif(m, 0.2, 2); w <- runif(m)
  theta <- rnorm(2 * n)
  total <- function(actors, v, wt) vapply(1:n, function(j) sum((v * wt)[actors == j]), 0)
  ratio <- function(actors, wt) log(pmax(total(actors, ev, wt), 1e-15) / pmax(total(actors, pred, wt), 1e-15))
  cases <- list(
    list(TRUE, TRUE, numeric(0), theta + c(ratio(from, 1), rep(0, n))),
    list(TRUE, FALSE, numeric(0), theta + c(rep(0, n), ratio(to, 1))),
    list(TRUE, TRUE, w, theta + c(ratio(from, w), rep(0, n))),
    list(TRUE, FALSE, w, theta + c(rep(0, n), ratio(to, w))))
  for (k in cases) {
    out <- update_degree_fast(from, to, ev, pred, k[[3]], theta, n, k[[1]], k[[2]])
    expect_named(out, "est_degree")
    expect_equal(c(out$est_degree), k[[4]])
  }
  th <- theta[1:n]
  both <- function(v, wt) total(from, v, wt) + total(to, v, wt)
  for (wt in list(numeric(0), w)) {
    wv <- if (length(wt)) wt else 1
    expected <- log(sqrt(pmax(both(ev, wv), 1e-15) * exp(th) / (pmax(both(pred, wv), 1e-15) / exp(th))))
    out <- update_degree_fast(from, to, ev, pred, wt, th, n, FALSE, TRUE)$est_degree
    expect_equal(c(out), expected)
    expect_equal(out[5], th[5])   # no events: both totals floored alike
  }
})

test_that("degree error messages", {
  und <- dyad_table(3, FALSE)
  cases <- list(
    list(quote(update_degree_fast(1:2, 1, 1:2, 1:2, numeric(0), rep(0, 3), 3, FALSE, TRUE)),
         "from_v, to_v, event_v, and prediction_v must have the same length."),
    list(quote(update_degree_fast(1:2, 2:3, 1:2, 1:2, 1, rep(0, 3), 3, FALSE, TRUE)),
         "weights vector must either be empty or match the length of other inputs."),
    list(quote(update_degree_fast(1:2, 2:3, 1:2, 1:2, numeric(0), rep(0, 3), 3, TRUE, TRUE)),
         "est_degree has incorrect size. Expected 6 but got 3"),
    list(quote(update_degree_fast(c(1, 4), 2:3, 1:2, 1:2, numeric(0), rep(0, 6), 3, TRUE, TRUE)),
         "Sender index out of bounds in update_degree_fast."),
    list(quote(update_degree_fast(1:2, c(0, 1), 1:2, 1:2, numeric(0), rep(0, 6), 3, TRUE, FALSE)),
         "Receiver index out of bounds in update_degree_fast."),
    # Undirected: either actor out of range is caught, not only the larger one.
    list(quote(update_degree_fast(c(1, 0), c(2, 3), 1:2, 1:2, numeric(0), rep(0, 3), 3, FALSE, TRUE)),
         "Node index out of bounds in update_degree_fast (undirected)."),
    list(quote(update_degree_fast(c(1, 2), c(2, -1), 1:2, 1:2, numeric(0), rep(0, 3), 3, FALSE, TRUE)),
         "Node index out of bounds in update_degree_fast (undirected)."),
    list(quote(update_degree_fast(c(1, 4), c(2, 1), 1:2, 1:2, numeric(0), rep(0, 3), 3, FALSE, TRUE)),
         "Node index out of bounds in update_degree_fast (undirected)."),
    list(quote(update_degree_fast(1, 2, 1, 1, numeric(0), rep(0, 3), -3, FALSE, TRUE)),
         "n_nodes must be a non-negative whole number"),
    list(quote(get_data_degree(1, 1, 1, 1, 3, TRUE)), "There are no self-loops allowed 1 to 1 is thus not possible"),
    list(quote(get_data_degree(1, 4, 1, 1, 3, TRUE)), "The values that you want to find have to be below 3"),
    list(quote(get_data_degree(0, 2, 1, 1, 3, FALSE)), "get_data_degree: from must hold actor numbers from 1, position 1 does not"),
    list(quote(get_data_degree(c(1, 2), c(2, NA), 1:2, 1:2, 3, FALSE)),
         "get_data_degree: to must hold actor numbers from 1, position 2 does not"),
    list(quote(get_data_degree(1:2, 2:3, 1, 1:2, 3, FALSE)), "get_data_degree: y must have 2 elements (one per element of from), got 1"),
    list(quote(get_data_degree(1, 2, 1, 1, -3, FALSE)), "get_data_degree: n_nodes must not be negative, got -3"),
    list(quote(update_degree(und, rep(0, 2), 3, FALSE)), "update_degree: est_degree must have 3 elements (one per actor), got 2"),
    list(quote(update_degree(und, rep(0, 3), 3, TRUE)),
         "update_degree: est_degree must have 6 elements (n sender then n receiver parameters), got 3"),
    list(quote(update_degree(und, rep(0, 2), 2, FALSE)), "update_degree: row 2 of data holds an actor number outside 1..2"),
    list(quote(update_degree(und[, 1:3], rep(0, 3), 3, FALSE)),
         "update_degree: data must have 4 columns (sender, receiver, observed total, exposure), got 3"),
    list(quote(update_degree_directed(und, rep(0, 3), rep(0, 2), 3)),
         "update_degree_directed: in_est must have 3 elements (one receiver parameter per actor), got 2"),
    list(quote(update_degree_directed(rbind(c(0, 1, 1, 1)), rep(0, 3), rep(0, 3), 3)),
         "update_degree_directed: row 1 of data holds an actor number outside 1..3"))
  for (k in cases) {
    e <- condition_of(eval(k[[1]]))
    expect_false(is.null(e), info = deparse(k[[1]]))
    expect_identical(conditionMessage(e), k[[2]])
  }
  # A failed update leaves the caller's vector untouched.
  theta <- c(0.5, 0.5)
  expect_error(update_degree(und, theta, 2, FALSE))
  expect_identical(theta, c(0.5, 0.5))
})
