// model_routines: the R-typed routines of the models, each a thin adapter
// that reads its arguments into a Model_spec (model_reader), builds the model
// with the one builder (model_builder), runs the verb (the R-free engine:
// aggregation, simulation, evaluation) and returns its result as R objects:
// the positional preprocessing, simulation and scoring routines and those
// taking the model description.
#ifndef DYADIX_MODEL_ROUTINES_H
#define DYADIX_MODEL_ROUTINES_H

#include <RcppArmadillo.h>

#include <string>
#include <vector>

// The preprocessing routine: events (time, sender, receiver, kind) to the interval table.
Rcpp::NumericMatrix preprocess(arma::Mat<double> events, std::vector<std::string> terms, Rcpp::List covariates,
                               std::vector<std::string> transformations, unsigned int n_actors,
                               bool display_progress, bool directed, bool ignore_availability,
                               Rcpp::Nullable<Rcpp::NumericVector> windows, double start_time,
                               double closing_time);

Rcpp::NumericMatrix preprocess_rem(arma::Mat<double> events, std::vector<std::string> terms, Rcpp::List covariates,
                                   std::vector<std::string> transformations, unsigned int n_actors,
                                   bool display_progress, bool directed, Rcpp::Nullable<Rcpp::NumericVector> windows,
                                   double start_time, double closing_time);

// The aggregated preprocessing (aggregation.h: aggregated) of the durational
// model: the arguments of preprocess, then whether senders and receivers
// enter the key, and whether the replay is one time shard of a longer one.
Rcpp::List preprocess_aggregated(arma::Mat<double> events, std::vector<std::string> terms, Rcpp::List covariates,
                                 std::vector<std::string> transformations, unsigned int n_actors,
                                 bool display_progress, bool directed, bool ignore_availability,
                                 Rcpp::Nullable<Rcpp::NumericVector> windows, double start_time,
                                 double closing_time, bool sender_effects, bool receiver_effects,
                                 bool shard = false);

// The same for the relational model (arguments of preprocess_rem, then the flags).
Rcpp::List preprocess_rem_aggregated(arma::Mat<double> events, std::vector<std::string> terms,
                                     Rcpp::List covariates, std::vector<std::string> transformations,
                                     unsigned int n_actors, bool display_progress, bool directed,
                                     Rcpp::Nullable<Rcpp::NumericVector> windows, double start_time,
                                     double closing_time, bool sender_effects, bool receiver_effects,
                                     bool shard = false);

// The interval table of the described model (model_reader.h:
// read_description) over its event matrix; change points up to start_time
// only build history.
Rcpp::NumericMatrix model_table(SEXP description, arma::Mat<double> events, double start_time, double closing_time,
                                bool display_progress);

// The aggregated replay of the described model (aggregation.h: aggregated).
Rcpp::List model_aggregated(SEXP description, arma::Mat<double> events, double start_time, double closing_time,
                            bool sender_effects, bool receiver_effects, bool shard, bool display_progress);

// Adds up aggregated tables (a list of numeric matrices, read in place;
// aggregation.h: added_rows): an R matrix with the same column names, one row
// per distinct key, in order of first appearance, with the three sums.
Rcpp::NumericMatrix add_aggregated_rows(const Rcpp::List& tables, const std::vector<std::string>& key_names);

// The simulation routines: a stream drawn from an empty network of the model
// given by the preprocessing arguments and the rates (simulation.h).
arma::Mat<double> simulate_from_empty(std::vector<std::string> terms, Rcpp::List covariates,
                                      std::vector<std::string> transformations, unsigned int n_actors,
                                      bool display_progress, bool directed, arma::Col<double> beta_start,
                                      arma::Col<double> beta_end, arma::Col<double> actor_start,
                                      arma::Col<double> actor_end, unsigned int n_events, double duration,
                                      unsigned int cap, bool ignore_availability, Rcpp::List windows,
                                      unsigned int seed);

