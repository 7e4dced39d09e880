// topk_heap against a full sort of the same values.
#include "tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

TEST(TopkHeap, SpecExamples) {
  arma::Col<double> x{3, 5, 5, 1};
  arma::Col<unsigned int> top2 = topk_heap(x, 2);
  ASSERT_EQ(top2.n_elem, 2u);
  // The two 5s sit at positions 1 and 2; taking min and max accepts them in either order.
  EXPECT_EQ(std::min(top2[0], top2[1]), 1u);
  EXPECT_EQ(std::max(top2[0], top2[1]), 2u);
  EXPECT_EQ(topk_heap(x, 0).n_elem, 0u);
  EXPECT_EQ(topk_heap(arma::Col<double>(), 3).n_elem, 0u);
  // A k beyond the length is cut to the length, so 10 requested from 4 values gives 4.
  EXPECT_EQ(topk_heap(x, 10).n_elem, 4u);
}

TEST(TopkHeap, SelectsTheLargestValuesInDescendingOrder) {
  std::mt19937 rng(42);
  for (int rep = 0; rep < 200; ++rep) {
    // n runs from 1 to 60 and k from 0 to 69, so empty requests and k above n both occur.
    const unsigned int n = 1 + rng() % 60, k = rng() % 70;
    arma::Col<double> x(n);
    // Few distinct values, so ties are common.
    for (unsigned int i = 0; i < n; ++i) x[i] = static_cast<double>(rng() % 8);
    std::vector<double> sorted(x.begin(), x.end());
    std::sort(sorted.begin(), sorted.end(), std::greater<double>());
    const arma::Col<unsigned int> top = topk_heap(x, k);
    ASSERT_EQ(top.n_elem, std::min(k, n));
    std::vector<unsigned int> seen(top.begin(), top.end());
    std::sort(seen.begin(), seen.end());
    // With ties, a position returned twice could still pass the value comparison below, so
    // distinctness needs its own check.
    EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end()) << "repeated position";
    for (unsigned int i = 0; i < top.n_elem; ++i) EXPECT_EQ(x[top[i]], sorted[i]) << "rep " << rep;
  }
}

TEST(TopkHeap, EqualValuesPreferEarlierPositions) {
  arma::Col<double> x{2, 7, 2, 2, 1};
  arma::Col<unsigned int> top = topk_heap(x, 2);
  ASSERT_EQ(top.n_elem, 2u);
  EXPECT_EQ(top[0], 1u);
  // The value 2 sits at positions 0, 2 and 3; the earliest takes the second place.
  EXPECT_EQ(top[1], 0u);
}
