# R entry points of the estimation routines: Poisson likelihoods, gradient
# ascent, the core Newton step, exact cross-products and degree updates. Each
# calls one registered routine; checking and errors happen in the native library.

# Unsigned arguments: the native conversion would wrap a negative or missing
# value around to a huge count, so such values stop here, naming the argument.
check_count <- function(x, name) {
  if (is.atomic(x) && length(x) == 1 && (is.na(x) || (is.numeric(x) && x < 0)))
    stop(simpleError(paste(name, "must be a non-negative whole number"), sys.call(-1)))
}

eval_llh_pois <- function(y, lambda, weights = numeric(0)) {
  .Call(`_dyadix_eval_llh_pois`, y, lambda, weights)
}

eval_llh_pois_log <- function(y, eta, weights = numeric(0)) {
  .Call(`_dyadix_eval_llh_pois_log`, y, eta, weights)
}

calc_llh_scaled <- function(hazard, rate, is_event, block) {
  .Call(`_dyadix_calc_llh_scaled`, hazard, rate, is_event, block)
}

gd_step_halfing <- function(X, y, beta, offset, c) {
  .Call(`_dyadix_gd_step_halfing`, X, y, beta, offset, c)
}

gd_estimation <- function(X, y, beta, offset, max_iter, step_size, tol, c) {
  .Call(`_dyadix_gd_estimation`, X, y, beta, offset, max_iter, step_size, tol, c)
}

update_core_cpp <- function(X, y, mu, beta, idx, offset, weights = numeric(0)) {
  # The native side takes unsigned column numbers; a negative, fractional or
  # missing one would not survive that conversion intact.
  if (!is.numeric(idx) || anyNA(idx) || any(idx < 0 | idx != trunc(idx)))
    stop("idx must hold 0-based column numbers of X (non-negative whole numbers)")
  .Call(`_dyadix_update_core_cpp`, X, y, mu, beta, idx, offset, weights)
}

get_A_B_C_exact <- function(data, n_nodes, directed) {
  .Call(`_dyadix_get_A_B_C_exact`, data, n_nodes, directed)
}

get_A_B_C_D_E_F_exact <- function(from_v, to_v, weights, covariates, time_slices, n_slices, n_nodes,
                                  directed, all_slices) {
  check_count(n_slices, "n_slices")
  check_count(n_nodes, "n_nodes")
  .Call(`_dyadix_get_A_B_C_D_E_F_exact`, from_v, to_v, weights, covariates, time_slices, n_slices,
        n_nodes, directed, all_slices)
}

get_data_degree <- function(from, to, y, b, n_nodes, directed) {
  .Call(`_dyadix_get_data_degree`, from, to, y, b, n_nodes, directed)
}

update_degree <- function(data, est_degree, n_nodes, directed = FALSE) {
  .Call(`_dyadix_update_degree`, data, est_degree, n_nodes, directed)
}

update_degree_directed <- function(data, out_est, in_est, n_nodes) {
  .Call(`_dyadix_update_degree_directed`, data, out_est, in_est, n_nodes)
}

update_degree_fast <- function(from_v, to_v, event_v, prediction_v, weights, est_degree, n_nodes,
                               directed, sender_side) {
  check_count(n_nodes, "n_nodes")
  .Call(`_dyadix_update_degree_fast`, from_v, to_v, event_v, prediction_v, weights, est_degree,
        n_nodes, directed, sender_side)
}
