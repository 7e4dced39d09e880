# R entry points of the simulation routines: event streams drawn from a
# durational (DEM) or relational (REM) model, starting from an empty network.
# Arguments are checked here so that each error names the argument; the
# native library checks what depends on the model (coefficient counts, terms).

# The call of the exported function that checks its arguments.
sim_caller <- function() {
  calls <- sys.calls()
  for (call in rev(calls)) {
    f <- as.character(call[[1]])[1]
    if (f %in% c("simulate_from_empty", "simulate_from_empty_timevarying", "rem_simulate_from_empty",
                 "rem_simulate_from_empty_timevarying")) return(call)
  }
  NULL
}

# A single whole number in 0..2^32 - 1 (native unsigned arguments).
sim_check_count <- function(x, name) {
  if (!is.numeric(x) || length(x) != 1 || is.na(x) || x < 0 || x != trunc(x) || x > 4294967295)
    stop(simpleError(paste(name, "must be a single whole number >= 0"), sim_caller()))
}

sim_check_flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1 || is.na(x))
    stop(simpleError(paste(name, "must be TRUE or FALSE"), sim_caller()))
}

sim_check_numbers <- function(x, name) {
  if (!is.numeric(x) || anyNA(x)) stop(simpleError(paste(name, "must be numeric without NA"), sim_caller()))
}

# Each named argument must be numeric without NA.
sim_check_vectors <- function(...) {
  args <- list(...)
  for (name in names(args)) sim_check_numbers(args[[name]], name)
}

sim_check_duration <- function(x) {
  if (!is.numeric(x) || length(x) != 1 || !is.finite(x) || x < 0)
    stop(simpleError("duration must be a single finite number >= 0 (0: no time limit)", sim_caller()))
}

# Windows as the library takes them: a list named by window ids (whole
# numbers), each element a window length (finite, >= 0).
sim_windows <- function(windows) {
  if (is.null(windows) || length(windows) == 0) return(list())
  ids <- names(windows)
  lengths <- suppressWarnings(as.numeric(unlist(windows)))
  if (is.null(ids) || any(!grepl("^[0-9]+$", ids)) || length(lengths) != length(windows) ||
      any(!is.finite(lengths) | lengths < 0))
    stop(simpleError(paste("windows must be a list named by window ids (whole numbers >= 0) holding",
                           "window lengths (finite numbers >= 0)"), sim_caller()))
  stats::setNames(as.list(lengths), ids)
}

sim_check_terms <- function(terms, covariates, transformations) {
  if (!is.character(terms)) stop(simpleError("terms must be a character vector", sim_caller()))
  if (!is.list(covariates)) stop(simpleError("covariates must be a list (one element per term)", sim_caller()))
  if (!is.character(transformations))
    stop(simpleError("transformations must be a character vector (one name per term)", sim_caller()))
}

# Arguments every simulation function shares.
sim_check_common <- function(terms, covariates, transformations, n_actors, n_events, cap, duration,
                             directed, seed, progress) {
  sim_check_terms(terms, covariates, transformations)
  sim_check_count(n_actors, "n_actors")
  sim_check_count(n_events, "n_events")
  sim_check_count(cap, "cap")
  sim_check_duration(duration)
  sim_check_flag(directed, "directed")
  sim_check_count(seed, "seed")
  sim_check_flag(progress, "progress")
}

sim_check_baseline_times <- function(times) {
  if (!is.numeric(times) || !all(is.finite(times)) || any(times < 0) || any(diff(times) <= 0))
    stop(simpleError("baseline_times must be finite, >= 0 and strictly increasing", sim_caller()))
}

simulate_from_empty <- function(terms, covariates, transformations, n_actors, beta_start, beta_end,
                                actor_start = numeric(0), actor_end = numeric(0), n_events = 0,
                                duration = 0, cap = 1e5, directed = TRUE, ignore_availability = FALSE,
                                windows = list(), seed = 0, progress = FALSE) {
  sim_check_common(terms, covariates, transformations, n_actors, n_events, cap, duration, directed, seed,
                   progress)
  sim_check_vectors(beta_start = beta_start, beta_end = beta_end, actor_start = actor_start,
                    actor_end = actor_end)
  sim_check_flag(ignore_availability, "ignore_availability")
  .Call(`_dyadix_simulate_from_empty`, terms, covariates, transformations, n_actors, progress, directed,
        as.numeric(beta_start), as.numeric(beta_end), as.numeric(actor_start), as.numeric(actor_end),
        n_events, duration, cap, ignore_availability, sim_windows(windows), seed)
}

simulate_from_empty_timevarying <- function(terms, covariates, transformations, n_actors, beta_start,
                                            beta_end, baseline_times, baseline_start, baseline_end,
                                            actor_start = numeric(0), actor_end = numeric(0),
                                            n_events = 0, cap = 1e5, duration = 0, directed = TRUE,
                                            ignore_availability = FALSE, windows = list(), seed = 0,
                                            progress = FALSE) {
  sim_check_common(terms, covariates, transformations, n_actors, n_events, cap, duration, directed, seed,
                   progress)
  sim_check_vectors(beta_start = beta_start, beta_end = beta_end, actor_start = actor_start,
                    actor_end = actor_end, baseline_start = baseline_start, baseline_end = baseline_end)
  sim_check_baseline_times(baseline_times)
  sim_check_flag(ignore_availability, "ignore_availability")
  .Call(`_dyadix_simulate_from_empty_timevarying`, terms, covariates, transformations, n_actors, progress,
        directed, as.numeric(beta_start), as.numeric(beta_end), as.numeric(actor_start),
        as.numeric(actor_end), as.numeric(baseline_times), as.numeric(baseline_start),
        as.numeric(baseline_end), ignore_availability, n_events, cap, duration, sim_windows(windows), seed)
}

rem_simulate_from_empty <- function(terms, covariates, transformations, n_actors, beta,
                                    actor_effects = numeric(0), n_events = 0, duration = 0, cap = 1e5,
                                    directed = TRUE, blocks = numeric(0), windows = list(), seed = 0,
                                    progress = FALSE) {
  sim_check_common(terms, covariates, transformations, n_actors, n_events, cap, duration, directed, seed,
                   progress)
  sim_check_vectors(beta = beta, actor_effects = actor_effects, blocks = blocks)
  .Call(`_dyadix_rem_simulate_from_empty`, terms, covariates, transformations, n_actors, progress, directed,
        as.numeric(beta), as.numeric(actor_effects), n_events, duration, cap, as.numeric(blocks),
        sim_windows(windows), seed)
}

rem_simulate_from_empty_timevarying <- function(terms, covariates, transformations, n_actors, beta,
                                                baseline_times, baseline, actor_effects = numeric(0),
                                                n_events = 0, cap = 1e5, duration = 0, directed = TRUE,
                                                blocks = numeric(0), windows = list(), seed = 0,
                                                progress = FALSE) {
  sim_check_common(terms, covariates, transformations, n_actors, n_events, cap, duration, directed, seed,
                   progress)
  sim_check_vectors(beta = beta, baseline = baseline, actor_effects = actor_effects, blocks = blocks)
  sim_check_baseline_times(baseline_times)
  .Call(`_dyadix_rem_simulate_from_empty_timevarying`, n_actors, as.numeric(beta), as.numeric(actor_effects),
        as.numeric(baseline), n_events, cap, duration, as.numeric(baseline_times), transformations, terms,
        progress, directed, covariates, seed, as.numeric(blocks), sim_windows(windows))
}
