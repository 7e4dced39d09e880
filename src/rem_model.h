// rem_model: the relational event model: instantaneous events, no status and
// no availability; optional actor blocks whose within-block dyads the
// simulation excludes.
#ifndef DYADIX_REM_MODEL_H
#define DYADIX_REM_MODEL_H

#include <RcppArmadillo.h>

#include <set>
#include <string>
#include <vector>

#include "data_context.h"
#include "dem_model.h"
#include "registry.h"

class REM {
public:
  bool display_progress;
  bool directed;
  bool blocked;  // more than one distinct block label
  std::vector<term_function> term_functions;
  arma::Mat<double> events;  // time, sender, receiver, kind; ascending time
  unsigned int n_actors;
  unsigned int n_changepoints;
  std::vector<double> changepoints;
  Data_DEM context;
  std::vector<arma::Mat<double>> object_covariates;
  Rcpp::List covariate_data;
  std::vector<std::string> transformations;
  std::set<double> measurement_times;
  std::vector<std::vector<double>> covariate_times;
  std::vector<int> covariate_positions;
  arma::Col<unsigned int> block_dyads;  // rows whose two actors share a block
  Rcpp::NumericMatrix statistics;
  double current_time;
  std::vector<Pending_expiry> pending_expiries;
  double last_processed_time = 0;  // latest simulated event or window expiry

  REM(arma::Mat<double> events, std::vector<std::string> terms, unsigned int n_actors, bool directed,
      bool display_progress, Rcpp::List covariate_data, std::vector<arma::Mat<double>> object_covariates,
      std::vector<std::string> transformations, Rcpp::List windows);
  // Block labels: entry a-1 is the label of actor a; empty means no blocks.
  REM(arma::Mat<double> events, std::vector<std::string> terms, unsigned int n_actors, bool directed,
      bool display_progress, Rcpp::List covariate_data, std::vector<arma::Mat<double>> object_covariates,
      std::vector<std::string> transformations, arma::Col<double> block_labels, Rcpp::List windows);
  // Both constructors: parse_context names the constructor in parsing errors.
  REM(arma::Mat<double> events, std::vector<std::string> terms, unsigned int n_actors, bool directed,
      bool display_progress, Rcpp::List covariate_data, std::vector<arma::Mat<double>> object_covariates,
      std::vector<std::string> transformations, arma::Col<double> block_labels, Rcpp::List windows,
      const std::string& parse_context);

  bool update_covariates(double t);

  Rcpp::NumericMatrix preprocess(bool reinit, unsigned int from, unsigned int to, unsigned int start,
                                 double end_time);
  Rcpp::NumericMatrix preprocess_clustered(bool reinit, unsigned int from, unsigned int to, double end_time);
  void preprocess_build(unsigned int from, unsigned int to);

  // Simulates on from the current state (src/simulation.cpp), as DEM::sample.
  arma::Mat<double> sample(unsigned int n_events, double duration, arma::Col<double> beta,
                           arma::Col<double> actor_effects, unsigned int cap);

  // Relational events never change availability; time-dependent terms are
  // advanced at every change point.
  bool ignores_availability() const { return true; }
  bool advances_time() const { return true; }
};

bool update_object_covariates(REM& model, double t);

// All ordered (directed) or unordered pairs of 1..n, as 1-based rows.
arma::Mat<unsigned int> ucombinations_directed(unsigned int n);
arma::Mat<unsigned int> ucombinations_undirected(unsigned int n);

Rcpp::NumericMatrix preprocess_rem(arma::Mat<double> events, std::vector<std::string> terms, Rcpp::List covariates,
                                   std::vector<std::string> transformations, unsigned int n_actors,
                                   bool display_progress, bool directed, Rcpp::Nullable<Rcpp::NumericVector> windows,
                                   double start_time, double closing_time);

#endif
