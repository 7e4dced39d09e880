# Actor fixed effects of rem() and dem() fits: actors without an event in a
# role leave the fit for that role, and fixef() reports the estimated effects
# with their standard errors.

effect_sides <- function(effects) {
  switch(effects, none = character(0), sender = "sender", receiver = "receiver", both = c("sender", "receiver"))
}

# An actor without an event as sender (receiver) has no finite sender
# (receiver) effect: its likelihood rises without bound as the effect goes to
# -Inf. Its rows leave the rate model's design, as fixest drops groups whose
# outcomes are all 0, and a message names the actors. Events all stay, so the
# other parameters are estimated exactly as on the full table.
drop_eventless_actors <- function(d, m, part) {
  if (!any(d$y > 0)) return(d)  # check_estimable stops: nothing to fit
  sides <- effect_sides(m$effects)
  n <- length(m$labels)
  drop <- rep(FALSE, length(d$y))
  dropped <- list()
  for (side in sides) {
    codes <- d[[side]]
    out <- which(tabulate(codes[d$y > 0], n) == 0 & tabulate(codes, n) > 0)
    dropped[[side]] <- out
    drop <- drop | codes %in% out
  }
  d$dropped <- lapply(dropped, function(a) m$labels[a])
  if (!any(drop)) return(d)
  rows_intervals <- if (is.null(d$intervals)) rep(1, length(d$y)) else d$intervals
  gone_intervals <- sum(rows_intervals[drop])
  keep <- !drop
  for (v in c("X", "y", "exposure", "sender", "receiver", "start", "end", "intervals")) {
    if (is.null(d[[v]])) next
    d[[v]] <- if (is.matrix(d[[v]])) d[[v]][keep, , drop = FALSE] else d[[v]][keep]
  }
  d$n_rows <- sum(keep)
  d$n_intervals <- d$n_intervals - gone_intervals
  eventless_note(m, part, dropped, gone_intervals)
  d
}

# The message naming the actors without an event in a role (codes by side)
# and the dyads (and intervals, where there is a table) that left the fit.
eventless_note <- function(m, part, dropped, intervals = NULL) {
  s <- dropped$sender
  r <- dropped$receiver
  # Dyads (s, r), s != r, with a dropped sender or a dropped receiver.
  dyads <- (length(s) + length(r)) * (length(m$labels) - 1) - (length(s) * length(r) - length(intersect(s, r)))
  what <- vapply(names(dropped)[lengths(dropped) > 0], function(side) {
    a <- dropped[[side]]
    paste0(length(a), if (length(a) == 1) " actor" else " actors", " without an event as ", side, " (",
           paste(label_key(m$labels[a]), collapse = ", "), ")")
  }, "")
  message("NOTE: ", if (m$model == "dem") paste0(part, " model: ") else "", paste(what, collapse = " and "),
          ": no finite effect in that role, so ", if (sum(lengths(dropped)) == 1) "its " else "their ", dyads,
          if (dyads == 1) " dyad" else " dyads",
          if (!is.null(intervals)) paste0(" (", format(intervals, big.mark = ","),
                                          if (intervals == 1) " interval" else " intervals", ")"), " left the fit.")
}

# Names a part fit's actor effects and standard errors by actor label and
# keeps which actors left the fit.
label_actor_effects <- function(f, labels, dropped) {
  for (v in c("sender_effects", "receiver_effects", "sender_se", "receiver_se"))
    if (!is.null(f[[v]])) names(f[[v]]) <- label_key(labels)
  f$dropped <- dropped
  f
}

fixef <- function(object, ...) UseMethod("fixef")

fixef.dyadix_fit <- function(object, ...) {
  check_fit(object)
  if (identical(object$effects, "none"))
    input_error("'object' has no actor fixed effects (fitted with effects = \"none\")")
  tabs <- fixef_parts(object)
  structure(if (inherits(object, "dyadix_dem")) tabs else tabs[[1]], class = "dyadix_fixef")
}

# Per rate model, a table per side: actor, estimate, std.error (NA for actors
# without a finite effect; the reference of a side has estimate 0 and std.error NA).
fixef_parts <- function(object) {
  lapply(object$models, function(f) {
    sides <- effect_sides(object$effects)
    out <- lapply(sides, function(side) {
      est <- unname(f[[paste0(side, "_effects")]])
      se <- unname(f[[paste0(side, "_se")]])
      est[!is.finite(est)] <- NA
      tab <- data.frame(actor = object$actors, estimate = est, std.error = se, stringsAsFactors = FALSE)
      # With both effects the receiver effects are relative to one receiver.
      ref <- if (side == "receiver" && length(sides) == 2) utils::head(which(est == 0 & is.na(se)), 1)
      attr(tab, "side") <- side
      attr(tab, "reference") <- if (length(ref)) object$actors[ref]
      attr(tab, "dropped") <- f$dropped[[side]]
      tab
    })
    names(out) <- sides
    out
  })
}

print.dyadix_fixef <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  nested <- length(x) && !is.data.frame(x[[1]])
  parts <- if (nested) x else list(x)
  for (k in seq_along(parts)) {
    if (nested) cat("Rate of ", names(parts)[k], "s:\n", sep = "")
    for (tab in parts[[k]]) print_fixef_table(tab, digits)
  }
  invisible(x)
}

print_fixef_table <- function(tab, digits) {
  side <- attr(tab, "side")
  ref <- attr(tab, "reference")
  dropped <- attr(tab, "dropped")
  cat(toupper(substring(side, 1, 1)), substring(side, 2), " effects of ", sum(!is.na(tab$estimate)),
      " actors", if (!is.null(ref)) paste0(" (relative to receiver ", label_key(ref), ", fixed at 0)"), ":\n",
      sep = "")
  shown <- data.frame(Estimate = tab$estimate, `Std. Error` = tab$std.error, check.names = FALSE)
  rownames(shown) <- label_key(tab$actor)
  print(format(shown, digits = digits), quote = FALSE)
  if (length(dropped))
    cat("NA: no event as ", side, " (", paste(label_key(dropped), collapse = ", "), "), no finite effect\n",
        sep = "")
  never <- setdiff(label_key(tab$actor[is.na(tab$estimate)]), label_key(dropped))
  if (length(never)) cat("NA: never at risk as ", side, " (", paste(never, collapse = ", "), ")\n", sep = "")
  cat("\n")
}

# Held-out rows (of the native test matrix: time, sender, receiver, kind)
# whose sender or receiver left the fit of their rate model for want of
# events: the fit gives them rate 0, so log-likelihood -Inf.
held_out_without_rate <- function(fit, test) {
  out <- rep(FALSE, nrow(test))
  if (identical(fit$effects, "none")) return(out)
  kind <- test[, 4]
  for (k in names(fit$models)) {
    at <- if (k == "end") kind == 0 else kind == 1
    for (side in effect_sides(fit$effects)) {
      eff <- fit$models[[k]][[paste0(side, "_effects")]]
      actor <- test[at, if (side == "sender") 2 else 3]
      out[at] <- out[at] | !is.finite(eff[actor])
    }
  }
  out
}
