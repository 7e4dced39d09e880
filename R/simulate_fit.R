# Event streams drawn from fitted models (the simulate() methods) and from
# coefficients chosen by the user (simulate_rem(), simulate_dem()), starting
# from an empty network. The streams come back with actor labels, ready for
# rem() / dem().

whole_number_arg <- function(x, arg, allow_zero = TRUE) {
  if (!is.numeric(x) || length(x) != 1 || !is.finite(x) || x != trunc(x) || x < (if (allow_zero) 0 else 1) ||
      x > 4294967295)
    input_error("'", arg, "' must be one whole number", if (allow_zero) " >= 0" else " >= 1", ", not ", value_text(x))
  x
}

# Draws `nsim` streams from the rate parameters of `fit` (a fitted model or
# the same structure built from chosen coefficients), handed to the engine in
# the model description. The intercept, the baseline, sets the time scale.
simulate_streams <- function(fit, nsim, seed, n_events, duration, max_events, progress) {
  nsim <- whole_number_arg(nsim, "nsim", allow_zero = FALSE)
  # The streams are a list indexed and named by integers.
  if (nsim > .Machine$integer.max) input_error("'nsim' must be at most ", .Machine$integer.max)
  n_events <- whole_number_arg(n_events, "n_events")
  if (!is.numeric(duration) || length(duration) != 1 || !is.finite(duration) || duration < 0)
    input_error("'duration' must be one finite number >= 0 (0: no time limit), not ", value_text(duration))
  max_events <- whole_number_arg(max_events, "max_events", allow_zero = FALSE)
  if (n_events == 0 && duration == 0) input_error("give 'n_events' or 'duration' (or both)")
  check_flag(progress, "progress")
  if (!is.null(seed) && (!is.numeric(seed) || length(seed) != 1 || !is.finite(seed)))
    input_error("'seed' must be NULL or one finite number, not ", value_text(seed))
  m <- fit$spec
  if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) stats::runif(1)
  if (is.null(seed)) {
    rng_state <- get(".Random.seed", envir = globalenv())
  } else {
    old <- get(".Random.seed", envir = globalenv())
    on.exit(assign(".Random.seed", old, envir = globalenv()))
    set.seed(seed)
    rng_state <- structure(seed, kind = as.list(RNGkind()))
  }
  description <- fitted_description(fit)
  # What each term's covariate is read as: models the streaming fit takes are
  # drawn on its sparse network.
  description$roles <- stream_roles(m)
  draw <- function() .Call(`_dyadix_model_simulate`, description, n_events, duration, max_events, 0, progress)
  capped <- integer(0)
  tied <- list()
  out <- lapply(seq_len(nsim), function(i) {
    ev <- draw()
    # With only a duration, the engine draws at most max_events events: a
    # stream that holds that many ended before the duration.
    if (n_events == 0 && nrow(ev) >= max_events) capped <<- c(capped, i)
    # Waiting times are continuous, so two drawn events at one time mean the
    # rates outgrew the clock's resolution (t + wait == t).
    same <- which(diff(ev[, 1]) == 0)
    if (length(same)) tied[[length(tied) + 1]] <<- c(stream = i, ties = length(same), events = nrow(ev),
                                                        first = ev[same[1], 1])
    d <- data.frame(time = from_clock(ev[, 1], m$stream$scale), sender = m$labels[ev[, 2]],
                    receiver = m$labels[ev[, 3]], stringsAsFactors = FALSE)
    if (m$model == "dem") d$kind <- ifelse(ev[, 4] == 1, "start", "end")
    d
  })
  names(out) <- paste0("sim_", seq_len(nsim))
  if (length(capped)) warn_capped(capped, nsim, max_events, duration)
  if (length(tied)) warn_tied(tied, nsim, m$stream$scale)
  structure(out, seed = rng_state)
}

# Warns that drawn events share their times: the rates grew so large that the
# waiting times fell below the resolution of the clock, so the order of those
# events is arbitrary and no fit can see it.
warn_tied <- function(tied, nsim, scale) {
  t1 <- tied[[1]]
  which <- if (nsim == 1) "the simulation" else
    paste0(if (length(tied) == 1) "simulation " else "simulations ",
           paste(utils::head(vapply(tied, `[[`, 0, "stream"), 10), collapse = ", "),
           if (length(tied) > 10) ", ..." else "", " (of ", nsim, ")")
  warning(which, ": ", t1[["ties"]], " of the ", t1[["events"]], " events", if (length(tied) > 1) " of the first",
          " share their time with the event before (from time ", format(from_clock(t1[["first"]], scale)),
          "): the rates grew so large that the waiting times fell below the resolution of the clock, so the ",
          "order of these events is arbitrary and a fit cannot see it; the coefficients make the process explode",
          call. = FALSE)
}

# Warns, naming the streams, that max_events ended them before the duration.
warn_capped <- function(capped, nsim, max_events, duration) {
  which <- if (nsim == 1) "the simulation" else
    paste0(if (length(capped) == 1) "simulation " else "simulations ",
           paste(utils::head(capped, 10), collapse = ", "), if (length(capped) > 10) ", ..." else "",
           " (of ", nsim, ")")
  warning(which, " stopped at max_events = ", format(max_events, scientific = FALSE),
          " events before reaching duration = ", format(duration),
          "; raise max_events to simulate the whole duration", call. = FALSE)
}

