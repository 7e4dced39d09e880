// score_board: the scores of all dyads during a held-out replay, kept up to
// date row by row, and what the replay reads from them at each test time: the
// log normaliser (log-sum-exp over the finite scores) or the highest-scoring
// rows. Both come from a sum tree over the dyads, so a test time costs in
// proportion to the rows its events changed; a full refresh recomputes every
// score and rebuilds the tree exactly.
#ifndef DYADIX_SCORE_BOARD_H
#define DYADIX_SCORE_BOARD_H

#include <cstddef>
#include <vector>

#include "rate_state.h"
#include "sum_tree.h"

// A dyad's score is the log-intensity of the event that can happen next on
// it: eta_end while it interacts, else eta_start, or minus infinity when
// `blocks_unavailable` and one of its actors is unavailable.
class Score_board {
public:
  enum Use { normaliser, ranking };

  Score_board(Use use, bool blocks_unavailable);

  // Every score recomputed from the rates and their dyad table; the tree rebuilt.
  void refresh_all(const Rate_state& rates);
  // The listed rows (ascending, distinct) recomputed from the rates and their table.
  void refresh_rows(const Rate_state& rates, const std::vector<unsigned int>& rows);

  Use purpose() const { return use; }
  double score(unsigned int row) const { return scores[row]; }
  std::size_t size() const { return scores.size(); }
  // log of the sum of exp(score) over the finite scores; minus infinity when
  // no score is finite (normaliser use).
  double log_normaliser() const;
  // Rows of the k highest scores, highest first, equal scores by ascending
  // row; NaN ranks with minus infinity (ranking use).
  std::vector<std::size_t> top(std::size_t k) const;

private:
  double score_of(const Rate_state& rates, unsigned int row) const;
  double leaf_of(double score) const;
  // Leaves from the stored scores, relative to the largest finite score.
  void rebuild_tree();

  Use use;
  bool blocks_unavailable;
  std::vector<double> scores;
  std::vector<double> leaves;  // what the tree holds, per row
  Sum_Tree tree;
  double reference;      // normaliser: leaves hold exp(score - reference)
  std::size_t n_finite;  // normaliser: number of finite scores
};

#endif
