# Small seeded event streams for the modelling-interface tests.

# Relational events among n actors, distinct times, biased towards repeats
# and replies so that inertia and reciprocity carry signal.
rem_stream <- function(seed, n = 5, m = 80, labels = seq_len(n)) {
  set.seed(seed)
  s <- r <- integer(m)
  for (k in seq_len(m)) {
    if (k > 1 && runif(1) < 0.4) {
      if (runif(1) < 0.5) { s[k] <- r[k - 1]; r[k] <- s[k - 1] } else { s[k] <- s[k - 1]; r[k] <- r[k - 1] }
    } else {
      p <- sample.int(n, 2)
      s[k] <- p[1]; r[k] <- p[2]
    }
  }
  data.frame(time = cumsum(rexp(m, 2)), sender = labels[s], receiver = labels[r], stringsAsFactors = FALSE)
}

# Durational interactions among n actors with busy actors: one row per
# interaction (sender, receiver, start, end); no actor is in two at once.
dem_stream <- function(seed, n = 6, m = 60) {
  set.seed(seed)
  busy_until <- numeric(n)
  t <- 0
  rows <- list()
  while (length(rows) < m) {
    t <- t + rexp(1, 3)
    free <- which(busy_until < t)
    if (length(free) < 2) next
    p <- if (length(rows) && runif(1) < 0.3 && all(c(rows[[length(rows)]]$sender, rows[[length(rows)]]$receiver) %in% free))
      c(rows[[length(rows)]]$receiver, rows[[length(rows)]]$sender) else sample(free, 2)
    d <- rexp(1, 1.5)
    busy_until[p] <- t + d
    rows[[length(rows) + 1]] <- data.frame(sender = p[1], receiver = p[2], start = t, end = t + d)
  }
  do.call(rbind, rows)
}

# Interactions that may overlap (an actor in several at once), never two of
# one dyad (undirected: of one pair) at once.
overlapping_stream <- function(seed, n, m, digits = NULL, end_rate = 0.7, directed = TRUE) {
  set.seed(seed)
  start <- cumsum(rexp(m, 2))
  end <- start + rexp(m, end_rate)
  # Rounded: starts and ends tie at one time.
  if (!is.null(digits)) {
    start <- round(start, digits)
    end <- round(end, digits) + 10^-digits
  }
  s <- sample.int(n, m, replace = TRUE)
  r <- (s + sample.int(n - 1, m, replace = TRUE) - 1) %% n + 1
  key <- if (directed) s * n + r else pmin(s, r) * n + pmax(s, r)
  keep <- rep(TRUE, m)
  for (k in seq_len(m)) {
    before <- which(keep[seq_len(k - 1)] & key[seq_len(k - 1)] == key[k])
    if (length(before) && any(end[before] >= start[k])) keep[k] <- FALSE
  }
  data.frame(sender = s, receiver = r, start = start, end = end)[keep, ]
}

# Log-likelihood of the rates of a glm Poisson fit with offset log(exposure):
# sum over events of the log rate minus the integrated rate (exposure * rate).
glm_rate_loglik <- function(g) {
  rate <- fitted(g) / exp(g$offset)
  sum(g$y * log(rate)) - sum(exp(g$offset) * rate)
}

# Poisson fit with glm on given columns, for comparison.
glm_fit <- function(y, X, exposure, extra = NULL) {
  d <- data.frame(y = y, off = log(exposure))
  d$X <- X
  if (is.null(extra)) return(glm(y ~ X + offset(off), family = poisson(), data = d,
                                 control = glm.control(epsilon = 1e-12, maxit = 100)))
  d$S <- factor(extra$sender)
  d$R <- factor(extra$receiver)
  f <- switch(extra$effects, sender = y ~ 0 + X + S + offset(off), receiver = y ~ 0 + X + R + offset(off),
              both = y ~ 0 + X + S + R + offset(off))
  glm(f, family = poisson(), data = d, control = glm.control(epsilon = 1e-12, maxit = 100))
}

expect_matches_glm <- function(fit_coef, fit_se, g, p = length(fit_coef), offset = 1) {
  idx <- offset + seq_len(p) - 1
  expect_equal(unname(fit_coef), unname(coef(g)[idx]), tolerance = 1e-6)
  expect_equal(unname(fit_se), unname(sqrt(diag(vcov(g)))[idx]), tolerance = 1e-6)
}
