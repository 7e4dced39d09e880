// evaluation: held-out evaluation of a model. The model is built from the
// training events up to the last training time; the test events are then
// replayed by distinct time. Before the events of a time are applied, every
// dyad is scored by the log-intensity of the event that can happen next on it,
// and the scores give either the top-ranked dyads next to the observed ones
// (prediction) or each observed dyad's log-probability among all dyads
// (out-of-sample likelihood). Both model classes share one replay.
#ifndef DYADIX_EVALUATION_H
#define DYADIX_EVALUATION_H

#include <RcppArmadillo.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dem_model.h"
#include "model_replay.h"
#include "r_bridge.h"
#include "rem_model.h"
#include "score_board.h"
#include "term_engine.h"

namespace evaluation {

// Coefficients, actor effects and baselines of the two rates; the relational
// model uses only the start side. A baseline holds one value per distinct
// test time, its last value repeating past its end (at least one value).
struct Rates {
  arma::Col<double> beta_start, actor_start, beta_end, actor_end;
  arma::Col<double> baseline_start, baseline_end;
  double baseline_at(const arma::Col<double>& b, std::size_t i) const {
    return b[std::min<std::size_t>(i, b.n_elem - 1)];
  }
};

// Test rows grouped by distinct time: times ascending, rows of one time in
// row order.
struct Test_times {
  std::vector<double> times;
  std::vector<arma::uword> rows;       // all rows, grouped by time
  std::vector<std::size_t> first_row;  // group i is rows[first_row[i] .. first_row[i + 1])
  explicit Test_times(const arma::Mat<double>& test);
  std::size_t size() const { return times.size(); }
};

// Replays the test events on a model built up to time `resumed_at` and calls
// at_time(i, first, last, board) at each distinct test time i before its
// events are applied, with the range [first, last) of its rows in
// `times.rows` and the scores in force. `tick` runs first at every time (a
// progress step or an interrupt poll).
template <class Model, class At_time, class Tick>
void replay_and_score(Model& m, const arma::Mat<double>& test, const Test_times& times, const Rates& rates,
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
      const arma::Col<unsigned int> rows =
          advance_delta_time(context, index, m.object_covariates, m.transformations, m.term_functions);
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

// The log-probability of every test row among all dyads, in row order.
template <class Model>
arma::Col<double> oos_likelihood(Model& m, const arma::Mat<double>& test, const Rates& rates, double resumed_at) {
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

// Per distinct test time, list("observed" = senders and receivers of its
// rows, "predicted" = sender, receiver and score of the u + extra - 1
// highest-scoring dyads, u the number of its rows).
template <class Model>
Rcpp::List predictions(Model& m, const arma::Mat<double>& test, const Rates& rates, unsigned int extra,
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
          predicted(p, 0) = table.data.at(top[p], 3);
          predicted(p, 1) = table.data.at(top[p], 4);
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
                                            Rcpp::Nullable<Rcpp::NumericVector> baseline_end);

arma::Col<double> get_oos_likelihood_cpp(std::vector<std::string> terms, Rcpp::List covariates,
                                         std::vector<std::string> transformations, unsigned int n_actors,
                                         bool display_progress, bool directed, arma::Col<double> beta_start,
                                         arma::Col<double> beta_end, arma::Col<double> actor_start,
                                         arma::Col<double> actor_end, bool ignore_availability,
                                         arma::Mat<double> train, arma::Mat<double> test, bool relational,
                                         Rcpp::List windows, Rcpp::Nullable<Rcpp::NumericVector> baseline_start,
                                         Rcpp::Nullable<Rcpp::NumericVector> baseline_end);

#endif
