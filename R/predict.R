# Held-out scoring of fitted models: the model is rebuilt from its training
# stream, brought to the state after the last training event, and every dyad
# is scored before each distinct time of the held-out events.

check_fit <- function(fit, arg = "object") {
  # The class alone is not enough: methods read the model description and the fits.
  if (!inherits(fit, "dyadix_fit") || !is.list(fit$spec) || !is.character(fit$spec$model) || !is.list(fit$models))
    input_error("'", arg, "' must be a model fitted by rem() or dem()")
}

# Re-raises an input error of the event checks under the caller's argument name.
rename_arg <- function(expr, arg) {
  withCallingHandlers(expr, error = function(e) {
    msg <- gsub("'events'", paste0("'", arg, "'"), conditionMessage(e), fixed = TRUE)
    stop(msg, call. = FALSE)
  })
}

# Durational events in the one-row-per-change form (time, sender, receiver,
# kind "start"/"end"), from either accepted input form.
dem_change_rows <- function(events, arg) {
  events <- as_event_frame(events, arg)
  for (col in intersect(c("time", "sender", "receiver", "kind", "start", "end"), names(events)))
    if (!is.atomic(events[[col]]))
      input_error("'", arg, "': column '", col, "' must be a vector, not a ", class(events[[col]])[1])
  if (!"kind" %in% names(events) && all(c("start", "end") %in% names(events))) {
    need_columns(events, c("sender", "receiver", "start", "end"), arg)
    closed <- !is.na(events$end)  # an NA end: still open at the end of observation
    if (any(closed) && !identical(time_class(events$start), time_class(events$end)))
      input_error("'", arg, "': columns 'start' and 'end' must hold times of one class (numeric, Date or POSIXct)")
    return(data.frame(time = c(events$start, events$end[closed]),
                      sender = c(events$sender, events$sender[closed]),
                      receiver = c(events$receiver, events$receiver[closed]),
                      kind = rep(c("start", "end"), c(nrow(events), sum(closed))), stringsAsFactors = FALSE))
  }
  need_columns(events, c("time", "sender", "receiver", "kind"), arg)
  k <- events$kind
  if (is.numeric(k)) k <- ifelse(k == 1, "start", ifelse(k == 0, "end", as.character(k)))
  data.frame(time = events$time, sender = events$sender, receiver = events$receiver,
             kind = as.character(k), stringsAsFactors = FALSE)
}

# Held-out times come in the class of the training times (numeric, Date or
# POSIXct); other types are left to the event checks.
check_time_class <- function(times, fit_class, arg) {
  cls <- time_class(times)
  if (!is.na(cls) && cls != fit_class)
    input_error("'", arg, "': times are ", cls, " but the fit's event times are ", fit_class)
}

# The held-out events of `newdata` on the fit's clock and actor numbers,
# checked together with the training stream (an interaction may start in the
# training part and end in the held-out part).
held_out_stream <- function(fit, newdata, arg = "newdata") {
  m <- fit$spec
  origin <- m$stream$scale$origin
  labels <- m$labels
  if (m$model == "rem") {
    newdata <- as_event_frame(newdata, arg)
    check_time_class(newdata$time, m$stream$scale$class, arg)
    st <- rename_arg(prepare_rem_events(newdata, labels, m$directed, origin), arg)
    st$row <- seq_along(st$time)
  } else {
    train <- dem_change_rows(fit$events, "events")
    test <- rename_arg(dem_change_rows(newdata, arg), arg)
    if (!nrow(test)) input_error("'", arg, "' has no rows")
    check_time_class(test$time, m$stream$scale$class, arg)
    both <- rbind(train, test)
    st <- rename_arg(prepare_dem_events(both, labels, m$directed, origin, m$busy), arg)
    keep <- seq_len(nrow(test)) + nrow(train)
    st$time <- st$time[keep]
    st$sender <- st$sender[keep]
    st$receiver <- st$receiver[keep]
    st$kind <- st$kind[keep]
    st$row <- seq_len(nrow(test))
  }
  last <- max(m$stream$time)
  if (any(st$time < last))
    input_error("'", arg, "': held-out events must not precede the last training event (time ",
                format(from_clock(last, m$stream$scale)), "); row ", first_row(st$time < last), " does")
  st
}

