// tables: assembly of change-point snapshots into the interval table, and
// positions of the largest scores.
#ifndef DYADIX_TABLES_H
#define DYADIX_TABLES_H

#include <RcppArmadillo.h>

#include <cstdint>
#include <memory>
#include <vector>

// Stacks the snapshot matrices (time, key, status, event flag, payload...) and
// returns one row per interval of a key: end, start, key, status, event flag of
// the next row of that key, payload; ordered by key then time, zero-length
// intervals dropped. Rows of one key with equal times keep list order.
arma::Mat<double> do_call_full_cpp(Rcpp::List snapshots, double closing_time);

// Snapshot rows recorded dyad by dyad in time order, for the preprocessing:
// each dyad's rows lie in a chain of small blocks carved from large chunks,
// so the interval table is assembled with sequential reads and no sort.
class Dyad_snapshots {
public:
  Dyad_snapshots(unsigned int n_dyads, unsigned int n_cols);
  // Space for the next row (n_cols values) of dyad `row` (0-based), to be filled.
  double* append_row(unsigned int row);
  // The interval table (as do_call_full_cpp: end, start, key, status, event
  // flag of the next row, payload) in R's memory, dyads in row order.
  Rcpp::NumericMatrix intervals(double closing_time) const;

  static const unsigned int rows_per_block = 8;
  static const unsigned int block_bits = 12;  // blocks per chunk: 4096
  unsigned int n_cols;
  std::size_t n_rows;
  std::vector<std::unique_ptr<double[]>> chunks;
  std::vector<std::uint32_t> next_block;  // chain link of every block
  std::vector<std::uint32_t> first_block, last_block, rows_in_last, rows_of;  // per dyad

private:
  double* block(std::uint32_t b) const;
  std::uint32_t new_block();
};

// 0-based positions of the k largest values, descending, ties by position.
arma::Col<unsigned int> topk_indices(const arma::Col<double>& values, unsigned int k);

// Same selection with a k-element min-heap: O(n log k), for k << n.
arma::Col<unsigned int> topk_heap(const arma::Col<double>& values, unsigned int k);

#endif
