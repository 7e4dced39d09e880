// tables: assembly of change-point snapshots into the interval table, and
// positions of the largest scores.
#ifndef DYADIX_TABLES_H
#define DYADIX_TABLES_H

#include <RcppArmadillo.h>

#include <memory>
#include <vector>

// Stacks the snapshot matrices (time, key, status, event flag, payload...) and
// returns one row per interval of a key: end, start, key, status, event flag of
// the next row of that key, payload; ordered by key then time, zero-length
// intervals dropped. Rows of one key with equal times keep list order.
arma::Mat<double> do_call_full_cpp(Rcpp::List snapshots, double closing_time);

// Snapshot rows (time, key, status, event flag, payload...) kept row by row in
// fixed-size chunks, so that growing the store never copies what it holds.
class Snapshot_store {
public:
  explicit Snapshot_store(unsigned int n_cols);
  // Space for one more row of n_cols values, to be filled by the caller.
  double* append_row();
  const double* row(std::size_t i) const { return chunks[i >> chunk_bits].get() + (i & (rows_per_chunk - 1)) * n_cols; }

  static const unsigned int chunk_bits = 16;
  static const std::size_t rows_per_chunk = std::size_t(1) << chunk_bits;
  unsigned int n_cols;
  std::size_t n_rows;
  std::vector<std::unique_ptr<double[]>> chunks;
};

// The interval table (as do_call_full_cpp) of a store whose rows were appended
// in non-decreasing time and whose keys are 1..n_keys, built in R's memory.
// Empties the store.
Rcpp::NumericMatrix intervals_from_store(Snapshot_store& store, unsigned int n_keys, double closing_time);

// 0-based positions of the k largest values, descending, ties by position.
arma::Col<unsigned int> topk_indices(const arma::Col<double>& values, unsigned int k);

// Same selection with a k-element min-heap: O(n log k), for k << n.
arma::Col<unsigned int> topk_heap(const arma::Col<double>& values, unsigned int k);

#endif
