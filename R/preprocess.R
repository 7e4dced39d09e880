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

# The same replays, aggregated: one row per distinct key (term values; the risk
# type in the durational model; sender and/or receiver when actor effects are
# wanted) with summed exposure, events and merged intervals. Returns a list
# (table, keys, intervals, unavailable_intervals, unavailable_events, bytes,
# closing_time).
preprocess_aggregated <- function(events, terms, covariates, transformations, n_actors,
                                  directed = TRUE, ignore_availability = FALSE, windows = NULL,
                                  start_time = 0, closing_time = NA_real_, progress = FALSE,
                                  sender_effects = FALSE, receiver_effects = FALSE) {
  .Call(`_dyadix_preprocess_aggregated`, events, terms, covariates, transformations, n_actors,
        progress, directed, ignore_availability, windows, start_time, closing_time,
        sender_effects, receiver_effects)
}

preprocess_rem_aggregated <- function(events, terms, covariates, transformations, n_actors,
                                      directed = TRUE, windows = NULL, start_time = 0,
                                      closing_time = NA_real_, progress = FALSE,
                                      sender_effects = FALSE, receiver_effects = FALSE) {
  .Call(`_dyadix_preprocess_rem_aggregated`, events, terms, covariates, transformations, n_actors,
        progress, directed, windows, start_time, closing_time, sender_effects, receiver_effects)
}