# Training and held-out event matrices as the native replay takes them, with
# the rows at which events leave their windows. A window expiry after the last
# training event belongs to the held-out part, so the training state is the
# network right after the last training event.
held_out_matrices <- function(m, test) {
  tr <- m$stream
  last <- max(tr$time)
  ev <- rbind(cbind(tr$time, tr$sender, tr$receiver, stream_kind(tr), 0, NA),
              cbind(test$time, test$sender, test$receiver, stream_kind(test), 1, test$row))
  key <- ifelse(ev[, 4] == 0, 0, 1)
  entered <- ev[ev[, 4] == 1, , drop = FALSE]
  for (j in seq_along(m$windows)) {
    leave <- entered[, 1] + m$windows[[j]]
    ev <- rbind(ev, cbind(leave, entered[, 2], entered[, 3], 10 + j, as.numeric(leave > last), NA))
    key <- c(key, rep(2, length(leave)))
  }
  ev <- ev[order(ev[, 1], key), , drop = FALSE]
  train <- ev[ev[, 5] == 0, 1:4, drop = FALSE]
  held <- ev[ev[, 5] == 1, , drop = FALSE]
  list(train = train, test = held[, 1:4, drop = FALSE], row = held[, 6])
}

# The effect that stands for "no rate in this role" in the native routines:
# its exp() is 0 in double precision.
no_rate_effect <- -1000

# Coefficients of every replayed term for one rate model (0 for terms the
# rate model does not use), its intercept, and its actor effects in the
# native layout (n sender effects, then n receiver effects). A tv() term takes
# the coefficient of its period holding time `at` (on the model's clock; a
# time after the end of observation is in the last period).

rate_parameters <- function(fit, part, at = NULL) {
  m <- fit$spec
  if (is.null(at)) refuse_periods_in_simulation(fit, "object")
  f <- fit$models[[part]]
  labels <- vapply(m$terms, `[[`, "", "label")
  names_in_force <- vapply(m$terms, function(term) {
    if (is.null(term$break_clock)) return(term$label)
    periods <- term_periods(m, term)
    periods$labels[period_of(periods, at)]
  }, "")
  beta <- numeric(length(labels))
  cf <- f$coefficients
  hit <- match(names(cf), names_in_force)
  beta[hit[!is.na(hit)]] <- cf[!is.na(hit)]
  icpt <- if ("(Intercept)" %in% names(cf)) unname(cf[["(Intercept)"]]) else 0
  n <- length(m$labels)
  actor <- numeric(0)
  if (!is.null(f$sender_effects) || !is.null(f$receiver_effects)) {
    s <- if (is.null(f$sender_effects)) numeric(n) else unname(f$sender_effects)
    r <- if (is.null(f$receiver_effects)) numeric(n) else unname(f$receiver_effects)
    # An actor without a finite effect (no event in that role) left the fit's
    # risk set: its rate in that role is 0.
    actor <- c(s, r)
    actor[!is.finite(actor)] <- no_rate_effect
  }
  list(beta = beta, intercept = icpt, actor = actor)
}

# The model of a fit as the native scoring takes it: its description with
# the fitted rates (reference = TRUE: the intercept-only model, without terms,
# covariates or windows, and its intercepts).
scoring_description <- function(fit, reference = FALSE, at = NULL) {
  m <- fit$spec
  if (!reference) return(fitted_description(fit, at))
  d <- model_description(m)
  d$terms <- lapply(d$terms, function(x) x[0])
  d$covariates <- list()
  d$windows <- numeric(0)
  d$rates <- reference_rates(fit)
  d
}

# The rates of the intercept-only reference model.
reference_rates <- function(fit) {
  b <- reference_intercepts(fit)
  if (fit$spec$model == "rem") list(baseline_start = b[1]) else list(baseline_start = b[1], baseline_end = b[2])
}

# The held-out rows (sorted by time) cut where a coefficient of the fit's
# tv() terms changes: per stretch its rows and a time in it that picks the
# periods in force. Without tv() terms, one stretch.
period_stretches <- function(m, times) {
  if (!has_periods(m) || !length(times)) return(list(list(rows = seq_along(times), at = NULL)))
  breaks <- sort(unique(unlist(lapply(m$terms, `[[`, "break_clock"))))
  piece <- findInterval(times, breaks, left.open = TRUE)
  lapply(unique(piece), function(p) {
    rows <- which(piece == p)
    list(rows = rows, at = times[rows[1]])
  })
}

