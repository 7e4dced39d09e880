// tables: interval-table assembly and top-k selection.
#include "tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "dyad_columns.h"
#include "r_bridge.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif

namespace {

// Maps a double to an unsigned key with the same order (-0 equals +0); NaN
// maps to the largest key, so it sorts last.
inline uint64_t ascending_key(double x) {
  if (std::isnan(x)) return ~uint64_t(0);
  if (x == 0) x = 0;
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
}

// Stable LSD radix sort (11-bit digits) of `order` by key[order[i]]; digits
// on which all keys agree are skipped. Keys and positions move as two arrays.
void radix_sort_by(const std::vector<uint64_t>& key, std::vector<arma::uword>& order) {
  const int bits = 11, passes = 6;
  const size_t n = order.size(), buckets = size_t(1) << bits, mask = buckets - 1;
  std::vector<uint64_t> keys(n), key_buffer(n);
  std::vector<arma::uword> order_buffer(n);
  std::vector<size_t> count(buckets * passes, 0);
  for (size_t i = 0; i < n; ++i) {
    keys[i] = key[order[i]];
    for (int p = 0; p < passes; ++p) ++count[p * buckets + ((keys[i] >> (p * bits)) & mask)];
  }
  for (int p = 0; p < passes; ++p) {
    size_t* c = &count[p * buckets];
    if (std::any_of(c, c + buckets, [n](size_t k) { return k == n; })) continue;
    size_t sum = 0;
    for (size_t d = 0; d < buckets; ++d) {
      const size_t here = c[d];
      c[d] = sum;
      sum += here;
    }
    for (size_t i = 0; i < n; ++i) {
      const size_t to = c[(keys[i] >> (p * bits)) & mask]++;
      key_buffer[to] = keys[i];
      order_buffer[to] = order[i];
    }
    keys.swap(key_buffer);
    order.swap(order_buffer);
  }
}

// Positions 0..n-1 in stable ascending order of key.
std::vector<arma::uword> stable_order(const std::vector<uint64_t>& key) {
  std::vector<arma::uword> order(key.size());
  std::iota(order.begin(), order.end(), 0);
  radix_sort_by(key, order);
  return order;
}

}  // namespace

namespace {

// Writes the interval table. for_each_row(visit) calls visit(row, next) for
// every snapshot row in ascending key, then time, where next is the key's
// following row or null; it is run twice (count, then fill). A row's interval
// ends at `next` (whose flag it takes) or at the closing time; zero-length
// intervals are dropped (a NaN in either time keeps the row). Snapshot column
// c goes to output column c + 1, except the row's own flag (column 3).
// allocate(rows, cols) returns the column-major output storage.
template <typename For_each_row, typename Allocate>
void write_intervals(For_each_row for_each_row, arma::uword n_cols, double closing_time, Allocate allocate) {
  const unsigned int time = snapshot_col::time, flag = snapshot_col::of(dyad_col::event);
  std::size_t n_out = 0;
  for_each_row([&](const double* row, const double* next) {
    if (!((next != nullptr ? next[time] : closing_time) == row[time])) ++n_out;
  });
  double* out = allocate(n_out, n_cols + 1);
  auto column = [out, n_out](unsigned int c) { return out + static_cast<std::size_t>(c) * n_out; };
  std::size_t i = 0;
  for_each_row([&](const double* row, const double* next) {
    const double end = next != nullptr ? next[time] : closing_time;
    if (end == row[time]) return;
    column(interval_col::end)[i] = end;
    column(interval_col::start)[i] = row[time];
    column(interval_col::of(dyad_col::event))[i] = next != nullptr ? next[flag] : 0.0;
    for (arma::uword c = 1; c < n_cols; ++c)
      if (c != flag) column(interval_col::of(static_cast<unsigned int>(c) - 1))[i] = row[c];
    ++i;
  });
}

}  // namespace

