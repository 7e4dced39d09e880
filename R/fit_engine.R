# Fitting engine under rem() and dem(): Poisson regression on the interval
# table with optional sender and receiver fixed effects (never as dummy
# columns), and the ordinal likelihood (conditional logit over risk sets,
# Breslow ties). Both run damped Newton steps in the native library; here the
# arguments are checked, with messages naming the argument, and the results
# are named and completed.

fit_control <- function(tol = 1e-9, maxit = 100, trace = FALSE) {
  if (!is.numeric(tol) || length(tol) != 1 || !is.finite(tol) || tol <= 0)
    stop("tol must be a single positive finite number", call. = FALSE)
  if (!is.numeric(maxit) || length(maxit) != 1 || !is.finite(maxit) || maxit < 1 ||
      maxit != trunc(maxit) || maxit > .Machine$integer.max)
    stop("maxit must be a single whole number >= 1", call. = FALSE)
  if (!is.logical(trace) || length(trace) != 1 || is.na(trace))
    stop("trace must be TRUE or FALSE", call. = FALSE)
  list(tol = as.numeric(tol), maxit = as.integer(maxit), trace = trace)
}

# Fit settings of rem() and dem(), checked with messages naming the setting
# and its value.
rem_control <- function(tol = 1e-9, maxit = 100, trace = FALSE) {
  if (!is.numeric(tol) || length(tol) != 1 || !is.finite(tol) || tol <= 0)
    input_error("'tol' must be one positive finite number (the convergence tolerance), not ", value_text(tol))
  if (!is.numeric(maxit) || length(maxit) != 1 || !is.finite(maxit) || maxit < 1 ||
      maxit != trunc(maxit) || maxit > .Machine$integer.max)
    input_error("'maxit' must be one whole number >= 1 (the most Newton steps), not ", value_text(maxit))
  if (!is.logical(trace) || length(trace) != 1 || is.na(trace))
    input_error("'trace' must be TRUE or FALSE, not ", value_text(trace))
  list(tol = as.numeric(tol), maxit = as.integer(maxit), trace = trace)
}

# X as a double matrix with column names; stops naming `X` otherwise.
fit_design <- function(X) {
  if (is.data.frame(X)) X <- as.matrix(X)
  if (!is.matrix(X) || !(is.numeric(X) || is.logical(X)))
    stop("X must be a numeric matrix", call. = FALSE)
  if (nrow(X) == 0) stop("X has no rows", call. = FALSE)
  if (!all(is.finite(X))) {
    bad <- which(!is.finite(X), arr.ind = TRUE)[1, ]
    stop(sprintf("X must be finite: row %d, column %d is %s", bad[1], bad[2], format(X[bad[1], bad[2]])),
         call. = FALSE)
  }
  if (is.null(colnames(X))) colnames(X) <- if (ncol(X)) paste0("x", seq_len(ncol(X))) else character(0)
  if (anyDuplicated(colnames(X)))
    stop(sprintf("X has duplicated column names: %s", colnames(X)[anyDuplicated(colnames(X))]),
         call. = FALSE)
  storage.mode(X) <- "double"
  X
}

# A numeric vector of one value per row of X, finite and checked by `ok`.
fit_rows <- function(x, name, n, ok, what) {
  if (is.logical(x)) x <- as.numeric(x)
  if (!is.numeric(x) || length(x) != n)
    stop(sprintf("%s must be a numeric vector with one value per row of X (%d)", name, n), call. = FALSE)
  bad <- which(is.na(x) | !is.finite(x) | !ok(x))
  if (length(bad))
    stop(sprintf("%s must be %s: row %d is %s", name, what, bad[1], format(x[bad[1]])), call. = FALSE)
  as.numeric(x)
}

# Actor codes 1..n_actors, one per row; n_actors 0 means the largest code.
fit_actor_codes <- function(codes, name, n, n_actors, n_name) {
  if (is.null(codes)) return(list(codes = integer(0), n = 0L))
  if (is.factor(codes) || !is.numeric(codes) || length(codes) != n)
    stop(sprintf("%s must be integer codes with one per row of X (%d)", name, n), call. = FALSE)
  bad <- which(is.na(codes) | codes < 1 | codes != trunc(codes))
  if (length(bad))
    stop(sprintf("%s must hold codes 1, 2, ...: row %d is %s", name, bad[1], format(codes[bad[1]])),
         call. = FALSE)
  if (!is.numeric(n_actors) || length(n_actors) != 1 || is.na(n_actors) || n_actors < 0 ||
      n_actors != trunc(n_actors))
    stop(sprintf("%s must be a single whole number >= 0", n_name), call. = FALSE)
  if (n_actors == 0) n_actors <- max(codes)
  if (max(codes) > n_actors)
    stop(sprintf("%s is %d but %s holds code %d", n_name, as.integer(n_actors), name, as.integer(max(codes))),
         call. = FALSE)
  list(codes = as.integer(codes), n = as.integer(n_actors))
}

fit_flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1 || is.na(x)) stop(sprintf("%s must be TRUE or FALSE", name), call. = FALSE)
  x
}