# The native scoring `score(description, train, test)` of the held-out rows,
# stretch by stretch with the coefficients in force there, the results in a
# list per stretch. The rows before a stretch are replayed with the training
# events, so every stretch is scored on the state that the rows before it
# left.
scores_by_period <- function(fit, mats, score, reference = FALSE) {
  lapply(period_stretches(fit$spec, mats$test[, 1]), function(s) {
    before <- mats$test[seq_len(s$rows[1] - 1), , drop = FALSE]
    score(scoring_description(fit, reference, s$at), rbind(mats$train, before), mats$test[s$rows, , drop = FALSE])
  })
}

# One call of the native scoring on the fit's model (reference = TRUE: the
# intercept-only model, scored on the events without window expiries).
score_held_out <- function(fit, mats, what, extra = 1, reference = FALSE, progress = FALSE) {
  train <- mats$train
  test <- mats$test
  if (reference) {
    train <- train[train[, 4] < 10, , drop = FALSE]
    test <- test[test[, 4] < 10, , drop = FALSE]
  }
  what <- if (what == "rank") "rank" else "loglik"
  if (reference) {
    out <- .Call(`_dyadix_model_scores`, scoring_description(fit, TRUE), train, test, what, extra, NULL, progress)
  } else {
    out <- do.call(c, scores_by_period(fit, mats, function(description, train, test)
      .Call(`_dyadix_model_scores`, description, train, test, what, extra, NULL, progress)))
  }
  if (what == "loglik") {
    out <- c(out)
    if (!reference) out[held_out_without_rate(fit, test)] <- -Inf
  }
  list(result = out, test = test, row = if (reference) mats$row[mats$test[, 4] < 10] else mats$row)
}

# Intercepts of the intercept-only model on the training stream: the rate of
# events per unit of time at risk (the Poisson maximum-likelihood estimate).
# The ordinal likelihood knows no baseline, and a relational model's baseline
# shifts every score alike: 0 for both.
reference_intercepts <- function(fit) {
  m <- fit$spec
  if (m$likelihood == "ordinal" || m$model == "rem") return(c(0, 0))
  totals <- lapply(fit$models, `[[`, "risk_totals")
  # A fit made before the totals were kept: from its design.
  if (any(vapply(totals, is.null, TRUE)))
    totals <- lapply(build_design(m)$parts, function(p) c(sum(p$y), sum(p$exposure)))
  out <- vapply(totals, function(x) log(x[[1]] / x[[2]]), 0)
  if (length(out) == 1) c(out, 0) else unname(out)
}

predict_k <- function(k, arg = "k") {
  if (!is.numeric(k) || !length(k) || anyNA(k) || any(k < 1) || any(k != trunc(k)) || any(!is.finite(k)))
    input_error("'", arg, "' must hold whole numbers of at least 1, not ",
                if (length(k) > 1 && is.numeric(k)) paste(utils::head(k, 10), collapse = ", ") else value_text(k))
  sort(unique(as.integer(k)))
}

# Linear predictor (type "link") or rate ("response") of the fit at each
# modelled training event: that of its dyad's interval ending at the event,
# actor effects included (relative to the risk set for the ordinal
# likelihood, which has no baseline). Events at the origin are not modelled: NA.
training_predictions <- function(object, type, progress = FALSE) {
  m <- object$spec
  st <- m$stream
  n <- length(m$labels)
  design <- build_design(m, progress, aggregate = FALSE)$parts
  value <- rep(NA_real_, length(st$time))
  for (k in names(design)) {
    d <- design[[k]]
    f <- object$models[[k]]
    eta <- drop(d$X %*% f$coefficients)
    if (!is.null(f$sender_effects)) eta <- eta + unname(f$sender_effects)[d$sender]
    if (!is.null(f$receiver_effects)) eta <- eta + unname(f$receiver_effects)[d$receiver]
    kind <- modelled_kind(m$parts[[k]])
    hit <- which(d$y > 0)
    span <- n * n
    times <- unique(d$end[hit])
    at <- which(rows_of_kind(st, kind, after = 0))
    row <- hit[match(dyad_key(st$sender[at], st$receiver[at], n, m$directed) + span * (match(st$time[at], times) - 1),
                     dyad_key(d$sender[hit], d$receiver[hit], n, m$directed) + span * (match(d$end[hit], times) - 1))]
    value[at] <- eta[row]
  }
  out <- data.frame(time = user_time(object, st$time), sender = m$labels[st$sender],
                    receiver = m$labels[st$receiver], stringsAsFactors = FALSE)
  if (m$model == "dem") out$kind <- ifelse(st$kind == 1, "start", "end")
  if (type == "link") out$link <- value else out$rate <- exp(value)
  out
}

