// model_replay: the replay of change points on a Model_state, with and
// without snapshots, shared by the durational (DEM) and relational (REM)
// models, and their preprocessing entry. The models differ only in the state's
// policy: how an event row of each kind acts (durational starts and ends,
// availability) and when time-dependent terms are advanced.
#ifndef DYADIX_MODEL_REPLAY_H
#define DYADIX_MODEL_REPLAY_H

#include <RcppArmadillo.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "data_context.h"
#include "dyad_columns.h"
#include "input_checks.h"
#include "model_state.h"
#include "r_bridge.h"
#include "tables.h"
#include "term_engine.h"

namespace replay {

// Rows changed at one change point (with repeats), and the rows whose flag
// an event set there: markers and expiries leave those flags alone, and they
// are the only flags to clear when the change point is done.
struct Changes {
  bool record;
  std::vector<unsigned int> rows;
  std::vector<unsigned int> event_rows;
  void mark(unsigned int row) {
    if (record) rows.push_back(row);
  }
  void mark(const arma::Col<unsigned int>& list) {
    if (record) rows.insert(rows.end(), list.begin(), list.end());
  }
  bool had_event(unsigned int row) const {
    return std::find(event_rows.begin(), event_rows.end(), row) != event_rows.end();
  }
};

// One event row of kind `kind` between s and r at change point k: the terms
// (compute_changes), then the histories, status and availability. The rows it
// changes are marked in `changes` when it records.
void apply_event_row(Model_state& m, unsigned int s, unsigned int r, unsigned int k, unsigned int kind,
                     Changes& changes);

// Warns once when replayed window-expiry rows had no event of their pair in
// their window (see apply_event_row), with their number and the first one.
void warn_orphan_expiries(const Model_state& m);

// First event row whose time is not before t.
inline arma::uword first_event_at(const arma::Mat<double>& events, double t) {
  const double* time = events.memptr();  // column 0; null when there are no rows
  return static_cast<arma::uword>(std::lower_bound(time, time + events.n_rows, t) - time);
}

// Applies change point k: time step, covariate measurements, its event rows.
// The caller clears the event flags it set (clear_event_flags) once done.
void apply_changepoint(Model_state& m, unsigned int k, Changes& changes);

// Clears the event flags a change point set, once its snapshot is taken.
inline void clear_event_flags(Current_Stat& table, const Changes& changes) {
  for (const unsigned int row : changes.event_rows) table.data(row, dyad_col::event) = 0;
}

// Replays change points from..to-1 into the data context, without output.
// With last_cut (one entry per dyad row), each row's entry is set to the time
// of the last change point that changed the row.
void build(Model_state& m, unsigned int from, unsigned int to, std::vector<double>* last_cut = nullptr);

// Replays change points from..to-1 and writes the interval table into the
// storage `allocate` hands out: a snapshot of every dyad before the first
// change point, then at each change point the rows it changed. The replay
// runs twice, first on a copy of the state to count each dyad's intervals,
// then writing them into their rows. With reinit the data context is reset
// afterwards.
void clustered(Model_state& m, bool reinit, unsigned int from, unsigned int to, double end_time,
               const Table_allocator& allocate);

// Replays change points from..start-1 without output (a burn-in) when start
// is not 0, then writes the interval table of the rest up to to-1.
void with_burn_in(Model_state& m, bool reinit, unsigned int from, unsigned int to, unsigned int start,
                  double end_time, const Table_allocator& allocate);

// The event-matrix check of input_checks, where the replay code calls it.
using ::check_events;

// Index of the first change point after start_time, or 0 without a start time.
unsigned int start_index(const std::vector<double>& changepoints, double start_time);

// The preprocessing of a built model: the interval table
// of every change point (those up to start_time only build history), written
// into the storage `allocate` hands out.
template <class Model>
void interval_table(Model& model, double start_time, double closing_time, const Table_allocator& allocate) {
  model.preprocess(true, 0, model.state.n_changepoints, start_index(model.state.changepoints, start_time),
                   closing_time, allocate);
  warn_orphan_expiries(model.state);
}

}  // namespace replay

#endif
