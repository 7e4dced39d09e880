# rem() and dem(): one call from a formula and an event data.frame to a fitted
# relational or durational event model.

rem <- function(formula, events, actors = NULL, covariates = list(), directed = TRUE,
                likelihood = c("interval", "ordinal"), effects = c("none", "sender", "receiver", "both"),
                origin = NULL, end_time = NULL, burn_in = NULL, control = list(), progress = FALSE, shards = 1,
                method = c("auto", "table", "stream"), controls = NULL, sample_events = 1, replicates = 1,
                seed = NULL, chunk_size = 1e6) {
  cl <- match.call()
  method <- match_choice(method, "method", c("auto", "table", "stream"))
  likelihood <- match_choice(likelihood, "likelihood", c("interval", "ordinal"))
  effects <- match_choice(effects, "effects", c("none", "sender", "receiver", "both"))
  check_flag(directed, "directed")
  check_flag(progress, "progress")
  chunk_size <- check_chunk_size(chunk_size)
  stream <- if (is_event_file(events)) prepare_file_events(events, "rem", actors, directed, origin, FALSE, burn_in, chunk_size)
            else prepare_rem_events(events, actors, directed, origin)
  m <- model_spec("rem", list(rate = formula), c(rate = "formula"), stream, actors, covariates, directed,
                  likelihood, effects, end_time, busy = FALSE, burn_in = burn_in)
  history_message(stream, m$burn_in, !is.null(burn_in))
  m$sampling <- sampling_setting(controls, sample_events, replicates, seed,
                                 c(sample_events = !missing(sample_events), replicates = !missing(replicates),
                                   seed = !missing(seed)))
  m$shards <- check_shards(shards)
  m$chunk_size <- chunk_size
  m$method <- fit_method(method, m)
  m$shards <- shard_setting(m$shards, likelihood, m$method)
  fit_model(m, cl, control, progress, events)
}

dem <- function(start, end = start, events, actors = NULL, covariates = list(), directed = TRUE,
                likelihood = c("interval", "ordinal"), effects = c("none", "sender", "receiver", "both"),
                busy = TRUE, origin = NULL, end_time = NULL, burn_in = NULL, control = list(), progress = FALSE,
                shards = 1, method = c("auto", "table", "stream"), controls = NULL, sample_events = 1,
                replicates = 1, seed = NULL, chunk_size = 1e6) {
  cl <- match.call()
  method <- match_choice(method, "method", c("auto", "table", "stream"))
  # dem(~ terms, events): the events given in the place of the end model.
  if (missing(events) && (is.data.frame(end) || is.matrix(end) || is_event_file(end))) {
    events <- end
    end <- start
    cl$events <- cl$end
    cl$end <- NULL
  }
  if (missing(events)) input_error("'events' is missing: give the event data.frame")
  likelihood <- match_choice(likelihood, "likelihood", c("interval", "ordinal"))
  effects <- match_choice(effects, "effects", c("none", "sender", "receiver", "both"))
  check_flag(directed, "directed")
  check_flag(busy, "busy")
  check_flag(progress, "progress")
  chunk_size <- check_chunk_size(chunk_size)
  stream <- if (is_event_file(events)) prepare_file_events(events, "dem", actors, directed, origin, busy, burn_in, chunk_size)
            else prepare_dem_events(events, actors, directed, origin, busy)
  m <- model_spec("dem", list(start = start, end = end), c(start = "start", end = "end"), stream, actors,
                  covariates, directed, likelihood, effects, end_time, busy, burn_in = burn_in)
  history_message(stream, m$burn_in, !is.null(burn_in))
  m$sampling <- sampling_setting(controls, sample_events, replicates, seed,
                                 c(sample_events = !missing(sample_events), replicates = !missing(replicates),
                                   seed = !missing(seed)))
  m$shards <- check_shards(shards)
  m$chunk_size <- chunk_size
  m$method <- fit_method(method, m)
  m$shards <- shard_setting(m$shards, likelihood, m$method)
  fit_model(m, cl, control, progress, events)
}

# The method of fit: "table" (the interval table, merged by statistics where
# that pays) or "stream" (a replay per Newton step, no table). "auto" takes
# the stream where it can fit the model and the table would be long: measured
# on degree, inertia and reciprocity models, the stream is 2-6 times faster
# from about 10^5 table rows on, and both take well under a second below 10^6.
fit_method <- function(method, m) {
  if (is_file_stream(m$stream)) {
    if (is.null(m$sampling))
      input_error("'events': an event file is read in chunks for sampled fits (give 'controls'); for the full ",
                  "risk sets read it into a data.frame first")
    if (m$shards > 1)
      input_error("'shards': an event file is replayed in one pass; time blocks are drawn from events in memory ",
                  "(leave 'shards' out for a file)")
  }
  if (!is.null(m$sampling)) {
    check_sampling_model(m, method)
    return("sampled")
  }
  if (method != "auto") return(method)
  if (estimated_table_rows(m) <= 1e6 || !is.null(stream_term_refusal(m))) return("table")
  "stream"
}

