# Methods of fitted event models: class c("dyadix_rem", "dyadix_fit") for
# relational and c("dyadix_dem", "dyadix_fit") for durational fits. Durational
# fits hold a start and an end rate model; their coefficients are named
# "start:<term>" and "end:<term>".

model_title <- function(object) {
  what <- if (inherits(object, "dyadix_dem")) "Durational event model" else "Relational event model"
  lik <- if (object$likelihood == "ordinal") "ordinal likelihood" else "interval likelihood"
  eff <- switch(object$effects, none = "", sender = ", sender effects", receiver = ", receiver effects",
                both = ", sender and receiver effects")
  paste0(what, " (", lik, eff, if (object$directed) ", directed" else ", undirected", ")")
}

print.dyadix_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat(model_title(x), "\n\nCall:\n", paste(deparse(x$call), collapse = "\n"), "\n\nCoefficients:\n", sep = "")
  if (length(stats::coef(x))) print.default(format(stats::coef(x), digits = digits), print.gap = 2L, quote = FALSE)
  else cat("(none besides the actor effects)\n")
  cat("\nLog-likelihood:", format(x$loglik, digits = digits + 3), " Events:", fit_events(x),
      if (!x$converged) "\nThe fit did not converge." else "", infinite_note(x$infinite), "\n")
  invisible(x)
}

# The events the fit models: of a sampled fit those of the stream, of which
# each replicate samples some (nobs() is their mean number).
fit_events <- function(object) {
  sum(vapply(object$models, function(f) if (is.null(f$sampled)) as.numeric(f$nobs) else f$sampled$events, 0))
}

infinite_note <- function(infinite) {
  if (!length(infinite)) return("")
  paste0("\nThe log-likelihood converged before ", paste0("'", infinite, "'", collapse = ", "),
         if (length(infinite) > 1) "; these coefficients may be infinite." else "; the coefficient may be infinite.")
}

coef.dyadix_fit <- function(object, ...) object$coefficients

vcov.dyadix_fit <- function(object, ...) object$vcov

nobs.dyadix_fit <- function(object, ...) object$nobs

logLik.dyadix_fit <- function(object, ...) {
  structure(object$loglik, df = object$df, nobs = object$nobs, class = "logLik")
}

deviance.dyadix_fit <- function(object, ...) -2 * object$loglik

# As for glm: (equivalent degrees of freedom, AIC with penalty k), so that step() works.
extractAIC.dyadix_fit <- function(fit, scale = 0, k = 2, ...) c(fit$df, -2 * fit$loglik + k * fit$df)

confint.dyadix_fit <- function(object, parm, level = 0.95, ...) {
  cf <- stats::coef(object)
  if (missing(parm)) parm <- names(cf)
  else if (is.numeric(parm)) parm <- names(cf)[parm]
  if (!is.character(parm) || anyNA(parm) || !all(parm %in% names(cf)))
    input_error("'parm' must name coefficients of the fit or give their positions; ",
                if (is.character(parm) && !anyNA(parm)) paste0("'", setdiff(parm, names(cf))[1], "' is not one; "),
                "the coefficients are ", paste0("'", names(cf), "'", collapse = ", "))
  if (!is.numeric(level) || length(level) != 1 || !(level > 0 && level < 1))
    input_error("'level' must be one number between 0 and 1")
  a <- (1 - level) / 2
  z <- stats::qnorm(c(a, 1 - a))
  se <- sqrt(diag(stats::vcov(object)))[parm]
  out <- cbind(cf[parm] + z[1] * se, cf[parm] + z[2] * se)
  dimnames(out) <- list(parm, paste(format(100 * c(a, 1 - a), trim = TRUE, scientific = FALSE, digits = 3), "%"))
  out
}

coef_table <- function(f) {
  se <- sqrt(diag(f$vcov))
  z <- f$coefficients / se
  cbind(Estimate = f$coefficients, `Std. Error` = se, `z value` = z, `Pr(>|z|)` = 2 * stats::pnorm(-abs(z)))
}

