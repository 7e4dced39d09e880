// degree_estimates: per-dyad totals and fixed-point updates of actor degree
// parameters. Totals are floored at 1e-15 before logarithms and ratios.
#include "degree_estimates.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "arguments.h"
#include "dyads.h"
#include "estimation.h"
#include "r_bridge.h"

namespace {

// Sums observed and expected totals per dyad or per actor and turns their log ratio into new actor
// parameters. get_data_degree condenses events into a table with the column layout that
// update_degree and update_degree_directed read through actor_totals, while update_degree_fast
// works straight from per-event predictions. Actor numbers come in counted from 1 and become
// 0-based positions before they index a vector. Vector lengths are checked before the sums, which
// index the vectors in parallel.
const double total_floor = 1e-15;

// Keeps an empty total from giving log(0) or a division by zero: log(1e-15 / 2) is about -35.2. A
// NaN total stays NaN, because the comparison inside std::max is false for it.
double floored(double total) { return std::max(total, total_floor); }

// The sign is tested before the cast, which would turn -1 into a huge unsigned size.
arma::uword checked_n(int n_nodes, const std::string& routine) {
  if (n_nodes < 0) bridge::fail(routine + ": n_nodes must not be negative, got " + std::to_string(n_nodes));
  return static_cast<arma::uword>(n_nodes);
}

// Observed and expected totals of every actor as sender (out) and receiver
// (in) from the per-dyad table (sender, receiver, y total, exposure); expected
// totals weight the exposure by exp of the other member's parameter.
struct Actor_totals {
  arma::Col<double> out_obs, out_exp, in_obs, in_exp;
};

// Undirected callers pass the same vector for both estimates and then add the out and in totals of
// an actor.
Actor_totals actor_totals(const arma::Mat<double>& data, arma::uword n, const arma::Col<double>& sender_est,
                          const arma::Col<double>& receiver_est, const std::string& routine) {
  // A table without rows passes whatever its column count and leaves all totals at zero.
  if (data.n_rows > 0 && data.n_cols < 4)
    bridge::fail(routine + ": data must have 4 columns (sender, receiver, observed total, exposure), got " +
                 std::to_string(data.n_cols));
  Actor_totals t{arma::Col<double>(n, arma::fill::zeros), arma::Col<double>(n, arma::fill::zeros),
                 arma::Col<double>(n, arma::fill::zeros), arma::Col<double>(n, arma::fill::zeros)};
  for (arma::uword i = 0; i < data.n_rows; ++i) {
    arma::uword a = 0, c = 0;
    if (!actor_position(data(i, 0), n, a) || !actor_position(data(i, 1), n, c))
      bridge::fail(routine + ": row " + std::to_string(i + 1) + " of data holds an actor number outside 1.." +
                   std::to_string(n));
    const double total = data(i, 2), exposure = data(i, 3);
    t.out_obs[a] += total;
    // The actor's own parameter is left out of its expected total, so log(observed / expected) is
    // a new value for it and not a correction. A row (1, 2, 3, 0.5) with receiver parameter 0 for
    // actor 2 adds 3 to out_obs[0] and 0.5 to out_exp[0].
    t.out_exp[a] += std::exp(receiver_est[c]) * exposure;
    t.in_obs[c] += total;
    t.in_exp[c] += std::exp(sender_est[a]) * exposure;
  }
  return t;
}

// An actor number for the dyad lookup; the lookup itself checks the upper bound.
unsigned int lookup_actor(double v, const std::string& arg, arma::uword i) {
  // Written as a negated range so that NaN fails too; the upper bound is 2^32, so the cast below
  // stays within a 32-bit unsigned int.
  if (!(v >= 1.0 && v < 4294967296.0))
    bridge::fail("get_data_degree: " + arg + " must hold actor numbers from 1, position " + std::to_string(i + 1) +
                 " does not");
  return static_cast<unsigned int>(v);
}

}  // namespace

arma::Mat<double> get_data_degree(const arma::Col<double>& from, const arma::Col<double>& to,
                                  const arma::Col<double>& y, const arma::Col<double>& b, int n_nodes, bool directed) {
  const std::string routine = "get_data_degree";
  const unsigned int n = static_cast<unsigned int>(checked_n(n_nodes, routine));
  const arma::uword events = from.n_elem;
  const std::string what = "one per element of from";
  require_length(routine, "to", to.n_elem, events, what);
  require_length(routine, "y", y.n_elem, events, what);
  require_length(routine, "b", b.n_elem, events, what);
  const arma::Mat<double> dyads = directed ? combinations_directed(n) : combinations_undirected(n);
  arma::Col<double> y_total(dyads.n_rows, arma::fill::zeros), b_total(dyads.n_rows, arma::fill::zeros);
  for (arma::uword i = 0; i < events; ++i) {
    // The row number found here indexes the table built above, so find_from_to and the
    // combinations functions must agree on the order of dyads. Dyads without events keep zero
    // totals.
    const unsigned int row = find_from_to(lookup_actor(from[i], "from", i), lookup_actor(to[i], "to", i), directed, n);
    y_total[row] += y[i];
    b_total[row] += b[i];
  }
  return arma::join_rows(dyads, y_total, b_total);
}

