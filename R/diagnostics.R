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

# The native design of one rate model for the risk-set replay: per design
# column the term it reads and the period it covers (intervals starting in
# [lo, hi)), its coefficient, the intercept and the actor effects.
risk_design <- function(object, part, ranks) {
  m <- object$spec
  p <- m$parts[[part]]
  f <- object$models[[part]]
  term_labels <- vapply(m$terms, `[[`, "", "label")
  cols <- list()
  for (lab in p$labels) {
    term <- m$terms[[match(lab, term_labels)]]
    index <- match(lab, term_labels) - 1
    if (is.null(term$break_clock)) {
      cols[[length(cols) + 1]] <- list(name = lab, term = index, lo = -Inf, hi = Inf)
      next
    }
    periods <- term_periods(m, term)
    lo <- c(-Inf, term$break_clock)
    hi <- c(term$break_clock, Inf)
    for (j in seq_along(periods$labels))
      cols[[length(cols) + 1]] <- list(name = periods$labels[j], term = index, lo = lo[j], hi = hi[j])
  }
  names <- vapply(cols, `[[`, "", "name")
  cf <- f$coefficients
  beta <- unname(cf[names])
  beta[is.na(beta)] <- 0
  icpt <- if ("(Intercept)" %in% names(cf)) unname(cf[["(Intercept)"]]) else 0
  effects <- function(e) if (is.null(e)) numeric(0) else as.numeric(e)
  list(native = list(risk = if (p$risk == "event") "every" else p$risk, busy = isTRUE(m$busy),
                     terms = as.numeric(vapply(cols, `[[`, 0, "term")), lo = vapply(cols, `[[`, 0, "lo"),
                     hi = vapply(cols, `[[`, 0, "hi"), beta = as.numeric(beta), intercept = icpt,
                     sender = effects(f$sender_effects), receiver = effects(f$receiver_effects), ranks = ranks),
       names = names)
}

# One replay of the stream that keeps, for one rate model, the sums over the
# dyads at risk (total rate S0, rate-weighted statistics S1 and their
# cross-products S2, their integrals over time) and records them at every
# event time, with each event's statistics and rate: no interval table.
risk_replay <- function(object, part, ranks = FALSE) {
  m <- object$spec
  d <- risk_design(object, part, ranks)
  ev <- replay_events(m)
  rec <- .Call(`_dyadix_risk_set_sums`, model_description(m), ev, history_end(m), m$end_time, list(d$native))[[1]]
  f <- object$models[[part]]
  stats <- d$names
  X <- rec$event_x
  colnames(X) <- stats
  p <- length(stats)
  list(X = X, names = stats, times = rec$times, event_time = as.integer(rec$event_time),
       s0 = rec$s0, s1 = rec$s1, s2 = rec$s2, at_risk = rec$at_risk, shift = rec$shift,
       integral_s1 = rec$integral_s1, ends_before = rec$ends_before, ends_at = rec$ends_at,
       w = rec$event_w, higher = rec$higher, tied = rec$tied,
       sender = as.integer(rec$event_sender), receiver = as.integer(rec$event_receiver),
       coef = f$coefficients[stats], vcov = f$vcov[stats, stats, drop = FALSE])
}

# Rate-weighted first and second moments of the statistics over each event
# time's risk set.
risk_moments <- function(r) {
  list(s0 = r$s0, mean = r$s1 / r$s0, second = r$s2 / r$s0, p = length(r$names))
}

schoenfeld_matrix <- function(r, mom) {
  res <- r$X - mom$mean[r$event_time, , drop = FALSE]
  dimnames(res) <- list(NULL, r$names)
  res
}

# Per-event score contributions of the interval likelihood: the event's
# statistics minus the integrated rate-weighted statistics since the previous
# event time, shared among the events of one time (the stretch after the last
# event goes to the last time). They add up to the score.
interval_score_matrix <- function(r) {
  ties <- tabulate(r$event_time, length(r$times))
  between <- r$integral_s1 * exp(r$shift)
  res <- r$X - (between / ties)[r$event_time, , drop = FALSE]
  dimnames(res) <- list(NULL, r$names)
  res
}

residuals_of_rate <- function(object, part, type) {
  r <- risk_replay(object, part)
  if (!length(r$names)) input_error("residuals(): the ", part, " model has no statistics (only an intercept or actor effects)")
  res <- if (type == "schoenfeld" || object$likelihood == "ordinal") schoenfeld_matrix(r, risk_moments(r))
         else interval_score_matrix(r)
  if (type == "dfbeta") res <- res %*% r$vcov
  attr(res, "time") <- from_clock(r$times[r$event_time], object$spec$stream$scale)
  res
}