# Rows of the interval table, at most about: every dyad once, plus per event
# the dyads of both actors whose statistics it may change.
estimated_table_rows <- function(m) {
  n <- length(m$labels)
  dyads <- if (m$directed) n * (n - 1) else n * (n - 1) / 2
  statistics <- any(vapply(m$terms, function(tm) tm$kind == "statistic", TRUE))
  dyads + length(m$stream$time) * (if (statistics) 4 * n else 0)
}

match_choice <- function(x, arg, choices) {
  if (identical(x, choices)) return(choices[1])
  if (!is.character(x) || length(x) != 1 || is.na(x) || !x %in% choices)
    input_error("'", arg, "' must be one of ", paste0("\"", choices, "\"", collapse = ", "), ", not ", value_text(x))
  x
}

check_flag <- function(x, arg) {
  if (!is.logical(x) || length(x) != 1 || is.na(x)) input_error("'", arg, "' must be TRUE or FALSE, not ", value_text(x))
}

# Everything the replay, the fit and later predict/simulate need to know.
model_spec <- function(model, formulas, args, stream, actors, covariates, directed, likelihood, effects,
                       end_time, busy, burn_in = NULL) {
  if (!is.list(covariates) || (length(covariates) && (is.null(names(covariates)) || any(names(covariates) == ""))))
    input_error("'covariates' must be a named list of matrices (or of lists of matrices named by time)")
  if (effects != "none" && likelihood == "ordinal")
    input_error("'effects': actor fixed effects need likelihood = \"interval\"")
  if (effects != "none" && !directed)
    input_error("'effects': sender and receiver effects need a directed network")
  actor_table <- if (is.data.frame(actors)) actors else NULL
  ctx <- list(names = formula_term_names(), covariates = covariates, actor_table = actor_table,
              time_class = stream$scale$class)
  parsed <- lapply(names(formulas), function(k) parse_formula(formulas[[k]], c(ctx, arg = args[[k]])))
  names(parsed) <- names(formulas)
  # One replay computes the union of the terms of all rate models.
  terms <- list()
  for (p in parsed) for (tm in p$terms)
    if (!tm$label %in% vapply(terms, `[[`, "", "label")) terms[[length(terms) + 1]] <- tm
  windows <- sort(unique(unlist(lapply(terms, `[[`, "window"))))
  if (is.null(end_time)) end_clock <- stream_last_time(stream)
  else {
    end_clock <- to_clock(end_time, stream$scale, "'end_time'")
    if (length(end_clock) != 1 || !is.finite(end_clock)) input_error("'end_time' must be one finite time, not ", value_text(end_time))
    if (end_clock < stream_last_time(stream))
      input_error("'end_time' (", format(from_clock(end_clock, stream$scale)), ") is before the last event (",
                  format(from_clock(stream_last_time(stream), stream$scale)), "); give a later end_time or leave it NULL")
  }
  if (end_clock <= 0) input_error("'end_time': the observation has no length (all events at the origin)")
  terms <- lapply(terms, period_bounds, stream = stream, end_clock = end_clock)
  burn_clock <- burn_in_clock(burn_in, stream, end_clock)
  term_covs <- term_covariates(terms, covariates, actor_table, stream$labels, stream$scale, directed,
                               !isFALSE(stream$actor_order_fixed))
  risk <- if (model == "rem") c(rate = "event") else c(start = "start", end = "end")
  parts <- lapply(names(parsed), function(k) {
    labels <- vapply(parsed[[k]]$terms, `[[`, "", "label")
    intercept <- parsed[[k]]$intercept && effects == "none" && likelihood == "interval"
    # Actor effects absorb the intercept; they alone are a model.
    if (!length(labels) && !intercept && effects == "none")
      input_error("'", args[[k]], "': the model has no terms", if (likelihood == "ordinal")
        " (the ordinal likelihood has no intercept)" else "")
    list(labels = labels, formula_labels = vapply(parsed[[k]]$terms, `[[`, "", "formula_label"),
         intercept = intercept, risk = risk[[k]], formula = formulas[[k]], arg = args[[k]])
  })
  names(parts) <- names(parsed)
  list(model = model, stream = stream, labels = stream$labels, directed = directed, busy = busy,
       terms = terms, windows = as.list(windows), covariates = covariates, actor_table = actor_table,
       term_covariates = term_covs, end_time = end_clock, burn_in = burn_clock, parts = parts,
       likelihood = likelihood, effects = effects)
}

