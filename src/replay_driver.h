// replay_driver: the one pass over change points of a Model_state. The order of
// the steps of a change point is defined here once: the time step of
// time-dependent terms, the covariate measurements, the event rows (each
// through apply_event_row), the changed rows handed to the consumers, then the
// event flags cleared. Whatever reads the replay (interval table, aggregated
// table, held-out scores, the sampler's rates) is a Consumer; the replay of a
// recorded stream, the scoring of held-out events and the sampler all step
// through the same Driver, reading or drawing their event rows.
#ifndef DYADIX_REPLAY_DRIVER_H
#define DYADIX_REPLAY_DRIVER_H

#include "dyadix/arma.h"

#include <algorithm>
#include <vector>

#include "dyad_columns.h"
#include "model_state.h"
#include "r_bridge.h"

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
  void mark_all(unsigned int n_rows) {
    if (!record) return;
    rows.reserve(rows.size() + n_rows);
    for (unsigned int i = 0; i < n_rows; ++i) rows.push_back(i);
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

// An event row of a change point: actors 1-based, the event kind.
struct Event_row {
  unsigned int sender, receiver, kind;
};

// What a consumer reads at a change point. Row lists are ascending and distinct.
struct Step {
  unsigned int index;  // the change point's index in the state's grid
  double time;
  // Rows changed since the previous hand-off of this change point: before the
  // event rows, those of the time step and the covariates; after them, those
  // of the event rows.
  const std::vector<unsigned int>& fresh;
  // Every row the change point has changed so far.
  const std::vector<unsigned int>& rows;
  const std::vector<Event_row>& events;  // the change point's event rows, in order
  const Model_state& state;              // statistics, status and availability
};

// A reader of the replay. Rates kept next to the state (Rate_state) are
// refreshed by their consumer from the rows it is handed.
class Consumer {
public:
  virtual ~Consumer() = default;
  // After the time step and the covariates, before the event rows.
  virtual void before_events(const Step&) {}
  // After the event rows, while their event flags are still set.
  virtual void after_events(const Step& step) = 0;
};

// When covariate measurements are taken at a change point: at the state's
// measurement times (cutting every row, as a recorded stream is replayed),
// at every change point with every row cut only when a matrix changed (held-out
// test times), or never (the sampler, which runs covariate periods apart).
enum class Measurements { at_measurement_times, when_changed, never };

class Driver {
public:
  // Rows are recorded and handed out only when there are consumers.
  Driver(Model_state& m, std::vector<Consumer*> consumers, bool advance_time, Measurements measurements);
  // The replay of a recorded stream: time steps as the model's policy says,
  // covariates at the measurement times.
  Driver(Model_state& m, std::vector<Consumer*> consumers);

  // Change point k (of the state's grid) at time t with the given event rows.
  void step(unsigned int k, double t, const std::vector<Event_row>& events);

  // The state's own change points from..to-1, with the event rows of its
  // event matrix; `bar` (optional) ticks once per change point.
  void replay(unsigned int from, unsigned int to, bridge::Progress_bar* bar = nullptr);

private:
  Model_state& m;
  std::vector<Consumer*> consumers;
  bool advance_time;
  Measurements measurements;
  Changes changes;
  std::vector<unsigned int> moved, fresh, all;  // scratch of a change point
  std::vector<Event_row> read;                  // the event rows read by replay
};

// Replays change points from..to-1 without output. With last_cut (one entry
// per dyad row), each row's entry is set to the time of the last change point
// that changed the row.
void build(Model_state& m, unsigned int from, unsigned int to, std::vector<double>* last_cut = nullptr);

}  // namespace replay

#endif
