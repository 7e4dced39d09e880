// replay_driver: the event row, the steps of a change point and the replay loop.
#include "replay_driver.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <utility>

#include "term_engine.h"

namespace replay {

void apply_event_row(Model_state& m, unsigned int s, unsigned int r, unsigned int k, unsigned int kind,
                     Changes& changes) {
  Data_DEM& context = m.context;
  Current_Stat& table = context.current;
  const bool durational = context.durational;
  const bool skip_involved = m.ignores_availability();
  const unsigned int row = table.find_from_to(s, r);
  changes.mark(row);
  if (kind == kind_cut) {
    // Every dyad's interval is cut; no term moves, and the only flags set are
    // those of this change point's events, which stay.
    changes.mark_all(table.data.n_rows);
    return;
  }
  if (kind >= kind_window) {
    // An expiry whose pair has no event left in that window (a data error,
    // or its event fell outside the stream) must not lower any statistic:
    // it only cuts the dyad's interval, as a marker does.
    auto window = context.window_histories.find(static_cast<int>(kind - kind_window));
    if (window != context.window_histories.end() && !window->second.have_interacted(s, r)) {
      if (m.orphan_expiries++ == 0) m.first_orphan_expiry = {m.changepoints.at(k), s, r, kind};
      if (!changes.had_event(row)) table.reset_event(s, r);
      return;
    }
  }
  // The engine sets the row's event flag.
  changes.mark(m.compute_changes(s, r, k, kind));
  if (kind == kind_start || (durational && kind == kind_end)) {
    changes.event_rows.push_back(row);
    if (kind == kind_start) {
      if (durational) context.ongoing_history.add_event(s, r);
      context.full_history.add_event(s, r);
      for (auto& window : context.window_histories) window.second.add_event(s, r);
    } else {
      context.ongoing_history.exclude_event(s, r);
    }
    if (durational) {
      // A pair may overlap itself when availability is ignored: it stays
      // interacting until its last ongoing interaction ends.
      table.set_status(s, r, kind == kind_start || context.ongoing_history.have_interacted(s, r) ? 1 : 0);
      if (!skip_involved) {
        const bool available = kind == kind_end;
        changes.mark(available ? table.now_avail(s) : table.not_avail(s));
        changes.mark(available ? table.now_avail(r) : table.not_avail(r));
      }
    }
    return;
  }
  // A window expiry or a marker cuts the dyad's interval without an event.
  if (!changes.had_event(row)) table.reset_event(s, r);
  if (kind >= kind_window) {
    auto window = context.window_histories.find(static_cast<int>(kind - kind_window));
    if (window != context.window_histories.end()) window->second.exclude_event(s, r);
  }
}

void warn_orphan_expiries(const Model_state& m) {
  if (m.orphan_expiries == 0) return;
  const Pending_expiry& e = m.first_orphan_expiry;
  char time[64];
  std::snprintf(time, sizeof time, "%f", e.time);
  bridge::warn(std::to_string(m.orphan_expiries) +
               " window-expiry rows have no event of their pair in that window and were ignored; the first: time " +
               time + ", sender " + std::to_string(e.sender) + ", receiver " + std::to_string(e.receiver) +
               ", kind " + std::to_string(e.kind));
}

Driver::Driver(Model_state& m, std::vector<Consumer*> consumers, bool advance_time, Measurements measurements)
    : m(m),
      consumers(std::move(consumers)),
      advance_time(advance_time),
      measurements(measurements),
      changes{!this->consumers.empty(), {}, {}} {}

Driver::Driver(Model_state& m, std::vector<Consumer*> consumers)
    : Driver(m, std::move(consumers), m.advances_time(), Measurements::at_measurement_times) {}

void Driver::step(unsigned int k, double t, const std::vector<Event_row>& events) {
  Current_Stat& table = m.context.current;
  changes.rows.clear();
  changes.event_rows.clear();
  if (advance_time) changes.mark(m.advance_delta_time(k));
  if (measurements == Measurements::at_measurement_times && m.measurement_times.count(t) > 0) {
    m.update_covariates(t);
    changes.mark_all(table.data.n_rows);
  } else if (measurements == Measurements::when_changed && m.update_covariates(t)) {
    changes.mark_all(table.data.n_rows);
  }
  if (changes.record) {
    moved.swap(changes.rows);
    changes.rows.clear();
    sort_distinct_rows(moved);
    const Step before{k, t, moved, moved, events, m};
    for (Consumer* c : consumers) c->before_events(before);
  }
  for (const Event_row& e : events) apply_event_row(m, e.sender, e.receiver, k, e.kind, changes);
  if (changes.record) {
    fresh.swap(changes.rows);
    sort_distinct_rows(fresh);
    all.clear();
    std::set_union(moved.begin(), moved.end(), fresh.begin(), fresh.end(), std::back_inserter(all));
    const Step after{k, t, fresh, all, events, m};
    for (Consumer* c : consumers) c->after_events(after);
  }
  for (const unsigned int row : changes.event_rows) table.data(row, dyad_col::event) = 0;
}

void Driver::replay(unsigned int from, unsigned int to, bridge::Progress_bar* bar) {
  const arma::Mat<double>& events = m.events;
  for (unsigned int k = from; k < to; ++k) {
    if (bar != nullptr) bar->tick();
    const double t = m.changepoints[k];
    read.clear();
    for (arma::uword e = first_event_at(events, t); e < events.n_rows && events(e, 0) == t; ++e)
      read.push_back({static_cast<unsigned int>(events(e, 1)), static_cast<unsigned int>(events(e, 2)),
                      static_cast<unsigned int>(events(e, 3))});
    step(k, t, read);
  }
}

namespace {

// Keeps, per dyad row, the time of the last change point that changed it.
class Last_cut : public Consumer {
public:
  explicit Last_cut(std::vector<double>& times) : times(times) {}
  void after_events(const Step& step) override {
    for (const unsigned int row : step.rows) times[row] = step.time;
  }

private:
  std::vector<double>& times;
};

}  // namespace

void build(Model_state& m, unsigned int from, unsigned int to, std::vector<double>* last_cut) {
  bridge::Progress_bar bar(std::max(1u, to > from ? to - from : 0u), m.display_progress);
  if (last_cut == nullptr) {
    Driver(m, {}).replay(from, to, &bar);
    return;
  }
  Last_cut cuts(*last_cut);
  Driver(m, {&cuts}).replay(from, to, &bar);
}

}  // namespace replay
