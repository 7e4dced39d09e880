# R entry points of the held-out evaluation: a model built from training
# events scores every dyad before each distinct test time. The arguments
# follow preprocess() and preprocess_rem(); `windows` is the same named vector
# (names: window lengths, values: window ids).

# The native window list: names are window ids, values window lengths.
evaluation_windows <- function(windows) {
  if (is.null(windows) || length(windows) == 0) return(list())
  lengths <- suppressWarnings(as.numeric(names(windows)))
  if (is.null(names(windows)) || anyNA(lengths) || any(lengths <= 0))
    stop("windows must be a named vector whose names are positive window lengths", call. = FALSE)
  if (!is.numeric(windows) || anyNA(windows) || any(windows != trunc(windows)))
    stop("windows must hold whole-number window ids", call. = FALSE)
  stats::setNames(as.list(lengths), as.character(as.integer(windows)))
}

# Stops, naming the argument, unless x is one non-negative whole number.
evaluation_check_count <- function(x, name) {
  if (!is.numeric(x) || length(x) != 1 || is.na(x) || x < 0 || x != trunc(x))
    stop(name, " must be one non-negative whole number", call. = FALSE)
}

evaluation_check_flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1 || is.na(x)) stop(name, " must be TRUE or FALSE", call. = FALSE)
}

evaluation_check_coefficients <- function(x, name, n_terms) {
  if (!is.numeric(x) || anyNA(x) || any(!is.finite(x)))
    stop(name, " must be a vector of finite numbers", call. = FALSE)
  if (length(x) != 0 && n_terms > 0 && length(x) != n_terms)
    stop(name, " must hold one coefficient per term (", n_terms, "), got ", length(x), call. = FALSE)
}

# NULL and numeric(0) both mean no baseline (0).
evaluation_check_baseline <- function(x, name) {
  if (is.null(x)) return()
  if (!is.numeric(x) || any(!is.finite(x)))
    stop(name, " must be NULL or a vector of finite numbers", call. = FALSE)
}

evaluation_check_events <- function(x, name) {
  if (!is.matrix(x) || !is.numeric(x) || ncol(x) < 4)
    stop(name, " must be a numeric matrix with columns time, sender, receiver, event kind", call. = FALSE)
  bad <- which(is.na(x[, 1]) | x[, 1] < 0)
  if (length(bad))
    stop(name, ": times must be non-negative numbers; row ", bad[1], " has ", x[bad[1], 1], call. = FALSE)
}

# Checks shared by both functions; returns the arguments as the routine takes them.
evaluation_arguments <- function(train_events, test_events, terms, covariates, transformations, n_actors,
                                 coefficients, end_coefficients, actor_effects, end_actor_effects,
                                 directed, ignore_availability, relational, windows, baseline, end_baseline,
                                 progress) {
  evaluation_check_events(train_events, "train_events")
  evaluation_check_events(test_events, "test_events")
  if (!is.character(terms)) stop("terms must be a character vector", call. = FALSE)
  evaluation_check_count(n_actors, "n_actors")
  for (flag in c("directed", "ignore_availability", "relational", "progress"))
    evaluation_check_flag(get(flag), flag)
  evaluation_check_coefficients(coefficients, "coefficients", length(terms))
  evaluation_check_coefficients(actor_effects, "actor_effects", 0)
  if (!relational) {
    evaluation_check_coefficients(end_coefficients, "end_coefficients", length(terms))
    evaluation_check_coefficients(end_actor_effects, "end_actor_effects", 0)
  }
  evaluation_check_baseline(baseline, "baseline")
  evaluation_check_baseline(end_baseline, "end_baseline")
  list(terms, covariates, transformations, n_actors, progress, directed,
       as.numeric(coefficients), as.numeric(end_coefficients), as.numeric(actor_effects),
       as.numeric(end_actor_effects), ignore_availability, train_events, test_events)
}

get_probabilities_per_test_event <- function(train_events, test_events, terms, covariates, transformations, n_actors,
                                coefficients, end_coefficients = numeric(0), actor_effects = numeric(0),
                                end_actor_effects = numeric(0), extra = 1, directed = TRUE,
                                ignore_availability = FALSE, relational = FALSE, windows = NULL,
                                baseline = NULL, end_baseline = NULL, progress = FALSE) {
  args <- evaluation_arguments(train_events, test_events, terms, covariates, transformations, n_actors,
                               coefficients, end_coefficients, actor_effects, end_actor_effects, directed,
                               ignore_availability, relational, windows, baseline, end_baseline, progress)
  evaluation_check_count(extra, "extra")
  do.call(.Call, c(list(`_dyadix_get_probabilities_per_test_event`), args,
                   list(extra, relational, evaluation_windows(windows), baseline, end_baseline)))
}

get_oos_likelihood <- function(train_events, test_events, terms, covariates, transformations, n_actors,
                       coefficients, end_coefficients = numeric(0), actor_effects = numeric(0),
                       end_actor_effects = numeric(0), directed = TRUE, ignore_availability = FALSE,
                       relational = FALSE, windows = NULL, baseline = NULL, end_baseline = NULL,
                       progress = FALSE) {
  args <- evaluation_arguments(train_events, test_events, terms, covariates, transformations, n_actors,
                               coefficients, end_coefficients, actor_effects, end_actor_effects, directed,
                               ignore_availability, relational, windows, baseline, end_baseline, progress)
  c(do.call(.Call, c(list(`_dyadix_get_oos_likelihood_cpp`), args,
                     list(relational, evaluation_windows(windows), baseline, end_baseline))))
}
