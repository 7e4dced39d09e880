// The sparse sampler's draw against brute force: at a fixed network state the
// probability of each dyad (and, in a durational model, of a start or an end
// on it) is its rate exp(b'x) over the total, with x computed here from the
// event list itself over every dyad. Frequencies of many draws under a fixed
// seed are held to a chi-square bound, and the sampler's total to the brute
// force total.
#include "simulation.h"
#include "sparse_simulation.h"
#include "stream_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

struct Row {
  unsigned int kind, s, r;
};

Stream_column column(Column_side side, Column_source source) {
  Stream_column c;
  c.side = side;
  c.source = source;
  return c;
}

Stream_column actor_column(Column_side side, Actor_quantity quantity) {
  Stream_column c = column(side, Column_source::actor_history);
  c.quantity = quantity;
  return c;
}

// Intercept, sender out-degree, receiver in-count, the dyad's count in
// history `dyad_history`, the reverse count, a sender attribute and a sparse
// dyadic covariate; with `closure` also the outgoing two-paths and the
// triangles by incoming shared partners (ties: past events, or starts).
Stream_model law_model(unsigned int n, bool durational, bool ignore_availability, bool closure = false) {
  Stream_model m;
  m.n_actors = n;
  m.durational = durational;
  m.ignore_availability = ignore_availability;
  m.risk = durational ? Stream_risk::start : Stream_risk::every;
  m.columns = {column(Column_side::sender, Column_source::constant),
               actor_column(Column_side::sender, Actor_quantity::out_degree),
               actor_column(Column_side::receiver, Actor_quantity::in_count)};
  Stream_column count = column(Column_side::dyad, Column_source::dyad_history);
  count.history = durational ? m.ended_history() : 0;
  m.columns.push_back(count);
  count.reverse = true;
  m.columns.push_back(count);
  arma::Mat<double> attribute(n, n), dyadic(n, n, arma::fill::zeros);
  for (unsigned int s = 0; s < n; ++s) attribute.row(s).fill(0.3 * s - 0.8);
  dyadic(1, 2) = 1.5;
  dyadic(3, 0) = -2;
  dyadic(n - 1, 1) = 0.7;
  m.covariates = {Covariate_spec{{}, {attribute}}, Covariate_spec{{}, {dyadic}}};
  for (const int k : {0, 1}) {
    m.columns.push_back(column(k == 0 ? Column_side::sender : Column_side::dyad, Column_source::covariate));
    m.columns.back().covariate = k;
  }
  if (closure) {
    Stream_column shared = column(Column_side::dyad, Column_source::shared_partners);
    shared.shared_kind = Shared_kind::OTP;
    m.columns.push_back(shared);
    shared.shared_kind = Shared_kind::ISP;
    shared.triangle = true;
    m.columns.push_back(shared);
  }
  return m;
}

// The state after `rows`, computed from the list alone.
struct Brute_state {
  unsigned int n;
  std::map<std::pair<unsigned int, unsigned int>, double> events, ended, ongoing;
  std::vector<double> in_count;
  std::vector<std::vector<char>> reached;
  Brute_state(unsigned int n_actors, const std::vector<Row>& rows)
      : n(n_actors), in_count(n_actors, 0), reached(n_actors, std::vector<char>(n_actors, 0)) {
    for (const Row& e : rows) {
      if (e.kind == stream_kind::event) {
        events[{e.s, e.r}] += 1;
        ongoing[{e.s, e.r}] += 1;
        in_count[e.r] += 1;
        reached[e.s][e.r] = 1;
      } else {
        ended[{e.s, e.r}] += 1;
        ongoing[{e.s, e.r}] -= 1;
      }
    }
  }
  static double at(const std::map<std::pair<unsigned int, unsigned int>, double>& m, unsigned int s, unsigned int r) {
    const auto it = m.find({s, r});
    return it == m.end() ? 0.0 : it->second;
  }
  bool busy(unsigned int a) const {
    for (unsigned int b = 0; b < n; ++b)
      if (at(ongoing, a, b) > 0 || at(ongoing, b, a) > 0) return true;
    return false;
  }
  double eta(const Stream_model& m, const arma::Col<double>& beta, unsigned int s, unsigned int r) const {
    double out_degree = 0;
    for (unsigned int b = 0; b < n; ++b) out_degree += reached[s][b];
    const auto& counts = m.durational ? ended : events;
    double two_paths = 0, shared_in = 0;
    for (unsigned int k = 0; k < n; ++k) {
      if (k == s || k == r) continue;
      two_paths += reached[s][k] && reached[k][r];
      shared_in += reached[k][s] && reached[k][r];
    }
    const double x[9] = {1,
                         out_degree,
                         in_count[r],
                         at(counts, s, r),
                         at(counts, r, s),
                         m.covariates[0].values[0](s, r),
                         m.covariates[1].values[0](s, r),
                         two_paths,
                         reached[s][r] ? shared_in : 0.0};
    double e = 0;
    for (std::size_t j = 0; j < m.columns.size(); ++j) e += beta[j] * x[j];
    return e;
  }
};