# Times of the held-out rows back in the user's time class.
user_time <- function(fit, t) from_clock(t, fit$spec$stream$scale)

predict_fit <- function(object, newdata, type = c("rank", "loglik", "link", "response"), k = 10, progress = FALSE,
                        ...) {
  check_fit(object)
  object <- fit_in_memory(object)
  held_out <- !missing(newdata) && !is.null(newdata)
  type <- if (missing(type)) if (held_out) "rank" else "link"
          else match_choice(type, "type", c("rank", "loglik", "link", "response"))
  check_flag(progress, "progress")
  if (type %in% c("link", "response")) {
    if (held_out)
      input_error("'type' = \"", type, "\" gives the training events' predictions and takes no 'newdata'; ",
                  "held-out events are scored with type = \"rank\" or \"loglik\"")
    return(training_predictions(object, type, progress))
  }
  if (!held_out)
    input_error("'newdata': type = \"", type, "\" scores held-out events; give them (a data.frame like the ",
                "training events), or use type = \"link\" or \"response\" for the training events")
  m <- object$spec
  test <- held_out_stream(object, newdata)
  mats <- held_out_matrices(m, test)
  labels <- m$labels
  real <- !is.na(mats$row)
  if (type == "loglik") {
    s <- score_held_out(object, mats, "loglik", progress = progress)
    out <- data.frame(time = user_time(object, mats$test[real, 1]),
                      sender = labels[mats$test[real, 2]], receiver = labels[mats$test[real, 3]],
                      stringsAsFactors = FALSE)
    if (m$model == "dem") out$kind <- ifelse(mats$test[real, 4] == 1, "start", "end")
    out$loglik <- s$result[real]
    return(out)
  }
  k <- predict_k(k)
  if (length(k) != 1)
    input_error("'k' must be one whole number for type = \"rank\", not ", length(k), " numbers; evaluate() takes several")
  s <- score_held_out(object, mats, "rank", extra = k, progress = progress)
  times <- unique(mats$test[, 1])
  out <- list()
  for (i in seq_along(times)) {
    at <- mats$test[, 1] == times[i] & real
    if (!any(at)) next
    obs <- data.frame(sender = labels[mats$test[at, 2]], receiver = labels[mats$test[at, 3]],
                      stringsAsFactors = FALSE)
    if (m$model == "dem") obs$kind <- ifelse(mats$test[at, 4] == 1, "start", "end")
    pr <- s$result[[i]]$predicted
    pr <- pr[seq_len(min(k, nrow(pr))), , drop = FALSE]
    pred <- data.frame(sender = labels[pr[, 1]], receiver = labels[pr[, 2]], score = pr[, 3],
                       stringsAsFactors = FALSE)
    out[[length(out) + 1]] <- list(time = user_time(object, times[i]), observed = obs, predicted = pred)
  }
  structure(out, class = "dyadix_ranking", k = k, directed = m$directed)
}

# The ranking as one long data.frame: per test time the top k predicted dyads
# by rank, flagged when an event was observed on them, followed by the
# observed dyads outside the top k (rank and score NA).
as.data.frame.dyadix_ranking <- function(x, row.names = NULL, optional = FALSE, ...) {
  directed <- !isFALSE(attr(x, "directed"))
  key <- function(s, r) {
    s <- as.character(s)
    r <- as.character(r)
    if (directed) paste(s, r, sep = "\r") else paste(pmin(s, r), pmax(s, r), sep = "\r")
  }
  has_kind <- any(vapply(x, function(el) "kind" %in% names(el$observed), TRUE))
  pieces <- lapply(x, function(el) {
    pr <- el$predicted
    ob <- el$observed
    hit <- match(key(pr$sender, pr$receiver), key(ob$sender, ob$receiver))
    miss <- ob[!duplicated(key(ob$sender, ob$receiver)) &
                 !key(ob$sender, ob$receiver) %in% key(pr$sender, pr$receiver), , drop = FALSE]
    d <- data.frame(time = rep(el$time, nrow(pr) + nrow(miss)),
                    rank = c(seq_len(nrow(pr)), rep(NA_integer_, nrow(miss))),
                    sender = c(pr$sender, miss$sender), receiver = c(pr$receiver, miss$receiver),
                    score = c(pr$score, rep(NA_real_, nrow(miss))),
                    observed = c(!is.na(hit), rep(TRUE, nrow(miss))), stringsAsFactors = FALSE)
    if (has_kind) d$kind <- c(ob$kind[hit], miss$kind)
    d
  })
  out <- if (length(pieces)) do.call(rbind, pieces) else
    data.frame(time = numeric(0), rank = integer(0), sender = character(0), receiver = character(0),
               score = numeric(0), observed = logical(0), stringsAsFactors = FALSE)
  rownames(out) <- row.names
  out
}