Rcpp::List simulate_from_empty_timevarying(std::vector<std::string> terms, Rcpp::List covariates,
                                           std::vector<std::string> transformations, unsigned int n_actors,
                                           bool display_progress, bool directed, arma::Col<double> beta_start,
                                           arma::Col<double> beta_end, arma::Col<double> actor_start,
                                           arma::Col<double> actor_end, arma::Col<double> baseline_times,
                                           arma::Col<double> baseline_start, arma::Col<double> baseline_end,
                                           bool ignore_availability, unsigned int n_events, unsigned int cap,
                                           double duration, Rcpp::List windows, unsigned int seed);

arma::Mat<double> rem_simulate_from_empty(std::vector<std::string> terms, Rcpp::List covariates,
                                          std::vector<std::string> transformations, unsigned int n_actors,
                                          bool display_progress, bool directed, arma::Col<double> beta,
                                          arma::Col<double> actor_effects, unsigned int n_events, double duration,
                                          unsigned int cap, arma::Col<double> block_labels, Rcpp::List windows,
                                          unsigned int seed);

Rcpp::List rem_simulate_from_empty_timevarying(unsigned int n_actors, arma::Col<double> beta,
                                               arma::Col<double> actor_effects, arma::Col<double> baseline,
                                               unsigned int n_events, unsigned int cap, double duration,
                                               arma::Col<double> baseline_times,
                                               std::vector<std::string> transformations,
                                               std::vector<std::string> terms, bool display_progress,
                                               bool directed, Rcpp::List covariates, unsigned int seed,
                                               arma::Col<double> block_labels, Rcpp::List windows);

// A stream drawn from the described model and its rates (the description's
// element "rates"; simulation.h: simulate_model).
arma::Mat<double> model_simulate(SEXP description, unsigned int n_events, double duration, unsigned int cap,
                                 unsigned int seed, bool display_progress);

// Held-out scoring (evaluation.h) of the model given by the preprocessing
// arguments and the rates, built from the training events: per distinct test
// time list("observed" = senders and receivers of its rows, "predicted" =
// sender, receiver and score of the u + extra - 1 highest-scoring dyads, u the
// number of its rows) ...
Rcpp::List get_probabilities_per_test_event(std::vector<std::string> terms, Rcpp::List covariates,
                                            std::vector<std::string> transformations, unsigned int n_actors,
                                            bool display_progress, bool directed, arma::Col<double> beta_start,
                                            arma::Col<double> beta_end, arma::Col<double> actor_start,
                                            arma::Col<double> actor_end, bool ignore_availability,
                                            arma::Mat<double> train, arma::Mat<double> test, unsigned int extra,
                                            bool relational, Rcpp::List windows,
                                            Rcpp::Nullable<Rcpp::NumericVector> baseline_start,
                                            Rcpp::Nullable<Rcpp::NumericVector> baseline_end);

// ... and the log-probability of every test row among all dyads, in row order.
arma::Col<double> get_oos_likelihood_cpp(std::vector<std::string> terms, Rcpp::List covariates,
                                         std::vector<std::string> transformations, unsigned int n_actors,
                                         bool display_progress, bool directed, arma::Col<double> beta_start,
                                         arma::Col<double> beta_end, arma::Col<double> actor_start,
                                         arma::Col<double> actor_end, bool ignore_availability,
                                         arma::Mat<double> train, arma::Mat<double> test, bool relational,
                                         Rcpp::List windows, Rcpp::Nullable<Rcpp::NumericVector> baseline_start,
                                         Rcpp::Nullable<Rcpp::NumericVector> baseline_end);

// Held-out scoring of the described model (model_reader.h: read_description)
// with the description's rates: `what` is "rank" (the rankings, `extra`),
// "loglik" (the log-probabilities) or "both" (list(model = list(above, tied,
// loglik), reference = the same), against the `reference` rates, a list like
// the description's rates; evaluation.h: held_out).
SEXP model_scores(SEXP description, arma::Mat<double> train, arma::Mat<double> test, const std::string& what,
                  unsigned int extra, SEXP reference, bool display_progress);

#endif
