// model_replay: what the durational (DEM) and relational (REM) model objects
// share: covariate scheduling, the replay of change points with and without
// snapshots, and the preprocessing entry. Written once as templates over the
// model type; the two models differ only in how an event row of each kind
// acts (durational starts and ends, availability) and in when time-dependent
// terms are advanced.
#ifndef DYADIX_MODEL_REPLAY_H
#define DYADIX_MODEL_REPLAY_H

#include <RcppArmadillo.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "covariates.h"
#include "data_context.h"
#include "r_bridge.h"
#include "tables.h"
#include "term_engine.h"

namespace replay {

// Steps of the model constructors after the data context is built: term
// functions, change points (event and measurement times), initial covariate
// columns, and the transformed value of 0 in every other term column.
template <class Model>
void set_up(Model& m, const std::vector<std::string>& terms, const std::string& parse_context) {
  m.term_functions = change_statistics_generate(terms);
  std::set<double> times(m.events.begin_col(0), m.events.end_col(0));
  read_measurement_times(m.covariate_data, parse_context, times, m.measurement_times, m.covariate_times,
                         m.covariate_positions);
  Current_Stat& table = m.context.current;
  for (unsigned int i = 0; i < m.object_covariates.size(); ++i) table.update_exogenous(i, m.object_covariates[i]);
  // Event-driven columns start at raw value 0: on the "recip" scale that is 1.
  for (unsigned int k = 0; k < m.context.n_terms && k < m.transformations.size(); ++k) {
    const bool covariate_column = k < m.object_covariates.size() && m.object_covariates[k].n_rows == m.n_actors &&
                                  m.object_covariates[k].n_cols == m.n_actors;
    if (!covariate_column && m.transformations[k] == "recip") table.data.col(7 + k).fill(1.0);
  }
  m.changepoints.assign(times.begin(), times.end());
  m.n_changepoints = static_cast<unsigned int>(m.changepoints.size());
  m.context.set_changepoints(m.changepoints);
}

// Puts every time-varying covariate to its measurement in force at t; true
// when some term's matrix changed. Positions only move forward.
template <class Model>
bool update_covariates(Model& m, double t) {
  bool changed = false;
  for (std::size_t i = 0; i < m.covariate_times.size(); ++i) {
    const std::vector<double>& times = m.covariate_times[i];
    if (times.empty()) continue;
    int j = m.covariate_positions[i];
    while (j + 1 < static_cast<int>(times.size()) && times[j + 1] <= t + 1e-10) ++j;
    if (j == m.covariate_positions[i]) continue;
    m.covariate_positions[i] = j;
    const Rcpp::List element = m.covariate_data[i];
    arma::Mat<double> updated = transformed_covariate(element[j], m.transformations.at(i));
    if (m.context.current.update_exogenous(static_cast<unsigned int>(i), updated)) {
      m.object_covariates[i] = std::move(updated);
      changed = true;
    }
  }
  return changed;
}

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

// One event row of kind `kind` between s and r at change point k.
template <class Model>
void apply_event_row(Model& m, unsigned int s, unsigned int r, unsigned int k, unsigned int kind, Changes& changes) {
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
  // The engine sets the row's event flag.
  changes.mark(compute_changes(s, r, k, kind, context, m.object_covariates, m.transformations, m.term_functions,
                               skip_involved));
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

// First event row whose time is not before t.
inline arma::uword first_event_at(const arma::Mat<double>& events, double t) {
  const double* time = events.colptr(0);
  return static_cast<arma::uword>(std::lower_bound(time, time + events.n_rows, t) - time);
}

// Applies change point k: time step, covariate measurements, its event rows;
// then clears the event flags it set.
template <class Model>
void apply_changepoint(Model& m, unsigned int k, Changes& changes) {
  changes.rows.clear();
  changes.event_rows.clear();
  const double t = m.changepoints.at(k);
  if (m.advances_time())
    changes.mark(advance_delta_time(m.context, k, m.object_covariates, m.transformations, m.term_functions));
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

// Clears the event flags a change point set, once its snapshot is taken.
inline void clear_event_flags(Current_Stat& table, const Changes& changes) {
  for (const unsigned int row : changes.event_rows) table.data(row, 2) = 0;
}

// Replays change points from..to-1 into the data context, without output.
template <class Model>
void build(Model& m, unsigned int from, unsigned int to) {
  bridge::Progress_bar bar(std::max(1u, to > from ? to - from : 0u), m.display_progress);
  Changes changes{false, {}, {}};
  for (unsigned int k = from; k < to; ++k) {
    bar.tick();
    apply_changepoint(m, k, changes);
    clear_event_flags(m.context.current, changes);
  }
}

// Records the listed rows (ascending) of the dyad table at time t. The table
// is read column by column, so runs of neighbouring rows are read together.
inline void record_snapshot(Dyad_snapshots& store, const arma::Mat<double>& table,
                            const std::vector<unsigned int>& rows, double t, std::vector<double*>& slots) {
  slots.resize(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    slots[i] = store.append_row(rows[i]);
    slots[i][0] = t;
  }
  for (arma::uword c = 0; c < table.n_cols; ++c) {
    const double* column = table.colptr(c);
    for (std::size_t i = 0; i < rows.size(); ++i) slots[i][c + 1] = column[rows[i]];
  }
}

// Replays change points from..to-1 and returns the interval table: a snapshot
// of every dyad before the first change point, then at each change point the
// rows it changed.
template <class Model>
Rcpp::NumericMatrix clustered(Model& m, bool reinit, unsigned int from, unsigned int to, double end_time) {
  Current_Stat& table = m.context.current;
  const unsigned int n_rows = table.data.n_rows;
  Dyad_snapshots store(n_rows, table.data.n_cols + 1);
  const double time0 = from == 0 ? 0.0 : m.changepoints.at(from - 1);
  std::vector<double*> slots;
  std::vector<unsigned int> every_row(n_rows);
  for (unsigned int row = 0; row < n_rows; ++row) every_row[row] = row;
  record_snapshot(store, table.data, every_row, time0, slots);
  std::vector<unsigned int>().swap(every_row);

  bridge::Progress_bar bar(std::max(1u, to > from ? to - from : 0u), m.display_progress);
  Changes changes{true, {}, {}};
  double t_last = time0;
  for (unsigned int k = from; k < to; ++k) {
    bar.tick();
    apply_changepoint(m, k, changes);
    const double t = m.changepoints[k];
    sort_distinct_rows(changes.rows);
    record_snapshot(store, table.data, changes.rows, t, slots);
    clear_event_flags(table, changes);
    t_last = t;
  }
  // The closing time is raised to the last change point (NaN means exactly that).
  const double closing = end_time > t_last ? end_time : t_last;
  m.statistics = store.intervals(closing);
  if (reinit) m.context.reinitialize();
  return m.statistics;
}

// Replays change points from..start-1 without output (a burn-in) when start
// is not 0, then returns the interval table of the rest up to to-1.
template <class Model>
Rcpp::NumericMatrix with_burn_in(Model& m, bool reinit, unsigned int from, unsigned int to, unsigned int start,
                                 double end_time) {
  if (start != 0) {
    m.preprocess_build(from, start);
    from = start;
  }
  if (to == m.events.n_rows) to = m.n_changepoints;
  return m.preprocess_clustered(reinit, from, to, end_time);
}

// Checks the event matrix before any work: at least 4 columns, finite times,
// actors that are whole numbers in 1..n, non-negative whole event kinds.
void check_events(const arma::Mat<double>& events, unsigned int n_actors);

// The window-length list of the data context from the named vector
// (names: window lengths; values: window ids).
Rcpp::List window_list(const Rcpp::Nullable<Rcpp::NumericVector>& windows);

// Index of the first change point after start_time, or 0 without a start time.
unsigned int start_index(const std::vector<double>& changepoints, double start_time);

// Validates and sorts the events (at least one row), and builds the model with
// make_model(sorted events, window list, covariates at 0).
template <class Model, class Make_model>
Model prepared_model(arma::Mat<double> events, const std::vector<std::string>& terms,
                     const Rcpp::List& covariate_data, const std::vector<std::string>& transformations,
                     unsigned int n_actors, const Rcpp::Nullable<Rcpp::NumericVector>& windows,
                     Make_model make_model) {
  check_events(events, n_actors);
  check_term_inputs(terms.size(), covariate_data, transformations);
  const arma::uvec order = arma::stable_sort_index(events.col(0));
  events = events.rows(order);
  check_first_measurements(covariate_data, events(0, 0));
  const Rcpp::List window_lengths = window_list(windows);
  const std::vector<arma::Mat<double>> initial = update_object_covariates_get_mats(covariate_data, 0.0, transformations);
  return make_model(events, window_lengths, initial);
}

// The preprocessing routine of both models: validates and sorts the events,
// builds the model with make_model(sorted events, window list, covariates at 0)
// and replays it into the interval table.
template <class Model, class Make_model>
Rcpp::NumericMatrix preprocess_events(arma::Mat<double> events, const std::vector<std::string>& terms,
                                      const Rcpp::List& covariate_data,
                                      const std::vector<std::string>& transformations, unsigned int n_actors,
                                      const Rcpp::Nullable<Rcpp::NumericVector>& windows, double start_time,
                                      double closing_time, Make_model make_model) {
  if (events.n_rows == 0) return Rcpp::NumericMatrix(0, static_cast<int>(terms.size() + 9));
  Model model = prepared_model<Model>(std::move(events), terms, covariate_data, transformations, n_actors, windows,
                                      make_model);
  return model.preprocess(true, 0, model.n_changepoints, start_index(model.changepoints, start_time), closing_time);
}

}  // namespace replay

#endif