# Fits with tv() terms are scored but not simulated yet.
refuse_periods_in_simulation <- function(fit, arg) {
  if (has_periods(fit$spec))
    input_error("'", arg, "': a fit with tv() terms cannot be simulated yet; refit with the constant terms ",
                "to simulate (predict() and evaluate() score such fits)")
}

simulate_fit <- function(object, nsim = 1, seed = NULL, n_events, duration = 0, max_events = 1e5,
                         progress = FALSE, ...) {
  check_fit(object)
  refuse_periods_in_simulation(object, "object")
  if (missing(n_events)) n_events <- if (isTRUE(duration == 0)) object$nobs else 0
  simulate_streams(object, nsim, seed, n_events, duration, max_events, progress)
}

simulate.dyadix_fit <- simulate_fit

# The actor labels of `actors`: a number n (actors 1..n), a vector of labels,
# or a data.frame with an `actor` column (whose attributes sender(x) etc. read).
simulation_actors <- function(actors) {
  labels <- actor_set(actors, NULL, NULL)
  if (length(labels) < 2) input_error("'actors': a network needs at least two actors")
  labels
}

# The model of a formula (or a start and an end formula) over `actors`, with
# coefficients named as in coef() of a fit of that model.
chosen_model <- function(model, formulas, args, actors, covariates, directed, busy, coef) {
  labels <- simulation_actors(actors)
  stream <- list(time = 0, labels = labels, scale = list(class = "numeric", origin = 0))
  m <- model_spec(model, formulas, args, stream, if (is.data.frame(actors)) actors else labels, covariates,
                  directed, "interval", "none", 1, busy)
  prefix <- if (model == "dem") paste0(names(m$parts), ":") else ""
  wanted <- unlist(Map(function(p, pre) paste0(pre, c(if (p$intercept) "(Intercept)", p$labels)),
                       m$parts, prefix), use.names = FALSE)
  if (!is.numeric(coef) || anyNA(coef) || any(!is.finite(coef)))
    input_error("'coef' must be a vector of finite numbers")
  if (is.null(names(coef))) {
    if (length(coef) != length(wanted))
      input_error("'coef' must hold ", length(wanted), " values (", paste(wanted, collapse = ", "),
                  "), got ", length(coef))
    names(coef) <- wanted
  }
  miss <- setdiff(wanted, names(coef))
  extra <- setdiff(names(coef), wanted)
  if (length(extra)) input_error("'coef': '", extra[1], "' is not a coefficient of the model; it has ",
                                 paste(wanted, collapse = ", "))
  if (length(miss)) input_error("'coef' lacks the coefficient '", miss[1], "'")
  models <- lapply(names(m$parts), function(k) {
    pre <- if (model == "dem") paste0(k, ":") else ""
    nm <- c(if (m$parts[[k]]$intercept) "(Intercept)", m$parts[[k]]$labels)
    list(coefficients = stats::setNames(unname(coef[paste0(pre, nm)]), nm))
  })
  names(models) <- names(m$parts)
  list(spec = m, models = models)
}

simulate_rem <- function(formula, actors, coef, n_events = 0, duration = 0, covariates = list(),
                         directed = TRUE, nsim = 1, seed = NULL, max_events = 1e5, progress = FALSE) {
  check_flag(directed, "directed")
  fit <- chosen_model("rem", list(rate = formula), c(rate = "formula"), actors, covariates, directed, FALSE, coef)
  out <- simulate_streams(fit, nsim, seed, n_events, duration, max_events, progress)
  if (nsim == 1) structure(out[[1]], seed = attr(out, "seed")) else out
}

simulate_dem <- function(start, end = start, actors, coef, n_events = 0, duration = 0, covariates = list(),
                         directed = TRUE, busy = TRUE, nsim = 1, seed = NULL, max_events = 1e5,
                         progress = FALSE) {
  check_flag(directed, "directed")
  check_flag(busy, "busy")
  fit <- chosen_model("dem", list(start = start, end = end), c(start = "start", end = "end"), actors,
                      covariates, directed, busy, coef)
  out <- simulate_streams(fit, nsim, seed, n_events, duration, max_events, progress)
  if (nsim == 1) structure(out[[1]], seed = attr(out, "seed")) else out
}

# The model description of a fit with its fitted rates (those in force at
# time `at` for tv() terms).
fitted_description <- function(fit, at = NULL) {
  m <- fit$spec
  description <- model_description(m)
  if (m$model == "rem") {
    p <- rate_parameters(fit, "rate", at)
    description$rates <- list(beta_start = p$beta, actor_start = p$actor, baseline_start = p$intercept)
  } else {
    ps <- rate_parameters(fit, "start", at)
    pe <- rate_parameters(fit, "end", at)
    description$rates <- list(beta_start = ps$beta, actor_start = ps$actor, baseline_start = ps$intercept,
                              beta_end = pe$beta, actor_end = pe$actor, baseline_end = pe$intercept)
  }
  description
}
