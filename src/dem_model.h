// dem_model: the durational event model: interactions start and end, and
// (unless availability is ignored) actors in an interaction are unavailable.
#ifndef DYADIX_DEM_MODEL_H
#define DYADIX_DEM_MODEL_H

#include <RcppArmadillo.h>

#include <set>
#include <string>
#include <vector>

#include "data_context.h"
#include "registry.h"

// A scheduled window expiry of the simulation.
struct Pending_expiry {
  double time;
  unsigned int sender, receiver, kind;
};

class DEM {
public:
  bool display_progress;
  bool directed;
  bool ignore_availability;
  std::vector<term_function> term_functions;
  arma::Mat<double> events;  // time, sender, receiver, kind; ascending time
  unsigned int n_actors;
  unsigned int n_changepoints;
  std::vector<double> changepoints;  // distinct event and measurement times
  Data_DEM context;
  std::vector<arma::Mat<double>> object_covariates;  // per term, the matrix in force
  Rcpp::List covariate_data;
  std::vector<std::string> transformations;
  std::set<double> measurement_times;
  std::vector<std::vector<double>> covariate_times;  // per covariate element
  std::vector<int> covariate_positions;              // measurement in force
  Rcpp::NumericMatrix statistics;                    // last interval table
  double current_time;
  std::vector<Pending_expiry> pending_expiries;  // min-heap on time
  double last_processed_time = 0;  // latest simulated event or window expiry

  DEM(arma::Mat<double> events, std::vector<std::string> terms, unsigned int n_actors, bool directed,
      bool display_progress, Rcpp::List covariate_data, std::vector<arma::Mat<double>> object_covariates,
      std::vector<std::string> transformations, bool ignore_availability, Rcpp::List windows);

  bool update_covariates(double t);

  // Interval table of change points from..to-1, after a replay without output
  // of from..start-1 when start is not 0.
  Rcpp::NumericMatrix preprocess(bool reinit, unsigned int from, unsigned int to, unsigned int start,
                                 double end_time);
  Rcpp::NumericMatrix preprocess_clustered(bool reinit, unsigned int from, unsigned int to, double end_time);
  void preprocess_build(unsigned int from, unsigned int to);

  // Simulates on from the current state (src/simulation.cpp): n_events events
  // (0: no count limit, then at most cap), for duration time units (0: no limit).
  arma::Mat<double> sample(unsigned int n_events, double duration, arma::Col<double> beta_start,
                           arma::Col<double> beta_end, arma::Col<double> actor_start,
                           arma::Col<double> actor_end, unsigned int cap);

  // The engine marks both actors' dyads as changed unless availability is ignored.
  bool ignores_availability() const { return ignore_availability; }
  // Time-dependent terms are advanced only when a current_interaction term exists.
  bool advances_time() const { return context.has_current_interaction; }
};

bool update_object_covariates(DEM& model, double t);

// The preprocessing routine: events (time, sender, receiver, kind) to the interval table.
Rcpp::NumericMatrix preprocess(arma::Mat<double> events, std::vector<std::string> terms, Rcpp::List covariates,
                               std::vector<std::string> transformations, unsigned int n_actors,
                               bool display_progress, bool directed, bool ignore_availability,
                               Rcpp::Nullable<Rcpp::NumericVector> windows, double start_time,
                               double closing_time);

#endif