# `burn_in` on the model's clock: events up to it build history, the
# likelihood covers the time after it (0: the origin).
burn_in_clock <- function(burn_in, stream, end_clock) {
  if (is.null(burn_in)) return(0)
  b <- to_clock(burn_in, stream$scale, "'burn_in'")
  if (length(b) != 1 || !is.finite(b)) input_error("'burn_in' must be one finite time")
  shown <- function(t) format(from_clock(t, stream$scale))
  if (b < 0) input_error("'burn_in' (", format(burn_in), ") is before 'origin' (", shown(0), ")")
  if (b >= end_clock)
    input_error("'burn_in' (", format(burn_in), ") leaves no time to model: it must be before the end of ",
                "observation (", shown(end_clock), ")")
  if (!(stream_last_time(stream) > b))
    input_error("'burn_in' (", format(burn_in), ") is at or after the last event (", shown(stream_last_time(stream)),
                "); no event is left to model")
  b
}

# The break times of a tv() term on the stream's clock, checked against the
# observation.
period_bounds <- function(term, stream, end_clock) {
  if (is.null(term$breaks)) return(term)
  what <- paste0("the breaks of ", term$label)
  b <- to_clock(term$breaks, stream$scale, what)
  if (anyNA(b) || any(!is.finite(b))) input_error(what, " must be finite times")
  b <- sort(unique(b))
  if (b[1] <= 0 || b[length(b)] >= end_clock)
    input_error(what, " must lie inside the observation, after the origin (",
                format(from_clock(0, stream$scale)), ") and before the end (",
                format(from_clock(end_clock, stream$scale)), ")")
  term$break_clock <- b
  term
}

# Checks that every term of a rate model has an estimable effect on its rows
# (after actors without events left them).
check_estimable <- function(d, m, part) {
  if (!any(d$y > 0))
    input_error("'", m$parts[[part]]$arg, "': no event of this rate model falls in the observation (",
                sum(d$n_intervals), " intervals at risk), so its rates cannot be estimated")
  X <- d$X
  for (j in seq_len(ncol(X))) {
    if (colnames(X)[j] == "(Intercept)") next
    x <- X[, j]
    if (!length(x) || all(x == x[1])) {
      has_constant <- "(Intercept)" %in% colnames(X) || m$effects != "none" || m$likelihood == "ordinal"
      if (has_constant || !length(x) || x[1] == 0)
        input_error("'", m$parts[[part]]$arg, "': the term '", colnames(X)[j],
                    "' takes one value (", if (length(x)) format(x[1]) else "none",
                    ") on every interval at risk, so its effect cannot be estimated")
    }
  }
}

fit_model <- function(m, cl, control, progress, events, aggregate = NULL) {
  if (!is.list(control) || (length(control) && (is.null(names(control)) || any(names(control) == ""))))
    input_error("'control' must be a named list of fit settings (tol, maxit, trace), e.g. rem_control(maxit = 200)")
  unknown <- setdiff(names(control), names(formals(rem_control)))
  if (length(unknown)) input_error("'control': unknown setting '", unknown[1], "'; settings are ",
                                   paste(names(formals(rem_control)), collapse = ", "), " (see ?rem_control)")
  control <- tryCatch(do.call(rem_control, control),
                      error = function(e) input_error("'control': ", conditionMessage(e)))
  n <- length(m$labels)
  if (identical(m$method, "sampled")) {
    fits <- sampled_fits(m, control, progress)
    design <- list(n_intervals = NA_real_, aggregated = FALSE, shards = 1L)
  } else if (identical(m$method, "stream")) {
    fits <- lapply(names(m$parts), function(k) stream_fit_part(m, k, control, progress))
    names(fits) <- names(m$parts)
    design <- list(n_intervals = NA_real_, aggregated = FALSE, shards = max(vapply(fits, `[[`, 0L, "shards")))
  } else {
    design <- replay_errors_as(m, if (is.null(aggregate)) build_design(m, progress) else build_design(m, progress, aggregate))
    fits <- table_fits(m, design, control, progress)
  }
  prefix <- if (m$model == "dem") paste0(names(fits), ":") else ""
  coef_names <- function(f, p) if (length(f$coefficients)) paste0(p, names(f$coefficients)) else character(0)
  coefs <- as.numeric(unlist(lapply(fits, function(f) unname(f$coefficients))))
  names(coefs) <- unlist(Map(coef_names, fits, prefix))
  vc <- block_diagonal(lapply(fits, `[[`, "vcov"))
  dimnames(vc) <- list(names(coefs), names(coefs))
  out <- list(coefficients = coefs, vcov = vc, models = fits,
              loglik = sum(vapply(fits, `[[`, 0, "loglik")),
              df = sum(vapply(fits, `[[`, 0, "df")),
              nobs = sum(vapply(fits, `[[`, 0, "nobs")),
              converged = all(vapply(fits, function(f) isTRUE(f$converged), TRUE)),
              infinite = as.character(unlist(Map(function(f, p) if (length(f$infinite)) paste0(p, f$infinite),
                                           fits, prefix))),
              n_intervals = design$n_intervals,
              aggregated = design$aggregated,
              method = if (is.null(m$method)) "table" else m$method,
              shards = if (is.null(design$shards)) 1L else design$shards,
              compression = sum(vapply(fits, `[[`, 0, "n_intervals")) / sum(vapply(fits, `[[`, 0, "n_rows")),
              n_dyads = if (m$directed) n * (n - 1) else n * (n - 1) / 2,
              call = cl, spec = m, events = events, control = control, actors = m$labels,
              formula = if (m$model == "rem") m$parts$rate$formula else lapply(m$parts, `[[`, "formula"),
              likelihood = m$likelihood, effects = m$effects, directed = m$directed)
  class(out) <- c(paste0("dyadix_", m$model), "dyadix_fit")
  out
}

