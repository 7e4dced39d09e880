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
  // Value of each listed index (ascending, distinct) becomes value_of(index);
  // each inner node above them is recomputed once, level by level. A caller
  // that reads only the sums (or only the maxima) may skip the other half,
  // which is then stale until the next assign.
  enum Parts { sums_and_maxima, sums_only, maxima_only };
  template <class Value_of>
  void update_sorted(const unsigned int* indices, std::size_t count, Value_of value_of,
                     Parts parts = sums_and_maxima);

  // Indices of the k largest values (all n when k >= n), largest first,
  // equal values by ascending index: a best-first walk down the maxima,
  // O(k log n). The values must not be NaN.
  std::vector<std::size_t> top_k(std::size_t k) const;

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

  // Node helpers for walks over the tree (top-k and the like).
  static std::size_t left(std::size_t k) { return 2 * k; }
  static std::size_t right(std::size_t k) { return 2 * k + 1; }
  bool is_leaf(std::size_t k) const { return k >= leaves; }
  std::size_t leaf_index(std::size_t k) const { return k - leaves; }

private:
  std::vector<std::size_t> level_;  // scratch of update_sorted
  void recompute(std::size_t k);
  void recompute(std::size_t k, Parts parts);
  void write_leaf(std::size_t i, double v, Parts parts) {
    if (parts != maxima_only) sum[leaves + i] = v;
    if (parts != sums_only) max[leaves + i] = v;
  }
};

template <class Value_of>
void Sum_Tree::update_sorted(const unsigned int* indices, std::size_t count, Value_of value_of, Parts parts) {
  if (count == 0) return;
  // Many leaves: rewriting them and rebuilding the tree is cheaper.
  if (count > leaves / 16) {
    for (std::size_t j = 0; j < count; ++j) write_leaf(indices[j], value_of(indices[j]), parts);
    resum();
    return;
  }
  level_.resize(count);
  for (std::size_t j = 0; j < count; ++j) {
    write_leaf(indices[j], value_of(indices[j]), parts);
    level_[j] = leaves + indices[j];
  }
  // Parents of an ascending node list are ascending: drop repeats as they come.
  while (level_[0] > 1) {
    std::size_t kept = 0;
    for (std::size_t j = 0; j < level_.size(); ++j) {
      const std::size_t parent = level_[j] / 2;
      if (kept == 0 || level_[kept - 1] != parent) level_[kept++] = parent;
    }
    level_.resize(kept);
    for (const std::size_t k : level_) recompute(k, parts);
  }
}

#endif