summary.dyadix_fit <- function(object, fixef = FALSE, ...) {
  check_flag(fixef, "fixef")
  ll <- stats::logLik(object)
  out <- list(title = model_title(object), call = object$call,
              coefficients = lapply(object$models, coef_table),
              loglik = object$loglik, df = object$df, aic = stats::AIC(ll), bic = stats::BIC(ll),
              events = fit_events(object), dyads = object$n_dyads, intervals = object$n_intervals,
              aggregated = isTRUE(object$aggregated), compression = object$compression,
              stream = identical(object$method, "stream"), sampling = sampling_note(object),
              passes = sum(vapply(object$models, function(f) if (is.null(f$passes)) 0 else as.numeric(f$passes), 0)),
              shards = if (is.null(object$shards)) 1L else object$shards,
              actors = length(object$actors), converged = object$converged, infinite = object$infinite,
              iterations = vapply(object$models, function(f) as.numeric(f$iterations), 0),
              sender_effects = lapply(object$models, `[[`, "sender_effects"),
              receiver_effects = lapply(object$models, `[[`, "receiver_effects"),
              fixef = if (fixef && object$effects != "none") fixef_parts(object))
  class(out) <- "summary.dyadix"
  out
}

# One coefficient matrix with the row names of coef(fit) ("start:" and "end:"
# rows of a durational fit).
coef.summary.dyadix <- function(object, ...) {
  tabs <- object$coefficients
  if (length(tabs) == 1) return(tabs[[1]])
  do.call(rbind, Map(function(tab, k) {
    rownames(tab) <- paste0(k, ":", rownames(tab))
    tab
  }, tabs, names(tabs)))
}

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
      "\nEvents: ", x$events, "  Actors: ", x$actors, "  Dyads: ", x$dyads,
      if (isTRUE(x$stream)) paste0("\nFitted on the event stream without an interval table (", x$passes, " passes)")
      else if (length(x$intervals) && !is.na(x$intervals)) paste0("  Intervals: ", x$intervals),
      "\n", if (x$aggregated) paste0("Intervals merged by their statistics: ", format(x$compression, digits = 3),
                                     " intervals per fitted row",
                                     if (isTRUE(x$shards > 1)) paste0(", replayed in ", x$shards, " time shards"),
                                     "\n"),
      if (!x$converged) "The fit did NOT converge"
      else if (length(x$infinite)) sub("^\n", "", infinite_note(x$infinite))
      else paste0("Converged in ", paste(x$iterations, collapse = " and "), " iterations"), "\n",
      if (!is.null(x$sampling)) paste0(x$sampling, "\n"), sep = "")
  invisible(x)
}

formula.dyadix_fit <- function(x, ...) x$formula

# The terms of the formula (of a durational fit: a list of the start and the
# end model's, or the one named by `part`).
terms.dyadix_fit <- function(x, part = NULL, ...) {
  f <- fit_part_value(x, part, "part", function(k) x$spec$parts[[k]]$formula)
  if (is.list(f)) lapply(f, stats::terms, keep.order = TRUE) else stats::terms(f, keep.order = TRUE)
}

# The design behind the fit: the interval table's columns of the model's
# statistics (and the intercept) on the rows at risk, one row per dyad and
# interval. A durational fit has one per rate model: a list, or the one named
# by `part`.
model.matrix.dyadix_fit <- function(object, part = NULL, ...) {
  parts <- fit_part_value(object, part, "part", identity)
  design <- build_design(fit_in_memory(object)$spec, aggregate = FALSE)$parts
  if (is.list(parts)) lapply(design, `[[`, "X") else design[[parts]]$X
}

# The interval table (the data the model is fitted to).
model.frame.dyadix_fit <- function(formula, ...) interval_table(formula)

# For a relational fit f(k) of its one rate model; for a durational fit the
# list of f(k) over the start and end models, or f(part) for one of them.
fit_part_value <- function(object, part, arg, f) {
  parts <- names(object$spec$parts)
  if (is.null(part)) {
    if (length(parts) == 1) return(f(parts))
    out <- lapply(parts, f)
    names(out) <- parts
    return(out)
  }
  if (!is.character(part) || length(part) != 1 || !part %in% parts)
    input_error("'", arg, "' must be one of ", paste0("\"", parts, "\"", collapse = ", "),
                " (the rate models of the fit)")
  f(part)
}

