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
// disjoint pairs (from, to) to which the scored time is restricted; checkpoint: NULL, or a
// checkpoint made at history_end by stream_checkpoints (events then hold only the rows after
// it); sender_effects, receiver_effects: NULL, or one per actor (finite, or -Inf for an actor
// out of the risk set in that role). Returns list(loglik, score, information, event_sums,
// integral, integral_x, events, exposure, stored_dyads, rebuilds), with sender effects also
// sender_events, sender_integral, sender_integral_x, the same for receivers, and with both
// dyad_integral (n x n).
Rcpp::List stream_pass(SEXP description, SEXP columns, SEXP roles, bool intercept, const std::string& risk,
                       const arma::Mat<double>& events,
                       double history_end, double end_time, arma::Col<double> beta, const std::string& likelihood,
                       bool progress, SEXP scored_time, SEXP checkpoint, SEXP sender_effects,
                       SEXP receiver_effects);

// The sparse state of the replay of `events` (as for stream_pass) after the
// rows and measurements up to each of `times` (strictly ascending): a list of
// checkpoints (numeric vectors), one per time.
Rcpp::List stream_checkpoints(SEXP description, SEXP columns, SEXP roles, bool intercept, const std::string& risk,
                              const arma::Mat<double>& events, SEXP times);

// The rows of sampled risk sets (case_control_whole) for the same model
// arguments as stream_pass, with the columns named.
Rcpp::NumericMatrix case_control_pass(SEXP description, SEXP columns, SEXP roles, bool intercept,
                                      const std::string& risk, const arma::Mat<double>& events, double history_end,
                                      double end_time, const Case_control_settings& settings);

// The same rows from a pass fed in chunks (Case_control_run), held by an
// external pointer: started with the model arguments and the number of rows
// to come (for the progress bar), fed chunk by chunk (each as `events` of
// case_control_pass, every row of a time in one chunk), finished with the
// rows, which frees the pass. A pass that fails or is interrupted while fed
// is finished.
SEXP case_control_start(SEXP description, SEXP columns, SEXP roles, bool intercept, const std::string& risk,
                        double history_end, double end_time, const Case_control_settings& settings,
                        double total_rows);
void case_control_feed(SEXP run, const arma::Mat<double>& events);
Rcpp::NumericMatrix case_control_finish(SEXP run);

#endif
