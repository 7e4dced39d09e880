// Score_board and the sum-tree operations it relies on, against direct
// computations: half updates against a tree built from scratch, the
// top-k walk against a stable sort, and the incremental scores, normaliser
// and ranking against a recomputation over every dyad after random changes
// of statistics, statuses and availability.
#include "score_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "sum_tree.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();

// Positions of the k largest values, largest first, ties by position.
std::vector<std::size_t> brute_top(const std::vector<double>& v, std::size_t k) {
  std::vector<std::size_t> order(v.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v[a] > v[b]; });
  order.resize(std::min(k, v.size()));
  return order;
}

// A tree kept for one half only (sums or maxima) agrees in that half with a
// tree built from scratch.
TEST(SumTree, HalfUpdatesKeepTheirHalfExact) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> value(0, 10);
  for (const auto parts : {Sum_Tree::sums_only, Sum_Tree::maxima_only}) {
    for (const std::size_t n : {1u, 5u, 1000u}) {
      std::vector<double> v(n);
      for (double& x : v) x = value(rng);
      Sum_Tree tree(v);
      for (int round = 0; round < 20; ++round) {
        std::vector<unsigned int> picked;
        for (unsigned int i = 0; i < n; ++i)
          if (rng() % 37 == 0 || (round % 5 == 0 && i < n / 2)) picked.push_back(i);
        for (const unsigned int i : picked) v[i] = value(rng);
        tree.update_sorted(picked.data(), picked.size(), [&](unsigned int i) { return v[i]; }, parts);
        const Sum_Tree fresh(v);
        if (parts == Sum_Tree::sums_only)
          ASSERT_EQ(tree.sum, fresh.sum) << "n " << n << " round " << round;
        else
          ASSERT_EQ(tree.max, fresh.max) << "n " << n << " round " << round;
      }
    }
  }
}

TEST(SumTree, TopKWalkEqualsAStableSortByValue) {
  std::mt19937 rng(11);
  for (const std::size_t n : {1u, 3u, 8u, 77u, 500u}) {
    std::vector<double> v(n);
    // Few distinct values, so ties are everywhere; some minus infinity.
    for (double& x : v) x = rng() % 9 == 0 ? -inf : static_cast<double>(rng() % 6);
    const Sum_Tree tree(v);
    for (const std::size_t k : {std::size_t(0), std::size_t(1), std::size_t(4), n / 2, n, n + 3})
      EXPECT_EQ(tree.top_k(k), brute_top(v, k)) << "n " << n << " k " << k;
  }
}

// A dyad table whose statistics, statuses and availability change at random.
struct Table_fixture {
  Current_Stat table;
  Rate_state rates;
  Table_fixture(unsigned int n, bool directed)
      : table(n, 2, directed, {}),
        rates(table,
              Rate_parameters{{0.8, -0.3}, arma::linspace<arma::Col<double>>(-0.4, 0.6, directed ? 2 * n : n),
                              {-0.5, 0.1}, arma::Col<double>(), {0.3}, {-0.2}},
              false) {}
  double expected_score(unsigned int r, bool blocks) const {
    if (table.data(r, 1) != 0) return rates.eta_end[r];
    if (blocks && (table.data(r, 5) == 0 || table.data(r, 6) == 0)) return -inf;
    return rates.eta_start[r];
  }
};

double log_sum_exp(const std::vector<double>& s) {
  double m = -inf;
  for (const double x : s)
    if (std::isfinite(x)) m = std::max(m, x);
  if (m == -inf) return -inf;
  double total = 0;
  for (const double x : s)
    if (std::isfinite(x)) total += std::exp(x - m);
  return m + std::log(total);
}

TEST(ScoreBoard, IncrementalScoresNormaliserAndRankingEqualARecomputation) {
  std::mt19937 rng(3);
  for (const bool directed : {true, false}) {
    Table_fixture f(40, directed);
    Current_Stat& t = f.table;
    const unsigned int n_rows = t.data.n_rows;
    Score_board sums(Score_board::normaliser, true), ranks(Score_board::ranking, true);
    sums.refresh_all(f.rates);
    ranks.refresh_all(f.rates);
    for (int round = 0; round < 60; ++round) {
      // A few rows get new statistics: ordinary values, and in some rounds a
      // jump far above or far below everything else, which forces the
      // normaliser to move its reference.
      std::vector<unsigned int> rows;
      for (int j = 0; j < 6; ++j) rows.push_back(rng() % n_rows);
      for (const unsigned int r : rows) {
        double x = static_cast<double>(rng() % 5);
        if (round % 10 == 3) x = 1200;
        if (round % 10 == 4) x = -1500;
        t.data(r, 7) = x;
        t.data(r, 8) = static_cast<double>(rng() % 3);
      }
      // Later the high rows come down again: every leaf would underflow
      // against the old reference.
      if (round % 10 == 6)
        for (unsigned int r = 0; r < n_rows; ++r)
          if (t.data(r, 7) > 100) {
            t.data(r, 7) = 1;
            rows.push_back(r);
          }
      const unsigned int a = rng() % 40 + 1, b = a % 40 + 1;
      if (round % 3 == 0) {
        t.set_status(a, b, round % 2);
        const arma::Col<unsigned int> moved = round % 2 ? t.not_avail(a) : t.now_avail(a);
        rows.insert(rows.end(), moved.begin(), moved.end());
        rows.push_back(t.find_from_to(a, b));
      }
      std::sort(rows.begin(), rows.end());
      rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
      f.rates.update_rows(rows);
      sums.refresh_rows(f.rates, rows);
      ranks.refresh_rows(f.rates, rows);

      std::vector<double> expected(n_rows), keys(n_rows);
      for (unsigned int r = 0; r < n_rows; ++r) {
        expected[r] = f.expected_score(r, true);
        keys[r] = std::isnan(expected[r]) ? -inf : expected[r];
        ASSERT_EQ(sums.score(r), expected[r]) << "round " << round << " row " << r;
      }
      const double want = log_sum_exp(expected);
      EXPECT_NEAR(sums.log_normaliser(), want, 1e-12 * std::max(1.0, std::fabs(want))) << "round " << round;
      EXPECT_EQ(ranks.top(25), brute_top(keys, 25)) << "round " << round;
    }
  }
}

TEST(ScoreBoard, NoFiniteScoreGivesMinusInfinityAndEveryRowRanks) {
  Table_fixture f(3, true);
  Current_Stat& t = f.table;
  for (unsigned int a = 1; a <= 3; ++a) t.not_avail(a);
  Score_board sums(Score_board::normaliser, true), ranks(Score_board::ranking, true);
  sums.refresh_all(f.rates);
  ranks.refresh_all(f.rates);
  EXPECT_EQ(sums.log_normaliser(), -inf);
  EXPECT_EQ(ranks.top(10), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  // Ignoring availability the same table has finite scores only.
  Score_board open(Score_board::normaliser, false);
  open.refresh_all(f.rates);
  std::vector<double> eta(f.rates.eta_start.begin(), f.rates.eta_start.end());
  EXPECT_NEAR(open.log_normaliser(), log_sum_exp(eta), 1e-12);
}

}  // namespace
