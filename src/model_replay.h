// model_replay: the replay of change points on a Model_state, with and
// without snapshots, shared by the durational (DEM) and relational (REM)
// models, and their preprocessing entry. The models differ only in the state's
// policy: how an event row of each kind acts (durational starts and ends,
// availability) and when time-dependent terms are advanced.
#ifndef DYADIX_MODEL_REPLAY_H
#define DYADIX_MODEL_REPLAY_H

#include "dyadix/arma.h"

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
#include "replay_driver.h"
#include "tables.h"
#include "term_engine.h"

namespace replay {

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
