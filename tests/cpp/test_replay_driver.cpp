// Replay driver: what consumers are handed at each change point against a
// comparison of the dyad table before and after it, the event flags, and
// rates kept by a consumer from the rows it is handed against a full
// recomputation.
#include "replay_driver.h"
#include "term_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "rate_state.h"
#include "term_engine.h"

namespace {

// Occurrences (relational) or interactions that start and end (durational)
// among n actors at whole times, with window expiries 2 time units later.
arma::Mat<double> random_events(unsigned int n, bool durational, unsigned int seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<double>> rows;
  std::set<std::pair<unsigned int, unsigned int>> ongoing;
  for (unsigned int t = 1; t <= 40; ++t) {
    const unsigned int s = rng() % n + 1, r = (s + rng() % (n - 1)) % n + 1;
    if (durational && !ongoing.empty() && rng() % 2 == 0) {
      const auto pair = *ongoing.begin();
      ongoing.erase(ongoing.begin());
      rows.push_back({double(t), double(pair.first), double(pair.second), 0});
      continue;
    }
    if (durational && !ongoing.insert({s, r}).second) continue;
    rows.push_back({double(t), double(s), double(r), 1});
    rows.push_back({t + 2.0, double(s), double(r), double(kind_window)});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
  arma::Mat<double> out(rows.size(), 4);
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (int c = 0; c < 4; ++c) out(i, c) = rows[i][c];
  return out;
}

Model_state make_state(const arma::Mat<double>& events, unsigned int n, bool durational) {
  const std::vector<std::string> terms{"inertia", "reciprocity", "degree_out_sender"};
  Model_state m(events, terms_from_names(terms), n, true, false, std::vector<arma::Mat<double>>(terms.size()),
                std::vector<std::string>(terms.size(), "identity"), !durational, Window_lengths{{0, 2.0}},
                durational);
  m.set_up(Covariate_schedule{std::vector<std::vector<double>>(terms.size()),
                              std::vector<std::vector<arma::Mat<double>>>(terms.size())});
  return m;
}

// Checks every hand-off against the table as it was before the change point,
// and keeps rates current from the rows it is handed.
class Checker : public replay::Consumer {
public:
  Checker(const Model_state& m, Rate_parameters p)
      : rates(m.context.current, std::move(p), m.ignores_availability(), m.context.durational),
        before(m.context.current.data) {}

  void before_events(const replay::Step& step) override {
    EXPECT_EQ(step.fresh, step.rows);
    moved = step.rows;
  }

  void after_events(const replay::Step& step) override {
    const arma::Mat<double>& now = step.state.context.current.data;
    std::vector<unsigned int> all = moved;
    all.insert(all.end(), step.fresh.begin(), step.fresh.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    EXPECT_EQ(all, step.rows) << "time " << step.time;
    EXPECT_TRUE(std::is_sorted(step.fresh.begin(), step.fresh.end()));
    // Every row whose values changed is listed (event flags aside).
    for (unsigned int r = 0; r < now.n_rows; ++r) {
      bool same = true;
      for (unsigned int c = 0; c < now.n_cols; ++c)
        if (c != dyad_col::event && now(r, c) != before(r, c)) same = false;
      if (!same) {
        EXPECT_TRUE(std::binary_search(step.rows.begin(), step.rows.end(), r)) << "row " << r;
      }
    }
    // The flags of the change point's starts (and ends) are set until it is done.
    for (const replay::Event_row& e : step.events) {
      if (e.kind == kind_start || (step.state.context.durational && e.kind == kind_end)) {
        EXPECT_EQ(now(step.state.context.current.find_from_to(e.sender, e.receiver), dyad_col::event), 1);
      }
    }
    rates.update_rows(step.rows);
    before = now;
    ++steps;
  }

  Rate_state rates;
  arma::Mat<double> before;
  std::vector<unsigned int> moved;
  unsigned int steps = 0;
};

}  // namespace

TEST(ReplayDriver, ConsumersSeeEveryChangedRowAndKeepRatesExact) {
  for (const bool durational : {false, true}) {
    const unsigned int n = 5;
    Model_state m = make_state(random_events(n, durational, durational ? 7 : 3), n, durational);
    const Rate_parameters p{{0.3, -0.2, 0.1}, {}, {-0.4, 0.2, 0}, {}, {-1}, {0.5}};
    Checker checker(m, p);
    replay::Driver(m, {&checker}).replay(0, m.n_changepoints);
    EXPECT_EQ(checker.steps, m.n_changepoints);
    // No event flag is left set once the change points are done.
    EXPECT_TRUE(arma::all(m.context.current.data.col(dyad_col::event) == 0));
    const Rate_state fresh(m.context.current, p, m.ignores_availability(), true);
    for (arma::uword r = 0; r < fresh.combined_intensity.n_elem; ++r) {
      EXPECT_EQ(checker.rates.eta_start[r], fresh.eta_start[r]) << "row " << r;
      EXPECT_EQ(checker.rates.combined_intensity[r], fresh.combined_intensity[r]) << "row " << r;
    }
  }
}

// A replay without consumers builds the same state as one with consumers.
TEST(ReplayDriver, BuildWithoutConsumersReachesTheSameState) {
  const unsigned int n = 4;
  const arma::Mat<double> events = random_events(n, true, 11);
  Model_state quiet = make_state(events, n, true), watched = make_state(events, n, true);
  replay::build(quiet, 0, quiet.n_changepoints);
  std::vector<double> last_cut(watched.context.current.data.n_rows, -1);
  replay::build(watched, 0, watched.n_changepoints, &last_cut);
  EXPECT_TRUE(arma::approx_equal(quiet.context.current.data, watched.context.current.data, "absdiff", 0));
  // Each row's last cut is one of the change points (or none).
  for (const double t : last_cut)
    EXPECT_TRUE(t == -1 || std::binary_search(watched.changepoints.begin(), watched.changepoints.end(), t));
  EXPECT_EQ(*std::max_element(last_cut.begin(), last_cut.end()), watched.changepoints.back());
}