arma::Mat<double> do_call_full_cpp(Rcpp::List snapshots, double closing_time) {
  const R_xlen_t n_items = snapshots.size();
  if (n_items == 0) return arma::Mat<double>();

  // Pass 1: convert, count rows and fix the column count.
  std::vector<Rcpp::NumericMatrix> parts;
  parts.reserve(n_items);
  std::size_t n_rows = 0;
  int n_cols = 0;
  for (R_xlen_t i = 0; i < n_items; ++i) {
    SEXP item = snapshots[i];
    if (Rf_isNull(item)) continue;
    parts.emplace_back(item);  // a double matrix is not copied
    n_rows += parts.back().nrow();
    if (n_cols == 0 && parts.back().nrow() > 0) n_cols = parts.back().ncol();
  }
  if (n_rows == 0 || n_cols == 0) return arma::Mat<double>();
  for (const auto& part : parts)
    if (part.nrow() > 0 && part.ncol() != n_cols)
      bridge::fail("Inconsistent column count in do_call_full_cpp: expected " + std::to_string(n_cols) +
                   ", got " + std::to_string(part.ncol()));
  if (n_cols < 2) bridge::fail("full_mat has too few columns for sorting: " + std::to_string(n_cols));
  if (n_cols < 4)
    bridge::fail("do_call_full_cpp needs at least 4 snapshot columns (time, key, status, event flag), got " +
                 std::to_string(n_cols));

  // Pass 2: stack row by row (row-major), so that each row is read in one piece.
  std::vector<double> stacked(n_rows * n_cols);
  double* next_row = stacked.data();
  for (const auto& part : parts) {
    const int rows = part.nrow();
    const double* column_major = part.begin();
    for (int i = 0; i < rows; ++i, next_row += n_cols)
      for (int c = 0; c < n_cols; ++c) next_row[c] = column_major[static_cast<std::size_t>(c) * rows + i];
  }
  parts.clear();
  auto row = [&stacked, n_cols](std::size_t i) { return stacked.data() + i * n_cols; };

  // Order by key, then time; stable, so equal rows keep list order. NaN sorts last.
  std::vector<uint64_t> sort_key(n_rows);
  const unsigned int time = snapshot_col::time, key = snapshot_col::of(dyad_col::dyad);
  for (std::size_t i = 0; i < n_rows; ++i) sort_key[i] = ascending_key(row(i)[time]);
  std::vector<arma::uword> order = stable_order(sort_key);
  for (std::size_t i = 0; i < n_rows; ++i) sort_key[i] = ascending_key(row(i)[key]);
  radix_sort_by(sort_key, order);
  std::vector<uint64_t>().swap(sort_key);

  arma::Mat<double> out;
  write_intervals(
      [&](auto&& visit) {
        for (std::size_t j = 0; j < n_rows; ++j) {
          const double* next = j + 1 < n_rows ? row(order[j + 1]) : nullptr;
          visit(row(order[j]), next != nullptr && next[key] == row(order[j])[key] ? next : nullptr);
        }
      },
      n_cols, closing_time,
      [&out](arma::uword rows, arma::uword cols) {
        out.set_size(rows, cols);
        return out.memptr();
      });
  return out;
}

namespace {

// Chunks come straight from the system where it allows, so that releasing one
// returns its pages at once (memory from malloc may stay with the process).
double* map_chunk(std::size_t bytes) {
#if defined(__unix__) || defined(__APPLE__)
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<double*>(p);
#else
  return new double[bytes / sizeof(double)];
#endif
}

void unmap_chunk(double* data, std::size_t bytes) {
#if defined(__unix__) || defined(__APPLE__)
  munmap(data, bytes);
#else
  (void)bytes;
  delete[] data;
#endif
}

const std::size_t first_chunk_bytes = std::size_t(64) << 10;
const std::size_t last_chunk_bytes = std::size_t(16) << 20;
const unsigned int max_groups = 256;

}  // namespace

Dyad_snapshots::Dyad_snapshots(unsigned int n_dyads, unsigned int n_cols)
    : n_cols(n_cols),
      n_rows(0),
      block_doubles(static_cast<std::size_t>(rows_per_block) * n_cols + 1),
      dyads_per_group(std::max(1u, (n_dyads + max_groups - 1) / max_groups)),
      groups(n_dyads == 0 ? 0 : (n_dyads + dyads_per_group - 1) / dyads_per_group, Group{{}, 0, 0}),
      first_block(n_dyads, nullptr),
      last_block(n_dyads, nullptr),
      rows_in_last(n_dyads, 0),
      rows_of(n_dyads, 0),
      held_bytes(0) {}

Dyad_snapshots::~Dyad_snapshots() {
  for (Group& group : groups) release(group);
}

void Dyad_snapshots::release(Group& group) {
  for (const Chunk& chunk : group.chunks) {
    unmap_chunk(chunk.data, chunk.bytes);
    held_bytes -= chunk.bytes;
  }
  group.chunks.clear();
  group.used = group.capacity = 0;
}

double* Dyad_snapshots::new_block(unsigned int row) {
  Group& group = groups[row / dyads_per_group];
  if (group.used + block_doubles > group.capacity) {
    // Chunks double in size up to a cap; pages are resident only once written.
    std::size_t bytes = group.chunks.empty() ? first_chunk_bytes
                                             : std::min(2 * group.chunks.back().bytes, last_chunk_bytes);
    bytes = std::max(bytes, block_doubles * sizeof(double));
    group.chunks.push_back(Chunk{map_chunk(bytes), bytes});
    held_bytes += bytes;
    group.used = 0;
    group.capacity = bytes / sizeof(double);
  }
  double* block = group.chunks.back().data + group.used;
  group.used += block_doubles;
  return block;
}

// The link to the next block of a chain, kept in the block's last slot.
static inline double*& next_of(double* block, std::size_t block_doubles) {
  return *reinterpret_cast<double**>(block + block_doubles - 1);
}

