# R entry points of the preprocessing routines: an event stream becomes the
# interval table that is fitted as a Poisson regression.

preprocess <- function(events, terms, covariates, transformations, n_actors,
                       directed = TRUE, ignore_availability = FALSE, windows = NULL,
                       start_time = 0, closing_time = NA_real_, progress = FALSE) {
  .Call(`_dyadix_preprocess`, events, terms, covariates, transformations, n_actors,
        progress, directed, ignore_availability, windows, start_time, closing_time)
}

preprocess_rem <- function(events, terms, covariates, transformations, n_actors,
                           directed = TRUE, windows = NULL, start_time = 0,
                           closing_time = NA_real_, progress = FALSE) {
  .Call(`_dyadix_preprocess_rem`, events, terms, covariates, transformations, n_actors,
        progress, directed, windows, start_time, closing_time)
}
