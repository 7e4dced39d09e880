// evaluation: test-event checks, model building and the held-out replays.
#include "evaluation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "dem_model.h"
#include "dyad_columns.h"
#include "input_checks.h"
#include "model_builder.h"
#include "model_replay.h"
#include "r_bridge.h"
#include "rem_model.h"
#include "rate_state.h"
#include "replay_driver.h"
#include "score_board.h"
#include "term_engine.h"

namespace evaluation {

namespace {

// The rates of one scored model on the replayed state and its score boards
// (ranking, normaliser or both), kept current row by row. Test time i has grid
// index i + 1 and baseline period i. Before the events of a test time, once
// the boards are current, read(i, board) runs for each board.
class Scorer : public replay::Consumer {
public:
  using Reader = std::function<void(std::size_t, const Score_board&)>;

  Scorer(const Model_state& m, const Rates& rates, const std::vector<Score_board::Use>& uses, Reader read)
      : rates(m.context.current, rates, m.ignores_availability(), m.context.durational), read(std::move(read)) {
    for (const Score_board::Use use : uses) {
      boards.emplace_back(use, m.context.durational && !m.ignores_availability());
      boards.back().refresh_all(this->rates);
    }
  }

  void before_events(const replay::Step& step) override {
    const bool full = rates.set_period(step.index - 1);
    rates.update_rows(step.fresh);
    for (Score_board& board : boards) {
      if (full)
        board.refresh_all(rates);
      else
        board.refresh_rows(rates, step.fresh);
      read(step.index - 1, board);
    }
  }