fit_check_control <- function(control) {
  if (!is.list(control) || !all(c("tol", "maxit", "trace") %in% names(control)))
    stop("control must be a list made by fit_control()", call. = FALSE)
  do.call(fit_control, control[c("tol", "maxit", "trace")])
}

# Warnings of the Newton iteration, in terms of the caller's settings.
fit_warn_convergence <- function(res, control, what) {
  if (isTRUE(res$stalled))
    warning(sprintf("%s stopped after %d steps: no step along the Newton direction raised the log-likelihood",
                    what, res$iterations), call. = FALSE)
  else if (!isTRUE(res$converged))
    warning(sprintf("%s did not converge in maxit = %d steps (see fit_control)", what, control$maxit),
            call. = FALSE)
}

# Coefficients that run off to infinity (a statistic that separates the rows
# with events from the others): the log-likelihood converges while such a
# coefficient still moves by steps of order one, whereas at a finite optimum
# the next Newton step is negligible (the test of coxph).
infinite_coefficients <- function(res, names, control) {
  step <- abs(res$next_step)
  if (!isTRUE(res$converged) || length(step) != length(names)) return(character(0))
  names[step > control$tol & step > sqrt(control$tol) * pmax(abs(res$coefficients), 1)]
}

fit_warn_infinite <- function(res, names, control, what) {
  bad <- infinite_coefficients(res, names, control)
  if (length(bad))
    warning(sprintf("%s: the log-likelihood converged before %s; %s may be infinite",
                    what, paste0("'", bad, "'", collapse = ", "),
                    if (length(bad) > 1) "these coefficients" else "the coefficient"), call. = FALSE)
}

fit_poisson <- function(X, y, exposure, sender = NULL, receiver = NULL, n_senders = 0L, n_receivers = 0L,
                        control = fit_control(), progress = FALSE) {
  X <- fit_design(X)
  n <- nrow(X)
  y <- fit_rows(y, "y", n, function(v) v >= 0, "finite and >= 0")
  exposure <- fit_rows(exposure, "exposure", n, function(v) v > 0, "finite and > 0")
  s <- fit_actor_codes(sender, "sender", n, n_senders, "n_senders")
  r <- fit_actor_codes(receiver, "receiver", n, n_receivers, "n_receivers")
  control <- fit_check_control(control)
  progress <- fit_flag(progress, "progress")
  res <- .Call(`_dyadix_poisson_fit`, X, y, exposure, s$codes, r$codes, s$n, r$n, as.character(colnames(X)),
               control$tol, control$maxit, control$trace, progress)
  fit_warn_convergence(res, control, "fit_poisson")
  fit_warn_infinite(res, colnames(X), control, "fit_poisson")
  for (side in c("sender", "receiver")) {
    eff <- res[[paste0(side, "_effects")]]
    if (!is.null(eff) && any(eff == -Inf, na.rm = TRUE))
      warning(sprintf("%s effects are -Inf for actors whose rows carry no event: %s", side,
                      paste(utils::head(which(eff == -Inf), 10), collapse = ", ")), call. = FALSE)
  }
  # Only finite effects are parameters (an actor at -Inf left the fit with its
  # rows, as glm on the other rows); with both effects one receiver is the reference.
  finish_fit(res, colnames(X), control,
             df_actors = sum(is.finite(res$sender_effects)) + sum(is.finite(res$receiver_effects)) -
               (length(s$codes) > 0 && length(r$codes) > 0))
}

fit_ordinal <- function(X, start, end, event, control = fit_control(), progress = FALSE) {
  X <- fit_design(X)
  n <- nrow(X)
  start <- fit_rows(start, "start", n, function(v) rep(TRUE, length(v)), "finite")
  end <- fit_rows(end, "end", n, function(v) v >= start, "finite and >= start")
  event <- fit_rows(event, "event", n, function(v) v >= 0 & v == trunc(v), "0, 1 or another whole count")
  control <- fit_check_control(control)
  progress <- fit_flag(progress, "progress")
  res <- .Call(`_dyadix_ordinal_fit`, X, start, end, event, colnames(X), control$tol, control$maxit,
               control$trace, progress)
  fit_warn_convergence(res, control, "fit_ordinal")
  fit_warn_infinite(res, colnames(X), control, "fit_ordinal")
  finish_fit(res, colnames(X), control, df_actors = 0)
}

# Names the coefficients and vcov, counts the free parameters, and returns the
# agreed list.
finish_fit <- function(res, names, control, df_actors) {
  coefficients <- stats::setNames(as.numeric(res$coefficients), names)
  vcov <- matrix(res$vcov, length(names), length(names), dimnames = list(names, names))
  list(coefficients = coefficients, vcov = vcov, sender_effects = res$sender_effects,
       receiver_effects = res$receiver_effects, sender_se = res$sender_se, receiver_se = res$receiver_se,
       loglik = res$loglik, rate_loglik = res$rate_loglik, infinite = infinite_coefficients(res, names, control),
       df = length(names) + as.integer(df_actors), iterations = res$iterations,
       converged = res$converged, fitted = res$fitted)
}