predict.dyadix_fit <- predict_fit

print.dyadix_ranking <- function(x, n = 3, ...) {
  cat("Held-out ranking:", length(x), "test times, top", attr(x, "k"), "predicted dyads at each\n")
  for (el in utils::head(x, n)) {
    cat("\nTime", format(el$time), "\n  observed: ",
        paste(el$observed$sender, el$observed$receiver, sep = "->", collapse = ", "),
        "\n  predicted:", paste(el$predicted$sender, el$predicted$receiver, sep = "->", collapse = ", "), "\n")
  }
  if (length(x) > n) cat("\n... and", length(x) - n, "more test times\n")
  invisible(x)
}

# Expected share of observed events among the top k when ties are broken at
# random: `above` dyads score higher than the observed one, `tied` dyads score
# the same (the observed one included).
recall_share <- function(above, tied, k) pmin(1, pmax(0, (k - above) / tied))

# Recall at each k and mean log-likelihood of one model's held-out scores:
# per held-out event, the dyads scored above it and tied with it, and its
# log-probability (rows of window expiries, row NA, are not events).
evaluation_row <- function(k, scored) {
  real <- !is.na(scored$row)
  hits <- vapply(k, function(kk) recall_share(scored$above[real], scored$tied[real], kk), numeric(sum(real)))
  hits <- matrix(hits, ncol = length(k))
  c(colMeans(hits), mean(scored$loglik[real]), nrow(hits))
}

# The fit and its intercept-only reference scored in one replay of the
# held-out events: for each, per held-out row, the dyads scored above and tied
# with the observed one, and its log-likelihood. The reference scores only the
# events (not the window expiries).
held_out_pair <- function(fit, mats, progress = FALSE) {
  pieces <- scores_by_period(fit, mats, function(description, train, test)
    .Call(`_dyadix_model_scores`, description, train, test, "both", 1, reference_rates(fit), progress))
  joined <- function(side, what) unlist(lapply(pieces, function(p) c(p[[side]][[what]])))
  test <- mats$test
  ll <- joined("model", "loglik")
  ll[held_out_without_rate(fit, test)] <- -Inf
  ref <- test[, 4] < 10
  list(fit = list(above = joined("model", "above"), tied = joined("model", "tied"), loglik = ll, row = mats$row),
       reference = list(above = joined("reference", "above")[ref], tied = joined("reference", "tied")[ref],
                        loglik = joined("reference", "loglik")[ref], row = mats$row[ref]))
}

evaluate <- function(fit, newdata, k = c(1, 5, 10), progress = FALSE) {
  check_fit(fit, "fit")
  fit <- fit_in_memory(fit)
  if (missing(newdata) || is.null(newdata)) input_error("'newdata': give the held-out events to score")
  k <- predict_k(k)
  check_flag(progress, "progress")
  test <- held_out_stream(fit, newdata)
  mats <- held_out_matrices(fit$spec, test)
  s <- held_out_pair(fit, mats, progress)
  rows <- rbind(evaluation_row(k, s$fit), evaluation_row(k, s$reference))
  out <- data.frame(model = c("fit", "reference"), row.names = c("fit", "reference"), stringsAsFactors = FALSE)
  for (j in seq_along(k)) out[[paste0("recall_", k[j])]] <- rows[, j]
  out$mean_loglik <- rows[, length(k) + 1]
  out$events <- as.integer(rows[, length(k) + 2])
  structure(out, class = c("dyadix_evaluation", "data.frame"), k = k)
}
