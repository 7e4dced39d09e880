// stream_routines: the R adapter of the streaming fit: one replay of the
// stream at given coefficients, its log-likelihood, score and information.
#ifndef DYADIX_STREAM_ROUTINES_H
#define DYADIX_STREAM_ROUTINES_H

#include <RcppArmadillo.h>

#include "case_control.h"

// description: the model description; columns: 1-based term indices of the
// rate model; roles: per term, what its covariate is read as; risk: "every"
// (relational), "start" or "end" (durational); events: rows
// (time, sender, receiver, kind); scored_time: NULL (or empty), or ascending
// disjoint pairs (from, to) to which the scored time is restricted. Returns list(loglik, score, information,
// event_sums, integral, integral_x, events, exposure, stored_dyads, rebuilds).
Rcpp::List stream_pass(SEXP description, SEXP columns, SEXP roles, bool intercept, const std::string& risk,
                       arma::Mat<double> events,
                       double history_end, double end_time, arma::Col<double> beta, const std::string& likelihood,
                       bool progress, SEXP scored_time);

// The rows of sampled risk sets (case_control_rows) for the same model
// arguments as stream_pass, with the columns named.
Rcpp::NumericMatrix case_control_pass(SEXP description, SEXP columns, SEXP roles, bool intercept,
                                      const std::string& risk, arma::Mat<double> events, double history_end,
                                      double end_time, const Case_control_settings& settings);

#endif
