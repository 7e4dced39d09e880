// score_board: incremental scores, log normaliser and top rows of a replay.
#include "score_board.h"

#include <cmath>
#include <limits>

#include "dyad_columns.h"

namespace {

const double minus_inf = -std::numeric_limits<double>::infinity();

// Leaves of the normaliser hold exp(score - reference). The reference moves
// (a full rebuild) before a leaf could overflow or every leaf underflow; a
// total above the floor keeps the leaves that underflow negligible.
const double leaf_ceiling = std::exp(600.0);
const double leaf_floor = std::exp(-600.0);

// Above this share of changed rows one rebuild is cheaper than path updates.
const std::size_t full_share = 8;

}  // namespace

Score_board::Score_board(Use use, bool blocks_unavailable)
    : use(use), blocks_unavailable(blocks_unavailable), reference(0), n_finite(0) {}

double Score_board::score_of(const Current_Stat& table, unsigned int row) const {
  if (table.row_status(row) != 0) return table.eta_end[row];
  if (blocks_unavailable &&
      (table.data.at(row, dyad_col::first_available) == 0 || table.data.at(row, dyad_col::second_available) == 0))
    return minus_inf;
  return table.eta_start[row];
}

double Score_board::leaf_of(double score) const {
  if (use == ranking) return std::isnan(score) ? minus_inf : score;
  return std::isfinite(score) ? std::exp(score - reference) : 0.0;
}

void Score_board::rebuild_tree() {
  n_finite = 0;
  double largest = minus_inf;
  for (const double s : scores) {
    if (!std::isfinite(s)) continue;
    ++n_finite;
    if (s > largest) largest = s;
  }
  reference = n_finite > 0 ? largest : 0.0;
  leaves.resize(scores.size());
  for (std::size_t r = 0; r < scores.size(); ++r) leaves[r] = leaf_of(scores[r]);
  tree.assign(leaves.data(), leaves.size());
}

void Score_board::refresh_all(const Current_Stat& table) {
  const unsigned int n = table.data.n_rows;
  scores.resize(n);
  for (unsigned int r = 0; r < n; ++r) scores[r] = score_of(table, r);
  rebuild_tree();
}

void Score_board::refresh_rows(const Current_Stat& table, const std::vector<unsigned int>& rows) {
  if (rows.empty()) return;
  if (rows.size() * full_share >= scores.size()) {
    refresh_all(table);
    return;
  }
  bool too_large = false;
  for (const unsigned int r : rows) {
    const double updated = score_of(table, r);
    n_finite += std::isfinite(updated);
    n_finite -= std::isfinite(scores[r]);
    scores[r] = updated;
    leaves[r] = leaf_of(updated);
    too_large = too_large || leaves[r] > leaf_ceiling;
  }
  // The normaliser reads only the sums, the ranking only the maxima.
  tree.update_sorted(rows.data(), rows.size(), [this](unsigned int r) { return leaves[r]; },
                     use == normaliser ? Sum_Tree::sums_only : Sum_Tree::maxima_only);
  // A total below the floor: every score is far below the reference.
  if (use == normaliser && (too_large || (n_finite > 0 && tree.total() < leaf_floor))) rebuild_tree();
}

double Score_board::log_normaliser() const {
  if (n_finite == 0) return minus_inf;
  return reference + std::log(tree.total());
}

std::vector<std::size_t> Score_board::top(std::size_t k) const { return tree.top_k(k); }