# The fit of each rate model's design from the table.
table_fits <- function(m, design, control, progress) {
  n <- length(m$labels)
  fits <- lapply(names(design$parts), function(k) {
    d <- design$parts[[k]]
    # Events and time at risk of the whole part, for the intercept-only reference of evaluate().
    totals <- if (m$likelihood == "interval") c(events = sum(d$y), exposure = sum(d$exposure))
    if (m$effects != "none") d <- drop_eventless_actors(d, m, k)
    check_finite_design(d, m, k)
    check_estimable(d, m, k)
    part <- if (m$model == "dem") paste0("the ", k, " model's fit") else "the fit"
    f <- fit_warnings_as(part, fit_errors_as(m, k, fit_part(d, m, n, control, progress)))
    if (m$effects != "none") f <- label_actor_effects(f, m$labels, d$dropped)
    f$nobs <- sum(d$y)
    f$n_intervals <- d$n_intervals
    f$n_rows <- d$n_rows
    f$risk_totals <- totals
    # The interval likelihood reports the log-likelihood of the rates (sum of
    # log rates at the events minus the integrated rate), which does not
    # depend on how the stream is cut into rows (unlike the Poisson one).
    if (m$likelihood == "interval") f$loglik <- f$rate_loglik
    f$rate_loglik <- NULL
    f$fitted <- NULL
    f
  })
  names(fits) <- names(design$parts)
  fits
}

# The Poisson or ordinal fit of one model part's design.
fit_part <- function(d, m, n, control, progress) {
  if (m$likelihood == "ordinal") {
    if (any(d$y > 1)) ordinal_tie_error(d, m, which(d$y > 1)[1])
    if (!ncol(d$X)) return(null_ordinal_fit(d))
    return(fit_ordinal(d$X, d$start, d$end, d$y, control = control, progress = progress))
  }
  sender <- if (m$effects %in% c("sender", "both")) d$sender else NULL
  receiver <- if (m$effects %in% c("receiver", "both")) d$receiver else NULL
  fit_poisson(d$X, d$y, d$exposure, sender, receiver, if (is.null(sender)) 0L else n,
              if (is.null(receiver)) 0L else n, control = control, progress = progress)
}

# The ordinal model without terms (every dyad at risk equally likely), the
# reference of sequential likelihood-ratio tests: Breslow's partial
# log-likelihood at zero, minus the sum over event times of d * log(at risk).
null_ordinal_fit <- function(d) {
  hit <- d$y > 0
  times <- sort(unique(d$end[hit]))
  events <- as.vector(rowsum(d$y[hit], match(d$end[hit], times)))
  at_risk <- findInterval(times, sort(d$start), left.open = TRUE) - findInterval(times, sort(d$end), left.open = TRUE)
  none <- character(0)
  list(coefficients = stats::setNames(numeric(0), none), vcov = matrix(0, 0, 0, dimnames = list(none, none)),
       loglik = -sum(events * log(at_risk)), df = 0L, iterations = 0L, converged = TRUE, infinite = none)
}

# Evaluates a fit and words its warnings for the model part instead of the
# fitting function (one warning per problem).
fit_warnings_as <- function(part, expr) {
  withCallingHandlers(expr, warning = function(w) {
    msg <- conditionMessage(w)
    if (!grepl("^fit_(poisson|ordinal)[ :]", msg)) return()
    msg <- sub("(see fit_control)", "(raise it with control = rem_control(maxit = ...))", msg, fixed = TRUE)
    warning(sub("^fit_(poisson|ordinal)", part, msg), call. = FALSE)
    invokeRestart("muffleWarning")
  })
}

block_diagonal <- function(blocks) {
  p <- vapply(blocks, nrow, 0L)
  out <- matrix(0, sum(p), sum(p))
  at <- 0
  for (b in blocks) {
    i <- at + seq_len(nrow(b))
    out[i, i] <- b
    at <- at + nrow(b)
  }
  out
}