// Draws `draws` events at the state after `rows` and compares the frequency
// of each (sender, receiver, kind) with its brute-force probability.
// `eta` gives a dyad's log-rate for given coefficients (default: the law
// model's, from the brute-force state).
using Eta = std::function<double(const arma::Col<double>&, unsigned int, unsigned int)>;
void check_law(const Sparse_plan& plan, const std::vector<Row>& rows, unsigned int draws, Eta eta = nullptr) {
  const Stream_model& m = plan.model;
  const unsigned int n = m.n_actors;
  Sparse_sampler sampler(plan);
  for (const Row& e : rows) sampler.apply(e.kind, e.s, e.r);
  const Brute_state brute(n, rows);
  if (!eta)
    eta = [&](const arma::Col<double>& beta, unsigned int s, unsigned int r) { return brute.eta(m, beta, s, r); };
  // Brute-force rates of every dyad: index (s * n + r) * 2 + (end ? 1 : 0).
  std::vector<double> rate(2 * n * n, 0.0);
  double total = 0;
  for (unsigned int s = 0; s < n; ++s)
    for (unsigned int r = 0; r < n; ++r) {
      if (s == r) continue;
      const bool interacting = m.durational && Brute_state::at(brute.ongoing, s, r) > 0;
      const bool free = !m.durational || m.ignore_availability || (!brute.busy(s) && !brute.busy(r));
      if (!interacting && free) rate[(s * n + r) * 2] = std::exp(eta(plan.beta_start, s, r));
      if (interacting) rate[(s * n + r) * 2 + 1] = std::exp(eta(plan.beta_end, s, r));
      total += rate[(s * n + r) * 2] + rate[(s * n + r) * 2 + 1];
    }
  ASSERT_NEAR(sampler.total(), total, 1e-10 * total);
  std::vector<double> seen(rate.size(), 0.0);
  Sample_rng rng(20261215);
  for (unsigned int k = 0; k < draws; ++k) {
    unsigned int s = 0, r = 0, kind = 0;
    sampler.draw(rng, s, r, kind);
    ASSERT_LT(s, n);
    ASSERT_LT(r, n);
    ASSERT_NE(s, r);
    const std::size_t i = (s * n + r) * 2 + (kind == stream_kind::end ? 1 : 0);
    ASSERT_GT(rate[i], 0) << "drew " << s << " -> " << r << " kind " << kind << ", which has rate 0";
    seen[i] += 1;
  }
  // Pearson's statistic over the cells expected at least 5 times, the rest pooled.
  double chi2 = 0, pooled_seen = 0, pooled_expected = 0;
  int cells = 0;
  for (std::size_t i = 0; i < rate.size(); ++i) {
    if (rate[i] == 0) continue;
    const double expected = draws * rate[i] / total;
    if (expected < 5) {
      pooled_seen += seen[i];
      pooled_expected += expected;
      continue;
    }
    chi2 += (seen[i] - expected) * (seen[i] - expected) / expected;
    ++cells;
  }
  if (pooled_expected > 0) {
    chi2 += (pooled_seen - pooled_expected) * (pooled_seen - pooled_expected) / pooled_expected;
    ++cells;
  }
  // df = cells - 1; the bound is about the 1 - 1e-6 quantile for these df.
  const double df = cells - 1;
  EXPECT_LT(chi2, df + 7 * std::sqrt(2 * df) + 10) << "cells " << cells;
}

// Sender 0 reaches every actor but the last, whose in-count stays 0 while the
// others' are high: drawing 0's unstored receiver needs the enumeration
// after rejection from the receiver tree keeps failing.
std::vector<Row> relational_rows(unsigned int n) {
  std::vector<Row> rows;
  for (unsigned int r = 1; r + 1 < n; ++r) rows.push_back({stream_kind::event, 0, r});
  const unsigned int more[][2] = {{1, 0}, {2, 3}, {3, 2}, {2, 3}, {4, 1}, {1, 4}, {5, 2}, {3, 0}};
  for (const auto& e : more) rows.push_back({stream_kind::event, e[0], e[1]});
  return rows;
}

