# Methods of fitted relational (dyadix_rem) and durational (dyadix_dem) event
# models. Durational fits hold a start and an end rate model; their
# coefficients are named "start:<term>" and "end:<term>".

model_title <- function(object) {
  what <- if (inherits(object, "dyadix_dem")) "Durational event model" else "Relational event model"
  lik <- if (object$likelihood == "ordinal") "ordinal likelihood" else "interval likelihood"
  eff <- switch(object$effects, none = "", sender = ", sender effects", receiver = ", receiver effects",
                both = ", sender and receiver effects")
  paste0(what, " (", lik, eff, if (object$directed) ", directed" else ", undirected", ")")
}

print.dyadix_rem <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat(model_title(x), "\n\nCall:\n", paste(deparse(x$call), collapse = "\n"), "\n\nCoefficients:\n", sep = "")
  if (length(stats::coef(x))) print.default(format(stats::coef(x), digits = digits), print.gap = 2L, quote = FALSE)
  else cat("(none besides the actor effects)\n")
  cat("\nLog-likelihood:", format(x$loglik, digits = digits + 3), " Events:", x$nobs,
      if (!x$converged) "\nThe fit did not converge." else "", "\n")
  invisible(x)
}

print.dyadix_dem <- print.dyadix_rem

coef.dyadix_rem <- function(object, ...) object$coefficients
coef.dyadix_dem <- coef.dyadix_rem

vcov.dyadix_rem <- function(object, ...) object$vcov
vcov.dyadix_dem <- vcov.dyadix_rem

nobs.dyadix_rem <- function(object, ...) object$nobs
nobs.dyadix_dem <- nobs.dyadix_rem

logLik.dyadix_rem <- function(object, ...) {
  structure(object$loglik, df = object$df, nobs = object$nobs, class = "logLik")
}
logLik.dyadix_dem <- logLik.dyadix_rem

confint.dyadix_rem <- function(object, parm, level = 0.95, ...) {
  cf <- stats::coef(object)
  if (missing(parm)) parm <- names(cf)
  else if (is.numeric(parm)) parm <- names(cf)[parm]
  if (anyNA(parm) || !all(parm %in% names(cf)))
    input_error("'parm' must name coefficients of the fit (or give their positions)")
  if (!is.numeric(level) || length(level) != 1 || !(level > 0 && level < 1))
    input_error("'level' must be one number between 0 and 1")
  a <- (1 - level) / 2
  z <- stats::qnorm(c(a, 1 - a))
  se <- sqrt(diag(stats::vcov(object)))[parm]
  out <- cbind(cf[parm] + z[1] * se, cf[parm] + z[2] * se)
  dimnames(out) <- list(parm, paste(format(100 * c(a, 1 - a), trim = TRUE, scientific = FALSE, digits = 3), "%"))
  out
}
confint.dyadix_dem <- confint.dyadix_rem

coef_table <- function(f) {
  se <- sqrt(diag(f$vcov))
  z <- f$coefficients / se
  cbind(Estimate = f$coefficients, `Std. Error` = se, `z value` = z, `Pr(>|z|)` = 2 * stats::pnorm(-abs(z)))
}

summary.dyadix_rem <- function(object, fixef = FALSE, ...) {
  check_flag(fixef, "fixef")
  ll <- stats::logLik(object)
  out <- list(title = model_title(object), call = object$call,
              coefficients = lapply(object$models, coef_table),
              loglik = object$loglik, df = object$df, aic = stats::AIC(ll), bic = stats::BIC(ll),
              events = object$nobs, dyads = object$n_dyads, intervals = object$n_intervals,
              aggregated = isTRUE(object$aggregated), compression = object$compression,
              shards = if (is.null(object$shards)) 1L else object$shards,
              actors = length(object$actors), converged = object$converged,
              iterations = vapply(object$models, function(f) as.numeric(f$iterations), 0),
              sender_effects = lapply(object$models, `[[`, "sender_effects"),
              receiver_effects = lapply(object$models, `[[`, "receiver_effects"),
              fixef = if (fixef && object$effects != "none") fixef_parts(object))
  class(out) <- "summary.dyadix"
  out
}
summary.dyadix_dem <- summary.dyadix_rem

