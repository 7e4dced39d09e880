// tables: assembly of change-point snapshots into the interval table, and
// positions of the largest scores.
#ifndef DYADIX_TABLES_H
#define DYADIX_TABLES_H

#include "dyadix/arma.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Stacks the snapshot matrices (time, key, status, event flag, payload...) and
// returns one row per interval of a key: end, start, key, status, event flag of
// the next row of that key, payload; ordered by key then time, zero-length
// intervals dropped. Rows of one key with equal times keep list order.
// Matrices without rows may have any column count.
arma::Mat<double> do_call_full_cpp(const std::vector<arma::Mat<double>>& snapshots, double closing_time);

// Storage for a table of rows x cols values, column-major, owned by the caller
// (the routine's result matrix, so the table is written without a copy).
using Table_allocator = std::function<double*(std::size_t rows, std::size_t cols)>;

// Output cells waiting to be written: per entry its output row and its values
// for a fixed set of output columns, in arrival order. Written when full, in
// ascending output row (stable: of two entries for one row the later wins),
// so that the writes sweep each column in order.
class Staged_cells {
public:
  void reset(std::vector<unsigned int> columns, std::size_t capacity);
  bool full() const { return rows.size() == capacity; }
  std::size_t room() const { return capacity - rows.size(); }
  // Value slot k (0-based, as in columns) of the entry at position i.
  double* values_of(std::size_t k) { return values.data() + k * capacity; }
  std::vector<std::uint64_t> rows;  // output row of each entry
  // Writes the entries into the column-major `out` of n_out rows; empties the stage.
  void flush(double* out, std::size_t n_out);

private:
  std::vector<unsigned int> columns;
  std::vector<double> values;  // column-major, capacity per column
  std::size_t capacity = 0;
  // Sorting space, kept between writes: rows and entry numbers, and their copies.
  std::vector<std::uint64_t> keys, key_buffer;
  std::vector<std::uint32_t> order, order_buffer;
  std::vector<std::size_t> count;
};

// The interval table of the preprocessing (as do_call_full_cpp: end, start,
// then the dyad table row, with the event flag of the dyad's next snapshot),
// written in two passes over the same replay. A dyad's snapshot is a copy of
// its table row at a change point; its interval runs to the dyad's next
// snapshot, or to the closing time, and is dropped when of zero length.
// The first pass counts each dyad's intervals, which fixes the block of output
// rows of every dyad (dyads in row order, then time). The second gives each
// snapshot its output row: values and start when it is taken, end and the
// next snapshot's event flag when that comes; the cells are staged and written
// in row order, a bounded stage at a time.
class Interval_writer {
public:
  // Every dyad has a snapshot at time0.
  Interval_writer(unsigned int n_dyads, double time0);
  // First pass: the listed dyads (ascending, distinct) have a snapshot at t.
  void count(const std::vector<unsigned int>& rows, double t);
  // Ends the count at the closing time, takes the table's storage from `allocate` and
  // takes the snapshot of every row of `table` (the dyad table) at time0.
  void start(const arma::Mat<double>& table, double closing_time, const Table_allocator& allocate);
  // Second pass: snapshots of the listed rows (ascending, distinct) at t, as
  // they were counted.
  void record(const arma::Mat<double>& table, const std::vector<unsigned int>& rows, double t);
  // Closes every dyad's last interval: the table is complete.
  void finish();

private:
  double time0, closing;
  std::vector<double> last_time;   // per dyad: time of its latest snapshot
  std::vector<std::size_t> next;   // per dyad: intervals counted; then the output row of the open snapshot
  std::vector<std::size_t> limit;  // per dyad: one past its last output row
  std::vector<unsigned int> open_rows;
  std::vector<std::size_t> open_at;
  Staged_cells opened, closed;  // start and row values; end and event flag
  std::size_t n_out;
  double* out = nullptr;
  void open(const arma::Mat<double>& table, const std::vector<unsigned int>& rows, double t);
  void close(unsigned int dyad, double end, double flag);
};

// 0-based positions of the k largest values, descending, ties by position.
arma::Col<unsigned int> topk_indices(const arma::Col<double>& values, unsigned int k);

// Same selection with a k-element min-heap: O(n log k), for k << n.
arma::Col<unsigned int> topk_heap(const arma::Col<double>& values, unsigned int k);

// Inside R the table storage in R matrices (r_matrix_storage) comes with this
// header, for the model units that hand their tables to R.
#ifndef DYADIX_NO_R
#include "r_convert.h"
#endif

#endif
