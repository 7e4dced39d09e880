# Diagnostics of fitted event models. Every modelled event is set against the
# dyads at risk at its time: its Schoenfeld residual is its statistics minus
# their rate-weighted mean over that risk set; the test that an effect changes
# over time is the score test of an interaction of each statistic with a
# function of time, built from the same risk-set sums (as in survival analysis).

# The rate models a diagnostic runs on: all of them, or the one `rate` names.
diagnostic_rates <- function(object, rate) {
  parts <- names(object$models)
  if (is.null(rate)) return(parts)
  if (!is.character(rate) || length(rate) != 1 || !rate %in% parts)
    input_error("'rate' must be one of ", paste0("\"", parts, "\"", collapse = ", "),
                if (length(parts) == 1) " (a relational fit has one rate)" else "")
  rate
}

# One rate model's rows at risk with their rates, and its events in time order.
# Each row is at risk at the event times t with start < t <= end; `lo` and `hi`
# are the first and last such event time (lo > hi: at risk at none).
risk_replay <- function(object, part) {
  d <- build_design(object$spec, aggregate = FALSE)$parts[[part]]
  f <- object$models[[part]]
  eta <- drop(d$X %*% f$coefficients)
  if (!is.null(f$sender_effects)) eta <- eta + f$sender_effects[d$sender]
  if (!is.null(f$receiver_effects)) eta <- eta + f$receiver_effects[d$receiver]
  w <- exp(eta)
  # Actors without an effect (left out of the fit) have no rate.
  w[is.na(w)] <- 0
  ev <- rep(which(d$y > 0), d$y[d$y > 0])
  ev <- ev[order(d$end[ev])]
  times <- unique(d$end[ev])
  stats <- setdiff(colnames(d$X), "(Intercept)")
  list(X = d$X[, stats, drop = FALSE], w = w, start = d$start, end = d$end, exposure = d$exposure,
       sender = d$sender, receiver = d$receiver, times = times, event_row = ev,
       event_time = match(d$end[ev], times), lo = findInterval(d$start, times) + 1L,
       hi = findInterval(d$end, times), coef = f$coefficients[stats],
       vcov = f$vcov[stats, stats, drop = FALSE])
}

# Sums over the rows at risk at every event time of the columns of v
# (one row per table row): a difference array over event-time indices.
risk_sums <- function(r, v) {
  v <- as.matrix(v)
  k <- length(r$times)
  keep <- r$lo <= r$hi
  acc <- matrix(0, k + 1, ncol(v))
  add <- function(at, sign) {
    if (!length(at)) return(invisible())
    g <- rowsum(v[keep, , drop = FALSE], at)
    i <- as.integer(rownames(g))
    acc[i, ] <<- acc[i, ] + sign * g
  }
  add(r$lo[keep], 1)
  add(r$hi[keep] + 1L, -1)
  apply(acc, 2, cumsum)[seq_len(k), , drop = FALSE]
}

# Rate-weighted first and second moments of the statistics over each event
# time's risk set.
risk_moments <- function(r) {
  p <- ncol(r$X)
  s0 <- drop(risk_sums(r, r$w))
  mean <- risk_sums(r, r$w * r$X) / s0
  second <- risk_sums(r, r$w * r$X[, rep(seq_len(p), p), drop = FALSE] * r$X[, rep(seq_len(p), each = p), drop = FALSE]) / s0
  list(s0 = s0, mean = mean, second = second, p = p)
}

schoenfeld_matrix <- function(r, mom) {
  res <- r$X[r$event_row, , drop = FALSE] - mom$mean[r$event_time, , drop = FALSE]
  dimnames(res) <- list(NULL, colnames(r$X))
  res
}