print.summary.dyadix <- function(x, digits = max(3L, getOption("digits") - 3L),
                                 signif.stars = getOption("show.signif.stars"), ...) {
  cat(x$title, "\n\nCall:\n", paste(deparse(x$call), collapse = "\n"), "\n", sep = "")
  for (k in names(x$coefficients)) {
    cat("\n", if (length(x$coefficients) > 1) paste0("Rate of ", k, "s:\n") else "Coefficients:\n", sep = "")
    if (nrow(x$coefficients[[k]])) {
      stats::printCoefmat(x$coefficients[[k]], digits = digits, signif.stars = signif.stars, na.print = "NA", ...)
    } else cat("(none besides the actor effects)\n")
    eff <- c(if (!is.null(x$sender_effects[[k]])) "sender", if (!is.null(x$receiver_effects[[k]])) "receiver")
    if (!is.null(x$fixef)) {
      cat("\n")
      for (tab in x$fixef[[k]]) print_fixef_table(tab, digits)
    } else if (length(eff)) {
      cat("(", paste(eff, collapse = " and "), " fixed effects of ", x$actors,
          " actors not shown; summary(fit, fixef = TRUE) or fixef(fit) shows them)\n", sep = "")
    }
  }
  cat("\nLog-likelihood: ", format(x$loglik, digits = digits + 3), " (df = ", x$df, ")",
      "\nAIC: ", format(x$aic, digits = digits + 3), "  BIC: ", format(x$bic, digits = digits + 3),
      "\nEvents: ", x$events, "  Actors: ", x$actors, "  Dyads: ", x$dyads, "  Intervals: ", x$intervals,
      "\n", if (x$aggregated) paste0("Intervals merged by their statistics: ", format(x$compression, digits = 3),
                                     " intervals per fitted row",
                                     if (isTRUE(x$shards > 1)) paste0(", replayed in ", x$shards, " time shards"),
                                     "\n"),
      if (x$converged) paste0("Converged in ", paste(x$iterations, collapse = " and "), " iterations")
      else "The fit did NOT converge", "\n", sep = "")
  invisible(x)
}

formula.dyadix_rem <- function(x, ...) x$formula
formula.dyadix_dem <- function(x, ...) x$formula

update.dyadix_rem <- function(object, formula., ..., evaluate = TRUE) {
  call <- object$call
  if (!missing(formula.)) call$formula <- stats::update.formula(object$formula, formula.)
  update_call(call, list(...), evaluate, parent.frame())
}

update.dyadix_dem <- function(object, start, end, ..., evaluate = TRUE) {
  call <- object$call
  if (!missing(start)) call$start <- stats::update.formula(object$formula$start, start)
  if (!missing(end)) call$end <- stats::update.formula(object$formula$end, end)
  else if (!missing(start) && is.null(object$call$end)) call$end <- object$formula$end
  update_call(call, list(...), evaluate, parent.frame())
}

update_call <- function(call, extras, evaluate, env) {
  for (k in names(extras)) call[[k]] <- extras[[k]]
  if (evaluate) eval(call, env) else call
}

anova.dyadix_rem <- function(object, ...) {
  fits <- c(list(object), list(...))
  if (length(fits) < 2) input_error("anova() compares two or more nested fits; give at least two")
  same <- function(f) {
    class(f)[1] == class(object)[1] && identical(f$likelihood, object$likelihood) &&
      f$nobs == object$nobs && identical(f$actors, object$actors)
  }
  if (!all(vapply(fits, same, TRUE)))
    input_error("anova(): the fits must be of one model class and likelihood on the same events and actors")
  ll <- vapply(fits, `[[`, 0, "loglik")
  df <- vapply(fits, `[[`, 0, "df")
  o <- order(df)
  fits <- fits[o]
  ll <- ll[o]
  df <- df[o]
  chisq <- c(NA, 2 * diff(ll))
  ddf <- c(NA, diff(df))
  p <- ifelse(is.na(ddf) | ddf <= 0, NA, stats::pchisq(pmax(chisq, 0), ddf, lower.tail = FALSE))
  tab <- data.frame(logLik = ll, Df = df, Chisq = chisq, `Df diff` = ddf, `Pr(>Chisq)` = p,
                    check.names = FALSE)
  rownames(tab) <- paste("Model", seq_along(fits))
  models <- vapply(fits, function(f) paste(deparse(f$call, width.cutoff = 500), collapse = " "), "")
  structure(tab, heading = c("Likelihood-ratio tests of nested event models\n",
                             paste0("Model ", seq_along(models), ": ", models, collapse = "\n")),
            class = c("anova", "data.frame"))
}
anova.dyadix_dem <- anova.dyadix_rem

# The interval table behind a fit, replayed from its events: one row per dyad
# and interval, with times and actor labels as in the input events.
interval_table <- function(fit, progress = FALSE) {
  if (!inherits(fit, c("dyadix_rem", "dyadix_dem")))
    input_error("'fit' must be a model fitted by rem() or dem()")
  check_flag(progress, "progress")
  m <- fit$spec
  tab <- replay_table(m, progress)
  out <- as.data.frame(tab)
  out$start <- from_clock(tab[, "start"], m$stream$scale)
  out$end <- from_clock(tab[, "end"], m$stream$scale)
  out$sender <- m$labels[tab[, "sender"]]
  out$receiver <- m$labels[tab[, "receiver"]]
  out$dyad <- as.integer(out$dyad)
  if (m$model == "rem") {
    out$events <- event_counts(tab, m, 1)
  } else {
    out$starts <- event_counts(tab, m, 1)
    out$ends <- event_counts(tab, m, 0)
  }
  out$event <- NULL
  out$exposure <- tab[, "end"] - tab[, "start"]
  first <- c("start", "end", "dyad", "sender", "receiver")
  rest <- setdiff(names(out), first)
  out[c(first, rest)]
}
