// Rate_state: rates against a direct computation, the combined intensity
// gated by status and availability, baseline periods, argument checks, and
// the incremental row update against a full recomputation.
#include "rate_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "expect_failure.h"

namespace {

arma::Col<double> empty_vec() { return arma::Col<double>(); }

// Wraps each scalar baseline in a vector of one period, so tests that do not concern baseline
// periods can pass plain numbers.
Rate_state rates_on(const Current_Stat& t, const arma::Col<double>& beta_start, const arma::Col<double>& actor_start,
                    const arma::Col<double>& beta_end, const arma::Col<double>& actor_end, bool ignore,
                    double start_baseline, double end_baseline) {
  return Rate_state(t, Rate_parameters{beta_start, actor_start, beta_end, actor_end, {start_baseline}, {end_baseline}},
                    ignore);
}

// Independent recomputation of one side's linear predictor for row r.
double expected_eta(const Current_Stat& t, arma::uword r, const arma::Col<double>& beta,
                    const arma::Col<double>& actor, double baseline) {
  // Columns 3 and 4 hold the dyad's two actors, numbered from 1, hence the - 1 in the indexing
  // below.
  const unsigned f = static_cast<unsigned>(t.data(r, 3)), s = static_cast<unsigned>(t.data(r, 4));
  const unsigned n = t.n_actors;
  double offset = baseline;
  // A single actor value applies to both members of the dyad, so it enters twice: 0.1 adds 0.2 to
  // every row.
  if (actor.n_elem == 1) offset += 2 * actor[0];
  // Directed, the first n values belong to actors as sender and the next n to actors as receiver.
  // With n = 5, dyad 1->2 reads actor[0] and actor[6]. Undirected, both members read the same n
  // values.
  if (actor.n_elem > 1) offset += t.directed ? actor[f - 1] + actor[n + s - 1] : actor[f - 1] + actor[s - 1];
  double terms = 0;
  // The first seven columns describe the dyad and the terms start at column 7.
  const unsigned n_terms = t.data.n_cols - 7;
  // With no term columns only the first coefficient counts, as a constant; further ones are
  // ignored.
  if (n_terms == 0 && !beta.is_empty()) terms = beta[0];
  if (n_terms > 0 && !beta.is_empty())
    for (unsigned k = 0; k < n_terms; ++k) terms += t.data(r, 7 + k) * beta[k];
  return offset + terms;
}

// Column 1 is the status: a running interaction can only end, so availability is not consulted.
// Otherwise the start intensity applies, and it is 0 unless both availability columns (5 and 6)
// are 1 or availability is ignored.
double expected_combined(const Rate_state& s, arma::uword r) {
  const Current_Stat& t = s.table();
  if (t.data(r, 1) != 0) return s.end_intensity[r];
  if (s.ignore_availability) return s.start_intensity[r];
  return t.data(r, 5) == 1 && t.data(r, 6) == 1 ? s.start_intensity[r] : 0.0;
}

// The tolerance is relative to y when |y| exceeds 1 and absolute below that, so values near 0 do
// not demand an impossible precision.
bool close(double x, double y) { return std::abs(x - y) <= 1e-12 * std::max(1.0, std::abs(y)); }

void expect_intensities(const Rate_state& s, const arma::Col<double>& beta_start, const arma::Col<double>& actor_start,
                        const arma::Col<double>& beta_end, const arma::Col<double>& actor_end, double start_baseline,
                        double end_baseline) {
  const Current_Stat& t = s.table();
  // A failed ASSERT returns from this helper only, which protects the row loop from reading past
  // the end; the calling test continues.
  ASSERT_EQ(s.combined_intensity.n_elem, t.data.n_rows);
  for (arma::uword r = 0; r < t.data.n_rows; ++r) {
    const double es = expected_eta(t, r, beta_start, actor_start, start_baseline);
    const double ee = expected_eta(t, r, beta_end, actor_end, end_baseline);
    EXPECT_TRUE(close(s.eta_start[r], es)) << "row " << r << ": " << s.eta_start[r] << " vs " << es;
    EXPECT_TRUE(close(s.eta_end[r], ee)) << "row " << r;
    EXPECT_TRUE(close(s.start_intensity[r], std::exp(es))) << "row " << r;
    EXPECT_TRUE(close(s.end_intensity[r], std::exp(ee))) << "row " << r;
    // Compared exactly, unlike the lines above: the combined value has to be a copy of one of the
    // stored intensities or 0, so there is no rounding to allow for.
    EXPECT_EQ(s.combined_intensity[r], expected_combined(s, r)) << "row " << r;
  }
}

arma::Col<double> random_vec(std::mt19937& rng, unsigned n) {
  std::normal_distribution<double> z(0, 0.5);
  arma::Col<double> v(n);
  for (auto& x : v) x = z(rng);
  return v;
}

// Writes the term columns straight into the table, so a Rate_state that already exists does not
// see the values until its rows are updated.
void fill_terms(Current_Stat& t, std::mt19937& rng) {
  std::uniform_int_distribution<int> count(0, 4);
  for (arma::uword c = 7; c < t.data.n_cols; ++c)
    for (arma::uword r = 0; r < t.data.n_rows; ++r) t.data(r, c) = count(rng);
}

}  // namespace

