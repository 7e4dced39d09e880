// evaluation: input checks, model building and the two evaluation routines.
#include "evaluation.h"

#include <cmath>
#include <utility>

#include "arguments.h"
#include "covariates.h"
#include "dem_model.h"
#include "dyad_columns.h"
#include "input_checks.h"
#include "model_replay.h"
#include "r_bridge.h"
#include "rem_model.h"
#include "score_board.h"
#include "term_engine.h"

namespace evaluation {

namespace {

// Test rows grouped by distinct time: times ascending, rows of one time in
// row order.
struct Test_times {
  std::vector<double> times;
  std::vector<arma::uword> rows;       // all rows, grouped by time
  std::vector<std::size_t> first_row;  // group i is rows[first_row[i] .. first_row[i + 1])
  explicit Test_times(const arma::Mat<double>& test) {
    if (test.n_rows > 0) {  // a matrix without rows has no column to sort
      const arma::uvec order = arma::stable_sort_index(test.col(0));
      rows.assign(order.begin(), order.end());
    }
    for (std::size_t g = 0; g < rows.size(); ++g) {
      const double t = test(rows[g], 0);
      if (times.empty() || t != times.back()) {
        times.push_back(t);
        first_row.push_back(g);
      }
    }
    first_row.push_back(rows.size());
  }
  std::size_t size() const { return times.size(); }
};

// Replays the test events on a model built up to time `resumed_at` and calls
// at_time(i, first, last, board) at each distinct test time i before its
// events are applied, with the range [first, last) of its rows in
// `times.rows` and the scores in force. `tick` runs first at every time (a
// progress step or an interrupt poll).
template <class At_time, class Tick>
void replay_and_score(Model_state& m, const arma::Mat<double>& test, const Test_times& times, const Rates& rates,
                      Score_board::Use use, double resumed_at, At_time at_time, Tick tick) {
  Data_DEM& context = m.context;
  Current_Stat& table = context.current;
  table.initialize_intensities(rates.beta_start, rates.actor_start, rates.beta_end, rates.actor_end,
                               m.ignores_availability(), rates.baseline_at(rates.baseline_start, 0),
                               rates.baseline_at(rates.baseline_end, 0));
  // Time grid: where the build stopped, then the test times; test time i has
  // grid index i + 1, so its time step adds the time since the previous grid
  // point (for the first test time, since the last change point built).
  std::vector<double> grid(1, resumed_at);
  grid.insert(grid.end(), times.times.begin(), times.times.end());
  context.set_changepoints(grid);

  Score_board board(use, context.durational && !m.ignores_availability());
  board.refresh_all(table);
  arma::Col<unsigned int> every_row;
  replay::Changes changes{true, {}, {}};
  for (std::size_t i = 0; i < times.size(); ++i) {
    tick();
    const double w = times.times[i];
    const unsigned int index = static_cast<unsigned int>(i + 1);
    const double start_before = table.start_baseline, end_before = table.end_baseline;
    table.update_baseline(rates.baseline_at(rates.baseline_start, i), rates.baseline_at(rates.baseline_end, i),
                          rates.beta_start, rates.beta_end);
    bool full = table.start_baseline != start_before || table.end_baseline != end_before;
    const bool changed_cov = m.update_covariates(w);
    std::vector<unsigned int> moved;
    if (m.advances_time()) {
      const arma::Col<unsigned int> rows = m.advance_delta_time(index);
      moved.assign(rows.begin(), rows.end());
    }
    if (changed_cov) {
      if (every_row.is_empty()) every_row = arma::regspace<arma::Col<unsigned int>>(0, table.data.n_rows - 1);
      table.update_intensities_at_indices(every_row, rates.beta_start, rates.beta_end);
      full = true;
    } else if (!moved.empty()) {
      table.update_intensities_at_indices(arma::Col<unsigned int>(moved), rates.beta_start, rates.beta_end);
    }
    if (full)
      board.refresh_all(table);
    else
      board.refresh_rows(table, moved);

    const std::size_t first = times.first_row[i], last = times.first_row[i + 1];
    at_time(i, first, last, board);

    changes.rows.clear();
    changes.event_rows.clear();
    for (std::size_t g = first; g < last; ++g) {
      const arma::uword j = times.rows[g];
      replay::apply_event_row(m, static_cast<unsigned int>(test(j, 1)), static_cast<unsigned int>(test(j, 2)), index,
                              static_cast<unsigned int>(test(j, 3)), changes);
    }
    replay::clear_event_flags(table, changes);
    sort_distinct_rows(changes.rows);
    table.update_intensities_at_indices(arma::Col<unsigned int>(changes.rows), rates.beta_start, rates.beta_end);
    board.refresh_rows(table, changes.rows);
  }
}

// Test rows: at least 4 columns, finite non-negative times, actors that are
// whole numbers in 1..n and differ, non-negative whole event kinds.
void check_test_events(const arma::Mat<double>& test, unsigned int n_actors) {
  check_event_matrix(test, {"test_events", "test_events row", "test_events times", "test_events event kinds"},
                     [&](arma::uword j, const std::string& where) {
                       if (test(j, 0) < 0) bridge::fail("test_events times must not be negative" + where);
                       const double s = test(j, 1), r = test(j, 2);
                       if (!is_whole(s) || !is_whole(r))
                         bridge::fail("test_events senders and receivers must be whole numbers" + where);
                       if (s < 1 || r < 1 || s > n_actors || r > n_actors) bridge::fail("Node index out of bounds.");
                       if (s == r) bridge::fail("Self-loops are not allowed.");
                     });
}

// The window list: names are integer window ids, values single positive lengths.
void check_windows(const Rcpp::List& windows) {
  if (windows.size() == 0) return;
  if (Rf_isNull(windows.names())) bridge::fail("windows must be a named list: names are window ids");
  const std::vector<std::string> ids = Rcpp::as<std::vector<std::string>>(windows.names());
  for (R_xlen_t i = 0; i < windows.size(); ++i) {
    std::size_t used = 0;
    bool parsed = true;
    try {
      std::stoi(ids[i], &used);
    } catch (const std::exception&) {
      parsed = false;
    }
    if (!parsed || used != ids[i].size())
      bridge::fail("windows: the name \"" + ids[i] + "\" is not an integer window id");
    const SEXP length = windows[i];
    if (!Rf_isNumeric(length) || Rf_length(length) != 1 || !(Rf_asReal(length) > 0) ||
        !std::isfinite(Rf_asReal(length)))
      bridge::fail("windows: the length of window " + ids[i] + " must be one positive number");
  }
}

// NULL and an empty vector both mean no baseline (0 at every test time).
arma::Col<double> baseline_values(const Rcpp::Nullable<Rcpp::NumericVector>& baseline, const std::string& name) {
  if (baseline.isNull()) return arma::Col<double>(1, arma::fill::zeros);
  const Rcpp::NumericVector values(baseline.get());
  if (values.size() == 0) return arma::Col<double>(1, arma::fill::zeros);
  for (R_xlen_t i = 0; i < values.size(); ++i)
    if (!std::isfinite(values[i])) bridge::fail(name + " must hold finite numbers (entry " + std::to_string(i + 1) + ")");
  return arma::Col<double>(values.begin(), values.size());
}

void check_finite(const arma::Col<double>& v, const std::string& name) {
  for (arma::uword i = 0; i < v.n_elem; ++i)
    if (!std::isfinite(v[i])) bridge::fail(name + " must hold finite numbers (entry " + std::to_string(i + 1) + ")");
}

// The rates as the routines receive them, checked; the relational model has
// one rate and reads nothing of the end side.
Rates make_rates(const arma::Col<double>& beta_start, const arma::Col<double>& beta_end,
                 const arma::Col<double>& actor_start, const arma::Col<double>& actor_end,
                 const Rcpp::Nullable<Rcpp::NumericVector>& baseline_start,
                 const Rcpp::Nullable<Rcpp::NumericVector>& baseline_end, bool relational) {
  Rates rates{beta_start, actor_start, arma::Col<double>(), arma::Col<double>(),
              baseline_values(baseline_start, "baseline_start"), arma::Col<double>(1, arma::fill::zeros)};
  if (!relational) {
    rates.beta_end = beta_end;
    rates.actor_end = actor_end;
    rates.baseline_end = baseline_values(baseline_end, "baseline_end");
  }
  check_finite(rates.beta_start, "beta_start");
  check_finite(rates.beta_end, "beta_end");
  check_finite(rates.actor_start, "actor_start");
  check_finite(rates.actor_end, "actor_end");
  return rates;
}

// Everything both routines share: checks, the model of the chosen class
// built from the training events up to the last training time, and the call
// of `evaluate(model, test, rates, resumed_at)`.
template <class Evaluate>
auto evaluate_model(const std::vector<std::string>& terms, const Rcpp::List& covariates,
                    const std::vector<std::string>& transformations, unsigned int n_actors, bool display_progress,
                    bool directed, Rates rates, bool ignore_availability, arma::Mat<double> train,
                    const arma::Mat<double>& test, bool relational, const Rcpp::List& windows, Evaluate evaluate)
    -> decltype(evaluate(std::declval<Model_state&>(), test, rates, 0.0)) {
  check_term_inputs(terms.size(), covariates, transformations);
  check_windows(windows);
  check_test_events(test, n_actors);
  if (train.n_rows > 0 || train.n_cols > 0) replay::check_events(train, n_actors);
  if (train.n_rows > 0) train = train.rows(arma::stable_sort_index(train.col(0)));
  const double last_training = train.n_rows > 0 ? train(train.n_rows - 1, 0) : 0.0;
  if (train.n_rows > 0 || test.n_rows > 0)
    check_first_measurements(covariates, train.n_rows > 0 ? train(0, 0) : test.col(0).min());
  const std::vector<arma::Mat<double>> in_force =
      update_object_covariates_get_mats(covariates, last_training, transformations);
  // The build replays the change points up to the last training time only;
  // later covariate measurements take effect when the test replay reaches them.
  auto build = [&](Model_state& model) {
    const auto& cps = model.changepoints;
    const unsigned int built = static_cast<unsigned int>(
        std::upper_bound(cps.begin(), cps.end(), last_training + 1e-10) - cps.begin());
    replay::build(model, 0, built);
    return built > 0 ? cps[built - 1] : 0.0;
  };
  if (relational) {
    REM model(train, terms, n_actors, directed, display_progress,
              read_covariate_schedule(covariates, transformations, "parsing covariate names in REM constructor"),
              in_force, transformations, arguments::window_lengths(windows));
    const double resumed_at = build(model.state);
    return evaluate(model.state, test, rates, resumed_at);
  }
  DEM model(train, terms, n_actors, directed, display_progress,
            read_covariate_schedule(covariates, transformations, "parsing covariate names in DEM constructor"),
            in_force, transformations, ignore_availability, arguments::window_lengths(windows));
  const double resumed_at = build(model.state);
  return evaluate(model.state, test, rates, resumed_at);
}

}  // namespace

arma::Col<double> oos_likelihood(Model_state& m, const arma::Mat<double>& test, const Rates& rates,
                                 double resumed_at) {
  const Test_times times(test);
  arma::Col<double> out(test.n_rows, arma::fill::zeros);
  const Current_Stat& table = m.context.current;
  replay_and_score(
      m, test, times, rates, Score_board::normaliser, resumed_at,
      [&](std::size_t, std::size_t first, std::size_t last, const Score_board& board) {
        const double log_total = board.log_normaliser();
        for (std::size_t g = first; g < last; ++g) {
          const arma::uword j = times.rows[g];
          // With no finite score anywhere every dyad has probability zero.
          if (log_total == -arma::datum::inf) {
            out[j] = -arma::datum::inf;
            continue;
          }
          const unsigned int row =
              table.find_from_to(static_cast<unsigned int>(test(j, 1)), static_cast<unsigned int>(test(j, 2)));
          out[j] = board.score(row) - log_total;
        }
      },
      [] { bridge::check_interrupt(); });
  return out;
}

Rcpp::List predictions(Model_state& m, const arma::Mat<double>& test, const Rates& rates, unsigned int extra,
                       double resumed_at) {
  const Test_times times(test);
  Rcpp::List out(times.size());
  const Current_Stat& table = m.context.current;
  bridge::Progress_bar bar(std::max<std::size_t>(1, times.size()), m.display_progress);
  replay_and_score(
      m, test, times, rates, Score_board::ranking, resumed_at,
      [&](std::size_t i, std::size_t first, std::size_t last, const Score_board& board) {
        const std::size_t u = last - first;
        arma::Mat<double> observed(u, 2);
        for (std::size_t g = first; g < last; ++g) {
          observed(g - first, 0) = test(times.rows[g], 1);
          observed(g - first, 1) = test(times.rows[g], 2);
        }
        const std::vector<std::size_t> top = board.top(u + extra - 1);
        arma::Mat<double> predicted(top.size(), 3);
        for (std::size_t p = 0; p < top.size(); ++p) {
          predicted(p, 0) = table.data.at(top[p], dyad_col::first_actor);
          predicted(p, 1) = table.data.at(top[p], dyad_col::second_actor);
          predicted(p, 2) = board.score(static_cast<unsigned int>(top[p]));
        }
        out[i] = Rcpp::List::create(Rcpp::Named("observed") = observed, Rcpp::Named("predicted") = predicted);
      },
      [&] { bar.tick(); });
  return out;
}

}  // namespace evaluation