TEST(SparseSimulation, RelationalDrawFollowsTheRatesOfEveryDyad) {
  const unsigned int n = 7;
  Sparse_plan plan;
  plan.model = law_model(n, false, false);
  plan.beta_start = {-1.0, 0.3, 1.2, 0.8, -0.6, 0.5, 0.9};
  plan.beta_end = arma::Col<double>(7, arma::fill::zeros);
  check_law(plan, relational_rows(n), 300000);
  // Two-paths and triangles: most pairs are stored for their shared partners.
  plan.model = law_model(n, false, false, true);
  plan.beta_start = {-1.0, 0.3, 1.2, 0.8, -0.6, 0.5, 0.9, 0.7, -0.4};
  plan.beta_end = arma::Col<double>(9, arma::fill::zeros);
  check_law(plan, relational_rows(n), 300000);
}

TEST(SparseSimulation, RelationalDrawFollowsShiftsAndSums) {
  // Intercept, psABBA, psABBY, psABXB, psABXY and the degree sum, from the
  // rows: the last event A->B and each actor's partners.
  const unsigned int n = 7;
  Sparse_plan plan;
  plan.model.n_actors = n;
  plan.model.columns = {column(Column_side::sender, Column_source::constant)};
  for (const Shift shift : {Shift::BA, Shift::BY, Shift::XB, Shift::XY}) {
    plan.model.columns.push_back(column(Column_side::dyad, Column_source::last_event));
    plan.model.columns.back().shift = shift;
  }
  plan.model.columns.push_back(actor_column(Column_side::both, Actor_quantity::out_degree));
  plan.model.columns.back().out_and_in = true;
  plan.beta_start = {-2.0, 1.5, 0.7, -0.8, 0.4, 0.15};
  plan.beta_end = arma::Col<double>(6, arma::fill::zeros);
  const std::vector<Row> rows = relational_rows(n);
  const Brute_state brute(n, rows);
  const unsigned int A = rows.back().s, B = rows.back().r;
  auto degree = [&](unsigned int a) {
    double d = 0;
    for (unsigned int b = 0; b < n; ++b) d += brute.reached[a][b] + brute.reached[b][a];
    return d;
  };
  check_law(plan, rows, 300000, [&](const arma::Col<double>& beta, unsigned int s, unsigned int r) {
    const double x[6] = {1, double(s == B && r == A), double(s == B && r != A), double(r == B && s != A),
                         double(s != A && s != B && r != A && r != B), degree(s) + degree(r)};
    double e = 0;
    for (int j = 0; j < 6; ++j) e += beta[j] * x[j];
    return e;
  });
}

TEST(SparseSimulation, DurationalDrawStartsOnFreeDyadsAndEndsInteractions) {
  const unsigned int n = 8;
  // Starts 0->1, 2->3, 4->5 (actors 0..5 busy, 6 and 7 free); 0->1 ended and
  // restarted, and past ends on 6->7, 7->6 and 2->4.
  const std::vector<Row> rows = {{stream_kind::event, 0, 1}, {stream_kind::event, 6, 7}, {stream_kind::end, 6, 7},
                                 {stream_kind::event, 7, 6}, {stream_kind::end, 7, 6},   {stream_kind::event, 2, 4},
                                 {stream_kind::end, 2, 4},   {stream_kind::end, 0, 1},   {stream_kind::event, 0, 1},
                                 {stream_kind::event, 2, 3}, {stream_kind::event, 4, 5}};
  for (const bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "availability ignored" : "busy actors");
    Sparse_plan plan;
    plan.model = law_model(n, true, ignore);
    plan.beta_start = {-2.0, 0.2, 0.4, 0.7, -0.5, 0.3, 0.6};
    plan.beta_end = {0.5, -0.1, 0.2, -0.4, 0.3, -0.2, 0.4};
    check_law(plan, rows, 200000);
    plan.model = law_model(n, true, ignore, true);
    plan.beta_start = {-2.0, 0.2, 0.4, 0.7, -0.5, 0.3, 0.6, 0.8, -0.3};
    plan.beta_end = {0.5, -0.1, 0.2, -0.4, 0.3, -0.2, 0.4, -0.6, 0.5};
    check_law(plan, rows, 200000);
  }
}

}  // namespace
