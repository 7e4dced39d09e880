// stream_routines: the R adapter of the streaming fit: one replay of the
// stream at given coefficients, its log-likelihood, score and information.
#ifndef DYADIX_STREAM_ROUTINES_H
#define DYADIX_STREAM_ROUTINES_H

#include <RcppArmadillo.h>

// description: the model description; columns: 1-based term indices of the
// rate model; roles: per term, what its covariate is read as; risk: "every"
// (relational), "start" or "end" (durational); events: rows
// (time, sender, receiver, kind); scored_time: NULL (or empty), or ascending
// disjoint pairs (from, to) to which the scored time is restricted;
// sender_effects: NULL, or one per actor (finite, or -Inf for a sender out of
// the risk set). Returns list(loglik, score, information, event_sums,
// integral, integral_x, events, exposure, stored_dyads, rebuilds), with
// sender effects also sender_events, sender_integral, sender_integral_x.
Rcpp::List stream_pass(SEXP description, SEXP columns, SEXP roles, bool intercept, const std::string& risk,
                       arma::Mat<double> events,
                       double history_end, double end_time, arma::Col<double> beta, const std::string& likelihood,
                       bool progress, SEXP scored_time, SEXP sender_effects);

#endif
