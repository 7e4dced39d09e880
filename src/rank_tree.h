// rank_tree: the rates of the dyads at risk in an order-statistics tree (a
// treap keyed by rate, then row), so that the number of dyads above a rate is
// found in logarithmic time while rows come and go.
#ifndef DYADIX_RANK_TREE_H
#define DYADIX_RANK_TREE_H

#include <cstdint>
#include <vector>

class Rank_tree {
public:
  explicit Rank_tree(unsigned int n_rows);

  // Puts row in the tree with rate w, or takes it out (it must be in / out).
  void insert(unsigned int row, double w);
  void erase(unsigned int row);
  bool contains(unsigned int row) const { return in[row] != 0; }
  // Rows in the tree with a rate above w / equal to w.
  std::size_t count_above(double w) const;
  std::size_t count_equal(double w) const;

private:
  enum : unsigned int { none = 0xffffffffu };  // no node
  bool less(unsigned int a, unsigned int b) const {
    return key[a] < key[b] || (key[a] == key[b] && a < b);
  }
  void pull(unsigned int t) { size[t] = 1 + size_of(left[t]) + size_of(right[t]); }
  std::size_t size_of(unsigned int t) const { return t == none ? 0 : size[t]; }
  // Splits t into the nodes before row (in key order) and the rest.
  void split(unsigned int t, unsigned int row, unsigned int& a, unsigned int& b);
  unsigned int merge(unsigned int a, unsigned int b);
  // t without its first node.
  unsigned int without_first(unsigned int t);
  // Rows with a rate below w (strict) or at most w.
  std::size_t count_below(double w, bool or_equal) const;

  std::vector<double> key;
  std::vector<std::uint32_t> priority, left, right, size;
  std::vector<char> in;
  unsigned int root = none;
  std::size_t count = 0;
};

#endif