TEST(RateState, InitialRatesMatchDirectComputation) {
  std::mt19937 rng(11);
  for (bool directed : {true, false}) {
    const unsigned n = 5, n_terms = 3;
    Current_Stat t(n, n_terms, directed, {});
    fill_terms(t, rng);
    // Status and availability are set before the rates are built, so the constructor itself has to
    // apply the gating. Actor 4 is made unavailable while 4->3 is running, which covers a running
    // dyad with an unavailable member.
    t.set_status(1, 2, 1);
    t.set_status(4, 3, 1);
    t.not_avail(4);
    const unsigned per_actor = directed ? 2 * n : n;
    // The four forms are no actor effects, one shared value, one value per actor and role, and a
    // start side with effects beside an end side without.
    const std::vector<std::pair<arma::Col<double>, arma::Col<double>>> actor_forms = {
        {empty_vec(), empty_vec()},
        {arma::Col<double>{0.3}, arma::Col<double>{-0.2}},
        {random_vec(rng, per_actor), random_vec(rng, per_actor)},
        {random_vec(rng, per_actor), empty_vec()},
    };
    for (const auto& actors : actor_forms)
      for (bool ignore : {false, true}) {
        const arma::Col<double> beta_start = random_vec(rng, n_terms), beta_end = random_vec(rng, n_terms);
        const Rate_state s = rates_on(t, beta_start, actors.first, beta_end, actors.second, ignore, -1.5, 0.25);
        EXPECT_EQ(s.ignore_availability, ignore);
        EXPECT_EQ(s.start_baseline, -1.5);
        EXPECT_EQ(s.end_baseline, 0.25);
        expect_intensities(s, beta_start, actors.first, beta_end, actors.second, -1.5, 0.25);
      }
    // Empty coefficient vectors add nothing (the relational model's end side).
    const Rate_state s = rates_on(t, arma::Col<double>{1, 2, 3}, empty_vec(), empty_vec(), empty_vec(), true, 0, 0);
    expect_intensities(s, arma::Col<double>{1, 2, 3}, empty_vec(), empty_vec(), empty_vec(), 0, 0);
    // With no coefficients, no actor effects and a baseline of 0, nothing is summed, so exactly 0
    // is expected, which makes the end intensity 1.
    EXPECT_TRUE(arma::all(s.eta_end == 0));
  }
}

