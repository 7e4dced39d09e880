// sum_tree: a complete binary tree over non-negative doubles (dyad rates) that
// keeps per-node sums and maxima, so that a point update, a draw by cumulative
// sum and the maximum cost O(log n) or less instead of a pass over all values.
#ifndef DYADIX_SUM_TREE_H
#define DYADIX_SUM_TREE_H

#include <cstddef>
#include <vector>

// Heap layout: node 1 is the root, node k has children 2k and 2k + 1, and leaf
// i sits at node leaves + i, where `leaves` is the smallest power of two >= n.
// Padding leaves hold sum 0 and maximum -infinity, so they are never drawn
// and never reported as the maximum.
//
// An update rewrites the sums on the leaf's path from the two children rather
// than adding a difference, so no rounding drift accumulates across updates:
// every inner node is always the rounded sum of its children. `resum` rebuilds
// every inner node from the leaves (after `set_leaf` writes without
// propagation, or as a periodic exact refresh).
class Sum_Tree {
public:
  std::size_t n;       // number of values
  std::size_t leaves;  // power of two >= n (1 when n == 0)
  std::vector<double> sum;  // size 2 * leaves; index 0 unused
  std::vector<double> max;  // size 2 * leaves; index 0 unused

  Sum_Tree();
  explicit Sum_Tree(const std::vector<double>& values);
  Sum_Tree(const double* values, std::size_t n);

  // Replace all values; O(n).
  void assign(const double* values, std::size_t n);

  // Value i becomes v and the path to the root is recomputed; O(log n).
  void update(std::size_t i, double v);
  // Write value i without touching inner nodes; call resum() afterwards.
  void set_leaf(std::size_t i, double v) { sum[leaves + i] = v; max[leaves + i] = v; }
  // Recompute every inner node from its children; O(n).
  void resum();

  double total() const { return sum[1]; }
  double value(std::size_t i) const { return sum[leaves + i]; }
  double maximum() const { return max[1]; }
  // Index of a largest value (the first one on ties); n when empty.
  std::size_t argmax() const;

  // First index i whose value is positive and whose cumulative sum
  // value(0) + ... + value(i) reaches `target` (>= target). Zero values are
  // never returned. When rounding leaves target above every cumulative sum,
  // the last positive value is returned. Returns n when the total is zero
  // (or the tree is empty).
  std::size_t find(double target) const;

  // Writes values[i] into leaf i for every listed i (ascending, distinct) and
  // recomputes each inner node above them once, level by level; cheaper than
  // one update per index when the indices share ancestors. A caller that
  // reads only the sums (or only the maxima) may skip the other half: it is
  // then stale until the next assign or resum.
  enum Parts { sums_and_maxima, sums_only, maxima_only };
  void update_sorted(const std::vector<unsigned int>& indices, const double* values,
                     Parts parts = sums_and_maxima);

  // Indices of the k largest values (all n when k >= n), largest first,
  // equal values by ascending index: a best-first walk down the maxima,
  // O(k log n). The values must not be NaN.
  std::vector<std::size_t> top_k(std::size_t k) const;

  // Node helpers for walks over the tree (top-k and the like).
  static std::size_t left(std::size_t k) { return 2 * k; }
  static std::size_t right(std::size_t k) { return 2 * k + 1; }
  bool is_leaf(std::size_t k) const { return k >= leaves; }
  std::size_t leaf_index(std::size_t k) const { return k - leaves; }
};

#endif
