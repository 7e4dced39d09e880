# Plots with base graphics: coefficients of a fit with their confidence
# intervals, recall at k of an evaluation against its reference model, and
# the activity of an event stream over time.

plot_fit <- function(x, level = 0.95, intercept = FALSE, truth = NULL, main = NULL, ...) {
  check_fit(x, "x")
  cf <- stats::coef(x)
  ci <- stats::confint(x, level = level)
  keep <- if (intercept) rep(TRUE, length(cf)) else !grepl("(Intercept)", names(cf), fixed = TRUE)
  cf <- cf[keep]
  ci <- ci[keep, , drop = FALSE]
  if (!length(cf)) input_error("'x' has no coefficients to plot besides the intercept")
  if (!is.null(truth) && (!is.numeric(truth) || is.null(names(truth))))
    input_error("'truth' must be a numeric vector named by coefficients")
  p <- length(cf)
  y <- rev(seq_len(p))
  tv <- if (is.null(truth)) NULL else truth[names(cf)]
  lim <- range(c(ci, 0, tv), finite = TRUE, na.rm = TRUE)
  if (is.null(main)) main <- paste0("Coefficients with ", format(100 * level), "% intervals")
  old <- graphics::par(mar = c(4.5, max(4, 0.5 * max(nchar(names(cf)))), 3, 1))
  on.exit(graphics::par(old))
  graphics::plot(cf, y, xlim = lim, ylim = c(0.5, p + 0.5), yaxt = "n", pch = 19, xlab = "Estimate",
                 ylab = "", main = main, ...)
  graphics::segments(ci[, 1], y, ci[, 2], y, lwd = 2)
  graphics::abline(v = 0, lty = 2, col = "grey50")
  graphics::axis(2, at = y, labels = names(cf), las = 1, cex.axis = 0.8)
  if (!is.null(tv)) {
    graphics::points(tv, y, pch = 4, col = "red", cex = 1.4, lwd = 2)
    graphics::legend("bottomright", c("estimate", "true value"), pch = c(19, 4), col = c("black", "red"),
                     bty = "n", cex = 0.8)
  }
  invisible(x)
}

plot.dyadix_fit <- plot_fit

plot.dyadix_evaluation <- function(x, main = "Recall at k on held-out events", ...) {
  k <- attr(x, "k")
  rec <- as.matrix(as.data.frame(x)[, paste0("recall_", k), drop = FALSE])
  graphics::matplot(k, t(rec), type = "b", pch = c(19, 1), lty = c(1, 2), col = c("black", "grey40"),
                    ylim = c(0, max(1e-9, max(rec))), log = if (length(k) > 2) "x" else "", xlab = "k",
                    ylab = "recall at k", main = main, ...)
  graphics::legend("right", paste0(c("model", "reference"), " (mean log-lik. ",
                                     format(x$mean_loglik, digits = 4), ")"),
                   pch = c(19, 1), lty = c(1, 2), col = c("black", "grey40"), bty = "n", cex = 0.8)
  invisible(x)
}

# Events per time bin, with the share of the most active actors.
plot_activity <- function(events, bins = 30, top = 3, main = "Events over time", ...) {
  events <- as_event_frame(events, "events")
  tcol <- if ("time" %in% names(events)) "time" else if ("start" %in% names(events)) "start" else NULL
  if (is.null(tcol)) need_columns(events, "time")
  if ("kind" %in% names(events))
    events <- events[as.character(events$kind) %in% c("start", "1"), , drop = FALSE]
  t <- events[[tcol]]
  if (!length(t)) input_error("'events' has no rows")
  if (is.na(time_class(t))) input_error("'events': column '", tcol, "' must be numeric, Date or POSIXct")
  if (anyNA(t)) input_error("'events': column '", tcol, "' is NA in row ", first_row(is.na(t)))
  bins <- whole_number_arg(bins, "bins", allow_zero = FALSE)
  top <- whole_number_arg(top, "top")
  tn <- as.numeric(t)
  br <- seq(min(tn), max(tn) + 1e-9 * max(1, abs(max(tn))), length.out = bins + 1)
  total <- graphics::hist(tn, breaks = br, plot = FALSE)$counts
  # Steps drawn from the left edge of each bin to the right edge of the last.
  xs <- if (inherits(t, "Date")) as.Date(br, origin = "1970-01-01")
        else if (inherits(t, "POSIXt")) as.POSIXct(br, origin = "1970-01-01", tz = attr(t, "tzone"))
        else br
  step <- function(cnt) c(cnt, cnt[length(cnt)])
  graphics::plot(xs, step(total), type = "s", lwd = 2, xlab = tcol, ylab = "events per bin", main = main,
                 ylim = c(0, 1.35 * max(total, 1)), ...)
  if (top > 0 && all(c("sender", "receiver") %in% names(events))) {
    who <- c(as.character(events$sender), as.character(events$receiver))
    busiest <- utils::head(names(sort(table(who), decreasing = TRUE)), top)
    cols <- grDevices::hcl.colors(max(2, length(busiest)), "Dark 3")
    for (i in seq_along(busiest)) {
      inv <- as.character(events$sender) == busiest[i] | as.character(events$receiver) == busiest[i]
      cnt <- graphics::hist(tn[inv], breaks = br, plot = FALSE)$counts
      graphics::lines(xs, step(cnt), type = "s", col = cols[i])
    }
    graphics::legend("top", horiz = TRUE, c("all events", paste("actor", busiest)), col = c("black", cols[seq_along(busiest)]),
                     lwd = c(2, rep(1, length(busiest))), bty = "n", cex = 0.8)
  }
  invisible(total)
}