TEST(RateState, WithoutTermColumnsTheFirstCoefficientIsAddedToEveryRow) {
  Current_Stat t(4, 0, true, {});
  const Rate_state s = rates_on(t, arma::Col<double>{0.5, 9}, arma::Col<double>{0.1}, empty_vec(), empty_vec(), false, 1, 2);
  // The sum is 0.5 from the first coefficient, 2 * 0.1 for the two actors and the baseline 1, so
  // 1.7. The second coefficient, 9, must not appear.
  EXPECT_TRUE(arma::all(arma::abs(s.eta_start - (0.5 + 0.2 + 1)) < 1e-15));
  EXPECT_TRUE(arma::all(s.eta_end == 2));
  EXPECT_TRUE(arma::all(s.end_intensity == std::exp(2.0)));
}

// The table changes status and availability; the rows it reports changed are
// handed on, as the replay does.
TEST(RateState, CombinedIntensityGatedByStatusAndAvailability) {
  // Three actors give six directed rows: 1->2, 1->3, 2->1, 2->3, 3->1, 3->2.
  Current_Stat t(3, 1, true, {});
  // Only row 0 gets a term value, so its start predictor is 0.5 while the other rows have 0 and a
  // start intensity of exp(0) = 1.
  t.set_stat(0, 7, 1);
  Rate_state s = rates_on(t, {0.5}, empty_vec(), {-1}, empty_vec(), false, 0, 0);
  const double start = std::exp(0.5), end = std::exp(-1.0);
  EXPECT_DOUBLE_EQ(s.combined_intensity[0], start);
  s.refresh_combined(t.not_avail(1));  // rows 0, 1 (from) and 2, 4 (to)
  EXPECT_EQ(s.combined_intensity[0], 0);
  EXPECT_EQ(s.combined_intensity[2], 0);
  EXPECT_EQ(s.combined_intensity[3], 1);  // 2->3 untouched
  t.set_status(1, 2, 1);                  // interacting with an unavailable actor: can still end
  s.refresh_combined({0});
  EXPECT_DOUBLE_EQ(s.combined_intensity[0], end);
  t.set_status(1, 2, 0);
  // The dyad is idle again but actor 1 is still unavailable, so the combined intensity falls from
  // the end rate to 0, not back to the start rate.
  s.update_rows(arma::Col<unsigned int>{0});
  EXPECT_EQ(s.combined_intensity[0], 0);
  s.update_rows(t.now_avail(1));
  EXPECT_DOUBLE_EQ(s.combined_intensity[0], start);
  // ignore_availability: a start is never gated.
  t.not_avail(2);
  const Rate_state ignoring = rates_on(t, {0.5}, empty_vec(), {-1}, empty_vec(), true, 0, 0);
  // Rows 0 (1->2) and 3 (2->3) both involve actor 2, who is unavailable, and still keep their
  // start rates of exp(0.5) and 1.
  EXPECT_DOUBLE_EQ(ignoring.combined_intensity[0], start);
  EXPECT_EQ(ignoring.combined_intensity[3], 1);
}

