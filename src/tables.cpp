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
#include "huge_pages.h"
#include "r_bridge.h"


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

// Stable LSD radix sort (11-bit digits, the lowest `passes` of them) of keys,
// carrying order along; digits on which all keys agree are skipped. The
// buffers are the caller's, so that repeated sorts reuse them.
template <typename Index>
void radix_sort_pairs(std::vector<uint64_t>& keys, std::vector<Index>& order, int passes,
                      std::vector<uint64_t>& key_buffer, std::vector<Index>& order_buffer, std::vector<size_t>& count) {
  const int bits = 11;
  const size_t n = keys.size(), buckets = size_t(1) << bits, mask = buckets - 1;
  key_buffer.resize(n);
  order_buffer.resize(n);
  count.assign(buckets * passes, 0);
  for (size_t i = 0; i < n; ++i)
    for (int p = 0; p < passes; ++p) ++count[p * buckets + ((keys[i] >> (p * bits)) & mask)];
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

// Stable radix sort of `order` by key[order[i]].
void radix_sort_by(const std::vector<uint64_t>& key, std::vector<arma::uword>& order) {
  std::vector<uint64_t> keys(order.size());
  for (size_t i = 0; i < order.size(); ++i) keys[i] = key[order[i]];
  std::vector<uint64_t> key_buffer;
  std::vector<arma::uword> order_buffer;
  std::vector<size_t> count;
  radix_sort_pairs(keys, order, 6, key_buffer, order_buffer, count);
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

arma::Mat<double> do_call_full_cpp(const std::vector<arma::Mat<double>>& parts, double closing_time) {
  // Count rows and fix the column count.
  std::size_t n_rows = 0;
  arma::uword n_cols = 0;
  for (const auto& part : parts) {
    n_rows += part.n_rows;
    if (n_cols == 0 && part.n_rows > 0) n_cols = part.n_cols;
  }
  if (n_rows == 0 || n_cols == 0) return arma::Mat<double>();
  for (const auto& part : parts)
    if (part.n_rows > 0 && part.n_cols != n_cols)
      bridge::fail("Inconsistent column count in do_call_full_cpp: expected " + std::to_string(n_cols) +
                   ", got " + std::to_string(part.n_cols));
  if (n_cols < 2) bridge::fail("full_mat has too few columns for sorting: " + std::to_string(n_cols));
  if (n_cols < 4)
    bridge::fail("do_call_full_cpp needs at least 4 snapshot columns (time, key, status, event flag), got " +
                 std::to_string(n_cols));

  // Stack row by row (row-major), so that each row is read in one piece.
  std::vector<double> stacked(n_rows * n_cols);
  double* next_row = stacked.data();
  for (const auto& part : parts) {
    const arma::uword rows = part.n_rows;
    const double* column_major = part.memptr();
    for (arma::uword i = 0; i < rows; ++i, next_row += n_cols)
      for (arma::uword c = 0; c < n_cols; ++c) next_row[c] = column_major[static_cast<std::size_t>(c) * rows + i];
  }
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

void Staged_cells::reset(std::vector<unsigned int> output_columns, std::size_t entries) {
  columns = std::move(output_columns);
  capacity = entries;
  rows.clear();
  rows.reserve(capacity);
  values.assign(columns.size() * capacity, 0.0);
}

void Staged_cells::flush(double* out, std::size_t n_out) {
  const std::size_t n = rows.size();
  if (n == 0) return;
  // Entries by row, stably, on as many 11-bit digits as the largest row needs.
  const std::uint64_t largest = *std::max_element(rows.begin(), rows.end());
  int passes = 1;
  while (passes < 6 && (largest >> (passes * 11)) != 0) ++passes;
  keys.assign(rows.begin(), rows.end());
  order.resize(n);
  std::iota(order.begin(), order.end(), 0u);
  radix_sort_pairs(keys, order, passes, key_buffer, order_buffer, count);
  for (std::size_t k = 0; k < columns.size(); ++k) {
    double* const to = out + static_cast<std::size_t>(columns[k]) * n_out;
    const double* const from = values_of(k);
    for (std::size_t i = 0; i < n; ++i) to[keys[i]] = from[order[i]];
  }
  rows.clear();
}

Interval_writer::Interval_writer(unsigned int n_dyads, double time0)
    : time0(time0), closing(time0), last_time(n_dyads, time0), next(n_dyads, 0), limit(n_dyads, 0), n_out(0) {}

// An interval is kept unless its end equals its start (a NaN keeps it).
static inline bool has_length(double start, double end) { return !(end == start); }

void Interval_writer::count(const std::vector<unsigned int>& rows, double t) {
  for (const unsigned int d : rows) {
    next[d] += has_length(last_time[d], t);
    last_time[d] = t;
  }
}

void Interval_writer::start(const arma::Mat<double>& table, double closing_time, const Table_allocator& allocate) {
  closing = closing_time;
  n_out = 0;
  for (std::size_t d = 0; d < next.size(); ++d) {
    const std::size_t intervals = next[d] + has_length(last_time[d], closing);
    next[d] = n_out;
    n_out += intervals;
    limit[d] = n_out;
    last_time[d] = time0;
  }
  out = allocate(n_out, table.n_cols + 2);
  prefer_huge_pages(out, n_out * (table.n_cols + 2) * sizeof(double));
  // A stage of at most 1/16 of the table's rows (and 2^19): each write of it
  // puts several consecutive rows of most dyads into each column.
  const std::size_t capacity = std::min<std::size_t>(std::size_t(1) << 19, std::max<std::size_t>(4096, n_out / 16));
  std::vector<unsigned int> value_columns{interval_col::start};
  for (unsigned int c = 0; c < table.n_cols; ++c)
    if (c != dyad_col::event) value_columns.push_back(interval_col::of(c));
  opened.reset(value_columns, capacity);
  closed.reset({interval_col::end, interval_col::of(dyad_col::event)}, capacity);
  std::vector<unsigned int> every_row(table.n_rows);
  std::iota(every_row.begin(), every_row.end(), 0u);
  open(table, every_row, time0);
}

void Interval_writer::open(const arma::Mat<double>& table, const std::vector<unsigned int>& rows, double t) {
  // A snapshot whose interval will be dropped has no row left: it is skipped.
  open_rows.clear();
  open_at.clear();
  for (const unsigned int d : rows) {
    last_time[d] = t;
    if (next[d] < limit[d]) {
      open_rows.push_back(d);
      open_at.push_back(next[d]);
    }
  }
  for (std::size_t first = 0; first < open_rows.size();) {
    if (opened.full()) opened.flush(out, n_out);
    const std::size_t n = std::min(open_rows.size() - first, opened.room());
    const std::size_t at = opened.rows.size();
    opened.rows.insert(opened.rows.end(), open_at.begin() + first, open_at.begin() + first + n);
    std::fill_n(opened.values_of(0) + at, n, t);
    unsigned int k = 1;
    for (unsigned int c = 0; c < table.n_cols; ++c) {
      if (c == dyad_col::event) continue;
      const double* from = table.colptr(c);
      double* to = opened.values_of(k++) + at;
      for (std::size_t i = 0; i < n; ++i) to[i] = from[open_rows[first + i]];
    }
    first += n;
  }
}

void Interval_writer::close(unsigned int dyad, double end, double flag) {
  if (next[dyad] >= limit[dyad]) bridge::fail("Interval table: a dyad has more intervals than counted");
  if (closed.full()) closed.flush(out, n_out);
  const std::size_t at = closed.rows.size();
  closed.values_of(0)[at] = end;
  closed.values_of(1)[at] = flag;
  closed.rows.push_back(next[dyad]++);
}

void Interval_writer::record(const arma::Mat<double>& table, const std::vector<unsigned int>& rows, double t) {
  const double* const event = table.colptr(dyad_col::event);
  for (const unsigned int d : rows)
    if (has_length(last_time[d], t)) close(d, t, event[d]);  // otherwise the open row is taken over
  open(table, rows, t);
}

void Interval_writer::finish() {
  for (std::size_t d = 0; d < next.size(); ++d) {
    if (has_length(last_time[d], closing)) close(static_cast<unsigned int>(d), closing, 0.0);
    if (next[d] != limit[d]) bridge::fail("Interval table: a dyad has fewer intervals than counted");
  }
  opened.flush(out, n_out);
  closed.flush(out, n_out);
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
