# rem() and dem(): one call from a formula and an event data.frame to a fitted
# relational or durational event model.

rem <- function(formula, events, actors = NULL, covariates = list(), directed = TRUE,
                likelihood = c("interval", "ordinal"), effects = c("none", "sender", "receiver", "both"),
                origin = NULL, end_time = NULL, control = list(), progress = FALSE, shards = 1) {
  cl <- match.call()
  likelihood <- match_choice(likelihood, "likelihood", c("interval", "ordinal"))
  effects <- match_choice(effects, "effects", c("none", "sender", "receiver", "both"))
  check_flag(directed, "directed")
  check_flag(progress, "progress")
  stream <- prepare_rem_events(events, actors, directed, origin)
  m <- model_spec("rem", list(rate = formula), c(rate = "formula"), stream, actors, covariates, directed,
                  likelihood, effects, end_time, busy = FALSE)
  m$shards <- shard_setting(shards, likelihood)
  fit_model(m, cl, control, progress, events)
}

dem <- function(start, end = start, events, actors = NULL, covariates = list(), directed = TRUE,
                likelihood = c("interval", "ordinal"), effects = c("none", "sender", "receiver", "both"),
                busy = TRUE, origin = NULL, end_time = NULL, control = list(), progress = FALSE, shards = 1) {
  cl <- match.call()
  likelihood <- match_choice(likelihood, "likelihood", c("interval", "ordinal"))
  effects <- match_choice(effects, "effects", c("none", "sender", "receiver", "both"))
  check_flag(directed, "directed")
  check_flag(busy, "busy")
  check_flag(progress, "progress")
  stream <- prepare_dem_events(events, actors, directed, origin, busy)
  m <- model_spec("dem", list(start = start, end = end), c(start = "start", end = "end"), stream, actors,
                  covariates, directed, likelihood, effects, end_time, busy)
  m$shards <- shard_setting(shards, likelihood)
  fit_model(m, cl, control, progress, events)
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
                       end_time, busy) {
  if (!is.list(covariates) || (length(covariates) && (is.null(names(covariates)) || any(names(covariates) == ""))))
    input_error("'covariates' must be a named list of matrices (or of lists of matrices named by time)")
  if (effects != "none" && likelihood == "ordinal")
    input_error("'effects': actor fixed effects need likelihood = \"interval\"")
  if (effects != "none" && !directed)
    input_error("'effects': sender and receiver effects need a directed network")
  actor_table <- if (is.data.frame(actors)) actors else NULL
  ctx <- list(names = formula_term_names(), covariates = covariates, actor_table = actor_table)
  parsed <- lapply(names(formulas), function(k) parse_formula(formulas[[k]], c(ctx, arg = args[[k]])))
  names(parsed) <- names(formulas)
  # One replay computes the union of the terms of all rate models.
  terms <- list()
  for (p in parsed) for (tm in p$terms)
    if (!tm$label %in% vapply(terms, `[[`, "", "label")) terms[[length(terms) + 1]] <- tm
  windows <- sort(unique(unlist(lapply(terms, `[[`, "window"))))
  if (is.null(end_time)) end_clock <- max(stream$time)
  else {
    end_clock <- to_clock(end_time, stream$scale, "'end_time'")
    if (length(end_clock) != 1 || !is.finite(end_clock)) input_error("'end_time' must be one finite time, not ", value_text(end_time))
    if (end_clock < max(stream$time))
      input_error("'end_time' (", format(from_clock(end_clock, stream$scale)), ") is before the last event (",
                  format(from_clock(max(stream$time), stream$scale)), "); give a later end_time or leave it NULL")
  }
  if (end_clock <= 0) input_error("'end_time': the observation has no length (all events at the origin)")
  cov_list <- covariate_list(terms, covariates, actor_table, stream$labels, stream$scale, directed)
  risk <- if (model == "rem") c(rate = "event") else c(start = "start", end = "end")
  parts <- lapply(names(parsed), function(k) {
    labels <- vapply(parsed[[k]]$terms, `[[`, "", "label")
    intercept <- parsed[[k]]$intercept && effects == "none" && likelihood == "interval"
    if (!length(labels) && !intercept)
      input_error("'", args[[k]], "': the model has no terms", if (likelihood == "ordinal")
        " (the ordinal likelihood has no intercept)" else "")
    list(labels = labels, intercept = intercept, risk = risk[[k]], formula = formulas[[k]], arg = args[[k]])
  })
  names(parts) <- names(parsed)
  list(model = model, stream = stream, labels = stream$labels, directed = directed, busy = busy,
       terms = terms, windows = as.list(windows), covariates = covariates, actor_table = actor_table,
       covariate_list = cov_list, end_time = end_clock, parts = parts, likelihood = likelihood,
       effects = effects)
}

