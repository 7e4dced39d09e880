// tables: interval-table assembly and top-k selection.
#include "tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <queue>
#include <string>
#include <utility>
#include <vector>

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

// Stable LSD radix sort (11-bit digits) of `order` by key[order[i]]; digits
// on which all keys agree are skipped.
void radix_sort_by(const std::vector<uint64_t>& key, std::vector<arma::uword>& order) {
  const int bits = 11, passes = 6;
  const size_t n = order.size(), buckets = size_t(1) << bits, mask = buckets - 1;
  std::vector<std::pair<uint64_t, arma::uword>> items(n), buffer(n);
  std::vector<size_t> count(buckets * passes, 0);
  for (size_t i = 0; i < n; ++i) {
    items[i] = {key[order[i]], order[i]};
    for (int p = 0; p < passes; ++p) ++count[p * buckets + ((items[i].first >> (p * bits)) & mask)];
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
    for (const auto& item : items) buffer[c[(item.first >> (p * bits)) & mask]++] = item;
    items.swap(buffer);
  }
  for (size_t i = 0; i < n; ++i) order[i] = items[i].second;
}

// Positions 0..n-1 in stable ascending order of key.
std::vector<arma::uword> stable_order(const std::vector<uint64_t>& key) {
  std::vector<arma::uword> order(key.size());
  std::iota(order.begin(), order.end(), 0);
  radix_sort_by(key, order);
  return order;
}

}  // namespace

arma::Mat<double> do_call_full_cpp(Rcpp::List snapshots, double closing_time) {
  const R_xlen_t n_items = snapshots.size();
  if (n_items == 0) return arma::Mat<double>();

  // Pass 1: convert, count rows and fix the column count.
  std::vector<Rcpp::NumericMatrix> held;  // keeps converted copies alive
  std::vector<arma::Mat<double>> parts;
  held.reserve(n_items);
  parts.reserve(n_items);
  arma::uword n_rows = 0, n_cols = 0;
  bool have_cols = false;
  for (R_xlen_t i = 0; i < n_items; ++i) {
    SEXP item = snapshots[i];
    if (Rf_isNull(item)) continue;
    // Borrow R's memory: a double matrix is not copied here.
    held.emplace_back(item);
    Rcpp::NumericMatrix& m = held.back();
    parts.emplace_back(m.begin(), m.nrow(), m.ncol(), false, true);
    const arma::Mat<double>& part = parts.back();
    n_rows += part.n_rows;
    if (!have_cols && part.n_rows > 0) {
      n_cols = part.n_cols;
      have_cols = true;
    }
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

  // Pass 2: stack.
  arma::Mat<double> full(n_rows, n_cols);
  arma::uword at = 0;
  for (const auto& part : parts) {
    if (part.n_rows == 0) continue;
    full.rows(at, at + part.n_rows - 1) = part;
    at += part.n_rows;
  }

  // Order by key, then time; stable, so equal rows keep list order. NaN sorts last.
  const double* time = full.colptr(0);
  const double* key = full.colptr(1);
  std::vector<uint64_t> sort_key(n_rows);
  for (arma::uword i = 0; i < n_rows; ++i) sort_key[i] = ascending_key(time[i]);
  std::vector<arma::uword> order = stable_order(sort_key);
  for (arma::uword i = 0; i < n_rows; ++i) sort_key[i] = ascending_key(key[i]);
  radix_sort_by(sort_key, order);
  std::vector<uint64_t>().swap(sort_key);

  // Each ordered row's end and flag come from its successor of the same key.
  std::vector<double> end(n_rows), flag(n_rows);
  std::vector<arma::uword> kept;
  kept.reserve(n_rows);
  for (arma::uword j = 0; j < n_rows; ++j) {
    const arma::uword row = order[j];
    const bool has_next = j + 1 < n_rows && key[order[j + 1]] == key[row];
    end[j] = has_next ? time[order[j + 1]] : closing_time;
    flag[j] = has_next ? full(order[j + 1], 3) : 0.0;
    // Zero-length intervals are dropped; a NaN in either keeps the row.
    if (!(end[j] == time[row])) kept.push_back(j);
  }

  arma::Mat<double> out(kept.size(), n_cols + 1);
  const arma::uword n_out = kept.size();
  for (arma::uword i = 0; i < n_out; ++i) {
    out(i, 0) = end[kept[i]];
    out(i, 4) = flag[kept[i]];
  }
  // Columns: start, key, status, then payload; filled column by column.
  const arma::uword source_col[] = {0, 1, 2};
  for (arma::uword c = 0; c < 3; ++c) {
    const double* src = full.colptr(source_col[c]);
    double* dst = out.colptr(c + 1);
    for (arma::uword i = 0; i < n_out; ++i) dst[i] = src[order[kept[i]]];
  }
  for (arma::uword c = 4; c < n_cols; ++c) {
    const double* src = full.colptr(c);
    double* dst = out.colptr(c + 1);
    for (arma::uword i = 0; i < n_out; ++i) dst[i] = src[order[kept[i]]];
  }
  return out;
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
