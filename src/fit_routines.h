// fit_routines: the registered routines of the estimation units, the time
// utilities and the table utilities, as the routines layer runs them: each
// reads its R arguments (checked, each named in its errors), calls the
// engine function of the same name and returns its result as an R object.
// routines.cpp runs them inside the routine frame.
#ifndef DYADIX_FIT_ROUTINES_H
#define DYADIX_FIT_ROUTINES_H

#include <RcppArmadillo.h>

namespace fit_routines {

using Rcpp::RObject;

// Table assembly and ranking
RObject topk_indices(SEXP values, SEXP k);
RObject do_call_full_cpp(SEXP snapshots, SEXP closing_time);

// Time utilities
RObject get_data_time_alt(SEXP slice_from, SEXP slice_to, SEXP t_from, SEXP t_to, SEXP weight, SEXP count,
                          SEXP n_slices, SEXP e, SEXP include_first);
RObject integrate_step_function(SEXP b, SEXP v, SEXP t_from, SEXP t_to, SEXP piece_from, SEXP piece_to);
RObject get_time_offset(SEXP piece_from, SEXP piece_to, SEXP t_from, SEXP t_to, SEXP v, SEXP b);
// A data frame (pair_id, grid_start, grid_end).
RObject get_union_bounds(SEXP pair_id, SEXP start, SEXP end);

// Likelihoods and gradient ascent
RObject calc_llh_scaled(SEXP hazard, SEXP rate, SEXP is_event, SEXP block);
RObject eval_llh_pois(SEXP y, SEXP lambda, SEXP weights);
RObject eval_llh_pois_log(SEXP y, SEXP eta, SEXP weights);
RObject gd_step_halfing(SEXP X, SEXP y, SEXP beta, SEXP offset, SEXP c);
// list(coef, llh, coef_hist)
RObject gd_estimation(SEXP X, SEXP y, SEXP beta, SEXP offset, SEXP max_iter, SEXP step_size, SEXP tol, SEXP c);
RObject update_core_cpp(SEXP X, SEXP y, SEXP mu, SEXP beta, SEXP idx, SEXP offset, SEXP weights);

// Exact sufficient statistics: list(A_mat, B_mat, C_mat, D_mat, E_mat, F_mat) and list(A, B, C)
RObject get_A_B_C_D_E_F_exact(SEXP from_v, SEXP to_v, SEXP weights, SEXP covariates, SEXP time_slices,
                              SEXP n_slices, SEXP n_nodes, SEXP directed, SEXP all_slices);
RObject get_A_B_C_exact(SEXP data, SEXP n_nodes, SEXP directed);

// Degree parameters; update_degree_fast returns list(est_degree), update_degree
// also writes its result into the est_degree vector it was given.
RObject get_data_degree(SEXP from, SEXP to, SEXP y, SEXP b, SEXP n_nodes, SEXP directed);
RObject update_degree_fast(SEXP from_v, SEXP to_v, SEXP event_v, SEXP prediction_v, SEXP weights,
                           SEXP est_degree, SEXP n_nodes, SEXP directed, SEXP sender_side);
RObject update_degree_directed(SEXP data, SEXP out_est, SEXP in_est, SEXP n_nodes);
RObject update_degree(SEXP data, SEXP est_degree, SEXP n_nodes, SEXP directed);

// Model fits: list(coefficients, vcov, [sender_effects, receiver_effects,
// sender_se, receiver_se,] loglik, [rate_loglik,] next_step, iterations,
// converged, stalled, fitted); the bracketed entries are the Poisson fit's,
// an absent actor effect is NULL and a missing standard error NA.
RObject poisson_fit(SEXP X, SEXP y, SEXP exposure, SEXP sender, SEXP receiver, SEXP n_senders, SEXP n_receivers,
                    SEXP names, SEXP tol, SEXP maxit, SEXP trace, SEXP progress);
RObject ordinal_fit(SEXP X, SEXP start, SEXP end, SEXP event, SEXP names, SEXP tol, SEXP maxit, SEXP trace,
                    SEXP progress);

}  // namespace fit_routines

#endif
