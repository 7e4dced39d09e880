# Temporary stand-in for the fitting engine, with the engine's signatures and
# results, built on glm and survival. Removed when the engine lands.

fit_control <- function(tol = 1e-9, maxit = 100, trace = FALSE) {
  if (!is.numeric(tol) || length(tol) != 1 || is.na(tol) || tol <= 0)
    stop("tol must be one positive number", call. = FALSE)
  if (!is.numeric(maxit) || length(maxit) != 1 || is.na(maxit) || maxit < 1)
    stop("maxit must be one whole number of at least 1", call. = FALSE)
  if (!is.logical(trace) || length(trace) != 1 || is.na(trace))
    stop("trace must be TRUE or FALSE", call. = FALSE)
  list(tol = tol, maxit = as.integer(maxit), trace = trace)
}

fit_poisson <- function(X, y, exposure, sender = NULL, receiver = NULL, n_senders = 0L,
                        n_receivers = 0L, control = fit_control(), progress = FALSE) {
  p <- ncol(X)
  d <- data.frame(y = y, off = log(exposure))
  rhs <- if (p) "X" else character(0)
  d$X <- X
  if (!is.null(sender)) {
    d$S <- factor(sender, levels = seq_len(n_senders))
    rhs <- c(rhs, "S")
  }
  if (!is.null(receiver)) {
    d$R <- factor(receiver, levels = seq_len(n_receivers))
    rhs <- c(rhs, "R")
  }
  f <- stats::as.formula(paste("y ~ 0 +", if (length(rhs)) paste(rhs, collapse = " + ") else "1",
                               "+ offset(off)"))
  if (!length(rhs)) f <- y ~ 0 + offset(off)
  g <- stats::glm(f, family = stats::poisson(), data = d,
                  control = stats::glm.control(epsilon = 1e-12, maxit = 100))
  cf <- stats::coef(g)
  V <- stats::vcov(g)
  xi <- seq_len(p)
  beta <- stats::setNames(cf[xi], colnames(X))
  vc <- V[xi, xi, drop = FALSE]
  dimnames(vc) <- list(colnames(X), colnames(X))
  rest <- cf[-xi]
  if (!p) rest <- cf
  se <- re <- NULL
  if (!is.null(sender)) {
    se <- rest[seq_len(n_senders)]
    rest <- rest[-seq_len(n_senders)]
  }
  if (!is.null(receiver)) {
    re <- rest
    if (!is.null(sender)) re <- c(0, rest)
  }
  mu <- stats::fitted(g)
  list(coefficients = beta, vcov = vc, sender_effects = unname(se), receiver_effects = unname(re),
       loglik = sum(stats::dpois(y, mu, log = TRUE)), df = sum(!is.na(cf)),
       iterations = g$iter, converged = g$converged, fitted = unname(mu))
}

fit_ordinal <- function(X, start, end, event, control = fit_control(), progress = FALSE) {
  fit <- survival::coxph(survival::Surv(start, end, event) ~ X, ties = "breslow",
                         control = survival::coxph.control(eps = 1e-10, toler.chol = 1e-12, iter.max = 100))
  beta <- stats::setNames(unname(stats::coef(fit)), colnames(X))
  vc <- unname(stats::vcov(fit))
  dimnames(vc) <- list(colnames(X), colnames(X))
  list(coefficients = beta, vcov = vc, sender_effects = NULL, receiver_effects = NULL,
       loglik = fit$loglik[2], df = length(beta), iterations = fit$iter,
       converged = fit$iter < 100, fitted = NULL)
}
