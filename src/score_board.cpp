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

double Score_board::score_of(const Rate_state& rates, unsigned int row) const {
  const Current_Stat& table = rates.table();
  if (table.row_status(row) != 0) return rates.eta_end[row];
  if (blocks_unavailable &&
      (table.data.at(row, dyad_col::first_available) == 0 || table.data.at(row, dyad_col::second_available) == 0))
    return minus_inf;
  return rates.eta_start[row];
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

void Score_board::refresh_all(const Rate_state& rates) {
  const unsigned int n = rates.table().data.n_rows;
  scores.resize(n);
  for (unsigned int r = 0; r < n; ++r) scores[r] = score_of(rates, r);
  rebuild_tree();
}

void Score_board::refresh_rows(const Rate_state& rates, const std::vector<unsigned int>& rows) {
  if (rows.empty()) return;
  if (rows.size() * full_share >= scores.size()) {
    refresh_all(rates);
    return;
  }
  bool too_large = false;
  for (const unsigned int r : rows) {
    const double updated = score_of(rates, r);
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