arma::Col<double> update_degree(const arma::Mat<double>& data, arma::Col<double>& est_degree, int n_nodes,
                                bool directed) {
  const std::string routine = "update_degree";
  const arma::uword n = checked_n(n_nodes, routine);
  if (directed) {
    require_length(routine, "est_degree", est_degree.n_elem, 2 * n, "n sender then n receiver parameters");
    // The caller's vector stays unchanged in this branch; only the return value carries the new
    // parameters.
    return update_degree_directed(data, est_degree.head(n), est_degree.tail(n), n_nodes);
  }
  require_length(routine, "est_degree", est_degree.n_elem, n, "one per actor");
  // An actor's totals count the dyads where it is either member.
  const Actor_totals t = actor_totals(data, n, est_degree, est_degree, routine);
  // Mean of the old value and log(O / E), written into the caller's vector.
  for (arma::uword j = 0; j < n; ++j) {
    // The totals were completed before this loop, so overwriting est_degree here does not affect
    // the actors still to come.
    const double observed = t.out_obs[j] + t.in_obs[j], expected = t.out_exp[j] + t.in_exp[j];
    // With old value 0, observed 4 and expected 1 the result is 0.5 * (0 + 1.386) = 0.693. A
    // parameter stops moving once it equals the log ratio.
    est_degree[j] = 0.5 * (est_degree[j] + std::log(floored(observed) / floored(expected)));
  }
  return est_degree;
}

arma::Col<double> update_degree_directed(const arma::Mat<double>& data, const arma::Col<double>& out_est,
                                         const arma::Col<double>& in_est, int n_nodes) {
  const std::string routine = "update_degree_directed";
  const arma::uword n = checked_n(n_nodes, routine);
  require_length(routine, "out_est", out_est.n_elem, n, "one sender parameter per actor");
  require_length(routine, "in_est", in_est.n_elem, n, "one receiver parameter per actor");
  const Actor_totals t = actor_totals(data, n, out_est, in_est, routine);
  // Senders fill the first half and receivers the second: with n = 3, actor 2 has its sender
  // parameter at index 1 and its receiver parameter at index 4.
  arma::Col<double> est(2 * n);
  for (arma::uword j = 0; j < n; ++j) {
    est[j] = std::log(t.out_obs[j] / floored(t.out_exp[j]));
    est[n + j] = std::log(t.in_obs[j] / floored(t.in_exp[j]));
  }
  return est;
}

arma::Col<double> update_degree_fast(const arma::Col<double>& from_v, const arma::Col<double>& to_v,
                                     const arma::Col<double>& event_v, const arma::Col<double>& prediction_v,
                                     const arma::Col<double>& weights, arma::Col<double> est_degree,
                                     unsigned int n_nodes, bool directed, bool sender_side) {
  // The product is taken in 64 bits, as 2 * 3000000000 would wrap to 1705032704 in 32 bits.
  arguments::check_matrix_size((directed ? 2 : 1) * static_cast<std::uint64_t>(n_nodes), 1,
                               "The degree vector for n_nodes = " + std::to_string(n_nodes));
  const arma::uword m = from_v.n_elem, n = n_nodes;
  if (to_v.n_elem != m || event_v.n_elem != m || prediction_v.n_elem != m)
    bridge::fail("from_v, to_v, event_v, and prediction_v must have the same length.");
  if (!weights.is_empty() && weights.n_elem != m)
    bridge::fail("weights vector must either be empty or match the length of other inputs.");
  const arma::uword expected_size = directed ? 2 * n : n;
  if (est_degree.n_elem != expected_size)
    bridge::fail("est_degree has incorrect size. Expected " + std::to_string(expected_size) + " but got " +
                 std::to_string(est_degree.n_elem));
  // Without events this is true for empty weights as well, but then no loop reads a weight.
  const bool weighted = weights.n_elem == m;
  arma::Col<double> observed(n, arma::fill::zeros), predicted(n, arma::fill::zeros);
  if (directed) {
    // Only the chosen side is summed, so the other half of est_degree is returned as it came.
    const arma::Col<double>& actors = sender_side ? from_v : to_v;
    for (arma::uword k = 0; k < m; ++k) {
      arma::uword a = 0;
      if (!actor_position(actors[k], n, a))
        bridge::fail(sender_side ? "Sender index out of bounds in update_degree_fast."
                                 : "Receiver index out of bounds in update_degree_fast.");
      const double w = weighted ? weights[k] : 1.0;
      observed[a] += event_v[k] * w;
      predicted[a] += prediction_v[k] * w;
    }
    const arma::uword first = sender_side ? 0 : n;
    // The log ratio is added to the current value instead of replacing it: observed 6 against
    // predicted 3 adds log 2 = 0.693. An actor with both totals zero has ratio 1 after flooring
    // and does not move.
    for (arma::uword j = 0; j < n; ++j) est_degree[first + j] += std::log(floored(observed[j]) / floored(predicted[j]));
  } else {
    for (arma::uword k = 0; k < m; ++k) {
      // Both actors are checked: either one may lie outside 1..n.
      arma::uword a = 0, c = 0;
      if (!actor_position(from_v[k], n, a) || !actor_position(to_v[k], n, c))
        bridge::fail("Node index out of bounds in update_degree_fast (undirected).");
      const double w = weighted ? weights[k] : 1.0;
      observed[a] += event_v[k] * w;
      observed[c] += event_v[k] * w;
      predicted[a] += prediction_v[k] * w;
      predicted[c] += prediction_v[k] * w;
    }
    // Each event counted for both of its actors, so both move. At half the log ratio, two actors
    // with observed 6 and predicted 3 gain 0.347 each, which together is the full 0.693.
    for (arma::uword j = 0; j < n; ++j) est_degree[j] += 0.5 * std::log(floored(observed[j]) / floored(predicted[j]));
  }
  return est_degree;
}