TEST(RateState, BaselinePeriodsAndTheirThreshold) {
  Current_Stat t(4, 1, true, {});
  const arma::Col<double> beta_start{0.7}, beta_end{-0.3};
  // Periods are counted from 0, and the two sides have lists of different length. Period 1 differs
  // from period 0 by about 5e-16 on both sides, a real difference in double precision but below
  // the threshold for a change.
  Rate_state s(t, Rate_parameters{beta_start, empty_vec(), beta_end, empty_vec(), {1, 1 + 5e-16, 1, -2},
                                  {2, 2 - 5e-16, 2.5}},
               false);
  // A term value changed without an update shows whether rows were recomputed.
  t.set_stat(3, 7, 5);
  // These are copies, taken before any period change, because set_period may overwrite the
  // members.
  const arma::Col<double> eta_start = s.eta_start, eta_end = s.eta_end, start_offset = s.start_offset;

  EXPECT_FALSE(s.set_period(1));
  EXPECT_TRUE(arma::all(s.eta_start == eta_start));
  EXPECT_TRUE(arma::all(s.eta_end == eta_end));
  // The baseline in force stays exactly 1 rather than taking the nearly equal value of period 1.
  EXPECT_EQ(s.start_baseline, 1);
  EXPECT_EQ(s.end_baseline, 2);

  EXPECT_TRUE(s.set_period(2));  // only the end side moves
  EXPECT_TRUE(arma::all(s.start_offset == start_offset));
  EXPECT_TRUE(arma::all(arma::abs(s.end_offset - 2.5) < 1e-15));
  EXPECT_EQ(s.end_baseline, 2.5);
  // The start baseline did not move, yet the start predictor now includes the term value set
  // above: 1 + 0.7 * 5 = 4.5. A change on one side recomputes both.
  EXPECT_DOUBLE_EQ(s.eta_start[3], 1 + 0.7 * 5);  // every row recomputed
  expect_intensities(s, beta_start, empty_vec(), beta_end, empty_vec(), 1, 2.5);

  // Each side is cut off at its own last entry: index 3 (-2) for the start and index 2 (2.5) for
  // the end.
  EXPECT_TRUE(s.set_period(7));  // past the end: the last values
  expect_intensities(s, beta_start, empty_vec(), beta_end, empty_vec(), -2, 2.5);
}

TEST(RateState, ArgumentChecks) {
  for (bool directed : {true, false}) {
    Current_Stat t(4, 2, directed, {});
    const arma::Col<double> beta{1, 2}, none;
    expect_failure_mentioning([&] { rates_on(t, {1}, none, beta, none, false, 0, 0); }, {"beta_start", "(2)", "got 1"});
    expect_failure_mentioning([&] { rates_on(t, beta, none, {1, 2, 3}, none, false, 0, 0); }, {"beta_end", "got 3"});
    // Directed needs 2n = 8 per-actor values, undirected n = 4.
    expect_failure_mentioning([&] { rates_on(t, beta, arma::Col<double>(directed ? 4 : 5), beta, none, false, 0, 0); },
                              {"actor_start", directed ? "8" : "4"});
    expect_failure_mentioning([&] { rates_on(t, beta, none, beta, arma::Col<double>(2), false, 0, 0); },
                              {"actor_end", "got 2"});
    expect_failure_mentioning([&] { Rate_state(t, Rate_parameters{beta, none, beta, none, none, {0}}, false); },
                              {"baseline_start"});

    Rate_state s = rates_on(t, beta, none, beta, none, false, 0, 0);
    // The stored predictor of row 0 is now out of date, so any recomputation of that row would be
    // visible.
    t.set_stat(0, 7, 3);
    const arma::Col<double> eta = s.eta_start;
    // The valid row 0 comes first and the invalid row second. All rows must be checked before the
    // first is recomputed, or a failed call would leave the rates half updated. The number of rows
    // is the smallest invalid index.
    expect_failure_mentioning([&] { s.update_rows(arma::Col<unsigned int>{0, t.data.n_rows}); },
                              {"Dyad row " + std::to_string(t.data.n_rows)});
    expect_failure_mentioning([&] { s.update_rows(std::vector<unsigned int>{0, 99}); }, {"Dyad row 99"});
    expect_failure_mentioning([&] { s.refresh_combined({99}); }, {"Dyad row 99"});
    EXPECT_TRUE(arma::all(s.eta_start == eta));  // row 0 was not recomputed
    EXPECT_EQ(s.start_baseline, 0);
  }
}

