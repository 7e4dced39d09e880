// model_replay: input checks and settings shared by the preprocessing routines.
#include "model_replay.h"

#include <cstdio>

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
    if (changes.record) {
      changes.rows.reserve(changes.rows.size() + table.data.n_rows);
      for (unsigned int i = 0; i < table.data.n_rows; ++i) changes.rows.push_back(i);
    }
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

void apply_changepoint(Model_state& m, unsigned int k, Changes& changes) {
  changes.rows.clear();
  changes.event_rows.clear();
  const double t = m.changepoints.at(k);
  if (m.advances_time()) changes.mark(m.advance_delta_time(k));
  if (m.measurement_times.count(t) > 0) {
    m.update_covariates(t);
    if (changes.record)
      for (unsigned int i = 0; i < m.context.current.data.n_rows; ++i) changes.rows.push_back(i);
  }
  const arma::Mat<double>& events = m.events;
  for (arma::uword e = first_event_at(events, t); e < events.n_rows && events(e, 0) == t; ++e)
    apply_event_row(m, static_cast<unsigned int>(events(e, 1)), static_cast<unsigned int>(events(e, 2)), k,
                    static_cast<unsigned int>(events(e, 3)), changes);
}

void build(Model_state& m, unsigned int from, unsigned int to, std::vector<double>* last_cut) {
  bridge::Progress_bar bar(std::max(1u, to > from ? to - from : 0u), m.display_progress);
  Changes changes{last_cut != nullptr, {}, {}};
  for (unsigned int k = from; k < to; ++k) {
    bar.tick();
    apply_changepoint(m, k, changes);
    if (last_cut != nullptr)
      for (const unsigned int row : changes.rows) (*last_cut)[row] = m.changepoints[k];
    clear_event_flags(m.context.current, changes);
  }
}

void clustered(Model_state& m, bool reinit, unsigned int from, unsigned int to, double end_time,
               const Table_allocator& allocate) {
  const unsigned int n_rows = m.context.current.data.n_rows;
  const double time0 = from == 0 ? 0.0 : m.changepoints.at(from - 1);
  const double t_last = to > from ? m.changepoints.at(to - 1) : time0;
  // The closing time is raised to the last change point (NaN means exactly that).
  const double closing = end_time > t_last ? end_time : t_last;
  bridge::Progress_bar bar(std::max(1u, to > from ? 2 * (to - from) : 0u), m.display_progress);
  Interval_writer writer(n_rows, time0);
  Changes changes{true, {}, {}};
  // Each pass replays from the same state: the first on a copy, counting
  // intervals; the second on the model, writing them.
  const auto replay = [&](Model_state& state, auto&& take) {
    for (unsigned int k = from; k < to; ++k) {
      bar.tick();
      apply_changepoint(state, k, changes);
      sort_distinct_rows(changes.rows);
      take(state.context.current.data, changes.rows, state.changepoints[k]);
      clear_event_flags(state.context.current, changes);
    }
  };
  {
    Model_state copy = m;
    replay(copy, [&writer](const arma::Mat<double>&, const std::vector<unsigned int>& rows, double t) {
      writer.count(rows, t);
    });
  }
  writer.start(m.context.current.data, closing, allocate);
  replay(m, [&writer](const arma::Mat<double>& table, const std::vector<unsigned int>& rows, double t) {
    writer.record(table, rows, t);
  });
  writer.finish();
  if (reinit) m.context.reinitialize();
}

void with_burn_in(Model_state& m, bool reinit, unsigned int from, unsigned int to, unsigned int start,
                  double end_time, const Table_allocator& allocate) {
  if (start != 0) {
    build(m, from, start);
    from = start;
  }
  if (to == m.events.n_rows) to = m.n_changepoints;
  clustered(m, reinit, from, to, end_time, allocate);
}

unsigned int start_index(const std::vector<double>& changepoints, double start_time) {
  if (!(start_time > 0)) return 0;
  const auto at = std::upper_bound(changepoints.begin(), changepoints.end(), start_time + 1e-10);
  return static_cast<unsigned int>(at - changepoints.begin());
}

}  // namespace replay