fitted.dyadix_fit <- function(object, ...) {
  input_error("fitted() is not defined for event models; predict(object, type = \"response\") gives the ",
              "fitted rate at each observed event")
}

update.dyadix_rem <- function(object, formula., ..., evaluate = TRUE) {
  call <- object$call
  if (!missing(formula.)) call$formula <- update_rhs(object$formula, formula.)
  update_call(call, match.call(expand.dots = FALSE)$..., evaluate, parent.frame())
}

update.dyadix_dem <- function(object, start, end, ..., evaluate = TRUE) {
  call <- object$call
  if (!missing(start)) call$start <- update_rhs(object$formula$start, start)
  if (!missing(end)) call$end <- update_rhs(object$formula$end, end)
  else if (!missing(start) && is.null(object$call$end)) call$end <- object$formula$end
  update_call(call, match.call(expand.dots = FALSE)$..., evaluate, parent.frame())
}

# update.formula for formulas without a response: `. ~ . + x` works as `~ . + x`.
update_rhs <- function(old, new) {
  out <- stats::update.formula(old, new)
  if (length(out) == 3) out <- stats::as.formula(call("~", out[[3]]), env = environment(out))
  out
}

# The call with the other arguments replaced by the expressions as written
# (NULL removes an argument).
update_call <- function(call, extras, evaluate, env) {
  for (k in names(extras)) call[[k]] <- extras[[k]]
  if (evaluate) eval(call, env) else call
}

# The fit of the same model on the same replay with only the terms `keep`
# (term labels per rate model): for likelihood-ratio tests. The
# log-likelihood does not depend on the terms replayed but not fitted.
refit_terms <- function(object, keep) {
  m <- object$spec
  for (k in names(keep)) m$parts[[k]]$labels <- keep[[k]]
  fit_model(m, object$call, object$control, FALSE, object$events)
}

# Term labels of each rate model, and the matching labels as the formulas
# write them (prefixed "start:" / "end:" in a durational fit).
fit_term_labels <- function(object) {
  parts <- object$spec$parts
  prefix <- if (length(parts) > 1) paste0(names(parts), ":") else ""
  data.frame(part = rep(names(parts), vapply(parts, function(p) length(p$labels), 0L)),
             label = unlist(lapply(parts, `[[`, "labels"), use.names = FALSE),
             term = unlist(Map(function(p, x) paste0(x, p$formula_labels), parts, prefix), use.names = FALSE),
             stringsAsFactors = FALSE)
}

lr_table <- function(ll, df, rows, heading) {
  chisq <- c(NA, 2 * diff(ll))
  ddf <- c(NA, diff(df))
  p <- ifelse(is.na(ddf) | ddf <= 0, NA, stats::pchisq(pmax(chisq, 0), ddf, lower.tail = FALSE))
  tab <- data.frame(logLik = ll, Df = df, Chisq = chisq, `Df diff` = ddf, `Pr(>Chisq)` = p,
                    check.names = FALSE)
  rownames(tab) <- rows
  structure(tab, heading = heading, class = c("anova", "data.frame"))
}

anova.dyadix_fit <- function(object, ...) {
  fits <- c(list(object), list(...))
  if (length(fits) < 2) return(sequential_anova(object))
  same <- function(f) {
    inherits(f, "dyadix_fit") && class(f)[1] == class(object)[1] && identical(f$likelihood, object$likelihood) &&
      f$nobs == object$nobs && identical(f$actors, object$actors)
  }
  if (!all(vapply(fits, same, TRUE)))
    input_error("anova(): the fits must be of one model class and likelihood on the same events and actors")
  o <- order(vapply(fits, `[[`, 0, "df"))
  fits <- fits[o]
  models <- vapply(fits, function(f) paste(deparse(f$call, width.cutoff = 500), collapse = " "), "")
  lr_table(vapply(fits, `[[`, 0, "loglik"), vapply(fits, `[[`, 0, "df"), paste("Model", seq_along(fits)),
           c("Likelihood-ratio tests of nested event models\n",
             paste0("Model ", seq_along(models), ": ", models, collapse = "\n")))
}

