// Risk-set sums kept row by row against a recomputation over every dyad after
// random changes of statistics, statuses and availability, including rates
// that jump by many orders of magnitude (the exact re-summation path), a
// design column that acts only in a later period, and each event's rank.
#include "risk_sums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct Brute {
  double s0 = 0, n = 0, higher = 0, tied = 0;
  std::vector<double> s1, s2;
};

// Sums of exp(eta - shift) over the rows at risk; `since` holds the time each
// row's interval started (it decides the period column); ranks of `event`.
Brute brute(const Current_Stat& t, const Risk_design& d, double shift, const std::vector<double>& since,
            unsigned int event) {
  const std::size_t p = d.terms.size();
  Brute b;
  b.s1.assign(p, 0);
  b.s2.assign(p * p, 0);
  std::vector<double> w(t.data.n_rows, -1);
  for (unsigned int r = 0; r < t.data.n_rows; ++r) {
    const bool risk = t.data(r, 1) == 0 && (!d.busy || (t.data(r, 5) == 1 && t.data(r, 6) == 1));
    std::vector<double> x(p);
    // Summed in the order the engine sums, so that equal rates tie exactly.
    double eta = d.intercept;
    for (std::size_t j = 0; j < p; ++j) {
      x[j] = d.lo[j] <= since[r] && since[r] < d.hi[j] ? t.data(r, 7 + d.terms[j]) : 0.0;
      if (x[j] != 0 || d.lo[j] <= since[r]) eta += d.beta[j] * x[j];
    }
    eta += d.sender_effect[static_cast<std::size_t>(t.data(r, 3)) - 1];
    eta += d.receiver_effect[static_cast<std::size_t>(t.data(r, 4)) - 1];
    if (!risk) continue;
    w[r] = std::exp(eta - shift);
    b.n += 1;
    b.s0 += w[r];
    for (std::size_t a = 0; a < p; ++a) {
      b.s1[a] += w[r] * x[a];
      for (std::size_t c = 0; c < p; ++c) b.s2[a * p + c] += w[r] * x[a] * x[c];
    }
  }
  const double we = std::max(w[event], 0.0);
  for (const double v : w)
    if (v >= 0) (v > we ? b.higher : v == we ? b.tied : b.n) += v > we || v == we ? 1 : 0;
  return b;
}

}  // namespace

TEST(RiskSums, RowUpdatesEqualARecomputationOverEveryDyad) {
  std::mt19937 rng(5);
  const unsigned int n = 12;
  for (const bool directed : {true, false}) {
    Current_Stat t(n, 2, directed, {});
    Risk_design d;
    d.risk = Risk_design::start;
    d.busy = true;
    d.terms = {0, 1, 0};
    d.lo = {-INFINITY, -INFINITY, 30};  // the third column acts in intervals from time 30 on
    d.hi = {INFINITY, INFINITY, INFINITY};
    d.beta = {0.7, -0.4, 0.3};
    d.intercept = -1;
    d.ranks = true;
    for (unsigned int a = 0; a < n; ++a) d.sender_effect.push_back(0.1 * a);
    d.receiver_effect.assign(n, 0.0);
    Risk_set_sums sums(d, t);
    sums.refresh_all(t, 0);
    const double shift = sums.record().shift;
    std::vector<double> since(t.data.n_rows, 0.0);
    double time = 0;
    for (int round = 1; round <= 80; ++round) {
      time += 1;
      std::vector<unsigned int> rows;
      for (int j = 0; j < 5; ++j) rows.push_back(rng() % t.data.n_rows);
      for (const unsigned int r : rows) {
        // Some rounds push a row's rate up by about e^28, later back down.
        t.data(r, 7) = round % 17 == 0 ? 40.0 : static_cast<double>(rng() % 4);
        t.data(r, 8) = static_cast<double>(rng() % 3);
      }
      if (round % 17 == 5)
        for (unsigned int r = 0; r < t.data.n_rows; ++r)
          if (t.data(r, 7) > 10) {
            t.data(r, 7) = 1;
            rows.push_back(r);
          }
      if (round % 4 == 0) {
        const unsigned int a = rng() % n + 1, b = a % n + 1;
        t.set_status(a, b, round % 8 == 0 ? 1 : 0);
        const arma::Col<unsigned int> moved = round % 8 == 0 ? t.not_avail(a) : t.now_avail(a);
        rows.insert(rows.end(), moved.begin(), moved.end());
        rows.push_back(t.find_from_to(a, b));
      }
      std::sort(rows.begin(), rows.end());
      rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
      sums.advance(time);
      sums.update_rows(t, rows, time);
      for (const unsigned int r : rows) since[r] = time;
      // An event half a time unit later is recorded against these sums.
      time += 0.5;
      sums.advance(time);
      const unsigned int event = rng() % t.data.n_rows;
      sums.record_events(time, {event});
      const Risk_record& rec = sums.record();
      const Brute b = brute(t, d, shift, since, event);
      const std::size_t i = rec.times.size() - 1, p = d.terms.size();
      ASSERT_EQ(rec.at_risk[i], b.n) << "round " << round;
      EXPECT_NEAR(rec.s0[i], b.s0, 1e-10 * b.s0) << "round " << round;
      for (std::size_t a = 0; a < p; ++a) {
        EXPECT_NEAR(rec.s1[i * p + a], b.s1[a], 1e-9 * (b.s0 + std::fabs(b.s1[a]))) << "round " << round;
        for (std::size_t c = 0; c < p; ++c)
          EXPECT_NEAR(rec.s2[(i * p + a) * p + c], b.s2[a * p + c], 1e-9 * (b.s0 + std::fabs(b.s2[a * p + c])));
      }
      EXPECT_EQ(rec.higher.back(), b.higher) << "round " << round;
      EXPECT_EQ(rec.tied.back(), b.tied) << "round " << round;
    }
  }
}

// The integral of S0 between event times is S0 times the time it held.
TEST(RiskSums, IntegralsFollowTheSumsInForce) {
  Current_Stat t(3, 1, true, {});
  Risk_design d;
  d.terms = {0};
  d.lo = {-INFINITY};
  d.hi = {INFINITY};
  d.beta = {1};
  Risk_set_sums sums(d, t);
  sums.refresh_all(t, 0);  // 6 dyads at rate 1
  sums.advance(2);
  t.data(0, 7) = std::log(3.0);
  sums.update_rows(t, {0}, 2);  // from time 2: one dyad at rate 3
  sums.record_events(5, {1});
  sums.finish(7);
  const Risk_record& rec = sums.record();
  ASSERT_EQ(rec.times.size(), 1u);
  EXPECT_DOUBLE_EQ(rec.integral_s0[0], (6 * 2 + 8 * 3 + 8 * 2) * std::exp(-rec.shift));
  EXPECT_DOUBLE_EQ(rec.s0[0], 8 * std::exp(-rec.shift));
  EXPECT_DOUBLE_EQ(rec.ends_before[0], 1);  // dyad 0's first interval ended at 2
  EXPECT_DOUBLE_EQ(rec.ends_at[0], 0);
}