# Per-event score contributions of the interval likelihood: the event's
# statistics minus the integrated rate-weighted statistics since the previous
# event time, shared among the events of one time (the stretch after the last
# event goes to the last time). They add up to the score.
interval_score_matrix <- function(r, end_time) {
  wx <- r$w * r$X
  # F(t): integral of the rate-weighted statistics from 0 to t, for all rows.
  integral_to <- function(t) {
    os <- order(r$start)
    oe <- order(r$end)
    cum <- function(v, o) rbind(0, apply(v[o, , drop = FALSE], 2, cumsum))
    a <- cum(wx, os)
    b <- cum(wx * r$start, os)
    c <- cum(wx, oe)
    e <- cum(wx * r$end, oe)
    i <- findInterval(t, r$start[os], left.open = TRUE) + 1L
    j <- findInterval(t, r$end[oe], left.open = TRUE) + 1L
    t * a[i, , drop = FALSE] - b[i, , drop = FALSE] - (t * c[j, , drop = FALSE] - e[j, , drop = FALSE])
  }
  cum <- integral_to(c(r$times[-length(r$times)], end_time))
  between <- cum - rbind(0, cum[-nrow(cum), , drop = FALSE])
  ties <- tabulate(r$event_time, length(r$times))
  res <- r$X[r$event_row, , drop = FALSE] - (between / ties)[r$event_time, , drop = FALSE]
  dimnames(res) <- list(NULL, colnames(r$X))
  res
}

residuals_of_rate <- function(object, part, type) {
  r <- risk_replay(object, part)
  if (!ncol(r$X)) input_error("residuals(): the ", part, " model has no statistics (only an intercept or actor effects)")
  res <- if (type == "schoenfeld" || object$likelihood == "ordinal") schoenfeld_matrix(r, risk_moments(r))
         else interval_score_matrix(r, object$spec$end_time)
  if (type == "dfbeta") res <- res %*% r$vcov
  attr(res, "time") <- from_clock(r$end[r$event_row], object$spec$stream$scale)
  res
}

#' Residuals of a fitted event model: one row per modelled event.
residuals.dyadix_fit <- function(object, type = c("schoenfeld", "score", "dfbeta"), rate = NULL, ...) {
  type <- match_choice(type, "type", c("schoenfeld", "score", "dfbeta"))
  parts <- diagnostic_rates(object, rate)
  out <- lapply(parts, function(k) residuals_of_rate(object, k, type))
  if (length(out) == 1) return(out[[1]])
  stats::setNames(out, parts)
}
residuals.dyadix_rem <- residuals.dyadix_fit
residuals.dyadix_dem <- residuals.dyadix_fit

# Transformed event times of the time-varying-effect test.
zph_time <- function(r, transform) {
  times <- r$times[r$event_time]
  if (is.function(transform)) {
    g <- transform(times)
    if (!is.numeric(g) || length(g) != length(times) || !all(is.finite(g)))
      input_error("'transform' must return one finite number per event time")
    return(as.numeric(g))
  }
  switch(transform,
         identity = times,
         rank = {
           # Ranks among the end times of all rows at risk, as for the
           # counting-process data of a Cox model.
           ends <- sort(r$end)
           below <- findInterval(times, ends, left.open = TRUE)
           equal <- findInterval(times, ends) - below
           below + (equal + 1) / 2
         },
         km = {
           # One minus the left-continuous Kaplan-Meier curve of the rows at risk.
           at_risk <- risk_sums(list(times = r$times, lo = r$lo, hi = r$hi), rep(1, length(r$lo)))
           deaths <- tabulate(r$event_time, length(r$times))
           surv <- cumprod(1 - deaths / drop(at_risk))
           (1 - c(1, surv))[r$event_time]
         })
}