# Terms added one at a time in formula order (start model, then end model),
# from the model without terms, as anova.glm(test = "Chisq").
sequential_anova <- function(object) {
  tl <- fit_term_labels(object)
  parts <- names(object$spec$parts)
  keep_first <- function(j) {
    out <- lapply(parts, function(k) tl$label[seq_len(j)][tl$part[seq_len(j)] == k])
    names(out) <- parts
    out
  }
  fits <- c(lapply(seq_len(nrow(tl)) - 1L, function(j) refit_terms(object, keep_first(j))), list(object))
  lr_table(vapply(fits, `[[`, 0, "loglik"), vapply(fits, `[[`, 0, "df"), c("NULL", tl$term),
           c("Likelihood-ratio tests of terms added sequentially (first to last)\n",
             paste0("Model: ", paste(deparse(object$call, width.cutoff = 500), collapse = " "), "\n")))
}

# Likelihood-ratio tests of dropping each term (or the terms in `scope`: term
# labels as the formula writes them, or a formula of them), as drop1.glm.
drop1.dyadix_fit <- function(object, scope, scale = 0, test = c("Chisq", "none"), k = 2, trace = FALSE, ...) {
  test <- match_choice(test, "test", c("Chisq", "none"))
  tl <- fit_term_labels(object)
  if (missing(scope) || is.null(scope)) scope <- tl$term
  else if (inherits(scope, "formula")) scope <- attr(stats::terms(scope), "term.labels")
  if (!is.character(scope) || anyNA(scope) || !all(scope %in% tl$term))
    input_error("'scope' must name terms of the fit; the terms are ", paste0("'", tl$term, "'", collapse = ", "))
  parts <- names(object$spec$parts)
  fits <- lapply(scope, function(term) {
    drop <- tl$term == term
    keep <- lapply(parts, function(k) tl$label[tl$part == k & !drop])
    names(keep) <- parts
    refit_terms(object, keep)
  })
  ll <- vapply(fits, `[[`, 0, "loglik")
  df <- vapply(fits, `[[`, 0, "df")
  tab <- data.frame(Df = c(NA, object$df - df), Deviance = -2 * c(object$loglik, ll),
                    AIC = -2 * c(object$loglik, ll) + k * c(object$df, df))
  if (test == "Chisq") {
    tab$LRT <- c(NA, 2 * (object$loglik - ll))
    tab$`Pr(>Chi)` <- c(NA, stats::pchisq(pmax(tab$LRT[-1], 0), tab$Df[-1], lower.tail = FALSE))
  }
  rownames(tab) <- c("<none>", scope)
  structure(tab, heading = c("Single term deletions\n",
                             paste0("Model: ", paste(deparse(object$call, width.cutoff = 500), collapse = " "), "\n")),
            class = c("anova", "data.frame"))
}

# Coefficient table as broom's tidiers give it.
tidy.dyadix_fit <- function(x, conf.int = FALSE, conf.level = 0.95, ...) {
  check_flag(conf.int, "conf.int")
  tab <- coef(summary(x))
  out <- data.frame(term = rownames(tab), estimate = tab[, 1], std.error = tab[, 2], statistic = tab[, 3],
                    p.value = tab[, 4], stringsAsFactors = FALSE, row.names = NULL)
  if (conf.int) {
    ci <- stats::confint(x, level = conf.level)
    out$conf.low <- unname(ci[, 1])
    out$conf.high <- unname(ci[, 2])
  }
  out
}

# One row of fit statistics as broom's glance() gives it.
glance.dyadix_fit <- function(x, ...) {
  ll <- stats::logLik(x)
  data.frame(logLik = as.numeric(ll), AIC = stats::AIC(ll), BIC = stats::BIC(ll), deviance = stats::deviance(x),
             df = x$df, nobs = x$nobs, likelihood = x$likelihood, converged = x$converged,
             iterations = sum(vapply(x$models, function(f) as.numeric(f$iterations), 0)))
}

# The interval table behind a fit, replayed from its events: one row per dyad
# and interval, with times and actor labels as in the input events.
interval_table <- function(fit, progress = FALSE) {
  check_fit(fit, "fit")
  fit <- fit_in_memory(fit)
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
