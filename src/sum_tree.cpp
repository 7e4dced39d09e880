#include "sum_tree.h"

#include <algorithm>
#include <limits>
#include <queue>

namespace {
const double minus_inf = -std::numeric_limits<double>::infinity();

// Larger of two maxima; a NaN child propagates so a non-finite value is visible at the root.
inline double max_of(double a, double b) { return (a != a || a >= b) ? a : b; }
inline bool same(double a, double b) { return a == b || (a != a && b != b); }
}  // namespace

Sum_Tree::Sum_Tree() : n(0), leaves(1), sum(2, 0.0), max(2, minus_inf) {}

Sum_Tree::Sum_Tree(const std::vector<double>& values) : Sum_Tree(values.data(), values.size()) {}

Sum_Tree::Sum_Tree(const double* values, std::size_t n_values) : Sum_Tree() { assign(values, n_values); }

void Sum_Tree::assign(const double* values, std::size_t n_values) {
  n = n_values;
  leaves = 1;
  while (leaves < n) leaves *= 2;
  sum.assign(2 * leaves, 0.0);
  max.assign(2 * leaves, minus_inf);
  std::copy(values, values + n, sum.begin() + leaves);
  std::copy(values, values + n, max.begin() + leaves);
  resum();
}

void Sum_Tree::recompute(std::size_t k) {
  sum[k] = sum[2 * k] + sum[2 * k + 1];
  max[k] = max_of(max[2 * k], max[2 * k + 1]);
}

void Sum_Tree::recompute(std::size_t k, Parts parts) {
  if (parts != maxima_only) sum[k] = sum[2 * k] + sum[2 * k + 1];
  if (parts != sums_only) max[k] = max_of(max[2 * k], max[2 * k + 1]);
}

void Sum_Tree::resum() {
  for (std::size_t k = leaves - 1; k >= 1; --k) recompute(k);
}

void Sum_Tree::update(std::size_t i, double v) {
  set_leaf(i, v);
  for (std::size_t k = (leaves + i) / 2; k >= 1; k /= 2) recompute(k);
}

std::size_t Sum_Tree::argmax() const {
  if (n == 0) return n;
  std::size_t k = 1;
  // Follow a child holding the node's maximum, the left one on ties.
  while (k < leaves) k = same(max[2 * k], max[k]) ? 2 * k : 2 * k + 1;
  return k - leaves;
}

std::size_t Sum_Tree::find(double target) const {
  if (n == 0 || !(sum[1] > 0)) return n;
  std::size_t k = 1;
  while (k < leaves) {
    const double l = sum[2 * k], r = sum[2 * k + 1];
    // Go left when the left part is positive and reaches the target, or when
    // nothing positive lies to the right (target above the rounded total).
    if ((l > 0 && target <= l) || !(r > 0)) {
      k = 2 * k;
    } else {
      target -= l;
      k = 2 * k + 1;
    }
  }
  return k - leaves;
}

std::vector<std::size_t> Sum_Tree::top_k(std::size_t k) const {
  std::vector<std::size_t> out;
  k = std::min(k, n);
  if (k == 0) return out;
  out.reserve(k);
  // Frontier of disjoint subtrees keyed by (maximum, first leaf): the larger
  // maximum first, and on equal maxima the subtree further left, which holds
  // the lower indices.
  struct Entry {
    double value;
    std::size_t first, node;
  };
  auto after = [](const Entry& a, const Entry& b) {
    return a.value < b.value || (a.value == b.value && a.first > b.first);
  };
  std::priority_queue<Entry, std::vector<Entry>, decltype(after)> frontier(after);
  auto first_leaf = [this](std::size_t node) {
    while (node < leaves) node *= 2;
    return node - leaves;
  };
  frontier.push({max[1], 0, 1});
  while (out.size() < k && !frontier.empty()) {
    const Entry top = frontier.top();
    frontier.pop();
    if (top.node >= leaves) {
      if (top.first < n) out.push_back(top.first);  // padding leaves are skipped
      continue;
    }
    const std::size_t l = 2 * top.node, r = l + 1;
    frontier.push({max[l], first_leaf(l), l});
    frontier.push({max[r], first_leaf(r), r});
  }
  return out;
}
