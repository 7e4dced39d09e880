// rank_tree: a treap over the rows at risk, ordered by rate then row.
#include "rank_tree.h"

// A row number doubles as its node index, so inserting and erasing allocate nothing.
Rank_tree::Rank_tree(unsigned int n_rows)
    : key(n_rows, 0.0), priority(n_rows), left(n_rows, none), right(n_rows, none), size(n_rows, 1), in(n_rows, 0) {
  // Fixed pseudo-random priorities (xorshift) keep the tree balanced on average.
  std::uint32_t s = 2463534242u;
  for (std::uint32_t& p : priority) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    p = s;
  }
}

// Cuts subtree t into a, the nodes ordered before row, and b, the rest. The recursion writes the
// cut pieces straight into the child links, so pull must come after it to recompute t from its new
// children.
void Rank_tree::split(unsigned int t, unsigned int row, unsigned int& a, unsigned int& b) {
  if (t == none) {
    a = b = none;
    return;
  }
  if (less(t, row)) {
    split(right[t], row, right[t], b);
    a = t;
  } else {
    split(left[t], row, a, left[t]);
    b = t;
  }
  pull(t);
}

// Everything in a must be ordered before everything in b. The root with the higher priority stays
// on top, which keeps the heap order.
unsigned int Rank_tree::merge(unsigned int a, unsigned int b) {
  if (a == none) return b;
  if (b == none) return a;
  if (priority[a] > priority[b]) {
    right[a] = merge(right[a], b);
    pull(a);
    return a;
  }
  left[b] = merge(a, left[b]);
  pull(b);
  return b;
}

void Rank_tree::insert(unsigned int row, double w) {
  // The key must be set before split, which compares nodes against row. The row must not be in the
  // tree already.
  key[row] = w;
  left[row] = right[row] = none;
  size[row] = 1;
  in[row] = 1;
  unsigned int a, b;
  split(root, row, a, b);
  root = merge(merge(a, row), b);
  ++count;
}

// Removes the leftmost node of t, which must not be empty, and returns the new subtree root.
unsigned int Rank_tree::without_first(unsigned int t) {
  if (left[t] == none) return right[t];
  left[t] = without_first(left[t]);
  pull(t);
  return t;
}

void Rank_tree::erase(unsigned int row) {
  // The nodes from row on start with row itself: drop it and join the rest.
  unsigned int a, b;
  split(root, row, a, b);
  root = merge(a, without_first(b));
  in[row] = 0;
  --count;
}

// With keys 1, 2, 2, 5 and w = 2, the strict count is 1 and the or_equal count 3, so count_equal
// gives 2 and count_above 1.
std::size_t Rank_tree::count_below(double w, bool or_equal) const {
  std::size_t below = 0;
  unsigned int t = root;
  while (t != none) {
    const bool goes_left = or_equal ? key[t] > w : key[t] >= w;
    if (goes_left) {
      t = left[t];
    } else {
      // Going right means t and its whole left subtree qualify, so they are counted without a
      // visit.
      below += size_of(left[t]) + 1;
      t = right[t];
    }
  }
  return below;
}

std::size_t Rank_tree::count_above(double w) const { return count - count_below(w, true); }

std::size_t Rank_tree::count_equal(double w) const { return count_below(w, true) - count_below(w, false); }
