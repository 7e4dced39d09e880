// model_state: the state both event models (DEM and REM) hold and every event
// loop drives: events, change points, the data context with its histories and
// dyad state table, the term records, covariates in force and their schedule,
// the clock and the pending window expiries. Replay, sampling and scoring take
// a Model_state; the models differ only in the policy flags below.
#ifndef DYADIX_MODEL_STATE_H
#define DYADIX_MODEL_STATE_H

#include "dyadix/arma.h"

#include <set>
#include <string>
#include <vector>

#include "covariate_schedule.h"
#include "data_context.h"
#include "registry.h"

// The terms of a model with their covariate slots, as the builder makes them:
// one slot per term (its covariate, or the carrier of its scale), then one per
// covariate no term reads; per slot the matrix in force at time 0 and the
// measurement schedule (both transformed) and the transformation.
struct Term_inputs {
  std::vector<Term_spec> terms;
  std::vector<arma::Mat<double>> initial;
  Covariate_schedule schedule;
  std::vector<std::string> transformations;
};

// A scheduled window expiry of the simulation.
struct Pending_expiry {
  double time;
  unsigned int sender, receiver, kind;
};

class Model_state {
public:
  bool display_progress;
  bool directed;
  // Durational model: an actor in an ongoing interaction is unavailable and
  // the engine marks every dyad of both actors as changed, unless this is
  // set. The relational model never tracks availability: always true there.
  bool ignore_availability;
  std::vector<Term_call> term_functions;  // per term, as in context.terms
  arma::Mat<double> events;                   // time, sender, receiver, kind; ascending time
  unsigned int n_actors;
  unsigned int n_changepoints;
  std::vector<double> changepoints;  // distinct event and measurement times, ascending
  Data_DEM context;
  std::vector<arma::Mat<double>> object_covariates;  // per term, the transformed matrix in force
  std::vector<std::string> transformations;
  // Per term, the transformation its function is called with (set_up).
  std::vector<Transformation> term_transformations;
  std::set<double> measurement_times;
  // Per covariate element (one per term): measurement times ascending, and the
  // transformed matrices measured then; empty for NULL and constant elements.
  std::vector<std::vector<double>> covariate_times;
  std::vector<std::vector<arma::Mat<double>>> covariate_matrices;
  std::vector<int> covariate_positions;  // per element: index of the measurement in force
  double current_time;
  std::vector<Pending_expiry> pending_expiries;  // min-heap on time
  double last_processed_time = 0;                // latest simulated event or window expiry
  // Replayed window-expiry rows whose pair has no event in that window (they
  // change nothing): how many, and the first of them.
  unsigned int orphan_expiries = 0;
  Pending_expiry first_orphan_expiry{0, 0, 0, 0};

  // Builds the data context (term records resolved there) and keeps the
  // inputs; durational sets the context's flag. Call set_up afterwards.
  Model_state(arma::Mat<double> events, const std::vector<Term_spec>& terms, unsigned int n_actors, bool directed,
              bool display_progress, std::vector<arma::Mat<double>> object_covariates,
              std::vector<std::string> transformations, bool ignore_availability, Window_lengths windows,
              bool durational);

  // Term functions, transformations of the term records, the covariate
  // schedule (kept), change points (event and measurement times), initial
  // covariate columns and the transformed value of 0 in every other term column.
  void set_up(Covariate_schedule schedule);

  // Puts every time-varying covariate to its measurement in force at t; true
  // when some term's matrix changed. Positions only move forward.
  bool update_covariates(double t);

  // Policy: does the engine skip marking both actors' dyads (durational with
  // availability ignored, or relational), and are time-dependent terms
  // advanced at every change point (relational) or only when a
  // "current_interaction" term exists (durational)?
  bool ignores_availability() const { return ignore_availability; }
  bool advances_time() const { return !context.durational || context.has_current_interaction; }

  // One event of `kind` between s and r at change point time_index through
  // every term (the term engine's compute_changes with this model's records,
  // covariates and transformations). Histories, status and availability are
  // not touched: see replay::apply_event_row for the whole event.
  arma::Col<unsigned int> compute_changes(unsigned int s, unsigned int r, unsigned int time_index, unsigned int kind);
  // Time passes up to change point time_index for the time-dependent terms.
  arma::Col<unsigned int> advance_delta_time(unsigned int time_index);
};

bool update_object_covariates(Model_state& model, double t);

#endif
