// time_utils: step-function integrals, slice exposures and union segment bounds.
#include "time_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "r_bridge.h"

namespace {

// Computes integrals of step functions, event counts and exposures per time slice, and the
// non-overlapping segments covered by a pair's intervals. Integrals run in two stages: piece
// numbers are validated and truncated, then summed over raw arrays without further bounds tests,
// so the order matters. The code relies on bridge::fail not returning, since the statements after
// a failed check assume that it held.
std::string num(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", x);
  return buf;
}

// Validates one pair of piece numbers against k values and nb boundaries and
// returns them truncated; `where` prefixes the message (e.g. "row 3: ").
std::pair<long, long> checked_pieces(double piece_from, double piece_to, arma::uword k, arma::uword nb,
                                     const std::string& where) {
  // Must come first: comparisons with NaN are false, so a NaN would pass the range tests below and
  // reach the cast.
  if (!std::isfinite(piece_from) || !std::isfinite(piece_to))
    bridge::fail(where + "piece_from and piece_to must be finite piece numbers");
  // Range checks on the truncated doubles: only numbers known to lie in
  // 1..k are converted, so no value outside a long's range is ever cast.
  const double from = std::trunc(piece_from), to = std::trunc(piece_to), n_values = static_cast<double>(k);
  // Truncation comes before the test, so with three values 3.9 counts as piece 3 and is accepted,
  // while 0.9 becomes 0 and fails.
  if (from < 1 || from > n_values)
    bridge::fail(where + "piece_from must be a piece number between 1 and the number of values (" +
                 std::to_string(k) + "), got " + num(piece_from));
  if (to < 1 || to > n_values)
    bridge::fail(where + "piece_to must be a piece number between 1 and the number of values (" +
                 std::to_string(k) + "), got " + num(piece_to));
  const long i = static_cast<long>(from), j = static_cast<long>(to);
  if (i > j) bridge::fail(where + "piece_from must not be after piece_to");
  // The highest boundary read is b[j - 2], hence j - 1 boundaries for piece j. An interval inside
  // one piece reads none, so b may then be empty.
  if (i < j && static_cast<long>(nb) < j - 1)
    bridge::fail(where + "the boundaries hold " + std::to_string(nb) + " values, but piece " +
                 std::to_string(j) + " needs " + std::to_string(j - 1));
  return {i, j};
}

// Sums head, whole middle pieces and tail. With b = {2, 5}, v = {1, 3, 2} and the interval 1 to 6
// over pieces 1 to 3: (2 - 1) * 1 + (5 - 2) * 3 + (6 - 5) * 2 = 12. Nothing here checks that
// t_from and t_to lie in the pieces named.
double integrate_checked(const double* b, const double* v, double t_from, double t_to, long i, long j) {
  if (i == j) return (t_to - t_from) * v[i - 1];
  double total = (b[i - 1] - t_from) * v[i - 1];
  for (long m = i + 1; m < j; ++m) total += (b[m - 1] - b[m - 2]) * v[m - 1];
  return total + (t_to - b[j - 2]) * v[j - 1];
}

// Only a shorter vector fails; extra elements of a longer one are ignored.
void check_length(arma::uword n, arma::uword have, const std::string& fn, const std::string& arg,
                  const std::string& first) {
  if (have < n)
    bridge::fail(fn + ": " + arg + " has " + std::to_string(have) + " elements, fewer than " + first + " (" +
                 std::to_string(n) + ")");
}

}  // namespace

double integrate_step_function(const arma::Col<double>& b, const arma::Col<double>& v, double t_from,
                               double t_to, double piece_from, double piece_to) {
  const auto ij = checked_pieces(piece_from, piece_to, v.n_elem, b.n_elem, "");
  return integrate_checked(b.memptr(), v.memptr(), t_from, t_to, ij.first, ij.second);
}

// Integrates the same step function v, b over one interval per row. One invalid row fails the
// whole call.
arma::Col<double> get_time_offset(const arma::Col<double>& piece_from, const arma::Col<double>& piece_to,
                                  const arma::Col<double>& t_from, const arma::Col<double>& t_to,
                                  const arma::Col<double>& v, const arma::Col<double>& b) {
  const arma::uword n = piece_from.n_elem;
  check_length(n, piece_to.n_elem, "get_time_offset", "piece_to", "piece_from");
  check_length(n, t_from.n_elem, "get_time_offset", "t_from", "piece_from");
  check_length(n, t_to.n_elem, "get_time_offset", "t_to", "piece_from");
  arma::Col<double> out(n);
  for (arma::uword k = 0; k < n; ++k) {
    bridge::check_interrupt();
    const auto ij = checked_pieces(piece_from[k], piece_to[k], v.n_elem, b.n_elem,
                                   "get_time_offset: row " + std::to_string(k + 1) + ": ");
    out[k] = integrate_checked(b.memptr(), v.memptr(), t_from[k], t_to[k], ij.first, ij.second);
  }
  return out;
}

