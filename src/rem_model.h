// rem_model: the relational event model: instantaneous events, no status and
// no availability; optional actor blocks whose within-block dyads the
// simulation excludes.
#ifndef DYADIX_REM_MODEL_H
#define DYADIX_REM_MODEL_H

#include "dyadix/arma.h"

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

  // Block labels: entry a-1 is the label of actor a; empty means no blocks.
  REM(arma::Mat<double> events, Term_inputs inputs, unsigned int n_actors, bool directed, bool display_progress,
      arma::Col<double> block_labels, Window_lengths windows);
  // Terms given by name (term_names.h), as for DEM.
  REM(arma::Mat<double> events, const std::vector<std::string>& terms, unsigned int n_actors, bool directed,
      bool display_progress, Covariate_schedule covariates, std::vector<arma::Mat<double>> object_covariates,
      std::vector<std::string> transformations, Window_lengths windows);
  REM(arma::Mat<double> events, const std::vector<std::string>& terms, unsigned int n_actors, bool directed,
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

#endif