TEST(RateState, ClearingTheTableLeavesTheRates) {
  arma::Mat<double> m(3, 3, arma::fill::value(2));
  Current_Stat t(3, 2, true, {arma::Mat<double>(), m});
  const Rate_state s = rates_on(t, {1, 1}, arma::Col<double>(), {1, 1}, arma::Col<double>(), false, 0, 0);
  t.set_status(1, 2, 1);
  t.not_avail(3);
  // Status and availability changed without an update, so this copy still holds the intensities
  // from construction. The rates must live in vectors of their own, not in the table.
  const arma::Col<double> combined = s.combined_intensity;
  t.clear();
  EXPECT_TRUE(arma::all(s.combined_intensity == combined));
}

// After random status, availability and term changes, updating only the
// changed rows gives the same intensities as a full recomputation.
TEST(RateState, IncrementalUpdateEqualsFullRecomputation) {
  std::mt19937 rng(2024);
  for (bool directed : {true, false}) {
    for (bool ignore : {false, true}) {
      const unsigned n = 7, n_terms = 4;
      Current_Stat t(n, n_terms, directed, {});
      fill_terms(t, rng);
      const arma::Col<double> beta_start = random_vec(rng, n_terms), beta_end = random_vec(rng, n_terms);
      // The start side uses per-actor values and the end side one shared value, so both forms go
      // through the incremental path.
      const arma::Col<double> actor_start = random_vec(rng, directed ? 2 * n : n), actor_end{0.2};
      Rate_state s = rates_on(t, beta_start, actor_start, beta_end, actor_end, ignore, -0.5, 0.5);
      std::uniform_int_distribution<unsigned> actor(1, n);
      for (int step = 0; step < 300; ++step) {
        unsigned a = actor(rng), b = actor(rng);
        if (a == b) continue;
        // Collects every row touched in this step. A row left out would keep its old rates and
        // show up in the comparison after the loop.
        std::vector<unsigned> changed;
        auto add = [&changed](const arma::Col<unsigned int>& rows) { changed.insert(changed.end(), rows.begin(), rows.end()); };
        switch (rng() % 4) {
          case 0:  // a start or end: status and availability of both actors
            // Switches the status between 0 and 1, so over many steps interactions both start and
            // end.
            t.set_status(a, b, 1 - t.get_status(a, b));
            changed.push_back(t.find_from_to(a, b));
            add(t.not_avail(a));
            add(rng() % 2 ? t.not_avail(b) : t.now_avail(b));
            break;
          case 1:
            add(t.now_avail(a));
            break;
          case 2: {  // a term change on the rows of one actor
            const arma::Col<unsigned int> rows = t.find_involved(a);
            t.add_stats_to_col(rows, 7 + rng() % n_terms, 1);
            add(rows);
            break;
          }
          default: {  // a single-row change, listed twice
            const unsigned r = t.find_from_to(a, b);
            t.set_stat(r, 7 + rng() % n_terms, rng() % 3);
            // A repeated row must be harmless: its rates have to be computed afresh from the
            // table, not adjusted by a difference that would then count twice.
            changed.push_back(r);
            changed.push_back(r);
          }
        }
        // Shuffling shows that the result does not depend on the order in which changed rows are
        // passed.
        std::shuffle(changed.begin(), changed.end(), rng);
        s.update_rows(arma::Col<unsigned int>(changed));
      }
      // Built from the final table alone, so any error accumulated over the 300 updates appears as
      // a difference.
      const Rate_state fresh = rates_on(t, beta_start, actor_start, beta_end, actor_end, ignore, -0.5, 0.5);
      for (arma::uword r = 0; r < t.data.n_rows; ++r) {
        EXPECT_TRUE(close(s.eta_start[r], fresh.eta_start[r])) << "row " << r;
        EXPECT_TRUE(close(s.eta_end[r], fresh.eta_end[r])) << "row " << r;
        EXPECT_TRUE(close(s.combined_intensity[r], fresh.combined_intensity[r])) << "row " << r;
      }
      // Also checks against the direct formula, since the incremental and the full computation
      // could agree on the same wrong value.
      expect_intensities(s, beta_start, actor_start, beta_end, actor_end, -0.5, 0.5);
    }
  }
}