# Residuals of a fitted event model: one row per modelled event.
residuals.dyadix_fit <- function(object, type = c("schoenfeld", "score", "dfbeta"), rate = NULL, ...) {
  type <- match_choice(type, "type", c("schoenfeld", "score", "dfbeta"))
  parts <- diagnostic_rates(object, rate)
  object <- fit_in_memory(object)
  out <- lapply(parts, function(k) residuals_of_rate(object, k, type))
  if (length(out) == 1) return(out[[1]])
  stats::setNames(out, parts)
}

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
           # Ranks among the end times of all intervals at risk, as for the
           # counting-process data of a Cox model.
           (r$ends_before + (r$ends_at + 1) / 2)[r$event_time]
         },
         km = {
           # One minus the left-continuous Kaplan-Meier curve of the rows at risk.
           deaths <- tabulate(r$event_time, length(r$times))
           surv <- cumprod(1 - deaths / r$at_risk)
           (1 - c(1, surv))[r$event_time]
         })
}

# The test that each effect changes over time.
zph <- function(fit, transform = c("km", "rank", "identity"), rate = NULL) {
  check_fit(fit, "fit")
  fit <- fit_in_memory(fit)
  if (!is.function(transform)) transform <- match_choice(transform, "transform", c("km", "rank", "identity"))
  tname <- if (is.function(transform)) "user" else transform
  parts <- diagnostic_rates(fit, rate)
  if (length(parts) > 1)
    input_error("'rate': a durational fit has two rate models; give rate = \"start\" or \"end\"")
  r <- risk_replay(fit, parts)
  p <- length(r$names)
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
  scale <- sqrt(pmax(diag(info), 0))
  if (any(!is.finite(scale) | scale <= 0) || rcond(info / outer(scale, scale)) < 1e-12)
    input_error("zph(): the risk sets carry no information on a change over time (",
                "too few dyads at risk at the event times, or a statistic that takes one value there)")
  test <- vapply(seq_len(p), function(j) {
    kk <- c(seq_len(p), p + j)
    uj <- c(rep(0, p), u[j])
    drop(solve(info[kk, kk], uj) %*% uj)
  }, 0)
  uall <- c(rep(0, p), u)
  global <- drop(solve(info, uall) %*% uall)
  tab <- cbind(chisq = c(test, global), df = c(rep(1, p), p))
  tab <- cbind(tab, p = stats::pchisq(tab[, "chisq"], tab[, "df"], lower.tail = FALSE))
  rownames(tab) <- c(r$names, "GLOBAL")
  # Scaled residuals: the coefficient plus the residual scaled by the
  # average information per event; their smooth traces the effect over time.
  vmean <- i_bb / length(r$event_time)
  scaled <- sres %*% solve(vmean) + rep(r$coef, each = nrow(sres))
  colnames(scaled) <- r$names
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

event_fit_of_rate <- function(object, part) {
  r <- risk_replay(object, part, ranks = TRUE)
  k <- r$event_time
  labels <- object$spec$labels
  data.frame(rate = part, time = from_clock(r$times[k], object$spec$stream$scale),
             sender = labels[r$sender], receiver = labels[r$receiver],
             probability = r$w / r$s0[k], rank = r$higher + (r$tied + 1) / 2, at_risk = r$at_risk[k],
             stringsAsFactors = FALSE)
}

# In-sample fit of each modelled event: its dyad's probability and rank
# among the dyads at risk at its time.
event_fit <- function(fit, rate = NULL) {
  check_fit(fit, "fit")
  fit <- fit_in_memory(fit)
  parts <- diagnostic_rates(fit, rate)
  out <- do.call(rbind, lapply(parts, function(k) event_fit_of_rate(fit, k)))
  if (fit$spec$model == "rem") out$rate <- NULL
  rownames(out) <- NULL
  class(out) <- c("dyadix_event_fit", "data.frame")
  out
}

# Rank of each event's dyad over time (log scale), the worst explained marked.
plot.dyadix_event_fit <- function(x, worst = 10, ...) {
  d <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
  graphics::plot(d$time, d$rank, log = "y", pch = 20, col = "grey40", xlab = "Time",
                 ylab = "Rank of the observed dyad among the dyads at risk", ...)
  graphics::lines(stats::lowess(as.numeric(d$time), d$rank), col = "steelblue", lwd = 2)
  if (worst > 0) {
    w <- utils::head(order(d$rank, decreasing = TRUE), worst)
    graphics::points(d$time[w], d$rank[w], col = "firebrick", pch = 19)
    graphics::text(d$time[w], d$rank[w], paste(d$sender[w], d$receiver[w], sep = "->"), pos = 3, cex = 0.7,
                   col = "firebrick")
  }
  invisible(x)
}

# Summaries of one event stream (clock times and actor codes) for the
# goodness-of-fit comparison.
stream_summaries <- function(time, sender, receiver, n, directed, timed) {
  out_deg <- sort(tabulate(sender, n), decreasing = TRUE)
  in_deg <- sort(tabulate(receiver, n), decreasing = TRUE)
  deg <- if (directed) list(out_degree = out_deg, in_degree = in_deg)
         else list(degree = sort(tabulate(c(sender, receiver), n), decreasing = TRUE))
  # Share of events that answer an earlier event of the reverse dyad.

  fwd <- paste(sender, receiver)
  rev <- paste(receiver, sender)
  first <- tapply(seq_along(fwd), fwd, min)
  answered <- !is.na(first[rev]) & first[rev] < seq_along(fwd)

  c(deg, list(reciprocated = if (directed) mean(answered) else NULL,
              inter_event = if (timed) stats::quantile(diff(c(0, time)), seq(0.1, 0.9, 0.1), names = FALSE)))
}

# The observed summaries and the mean statistics at the events of a stream.
gof_summaries <- function(fit, time, sender, receiver, kind, end_time) {
  m <- fit$spec
  m$stream <- list(time = time, sender = sender, receiver = receiver, kind = kind, labels = m$labels,
                   scale = m$stream$scale, n_rows = length(time))
  m$end_time <- end_time
  first <- if (m$model == "rem") "rate" else "start"
  d <- build_design(m, aggregate = FALSE)$parts[[first]]
  stats <- setdiff(colnames(d$X), "(Intercept)")
  starts <- kind == 1
  c(stream_summaries(time[starts], sender[starts], receiver[starts], length(m$labels), m$directed,
                     fit$likelihood == "interval"),
    list(statistics = colSums(d$X[, stats, drop = FALSE] * d$y) / sum(d$y)))
}

# Goodness of fit by simulation.
gof_summary_names <- c("degree", "reciprocity", "inter_event", "terms")

gof <- function(fit, nsim = 20, seed = NULL, statistics = c("degree", "reciprocity", "inter_event", "terms"),
                max_events = 1e5, progress = FALSE) {
  check_fit(fit, "fit")
  refuse_periods_in_simulation(fit, "fit")
  fit <- fit_in_memory(fit)
  if (!is.character(statistics) || !length(statistics) || anyNA(statistics) ||
      !all(statistics %in% gof_summary_names))
    input_error("'statistics' must name summaries among ", paste0("\"", gof_summary_names, "\"", collapse = ", "))
  keep <- c(if ("degree" %in% statistics) c("out_degree", "in_degree", "degree"),
            if ("reciprocity" %in% statistics) "reciprocated", if ("inter_event" %in% statistics) "inter_event",
            if ("terms" %in% statistics) "statistics")
  nsim <- whole_number_arg(nsim, "nsim", allow_zero = FALSE)
  check_flag(progress, "progress")
  if (!is.null(seed) && (!is.numeric(seed) || length(seed) != 1 || !is.finite(seed)))
    input_error("'seed' must be NULL or one number")
  m <- fit$spec
  st <- m$stream
  observed <- gof_summaries(fit, st$time, st$sender, st$receiver, stream_kind(st), m$end_time)
  observed <- observed[intersect(names(observed), keep)]
  # Interval fits are simulated over the observation; ordinal fits have no
  # time scale and draw as many events as were observed.
  timed <- fit$likelihood == "interval"
  n_obs <- count_rows(st, 1)
  seeds <- if (is.null(seed)) sample.int(.Machine$integer.max, nsim) else seed + seq_len(nsim) - 1
  one <- function(i) {
    sim <- if (timed) simulate(fit, nsim = 1, seed = seeds[i], duration = m$end_time, n_events = 0,
                               max_events = max_events)[[1]]
           else simulate(fit, nsim = 1, seed = seeds[i], n_events = n_obs, max_events = max_events)[[1]]
    if (!nrow(sim)) return(NULL)
    time <- to_clock(sim$time, st$scale, "simulated times")
    kind <- if (m$model == "dem") ifelse(sim$kind == "start", 1, 0) else rep(1, nrow(sim))
    gof_summaries(fit, time, match(label_key(sim$sender), label_key(m$labels)),
                  match(label_key(sim$receiver), label_key(m$labels)), kind,
                  if (timed) m$end_time else max(time))
  }
  use_future <- requireNamespace("future.apply", quietly = TRUE) &&
    !inherits(future::plan(), "sequential")
  sims <- if (use_future) {
    future.apply::future_lapply(seq_len(nsim), one, future.seed = TRUE)
  } else {
    bar <- if (progress) utils::txtProgressBar(max = nsim, style = 3, file = stderr())
    out <- lapply(seq_len(nsim), function(i) {
      s <- one(i)
      if (progress) utils::setTxtProgressBar(bar, i)
      s
    })
    if (progress) close(bar)
    out
  }
  sims <- Filter(Negate(is.null), sims)
  if (!length(sims)) input_error("gof(): every simulated stream was empty; check the fit's rates")
  simulated <- lapply(stats::setNames(names(observed), names(observed)), function(k) {
    v <- lapply(sims, `[[`, k)
    if (is.null(v[[1]])) return(NULL)
    do.call(rbind, v)
  })
  out <- list(observed = Filter(Negate(is.null), observed), simulated = Filter(Negate(is.null), simulated),
              nsim = length(sims),
              call = match.call())
  class(out) <- "dyadix_gof"
  out
}

print.dyadix_gof <- function(x, ...) {
  cat("Goodness of fit:", x$nsim, "simulated streams\n\n")
  rows <- list()
  add <- function(name, obs, sim) {
    q <- stats::quantile(sim, c(0.025, 0.975), names = FALSE)
    rows[[length(rows) + 1]] <<- data.frame(summary = name, observed = obs, sim_mean = mean(sim),
                                            sim_low = q[1], sim_high = q[2],
                                            inside = obs >= q[1] & obs <= q[2])
  }
  if (!is.null(x$observed$reciprocated)) add("reciprocated share", x$observed$reciprocated, x$simulated$reciprocated)
  for (k in names(x$observed$statistics))
    add(paste0("mean ", k, " at events"), x$observed$statistics[[k]], x$simulated$statistics[, k])
  for (k in intersect(c("out_degree", "in_degree", "degree"), names(x$observed)))
    add(paste0("largest ", sub("_", "-", k)), x$observed[[k]][1], x$simulated[[k]][, 1])
  if (!is.null(x$observed$inter_event))
    add("median inter-event time", x$observed$inter_event[5], x$simulated$inter_event[, 5])
  print(do.call(rbind, rows), row.names = FALSE, digits = 4)
  invisible(x)
}

# Observed summaries (points and line) against the 95% band of the simulated ones.
plot.dyadix_gof <- function(x, ...) {
  panels <- intersect(c("out_degree", "in_degree", "degree", "inter_event", "statistics"), names(x$simulated))
  old <- graphics::par(mfrow = grDevices::n2mfrow(length(panels) + !is.null(x$observed$reciprocated)))
  on.exit(graphics::par(old))
  titles <- c(out_degree = "Out-degree (actors by rank)", in_degree = "In-degree (actors by rank)",
              degree = "Degree (actors by rank)", inter_event = "Inter-event time (deciles)",
              statistics = "Mean statistic at events")
  for (k in panels) {
    sim <- x$simulated[[k]]
    obs <- x$observed[[k]]
    if (k == "statistics") {
      graphics::boxplot(sim, main = titles[[k]], las = 2, cex.axis = 0.7, border = "grey50",
                        ylim = range(sim, obs))
      graphics::points(seq_along(obs), obs, col = "firebrick", pch = 19)
      next
    }
    band <- apply(sim, 2, stats::quantile, c(0.025, 0.5, 0.975))
    at <- seq_along(obs)
    graphics::plot(at, obs, type = "n", ylim = range(band, obs), main = titles[[k]], xlab = "", ylab = "")
    graphics::polygon(c(at, rev(at)), c(band[1, ], rev(band[3, ])), col = "grey85", border = NA)
    graphics::lines(at, band[2, ], col = "grey40", lty = 2)
    graphics::lines(at, obs, col = "firebrick", lwd = 2)
  }
  if (!is.null(x$observed$reciprocated)) {
    graphics::boxplot(x$simulated$reciprocated, main = "Reciprocated share of events", border = "grey50",
                      ylim = range(x$simulated$reciprocated, x$observed$reciprocated))
    graphics::points(1, x$observed$reciprocated, col = "firebrick", pch = 19)
  }
  invisible(x)
}
