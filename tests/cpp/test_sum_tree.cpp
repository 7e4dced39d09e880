// Sum_Tree against brute-force prefix sums: draws by cumulative sum (ties,
// zeros, the last leaf, targets past the total), updates, maxima.
#include "sum_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// First index with a positive value whose running sum reaches target; the last
// positive index when none does; n when nothing is positive.
std::size_t brute_find(const std::vector<double>& v, double target) {
  double c = 0;
  std::size_t last = v.size();
  for (std::size_t i = 0; i < v.size(); ++i) {
    c += v[i];
    if (v[i] > 0) {
      last = i;
      if (c >= target) return i;
    }
  }
  return last;
}

}  // namespace

// Small integers keep every partial sum exact, so the tree must agree with the
// sequential prefix sum exactly, at and between every boundary.
TEST(SumTree, FindMatchesPrefixSumsAtEveryBoundary) {
  const std::vector<std::vector<double>> cases = {
      {3},
      {0, 0, 5},                    // leading zeros
      {2, 0, 0, 1, 0},              // zeros in the middle and at the end
      {1, 1, 1, 1, 1, 1, 1},        // ties; non-power-of-two size
      {0, 4, 0, 4, 0, 0, 0, 0, 4},  // last leaf positive, past a power of two
      {7, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& v : cases) {
    Sum_Tree t(v);
    double total = 0;
    for (double x : v) total += x;
    EXPECT_EQ(t.total(), total);
    for (double target = 0; target <= total + 1; target += 0.5) {
      const std::size_t i = t.find(target);
      EXPECT_EQ(i, brute_find(v, target)) << "target " << target << " size " << v.size();
      EXPECT_GT(v[i], 0);
    }
  }
}

TEST(SumTree, AllZeroOrEmptyFindsNothing) {
  EXPECT_EQ(Sum_Tree(std::vector<double>{0, 0, 0}).find(0), 3u);
  EXPECT_EQ(Sum_Tree(std::vector<double>{}).find(0.5), 0u);
  EXPECT_EQ(Sum_Tree().total(), 0);
}

// Random values and random updates: totals, values and draws stay equal to a
// recomputation (up to rounding of the sums), maxima exact.
TEST(SumTree, RandomUpdatesAgreeWithRecomputation) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> unif(0, 1);
  for (std::size_t n : {1u, 2u, 5u, 64u, 1000u}) {
    std::vector<double> v(n);
    for (auto& x : v) x = unif(gen) < 0.3 ? 0 : unif(gen) * 10;
    Sum_Tree t(v);
    for (int step = 0; step < 400; ++step) {
      const std::size_t i = gen() % n;
      v[i] = unif(gen) < 0.2 ? 0 : std::exp(10 * unif(gen) - 5);
      t.update(i, v[i]);
      double total = 0, mx = -std::numeric_limits<double>::infinity();
      for (double x : v) total += x, mx = std::max(mx, x);
      ASSERT_NEAR(t.total(), total, 1e-12 * total);
      ASSERT_EQ(t.value(i), v[i]);
      ASSERT_EQ(t.maximum(), mx);
      ASSERT_EQ(v[t.argmax()], mx);
      if (total == 0) continue;
      const double target = unif(gen) * total;
      const std::size_t j = t.find(target);
      ASSERT_GT(v[j], 0);
      // j must be the brute-force answer unless target lies within rounding
      // of a boundary of the prefix sum.
      double before = 0;
      for (std::size_t k = 0; k < j; ++k) before += v[k];
      ASSERT_LE(before, target + 1e-9 * total);
      ASSERT_GE(before + v[j], target - 1e-9 * total);
    }
  }
}

TEST(SumTree, ResumAfterLeafWritesAndMaximumTies) {
  Sum_Tree t(std::vector<double>{1, 2, 3});
  t.set_leaf(0, 5);
  t.set_leaf(2, 5);
  t.resum();
  EXPECT_EQ(t.total(), 12);
  EXPECT_EQ(t.maximum(), 5);
  EXPECT_EQ(t.argmax(), 0u);  // first of the tied maxima
  EXPECT_EQ(t.find(5), 0u);
  EXPECT_EQ(t.find(5.5), 1u);
  EXPECT_EQ(t.find(12), 2u);
  EXPECT_EQ(t.find(20), 2u);  // past the total: last positive value
}

TEST(SumTree, NonFiniteValuesReachTheRoot) {
  Sum_Tree t(std::vector<double>{1, 2, 3, 4});
  t.update(1, std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isinf(t.total()));
  t.update(1, std::nan(""));
  EXPECT_TRUE(std::isnan(t.total()));
  EXPECT_TRUE(std::isnan(t.maximum()));
  EXPECT_EQ(t.argmax(), 1u);
}

// Batch updates of sorted rows (few rows: path walk; many rows: rebuild) give
// exactly the tree built afresh from the same values.
TEST(SumTree, SortedBatchUpdateEqualsRebuild) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> unif(0, 1);
  const std::size_t n = 3000;
  std::vector<double> v(n);
  for (auto& x : v) x = unif(gen);
  Sum_Tree t(v);
  for (std::size_t batch : {1u, 3u, 40u, 150u, 2500u}) {
    std::vector<unsigned int> rows;
    for (unsigned int i = 0; i < n; ++i)
      if (gen() % n < batch) rows.push_back(i);
    for (unsigned int r : rows) v[r] = unif(gen) < 0.1 ? 0 : unif(gen);
    t.update_sorted(rows.data(), rows.size(), [&](unsigned int r) { return v[r]; });
    const Sum_Tree fresh(v);
    EXPECT_EQ(t.sum, fresh.sum);
    EXPECT_EQ(t.max, fresh.max);
  }
}
