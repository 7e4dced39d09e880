// tables: assembly of change-point snapshots into the interval table, and
// positions of the largest scores.
#ifndef DYADIX_TABLES_H
#define DYADIX_TABLES_H

#include <RcppArmadillo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Stacks the snapshot matrices (time, key, status, event flag, payload...) and
// returns one row per interval of a key: end, start, key, status, event flag of
// the next row of that key, payload; ordered by key then time, zero-length
// intervals dropped. Rows of one key with equal times keep list order.
arma::Mat<double> do_call_full_cpp(Rcpp::List snapshots, double closing_time);

// Storage for a table of rows x cols values, column-major, owned by the caller
// (the routine's result matrix, so the table is written without a copy).
using Table_allocator = std::function<double*(std::size_t rows, std::size_t cols)>;

// Table storage in a new R numeric matrix, kept in `out`: the routines'
// results are written straight into R's memory.
inline Table_allocator r_matrix_storage(Rcpp::NumericMatrix& out) {
  return [&out](std::size_t rows, std::size_t cols) {
    out = Rcpp::NumericMatrix(Rcpp::no_init(rows, cols));
    return out.begin();
  };
}

// Snapshot rows recorded dyad by dyad in time order, for the preprocessing:
// each dyad's rows lie in a chain of small blocks carved from chunks of its
// dyad group (a run of consecutive dyads), so the interval table is assembled
// with sequential reads and no sort, and each group's chunks are returned to
// the system as soon as its dyads' intervals are written.
class Dyad_snapshots {
public:
  Dyad_snapshots(unsigned int n_dyads, unsigned int n_cols);
  ~Dyad_snapshots();
  Dyad_snapshots(const Dyad_snapshots&) = delete;
  Dyad_snapshots& operator=(const Dyad_snapshots&) = delete;
  // Space for the next row (n_cols values) of dyad `row` (0-based), to be filled.
  double* append_row(unsigned int row);
  // The interval table (as do_call_full_cpp: end, start, key, status, event
  // flag of the next row, payload), dyads in row order, written into the
  // storage `allocate` hands out. Releases the rows while writing: the store
  // is empty afterwards.
  void intervals(double closing_time, const Table_allocator& allocate);
  // Bytes of the chunks held now.
  std::size_t bytes() const { return held_bytes; }

  static const unsigned int rows_per_block = 8;
  unsigned int n_cols;
  std::size_t n_rows;

private:
  struct Chunk {
    double* data;
    std::size_t bytes;
  };
  struct Group {
    std::vector<Chunk> chunks;
    std::size_t used, capacity;  // doubles of the last chunk
  };
  std::size_t block_doubles;  // rows_per_block rows, then the link to the next block
  unsigned int dyads_per_group;
  std::vector<Group> groups;
  std::vector<double*> first_block, last_block;       // per dyad
  std::vector<std::uint32_t> rows_in_last, rows_of;  // per dyad
  std::size_t held_bytes;

  double* new_block(unsigned int row);
  void release(Group& group);
};

// 0-based positions of the k largest values, descending, ties by position.
arma::Col<unsigned int> topk_indices(const arma::Col<double>& values, unsigned int k);

// Same selection with a k-element min-heap: O(n log k), for k << n.
arma::Col<unsigned int> topk_heap(const arma::Col<double>& values, unsigned int k);

#endif