# Checks that the engine can estimate every parameter of a rate model.
check_estimable <- function(d, m, part) {
  y <- d$y
  for (side in c("sender", "receiver")) {
    if (!m$effects %in% c(side, "both")) next
    got <- tabulate(d[[side]][y > 0], length(m$labels))
    if (any(got == 0))
      input_error("'effects': actor '", label_key(m$labels)[got == 0][1], "' has no event as ", side,
                  if (m$model == "dem") paste0(" in the ", part, " model") else "",
                  ", so its ", side, " effect cannot be estimated")
  }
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
  design <- replay_errors_as(m, if (is.null(aggregate)) build_design(m, progress) else build_design(m, progress, aggregate))
  n <- length(m$labels)
  fits <- lapply(names(design$parts), function(k) {
    d <- design$parts[[k]]
    check_finite_design(d, m, k)
    check_estimable(d, m, k)
    part <- if (m$model == "dem") paste0("the ", k, " model's fit") else "the fit"
    f <- fit_warnings_as(part, fit_errors_as(m, k, fit_part(d, m, n, control, progress)))
    if (!is.null(f$sender_effects)) names(f$sender_effects) <- label_key(m$labels)
    if (!is.null(f$receiver_effects)) names(f$receiver_effects) <- label_key(m$labels)
    f$nobs <- sum(d$y)
    f$n_intervals <- d$n_intervals
    f$n_rows <- d$n_rows
    # The aggregated fit's log-likelihood, made that of the interval table.
    if (!is.null(d$loglik_offset)) f$loglik <- f$loglik + d$loglik_offset
    f$fitted <- NULL
    f
  })
  names(fits) <- names(design$parts)
  prefix <- if (m$model == "dem") paste0(names(fits), ":") else ""
  coefs <- unlist(Map(function(f, p) stats::setNames(f$coefficients, paste0(p, names(f$coefficients))),
                      fits, prefix), use.names = TRUE)
  names(coefs) <- unlist(Map(function(f, p) paste0(p, names(f$coefficients)), fits, prefix))
  vc <- block_diagonal(lapply(fits, `[[`, "vcov"))
  dimnames(vc) <- list(names(coefs), names(coefs))
  out <- list(coefficients = coefs, vcov = vc, models = fits,
              loglik = sum(vapply(fits, `[[`, 0, "loglik")),
              df = sum(vapply(fits, `[[`, 0, "df")),
              nobs = sum(vapply(fits, `[[`, 0, "nobs")),
              converged = all(vapply(fits, function(f) isTRUE(f$converged), TRUE)),
              n_intervals = design$n_intervals,
              aggregated = design$aggregated,
              shards = if (is.null(design$shards)) 1L else design$shards,
              compression = sum(vapply(fits, `[[`, 0, "n_intervals")) / sum(vapply(fits, `[[`, 0, "n_rows")),
              n_dyads = if (m$directed) n * (n - 1) else n * (n - 1) / 2,
              call = cl, spec = m, events = events, actors = m$labels,
              formula = if (m$model == "rem") m$parts$rate$formula else lapply(m$parts, `[[`, "formula"),
              likelihood = m$likelihood, effects = m$effects, directed = m$directed)
  class(out) <- paste0("dyadix_", m$model)
  out
}

# The Poisson or ordinal fit of one model part's design.
fit_part <- function(d, m, n, control, progress) {
  if (m$likelihood == "ordinal") {
    if (any(d$y > 1))
      input_error("'events': the ordinal likelihood needs at most one event per dyad and time; ",
                  "the dyad of table row ", which(d$y > 1)[1], " has ", max(d$y), " at one time")
    return(fit_ordinal(d$X, d$start, d$end, d$y, control = control, progress = progress))
  }
  sender <- if (m$effects %in% c("sender", "both")) d$sender else NULL
  receiver <- if (m$effects %in% c("receiver", "both")) d$receiver else NULL
  fit_poisson(d$X, d$y, d$exposure, sender, receiver, if (is.null(sender)) 0L else n,
              if (is.null(receiver)) 0L else n, control = control, progress = progress)
}

# Evaluates a fit and words its warnings for the model part instead of the
# fitting function (one warning per problem).
fit_warnings_as <- function(part, expr) {
  withCallingHandlers(expr, warning = function(w) {
    msg <- conditionMessage(w)
    if (!grepl("^fit_(poisson|ordinal) ", msg)) return()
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