Rcpp::List get_probabilities_per_test_event(std::vector<std::string> terms, Rcpp::List covariates,
                                            std::vector<std::string> transformations, unsigned int n_actors,
                                            bool display_progress, bool directed, arma::Col<double> beta_start,
                                            arma::Col<double> beta_end, arma::Col<double> actor_start,
                                            arma::Col<double> actor_end, bool ignore_availability,
                                            arma::Mat<double> train, arma::Mat<double> test, unsigned int extra,
                                            bool relational, Rcpp::List windows,
                                            Rcpp::Nullable<Rcpp::NumericVector> baseline_start,
                                            Rcpp::Nullable<Rcpp::NumericVector> baseline_end) {
  return evaluation::evaluate_model(
      terms, covariates, transformations, n_actors, display_progress, directed,
      evaluation::make_rates(beta_start, beta_end, actor_start, actor_end, baseline_start, baseline_end, relational),
      ignore_availability, std::move(train), test, relational, windows,
      [extra](Model_state& model, const arma::Mat<double>& events, const evaluation::Rates& r, double resumed_at) {
        return evaluation::predictions(model, events, r, extra, resumed_at);
      });
}

arma::Col<double> get_oos_likelihood_cpp(std::vector<std::string> terms, Rcpp::List covariates,
                                         std::vector<std::string> transformations, unsigned int n_actors,
                                         bool display_progress, bool directed, arma::Col<double> beta_start,
                                         arma::Col<double> beta_end, arma::Col<double> actor_start,
                                         arma::Col<double> actor_end, bool ignore_availability,
                                         arma::Mat<double> train, arma::Mat<double> test, bool relational,
                                         Rcpp::List windows, Rcpp::Nullable<Rcpp::NumericVector> baseline_start,
                                         Rcpp::Nullable<Rcpp::NumericVector> baseline_end) {
  return evaluation::evaluate_model(
      terms, covariates, transformations, n_actors, display_progress, directed,
      evaluation::make_rates(beta_start, beta_end, actor_start, actor_end, baseline_start, baseline_end, relational),
      ignore_availability, std::move(train), test, relational, windows,
      [](Model_state& model, const arma::Mat<double>& events, const evaluation::Rates& r, double resumed_at) {
        return evaluation::oos_likelihood(model, events, r, resumed_at);
      });
}