  void after_events(const replay::Step& step) override {
    rates.update_rows(step.fresh);
    for (Score_board& board : boards) board.refresh_rows(rates, step.fresh);
  }

private:
  Rate_state rates;
  std::vector<Score_board> boards;
  Reader read;
};

// Replays the test events on a model built up to time `resumed_at`, the
// scorers reading the scores in force before each distinct test time. `tick`
// runs first at every time (a progress step or an interrupt poll). The
// scorers must be made before the replay starts (their rates are those of the
// state as built).
template <class Tick>
void replay_test_times(Model_state& m, const arma::Mat<double>& test, const Test_times& times, double resumed_at,
                       std::vector<replay::Consumer*> scorers, Tick tick) {
  // Time grid: where the build stopped, then the test times; test time i has
  // grid index i + 1, so its time step adds the time since the previous grid
  // point (for the first test time, since the last change point built).
  std::vector<double> grid(1, resumed_at);
  grid.insert(grid.end(), times.times.begin(), times.times.end());
  m.context.set_changepoints(grid);
  replay::Driver driver(m, std::move(scorers), m.advances_time(), replay::Measurements::when_changed);
  std::vector<replay::Event_row> rows;
  for (std::size_t i = 0; i < times.size(); ++i) {
    tick();
    rows.clear();
    for (std::size_t g = times.first_row[i]; g < times.first_row[i + 1]; ++g) {
      const arma::uword j = times.rows[g];
      rows.push_back({static_cast<unsigned int>(test(j, 1)), static_cast<unsigned int>(test(j, 2)),
                      static_cast<unsigned int>(test(j, 3))});
    }
    driver.step(static_cast<unsigned int>(i + 1), times.times[i], rows);
  }
}

// The log-probabilities of the rows of test time i among all dyads, into out.
void read_likelihood(const Current_Stat& table, const arma::Mat<double>& test, const Test_times& times,
                     std::size_t i, const Score_board& board, arma::Col<double>& out) {
  const double log_total = board.log_normaliser();
  for (std::size_t g = times.first_row[i]; g < times.first_row[i + 1]; ++g) {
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
}

// For each counted row j of test time i: the number of dyads whose score is
// above the observed dyad's (above[j]) and equal to it, itself included
// (tied[j]); NaN scores count as minus infinity.
void read_ranks(const Current_Stat& table, const arma::Mat<double>& test, const Test_times& times, std::size_t i,
                const Score_board& board, const std::function<bool(arma::uword)>& counted, arma::Col<double>& above,
                arma::Col<double>& tied) {
  const auto key = [](double x) { return std::isnan(x) ? -arma::datum::inf : x; };
  for (std::size_t g = times.first_row[i]; g < times.first_row[i + 1]; ++g) {
    const arma::uword j = times.rows[g];
    if (!counted(j)) continue;
    const double observed = key(board.score(
        table.find_from_to(static_cast<unsigned int>(test(j, 1)), static_cast<unsigned int>(test(j, 2)))));
    double higher = 0, equal = 0;
    for (std::size_t row = 0; row < board.size(); ++row) {
      const double x = key(board.score(static_cast<unsigned int>(row)));
      higher += x > observed;
      equal += x == observed;
    }
    above[j] = higher;
    tied[j] = equal;
  }
}

// The ranking of the counted rows of test time i.
Ranking read_ranking(const Current_Stat& table, const arma::Mat<double>& test, const Test_times& times,
                        std::size_t i, const Score_board& board, unsigned int extra,
                        const std::function<bool(arma::uword)>& counted) {
  std::vector<arma::uword> rows;
  for (std::size_t g = times.first_row[i]; g < times.first_row[i + 1]; ++g)
    if (counted(times.rows[g])) rows.push_back(times.rows[g]);
  const std::size_t u = rows.size();
  arma::Mat<double> observed(u, 2);
  for (std::size_t g = 0; g < u; ++g) {
    observed(g, 0) = test(rows[g], 1);
    observed(g, 1) = test(rows[g], 2);
  }
  const std::vector<std::size_t> top = board.top(u + extra - 1);
  arma::Mat<double> predicted(top.size(), 3);
  for (std::size_t p = 0; p < top.size(); ++p) {
    predicted(p, 0) = table.data.at(top[p], dyad_col::first_actor);
    predicted(p, 1) = table.data.at(top[p], dyad_col::second_actor);
    predicted(p, 2) = board.score(static_cast<unsigned int>(top[p]));
  }
  return Ranking{std::move(observed), std::move(predicted)};
}

void check_finite(const arma::Col<double>& v, const std::string& name) {
  for (arma::uword i = 0; i < v.n_elem; ++i)
    if (!std::isfinite(v[i])) bridge::fail(name + " must hold finite numbers (entry " + std::to_string(i + 1) + ")");
}

}  // namespace

Rates scored_rates(Rates rates, bool relational) {
  if (relational) rates.beta_end = rates.actor_end = rates.baseline_end = arma::Col<double>();
  check_finite(rates.baseline_start, "baseline_start");
  check_finite(rates.baseline_end, "baseline_end");
  check_finite(rates.beta_start, "beta_start");
  check_finite(rates.beta_end, "beta_end");
  check_finite(rates.actor_start, "actor_start");
  check_finite(rates.actor_end, "actor_end");
  for (arma::Col<double>* b : {&rates.baseline_start, &rates.baseline_end})
    if (b->n_elem == 0) *b = arma::Col<double>(1, arma::fill::zeros);
  return rates;
}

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

Test_times::Test_times(const arma::Mat<double>& test) {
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

double prepare_training(const Model_spec& spec, arma::Mat<double>& train, const arma::Mat<double>& test) {
  check_test_events(test, spec.n_actors);
  if (train.n_rows > 0 || train.n_cols > 0) replay::check_events(train, spec.n_actors);
  if (train.n_rows > 0) train = train.rows(arma::stable_sort_index(train.col(0)));
  return train.n_rows > 0 ? train(train.n_rows - 1, 0) : 0.0;
}

void score_model(const Model_spec& spec, arma::Mat<double> train, const arma::Mat<double>& test,
                 const std::function<void(Model_state&, double)>& evaluate) {
  const double last_training = prepare_training(spec, train, test);
  // The build replays the change points up to the last training time only;
  // later covariate measurements take effect when the test replay reaches them.
  auto build = [&](Model_state& model) {
    const auto& cps = model.changepoints;
    const unsigned int built = static_cast<unsigned int>(
        std::upper_bound(cps.begin(), cps.end(), last_training + 1e-10) - cps.begin());
    replay::build(model, 0, built);
    return built > 0 ? cps[built - 1] : 0.0;
  };
  if (!spec.durational) {
    REM model = build_rem(spec, std::move(train), last_training);
    const double resumed_at = build(model.state);
    evaluate(model.state, resumed_at);
    return;
  }
  DEM model = build_dem(spec, std::move(train), last_training);
  const double resumed_at = build(model.state);
  evaluate(model.state, resumed_at);
}

arma::Col<double> oos_likelihood(Model_state& m, const arma::Mat<double>& test, const Rates& rates,
                                 double resumed_at) {
  const Test_times times(test);
  arma::Col<double> out(test.n_rows, arma::fill::zeros);
  const Current_Stat& table = m.context.current;
  Scorer scorer(m, rates, {Score_board::normaliser}, [&](std::size_t i, const Score_board& board) {
    read_likelihood(table, test, times, i, board, out);
  });
  replay_test_times(m, test, times, resumed_at, {&scorer}, [] { bridge::check_interrupt(); });
  return out;
}

std::vector<Ranking> predictions(Model_state& m, const arma::Mat<double>& test, const Rates& rates,
                                 unsigned int extra, double resumed_at) {
  const Test_times times(test);
  std::vector<Ranking> out(times.size());
  const Current_Stat& table = m.context.current;
  bridge::Progress_bar bar(std::max<std::size_t>(1, times.size()), m.display_progress);
  Scorer scorer(m, rates, {Score_board::ranking}, [&](std::size_t i, const Score_board& board) {
    out[i] = read_ranking(table, test, times, i, board, extra, [](arma::uword) { return true; });
  });
  replay_test_times(m, test, times, resumed_at, {&scorer}, [&] { bar.tick(); });
  return out;
}

Held_out_scores held_out(Model_state& m, const arma::Mat<double>& test, const Rates& rates,
                         const Rates& reference, double resumed_at) {
  const Test_times times(test);
  const Current_Stat& table = m.context.current;
  const auto every_row = [](arma::uword) { return true; };
  const auto event_row = [&test](arma::uword j) { return test(j, 3) < kind_window; };
  const arma::uword n = test.n_rows;
  arma::Col<double> model_loglik(n, arma::fill::zeros), reference_loglik(n, arma::fill::zeros);
  arma::Col<double> model_above(n, arma::fill::value(arma::datum::nan)), model_tied(n, arma::fill::value(arma::datum::nan));
  arma::Col<double> reference_above(model_above), reference_tied(model_tied);
  const std::vector<Score_board::Use> both{Score_board::ranking, Score_board::normaliser};
  Scorer model(m, rates, both, [&](std::size_t i, const Score_board& board) {
    if (board.purpose() == Score_board::ranking)
      read_ranks(table, test, times, i, board, every_row, model_above, model_tied);
    else
      read_likelihood(table, test, times, i, board, model_loglik);
  });
  Scorer ref(m, reference, both, [&](std::size_t i, const Score_board& board) {
    if (board.purpose() == Score_board::normaliser)
      read_likelihood(table, test, times, i, board, reference_loglik);
    else
      read_ranks(table, test, times, i, board, event_row, reference_above, reference_tied);
  });
  bridge::Progress_bar bar(std::max<std::size_t>(1, times.size()), m.display_progress);
  replay_test_times(m, test, times, resumed_at, {&model, &ref}, [&] { bar.tick(); });
  return Held_out_scores{{std::move(model_above), std::move(model_tied), std::move(model_loglik)},
                         {std::move(reference_above), std::move(reference_tied), std::move(reference_loglik)}};
}

}  // namespace evaluation
