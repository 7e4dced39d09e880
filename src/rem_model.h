// rem_model: the relational event model: instantaneous events, no status and
// no availability; optional actor blocks whose within-block dyads the
// simulation excludes.
#ifndef DYADIX_REM_MODEL_H
#define DYADIX_REM_MODEL_H

#include <RcppArmadillo.h>

#include <set>
#include <string>
#include <vector>

#include "model_state.h"
#include "tables.h"

// The shared Model_state (ignore_availability always true: no status, no
// availability), plus the actor blocks.
class REM {
public:
  Model_state state;
  bool blocked;                         // more than one distinct block label
  arma::Col<unsigned int> block_dyads;  // rows whose two actors share a block

  // Arguments as for DEM.
  REM(arma::Mat<double> events, std::vector<std::string> terms, unsigned int n_actors, bool directed,
      bool display_progress, Covariate_schedule covariates, std::vector<arma::Mat<double>> object_covariates,
      std::vector<std::string> transformations, Window_lengths windows);
  // Block labels: entry a-1 is the label of actor a; empty means no blocks.
  REM(arma::Mat<double> events, std::vector<std::string> terms, unsigned int n_actors, bool directed,
      bool display_progress, Covariate_schedule covariates, std::vector<arma::Mat<double>> object_covariates,
      std::vector<std::string> transformations, arma::Col<double> block_labels, Window_lengths windows);

  void preprocess(bool reinit, unsigned int from, unsigned int to, unsigned int start, double end_time,
                  const Table_allocator& allocate);

  // Simulates on from the current state (src/simulation.cpp), as DEM::sample.
  arma::Mat<double> sample(unsigned int n_events, double duration, arma::Col<double> beta,
                           arma::Col<double> actor_effects, unsigned int cap);
};

// All ordered (directed) or unordered pairs of 1..n, as 1-based rows.
arma::Mat<unsigned int> ucombinations_directed(unsigned int n);
arma::Mat<unsigned int> ucombinations_undirected(unsigned int n);

// The model of a preprocessing call, as preprocessing_dem.
REM preprocessing_rem(arma::Mat<double> events, const std::vector<std::string>& terms, const Rcpp::List& covariates,
                      const std::vector<std::string>& transformations, unsigned int n_actors, bool display_progress,
                      bool directed, const Rcpp::Nullable<Rcpp::NumericVector>& windows);

Rcpp::NumericMatrix preprocess_rem(arma::Mat<double> events, std::vector<std::string> terms, Rcpp::List covariates,
                                   std::vector<std::string> transformations, unsigned int n_actors,
                                   bool display_progress, bool directed, Rcpp::Nullable<Rcpp::NumericVector> windows,
                                   double start_time, double closing_time);

#endif
