// dem_model: the durational event model: interactions start and end, and
// (unless availability is ignored) actors in an interaction are unavailable.
#ifndef DYADIX_DEM_MODEL_H
#define DYADIX_DEM_MODEL_H

#include "dyadix/arma.h"

#include <set>
#include <string>
#include <vector>

#include "model_state.h"
#include "tables.h"

// The model holds the shared Model_state; replay, sampling and scoring code
// takes that state, whichever model holds it.
class DEM {
public:
  Model_state state;

  // covariates: the schedule of the time-varying covariates; object_covariates:
  // the matrices in force at the start.
  DEM(arma::Mat<double> events, Term_inputs inputs, unsigned int n_actors, bool directed, bool display_progress,
      bool ignore_availability, Window_lengths windows);
  // Terms given by name (term_names.h).
  DEM(arma::Mat<double> events, const std::vector<std::string>& terms, unsigned int n_actors, bool directed,
      bool display_progress, Covariate_schedule covariates, std::vector<arma::Mat<double>> object_covariates,
      std::vector<std::string> transformations, bool ignore_availability, Window_lengths windows);

  // Interval table of change points from..to-1, after a replay without output
  // of from..start-1 when start is not 0, written into the storage `allocate`
  // hands out.
  void preprocess(bool reinit, unsigned int from, unsigned int to, unsigned int start, double end_time,
                  const Table_allocator& allocate);

  // Simulates on from the current state (src/simulation.cpp): n_events events
  // (0: no count limit, then at most cap), for duration time units (0: no limit).
  arma::Mat<double> sample(unsigned int n_events, double duration, arma::Col<double> beta_start,
                           arma::Col<double> beta_end, arma::Col<double> actor_start,
                           arma::Col<double> actor_end, unsigned int cap);
};

#endif
