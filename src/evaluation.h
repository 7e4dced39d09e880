// evaluation: held-out evaluation of a model. The model is built from the
// training events up to the last training time; the test events are then
// replayed by distinct time. Before the events of a time are applied, every
// dyad is scored by the log-intensity of the event that can happen next on it,
// and the scores give either the top-ranked dyads next to the observed ones
// (prediction) or each observed dyad's log-probability among all dyads
// (out-of-sample likelihood). Both model classes share one replay.
#ifndef DYADIX_EVALUATION_H
#define DYADIX_EVALUATION_H

#include <RcppArmadillo.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "model_state.h"
#include "rate_parameters.h"

namespace evaluation {

// The rates of the scored model (see rate_parameters.h).
using Rates = Rate_parameters;

// The log-probability of every test row among all dyads, in row order, on a
// model built up to time `resumed_at` (the last change point it replayed).
arma::Col<double> oos_likelihood(Model_state& m, const arma::Mat<double>& test, const Rates& rates,
                                 double resumed_at);

// Per distinct test time, list("observed" = senders and receivers of its
// rows, "predicted" = sender, receiver and score of the u + extra - 1
// highest-scoring dyads, u the number of its rows).
Rcpp::List predictions(Model_state& m, const arma::Mat<double>& test, const Rates& rates, unsigned int extra,
                       double resumed_at);

// The fitted model and its reference (rates of their own on the same state,
// e.g. the intercept-only model) scored in one replay of the test events:
// list(model = list(above, tied, loglik), reference = the same), one value
// per test row: the number of dyads scored above the observed one and tied
// with it (itself included), and its log-probability as oos_likelihood()
// gives it. The reference ranks only the rows of events (kinds below the
// window expiries); other rows have NaN counts.
Rcpp::List held_out(Model_state& m, const arma::Mat<double>& test, const Rates& rates, const Rates& reference,
                    double resumed_at);

}  // namespace evaluation

Rcpp::List get_probabilities_per_test_event(std::vector<std::string> terms, Rcpp::List covariates,
                                            std::vector<std::string> transformations, unsigned int n_actors,
                                            bool display_progress, bool directed, arma::Col<double> beta_start,
                                            arma::Col<double> beta_end, arma::Col<double> actor_start,
                                            arma::Col<double> actor_end, bool ignore_availability,
                                            arma::Mat<double> train, arma::Mat<double> test, unsigned int extra,
                                            bool relational, Rcpp::List windows,
                                            Rcpp::Nullable<Rcpp::NumericVector> baseline_start,
                                            Rcpp::Nullable<Rcpp::NumericVector> baseline_end);

arma::Col<double> get_oos_likelihood_cpp(std::vector<std::string> terms, Rcpp::List covariates,
                                         std::vector<std::string> transformations, unsigned int n_actors,
                                         bool display_progress, bool directed, arma::Col<double> beta_start,
                                         arma::Col<double> beta_end, arma::Col<double> actor_start,
                                         arma::Col<double> actor_end, bool ignore_availability,
                                         arma::Mat<double> train, arma::Mat<double> test, bool relational,
                                         Rcpp::List windows, Rcpp::Nullable<Rcpp::NumericVector> baseline_start,
                                         Rcpp::Nullable<Rcpp::NumericVector> baseline_end);

// Held-out scoring of the described model (model_reader.h: read_description)
// with the description's rates: `what` is "rank" (predictions, `extra`),
// "loglik" (oos_likelihood) or "both" (held_out, against the `reference`
// rates, a list like the description's rates).
SEXP model_scores(SEXP description, arma::Mat<double> train, arma::Mat<double> test, const std::string& what,
                  unsigned int extra, SEXP reference, bool display_progress);

#endif