arma::Mat<double> get_data_time_alt(const arma::Col<double>& slice_from, const arma::Col<double>& slice_to,
                                    const arma::Col<double>& t_from, const arma::Col<double>& t_to,
                                    const arma::Col<double>& weight, const arma::Col<double>& count, int n_slices,
                                    const arma::Col<double>& e, bool include_first) {
  // Returns a 0 x 0 matrix before any length is checked.
  if (n_slices < 1) return arma::Mat<double>();
  const arma::uword n = slice_from.n_elem;
  const char* fn = "get_data_time_alt";
  check_length(n, slice_to.n_elem, fn, "slice_to", "slice_from");
  check_length(n, t_from.n_elem, fn, "t_from", "slice_from");
  check_length(n, t_to.n_elem, fn, "t_to", "slice_from");
  check_length(n, weight.n_elem, fn, "weight", "slice_from");
  check_length(n, count.n_elem, fn, "count", "slice_from");

  const int k = include_first ? n_slices : n_slices - 1;
  // s is the slice held in the table's first row, so slice p is stored at index p - s.
  const int s = include_first ? 1 : 2;
  const long n_ends = static_cast<long>(e.n_elem);
  arguments::check_matrix_size(static_cast<std::uint64_t>(k), 3,
                               "The slice table for n_slices = " + std::to_string(n_slices));
  arma::Col<double> counts(k, arma::fill::zeros), exposure(k, arma::fill::zeros);

  for (arma::uword r = 0; r < n; ++r) {
    const double a = slice_from[r], z = slice_to[r], w = weight[r];
    const std::string where = std::string(fn) + ": row " + std::to_string(r + 1) + ": ";
    if (!std::isfinite(a) || !std::isfinite(z) || a < 1 || z < 1 || a > n_slices || z > n_slices)
      bridge::fail(where + "slice_from and slice_to must be slice numbers between 1 and n_slices (" +
                   std::to_string(n_slices) + ")");
    if (a > z) bridge::fail(where + "slice_from must not be after slice_to");
    // With the first slice left out, a row ending there has no place in the table, so its count is
    // dropped along with its exposure.
    if (!include_first && z == 1) continue;
    const int q = static_cast<int>(z - s);
    if (q < 0) continue;
    if (a == z) {
      exposure[q] += (t_to[r] - t_from[r]) * w;
    } else {
      // Highest slice end this row reads: the head's e[a-1] and the tail's e[z-2].
      const bool head = include_first || a != 1;
      // Checked before the reads below; -1 means that part reads no slice end. For slices 2 to 4
      // the head needs e[1] and the tail e[2], so e must hold three ends.
      const long need = std::max(head ? static_cast<long>(a - 1) : -1L, z > 1.5 ? static_cast<long>(z - 2) : -1L);
      if (need >= n_ends)
        bridge::fail(where + "e holds " + std::to_string(n_ends) + " slice ends, but this row needs " +
                     std::to_string(need + 1));
      // Splits the row's time at the slice ends. With e = {10, 20, 30}, weight 1, the first slice
      // included and a row from 4 to 25 over slices 1 to 3, the head gives 10 - 4 = 6, the middle
      // 20 - 10 = 10 and the tail 25 - 20 = 5, together 21.
      if (head) exposure[static_cast<int>(a) - s] += (e[static_cast<int>(a - 1)] - t_from[r]) * w;
      if (std::fabs(z - a) > 1e-6)
        for (int p = static_cast<int>(a + 1) - 1; p + 1 <= z - 1; ++p)
          exposure[p + 1 - s] += (e[p] - e[p - 1]) * w;
      double u = t_to[r];
      if (z > 1.5) u -= e[static_cast<int>(z - 2)];
      exposure[q] += u * w;
    }
    // The whole count goes to the slice the row ends in, unweighted, however many slices its
    // exposure spans.
    counts[q] += count[r];
  }

  arma::Mat<double> out(k, 3);
  // Numbers the table's rows from 1; without the first slice, number 1 stands for slice 2.
  for (int m = 0; m < k; ++m) out(m, 0) = m + 1;
  if (k > 0) {  // columns of a table without rows have no storage to view
    out.col(1) = counts;
    out.col(2) = exposure;
  }
  return out;
}

// Cuts a pair's covered time at each start and end instead of merging it: intervals 1 to 5 and 3
// to 8 give 1 to 3, 3 to 5 and 5 to 8.
Union_segments get_union_bounds(const arma::Col<int>& pair_id, const arma::Col<double>& start,
                                const arma::Col<double>& end) {
  if (pair_id.n_elem != start.n_elem || pair_id.n_elem != end.n_elem)
    bridge::fail("All input vectors to get_union_bounds must have the same length.");
  // Points per pair: (time, +1 for a start, -1 for an end); pairs ascending.
  std::map<int, std::vector<std::pair<double, int>>> points;
  for (arma::uword r = 0; r < pair_id.n_elem; ++r) {
    // A NaN would break the ordering that the sort below depends on.
    if (std::isnan(start[r]) || std::isnan(end[r]))
      bridge::fail("get_union_bounds: start and end must not be NA or NaN (row " + std::to_string(r + 1) + ")");
    auto& list = points[pair_id[r]];
    list.emplace_back(start[r], +1);
    list.emplace_back(end[r], -1);
  }
  Union_segments out;
  for (auto& entry : points) {
    auto& list = entry.second;
    // By time; at equal times the -1 (end) point first.
    std::sort(list.begin(), list.end());
    int active = 0;
    double previous = -1;
    for (const auto& point : list) {
      // No segment is written across a gap, where active is 0, nor between points at equal times.
      if (active > 0 && previous != -1 && point.first > previous) {
        out.pair_id.push_back(entry.first);
        out.grid_start.push_back(previous);
        out.grid_end.push_back(point.first);
      }
      // Updated after the segment is written, because a point changes only the coverage that
      // follows it.
      active += point.second;
      previous = point.first;
    }
  }
  return out;
}