#' Test that each effect changes over time.
zph <- function(fit, transform = c("km", "rank", "identity"), rate = NULL) {
  if (!inherits(fit, c("dyadix_rem", "dyadix_dem"))) input_error("'fit' must be a model fitted by rem() or dem()")
  if (!is.function(transform)) transform <- match_choice(transform, "transform", c("km", "rank", "identity"))
  tname <- if (is.function(transform)) "user" else transform
  parts <- diagnostic_rates(fit, rate)
  if (length(parts) > 1)
    input_error("'rate': a durational fit has two rate models; give rate = \"start\" or \"end\"")
  r <- risk_replay(fit, parts)
  p <- ncol(r$X)
  if (!p) input_error("zph(): the model has no statistics (only an intercept or actor effects)")
  mom <- risk_moments(r)
  sres <- schoenfeld_matrix(r, mom)
  g <- zph_time(r, transform)
  g <- g - mean(g)
  deaths <- tabulate(r$event_time, length(r$times))
  # Covariance of the statistics over each event time's risk set.
  v <- mom$second - mom$mean[, rep(seq_len(p), p), drop = FALSE] * mom$mean[, rep(seq_len(p), each = p), drop = FALSE]
  # Information of (beta, theta) in beta + theta * g(t): blocks of
  # sum over events of (1, g, g^2) times the risk-set covariance.
  gsum <- function(wt) matrix(colSums(v[r$event_time, , drop = FALSE] * wt), p, p)
  i_bb <- gsum(1)
  i_bt <- gsum(g)
  i_tt <- gsum(g^2)
  info <- rbind(cbind(i_bb, i_bt), cbind(i_bt, i_tt))
  u <- colSums(sres * g)
  test <- vapply(seq_len(p), function(j) {
    kk <- c(seq_len(p), p + j)
    uj <- c(rep(0, p), u[j])
    drop(solve(info[kk, kk], uj) %*% uj)
  }, 0)
  uall <- c(rep(0, p), u)
  global <- drop(solve(info, uall) %*% uall)
  tab <- cbind(chisq = c(test, global), df = c(rep(1, p), p))
  tab <- cbind(tab, p = stats::pchisq(tab[, "chisq"], tab[, "df"], lower.tail = FALSE))
  rownames(tab) <- c(colnames(r$X), "GLOBAL")
  # Scaled residuals: the coefficient plus the residual scaled by the
  # average information per event; their smooth traces the effect over time.
  vmean <- i_bb / length(r$event_row)
  scaled <- sres %*% solve(vmean) + rep(r$coef, each = nrow(sres))
  out <- list(table = tab, x = zph_time(r, transform), time = from_clock(r$times[r$event_time], fit$spec$stream$scale),
              clock = r$times[r$event_time], y = scaled, coef = r$coef, var = solve(vmean), transform = tname,
              rate = parts, call = match.call())
  class(out) <- "dyadix_zph"
  out
}

print.dyadix_zph <- function(x, digits = max(options()$digits - 4, 3), ...) {
  cat("Test that effects change over time (transform: ", x$transform,
      if (x$rate != "rate") paste0(", ", x$rate, " rate"), ")\n", sep = "")
  stats::printCoefmat(x$table, digits = digits, P.values = TRUE, has.Pvalue = TRUE, signif.stars = FALSE,
                      cs.ind = NULL, zap.ind = 2, tst.ind = 1, ...)
  invisible(x)
}

# The effect of each statistic over time: a natural-spline smooth of the
# scaled residuals with a pointwise confidence band.
plot.dyadix_zph <- function(x, which = NULL, df = 4, level = 0.95, nsmo = 40, ...) {
  stats_names <- colnames(x$y)
  if (is.null(which)) which <- seq_along(stats_names)
  if (is.character(which)) which <- match(which, stats_names)
  if (anyNA(which) || any(which < 1 | which > length(stats_names)))
    input_error("'which' must name or number statistics of the test: ", paste(stats_names, collapse = ", "))
  xs <- x$x
  df <- max(2, min(df, length(unique(xs)) - 1))
  basis <- splines::ns(xs, df = df, intercept = TRUE)
  grid <- seq(min(xs), max(xs), length.out = nsmo)
  pmat <- stats::predict(basis, grid)
  qr_b <- qr(basis)
  bk <- backsolve(qr.R(qr_b), diag(ncol(basis)))
  xtx <- bk %*% t(bk)
  seval <- rowSums((pmat %*% xtx) * pmat)
  z <- stats::qnorm(1 - (1 - level) / 2)
  if (length(which) > 1) {
    old <- graphics::par(mfrow = grDevices::n2mfrow(length(which)))
    on.exit(graphics::par(old))
  }
  for (i in which) {
    y <- x$y[, i]
    fit <- qr.coef(qr_b, y)
    yhat <- drop(pmat %*% fit)
    band <- z * sqrt(x$var[i, i] * seval)
    graphics::plot(xs, y, col = "grey60", pch = 20, cex = 0.5, xlab = paste0("Time (", x$transform, ")"),
                   ylab = paste0("Beta(t) for ", stats_names[i]),
                   ylim = range(c(yhat - band, yhat + band, stats::quantile(y, c(0.02, 0.98)))), ...)
    graphics::lines(grid, yhat, lwd = 2)
    graphics::lines(grid, yhat + band, lty = 2)
    graphics::lines(grid, yhat - band, lty = 2)
    graphics::abline(h = x$coef[i], col = "grey40", lty = 3)
  }
  invisible(x)
}