double* Dyad_snapshots::append_row(unsigned int row) {
  if (first_block[row] == nullptr || rows_in_last[row] == rows_per_block) {
    double* b = new_block(row);
    next_of(b, block_doubles) = nullptr;
    if (first_block[row] == nullptr)
      first_block[row] = b;
    else
      next_of(last_block[row], block_doubles) = b;
    last_block[row] = b;
    rows_in_last[row] = 0;
  }
  ++rows_of[row];
  ++n_rows;
  return last_block[row] + static_cast<std::size_t>(rows_in_last[row]++) * n_cols;
}

void Dyad_snapshots::intervals(double closing_time, const Table_allocator& allocate) {
  int pass = 0;
  write_intervals(
      [this, &pass](auto&& visit) {
        // The first pass counts; the second writes and releases each group
        // of dyads once its last dyad is written.
        const bool writing = pass++ == 1;
        for (std::size_t dyad = 0; dyad < first_block.size(); ++dyad) {
          double* b = first_block[dyad];
          std::size_t left = rows_of[dyad];
          const double* previous = nullptr;
          while (left > 0) {
            const std::size_t here = std::min<std::size_t>(left, rows_per_block);
            for (std::size_t j = 0; j < here; ++j) {
              const double* row = b + j * n_cols;
              if (previous != nullptr) visit(previous, row);
              previous = row;
            }
            left -= here;
            b = next_of(b, block_doubles);
          }
          if (previous != nullptr) visit(previous, nullptr);
          if (writing && ((dyad + 1) % dyads_per_group == 0 || dyad + 1 == first_block.size())) {
            for (std::size_t d = dyad / dyads_per_group * dyads_per_group; d <= dyad; ++d)
              first_block[d] = last_block[d] = nullptr;
            release(groups[dyad / dyads_per_group]);
          }
        }
      },
      n_cols, closing_time,
      [&allocate](arma::uword rows, arma::uword cols) { return allocate(rows, cols); });
  n_rows = 0;
  std::fill(rows_of.begin(), rows_of.end(), 0);
}

arma::Col<unsigned int> topk_indices(const arma::Col<double>& values, unsigned int k) {
  const arma::uword n = values.n_elem;
  if (k == 0 || n == 0) return arma::Col<unsigned int>();
  if (values.has_nan()) {
    // Let the matrix library raise its own NaN error for sorting.
    const arma::uvec unused = arma::stable_sort_index(values, "descend");
    (void)unused;
  }
  const arma::uword take = std::min<arma::uword>(k, n);
  const double* x = values.memptr();
  auto before = [x](unsigned int a, unsigned int b) { return x[a] > x[b] || (x[a] == x[b] && a < b); };

  std::vector<unsigned int> pos;
  if (take * 4 >= n) {
    // Full order: stable radix sort on descending keys.
    std::vector<uint64_t> key(n);
    for (arma::uword i = 0; i < n; ++i) key[i] = ~ascending_key(x[i]);
    const std::vector<arma::uword> order = stable_order(key);
    pos.assign(order.begin(), order.begin() + take);
  } else {
    // Select the take-th largest value, then gather everything above it and the
    // earliest positions equal to it; only those are sorted.
    std::vector<double> copy(x, x + n);
    std::nth_element(copy.begin(), copy.begin() + (take - 1), copy.end(), std::greater<double>());
    const double threshold = copy[take - 1];
    std::vector<double>().swap(copy);
    arma::uword above = 0;
    for (arma::uword i = 0; i < n; ++i) above += x[i] > threshold;
    arma::uword ties = take - above;
    pos.reserve(take);
    for (arma::uword i = 0; i < n; ++i) {
      if (x[i] > threshold) {
        pos.push_back(i);
      } else if (x[i] == threshold && ties > 0) {
        pos.push_back(i);
        --ties;
      }
    }
    std::sort(pos.begin(), pos.end(), before);
  }
  return arma::Col<unsigned int>(pos.data(), take);
}

arma::Col<unsigned int> topk_heap(const arma::Col<double>& values, unsigned int k) {
  const arma::uword n = values.n_elem;
  const arma::uword take = std::min<arma::uword>(k, n);
  if (take == 0) return arma::Col<unsigned int>();
  typedef std::pair<double, unsigned int> entry;
  // Min-heap on value: the top is the smallest value held.
  auto greater_value = [](const entry& a, const entry& b) { return a.first > b.first; };
  std::priority_queue<entry, std::vector<entry>, decltype(greater_value)> heap(greater_value);
  for (arma::uword i = 0; i < n; ++i) {
    if (heap.size() < take) {
      heap.emplace(values[i], i);
    } else if (values[i] > heap.top().first) {
      heap.pop();
      heap.emplace(values[i], i);
    }
  }
  std::vector<entry> held(take);
  for (arma::uword i = take; i-- > 0;) {
    held[i] = heap.top();
    heap.pop();
  }
  std::stable_sort(held.begin(), held.end(), [](const entry& a, const entry& b) {
    return !std::isnan(a.first) && (std::isnan(b.first) || a.first > b.first);
  });
  arma::Col<unsigned int> out(take);
  for (arma::uword i = 0; i < take; ++i) out[i] = held[i].second;
  return out;
}
