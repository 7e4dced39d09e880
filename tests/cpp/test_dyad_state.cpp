// Current_Stat: layout and row lists, lookups and their errors, covariate
// columns, availability, intensities against a direct computation, and the
// incremental intensity update against a full recomputation.
#include "dyad_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "expect_failure.h"

namespace {

typedef std::vector<unsigned int> Rows;

Rows as_vector(const arma::Col<unsigned int>& x) { return Rows(x.begin(), x.end()); }

arma::Col<double> empty_vec() { return arma::Col<double>(); }

// Independent recomputation of one side's linear predictor for row r.
double expected_eta(const Current_Stat& t, arma::uword r, const arma::Col<double>& beta,
                    const arma::Col<double>& actor, double baseline) {
  const unsigned f = static_cast<unsigned>(t.data(r, 3)), s = static_cast<unsigned>(t.data(r, 4));
  const unsigned n = t.n_actors;
  double offset = baseline;
  if (actor.n_elem == 1) offset += 2 * actor[0];
  if (actor.n_elem > 1) offset += t.directed ? actor[f - 1] + actor[n + s - 1] : actor[f - 1] + actor[s - 1];
  double terms = 0;
  const unsigned n_terms = t.data.n_cols - 7;
  if (n_terms == 0 && !beta.is_empty()) terms = beta[0];
  if (n_terms > 0 && !beta.is_empty())
    for (unsigned k = 0; k < n_terms; ++k) terms += t.data(r, 7 + k) * beta[k];
  return offset + terms;
}

double expected_combined(const Current_Stat& t, arma::uword r) {
  if (t.data(r, 1) != 0) return t.end_intensity[r];
  if (t.ignore_availability) return t.start_intensity[r];
  return t.data(r, 5) == 1 && t.data(r, 6) == 1 ? t.start_intensity[r] : 0.0;
}

bool close(double x, double y) { return std::abs(x - y) <= 1e-12 * std::max(1.0, std::abs(y)); }

void expect_intensities(const Current_Stat& t, const arma::Col<double>& beta_start, const arma::Col<double>& actor_start,
                        const arma::Col<double>& beta_end, const arma::Col<double>& actor_end, double start_baseline,
                        double end_baseline) {
  ASSERT_EQ(t.combined_intensity.n_elem, t.data.n_rows);
  for (arma::uword r = 0; r < t.data.n_rows; ++r) {
    const double es = expected_eta(t, r, beta_start, actor_start, start_baseline);
    const double ee = expected_eta(t, r, beta_end, actor_end, end_baseline);
    EXPECT_TRUE(close(t.eta_start[r], es)) << "row " << r << ": " << t.eta_start[r] << " vs " << es;
    EXPECT_TRUE(close(t.eta_end[r], ee)) << "row " << r;
    EXPECT_TRUE(close(t.start_intensity[r], std::exp(es))) << "row " << r;
    EXPECT_TRUE(close(t.end_intensity[r], std::exp(ee))) << "row " << r;
    EXPECT_EQ(t.combined_intensity[r], expected_combined(t, r)) << "row " << r;
  }
}

arma::Col<double> random_vec(std::mt19937& rng, unsigned n) {
  std::normal_distribution<double> z(0, 0.5);
  arma::Col<double> v(n);
  for (auto& x : v) x = z(rng);
  return v;
}

void fill_terms(Current_Stat& t, std::mt19937& rng) {
  std::uniform_int_distribution<int> count(0, 4);
  for (arma::uword c = 7; c < t.data.n_cols; ++c)
    for (arma::uword r = 0; r < t.data.n_rows; ++r) t.data(r, c) = count(rng);
}

}  // namespace

TEST(CurrentStat, SmallDirectedLayoutAndAvailability) {
  Current_Stat t(3, 2, true, {});
  ASSERT_EQ(t.data.n_rows, 6u);
  ASSERT_EQ(t.data.n_cols, 9u);
  const arma::Mat<double> expected_fixed = {{1, 0, 0, 1, 2, 1, 1}, {2, 0, 0, 1, 3, 1, 1}, {3, 0, 0, 2, 1, 1, 1},
                                            {4, 0, 0, 2, 3, 1, 1}, {5, 0, 0, 3, 1, 1, 1}, {6, 0, 0, 3, 2, 1, 1}};
  EXPECT_TRUE(arma::all(arma::vectorise(t.data.cols(0, 6) == expected_fixed)));
  EXPECT_TRUE(arma::all(arma::vectorise(t.data.cols(7, 8) == 0)));
  EXPECT_EQ(as_vector(t.find_from(2)), Rows({2, 3}));
  EXPECT_EQ(as_vector(t.find_to(2)), Rows({0, 5}));
  EXPECT_EQ(as_vector(t.find_involved(2)), Rows({0, 2, 3, 5}));
  EXPECT_EQ(t.find_from_to(3, 1), 4u);
  EXPECT_TRUE(t.combined_intensity.is_empty());

  EXPECT_EQ(as_vector(t.not_avail(2)), Rows({2, 3, 0, 5}));
  const std::vector<double> col5 = {1, 1, 0, 0, 1, 1}, col6 = {0, 1, 1, 1, 1, 0};
  for (arma::uword r = 0; r < 6; ++r) {
    EXPECT_EQ(t.data(r, 5), col5[r]) << r;
    EXPECT_EQ(t.data(r, 6), col6[r]) << r;
  }
  EXPECT_EQ(as_vector(t.now_avail(2)), Rows({2, 3, 0, 5}));
  EXPECT_TRUE(arma::all(arma::vectorise(t.data.cols(5, 6) == 1)));
}

TEST(CurrentStat, SmallUndirectedLayout) {
  Current_Stat t(3, 0, false, {});
  ASSERT_EQ(t.data.n_rows, 3u);
  EXPECT_EQ(t.find_from(3).n_elem, 0u);
  EXPECT_EQ(t.find_to(1).n_elem, 0u);
  EXPECT_EQ(as_vector(t.find_involved(1)), Rows({0, 1}));
  EXPECT_EQ(as_vector(t.find_involved(3)), Rows({1, 2}));
  EXPECT_EQ(t.find_from_to(3, 2), 2u);
  EXPECT_EQ(t.find_from_to(2, 3), 2u);
  // Column 5 belongs to the smaller actor.
  EXPECT_EQ(as_vector(t.not_avail(2)), Rows({2, 0}));
  EXPECT_EQ(t.data(2, 5), 0);
  EXPECT_EQ(t.data(0, 6), 0);
  EXPECT_EQ(t.data(1, 5) * t.data(1, 6), 1);
}

// Row lists and first/second actors recomputed from the actor columns.
TEST(CurrentStat, RowListsAndLookupsAgreeWithActorColumns) {
  for (bool directed : {true, false}) {
    for (unsigned n = 2; n <= 6; ++n) {
      Current_Stat t(n, 1, directed, {});
      ASSERT_EQ(t.data.n_rows, directed ? n * (n - 1) : n * (n - 1) / 2);
      for (unsigned a = 1; a <= n; ++a) {
        Rows from, to, involved;
        for (unsigned r = 0; r < t.data.n_rows; ++r) {
          if (t.data(r, 3) == a) from.push_back(r);
          if (t.data(r, 4) == a) to.push_back(r);
          if (t.data(r, 3) == a || t.data(r, 4) == a) involved.push_back(r);
        }
        EXPECT_EQ(as_vector(t.rows_from[a - 1]), from);
        EXPECT_EQ(as_vector(t.rows_to[a - 1]), to);
        EXPECT_EQ(as_vector(t.rows_involved[a - 1]), involved);
      }
      for (unsigned r = 0; r < t.data.n_rows; ++r) {
        EXPECT_EQ(t.data(r, 0), r + 1);
        EXPECT_EQ(t.first_actor[r] + 1, t.data(r, 3));
        EXPECT_EQ(t.second_actor[r] + 1, t.data(r, 4));
        if (!directed) {
          EXPECT_LT(t.data(r, 3), t.data(r, 4));
        }
        const unsigned f = static_cast<unsigned>(t.data(r, 3)), s = static_cast<unsigned>(t.data(r, 4));
        EXPECT_EQ(t.find_from_to(f, s), r);
        if (!directed) {
          EXPECT_EQ(t.find_from_to(s, f), r);
        }
      }
    }
  }
}

TEST(CurrentStat, LookupAndPerDyadErrors) {
  Current_Stat t(3, 1, true, {});
  const std::string node_range = "Node index must be between 1 and n_nodes";
  const std::string self_loop = "Self-loops are not allowed.";
  const std::string out_of_bounds = "Node index out of bounds.";
  expect_failure([&] { t.find_from(0); }, node_range);
  expect_failure([&] { t.find_from(4); }, node_range);
  expect_failure([&] { t.find_to(4); }, node_range);
  expect_failure([&] { t.find_involved(0); }, node_range);
  expect_failure([&] { t.not_avail(4); }, node_range);
  expect_failure([&] { t.now_avail(0); }, node_range);
  expect_failure([&] { t.find_from_to(2, 2); }, self_loop);
  expect_failure([&] { t.find_from_to(0, 0); }, self_loop);  // self-loop test comes first
  expect_failure([&] { t.find_from_to(0, 1); }, out_of_bounds);
  expect_failure([&] { t.find_from_to(1, 4); }, out_of_bounds);
  expect_failure([&] { t.set_status(1, 4, 1); }, out_of_bounds);
  expect_failure([&] { t.get_status(2, 2); }, self_loop);
  expect_failure([&] { t.set_event(4, 1); }, out_of_bounds);
  expect_failure([&] { t.reset_event(3, 3); }, self_loop);
  expect_failure([&] { t.find_from_tos({1, 2}, {2}); }, "froms and tos must have same length");
  expect_failure([&] { t.find_from_tos({1, 2}, {2, 2}); }, self_loop);
  EXPECT_EQ(as_vector(t.find_from_tos({1, 3, 2}, {2, 1, 3})), Rows({0, 4, 3}));
}

TEST(CurrentStat, ConstructionErrors) {
  expect_failure_mentioning([] { Current_Stat(1, 2, true, {}); }, {"at least two actors", "n_actors = 1"});
  expect_failure_mentioning([] { Current_Stat(0, 0, false, {}); }, {"at least two actors", "n_actors = 0"});
  // 30000 directed actors: 899,970,000 dyads x 17 columns overflow 32-bit indexing.
  expect_failure_mentioning([] { Current_Stat(30000, 10, true, {}); }, {"30000 actors", "10 terms", "4294967295"});
  expect_failure_mentioning([] { Current_Stat(70000, 0, false, {}); }, {"70000 actors", "0 terms"});
  expect_failure_mentioning([] { Current_Stat(3, 0x7fffffff, false, {}); }, {"3 actors", "2147483647 terms"});
  // An n x n matrix at an index without a term column.
  expect_failure_mentioning([] { Current_Stat(3, 1, true, {arma::Mat<double>(), arma::Mat<double>(3, 3)}); },
                            {"Covariate matrix 2", "only 1 terms"});
  // Without terms no matrix is applied; other shapes beyond the terms are kept.
  EXPECT_NO_THROW(Current_Stat(3, 0, true, {arma::Mat<double>(3, 3, arma::fill::ones)}));
  EXPECT_NO_THROW(Current_Stat(3, 1, true, {arma::Mat<double>(), arma::Mat<double>(2, 2)}));
  EXPECT_NO_THROW(Current_Stat(2, 0, false, {}));
}

TEST(CurrentStat, CovariateColumnsReadTheActorMatrix) {
  arma::Mat<double> m(3, 3);
  for (unsigned i = 0; i < 3; ++i)
    for (unsigned j = 0; j < 3; ++j) m(i, j) = 10 * (i + 1) + (j + 1);
  for (bool directed : {true, false}) {
    Current_Stat t(3, 3, directed, {m, arma::Mat<double>(2, 2, arma::fill::ones), arma::Mat<double>()});
    for (arma::uword r = 0; r < t.data.n_rows; ++r) {
      EXPECT_EQ(t.data(r, 7), 10 * t.data(r, 3) + t.data(r, 4));  // undirected: upper triangle
      EXPECT_EQ(t.data(r, 8), 0);
      EXPECT_EQ(t.data(r, 9), 0);
    }
  }
}

TEST(CurrentStat, UpdateExogenousReturnValues) {
  const arma::Mat<double> m(3, 3, arma::fill::ones);
  arma::Mat<double> changed = m;
  changed(0, 1) = 7;
  Current_Stat t(3, 2, true, {m, arma::Mat<double>()});
  struct Case {
    unsigned k;
    arma::Mat<double> matrix;
    bool result;
    double row0_col;  // value of the term column on row 0 (dyad 1->2) afterwards
  };
  const std::vector<Case> cases = {
      {0, m, false, 1},                             // identical
      {0, changed, true, 7},                        // changed and n x n
      {0, arma::Mat<double>(2, 2), false, 7},       // stored, column untouched
      {0, changed, true, 7},                        // differs from the stored 2 x 2
      {1, arma::Mat<double>(0, 4), false, 0},       // both empty
      {1, arma::Mat<double>(3, 3, arma::fill::zeros), true, 0},
      {2, changed, false, 0},                       // no such index
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.update_exogenous(c.k, c.matrix), c.result) << "term " << c.k;
    if (c.k < 2) {
      EXPECT_EQ(t.data(0, 7 + c.k), c.row0_col) << "term " << c.k;
    }
  }
  EXPECT_EQ(t.exogenous[1].n_rows, 3u);
  // A stored index beyond the term columns: stored, true, no column written.
  Current_Stat u(3, 1, true, {arma::Mat<double>(), arma::Mat<double>(2, 2)});
  EXPECT_TRUE(u.update_exogenous(1, m));
  EXPECT_TRUE(arma::all(u.data.col(7) == 0));
  // Replacing the whole vector rewrites every n x n column; an n x n matrix
  // beyond the last term is refused before anything changes.
  t.update_exogenous(std::vector<arma::Mat<double>>{arma::Mat<double>(3, 3, arma::fill::value(4)), arma::Mat<double>()});
  EXPECT_TRUE(arma::all(t.data.col(7) == 4));
  expect_failure_mentioning([&] { t.update_exogenous(std::vector<arma::Mat<double>>{m, m, m}); }, {"Covariate matrix 3"});
  EXPECT_TRUE(arma::all(t.data.col(7) == 4));
  EXPECT_EQ(t.exogenous.size(), 2u);
}

TEST(CurrentStat, TermValueSettersAndTheirChecks) {
  Current_Stat t(3, 2, true, {});
  t.set_stat(5, 8, 2.5);
  t.add_stats_to_col({0, 5, 5}, 8, 1);
  t.set_stats_in_col({1, 2}, 7, -1);
  t.add_stats_to_col({}, 99, 1);  // empty lists do nothing
  t.set_stats_in_col({}, 99, 1);
  EXPECT_EQ(t.data(5, 8), 4.5);
  EXPECT_EQ(t.data(0, 8), 1);
  EXPECT_EQ(t.data(1, 7) + t.data(2, 7), -2);
  const arma::Mat<double> before = t.data;
  expect_failure_mentioning([&] { t.set_stat(6, 7, 1); }, {"Dyad row 6", "6 rows"});
  expect_failure_mentioning([&] { t.set_stat(0, 9, 1); }, {"Column 9", "9 columns"});
  expect_failure_mentioning([&] { t.add_stats_to_col({0, 1, 6}, 7, 1); }, {"Dyad row 6"});
  expect_failure_mentioning([&] { t.set_stats_in_col({0, 7}, 7, 1); }, {"Dyad row 7"});
  expect_failure_mentioning([&] { t.add_stats_to_col({0}, 9, 1); }, {"Column 9"});
  EXPECT_TRUE(arma::all(arma::vectorise(t.data == before)));  // rows before the bad one untouched
}

TEST(CurrentStat, InitializedIntensitiesMatchDirectComputation) {
  std::mt19937 rng(11);
  for (bool directed : {true, false}) {
    const unsigned n = 5, n_terms = 3;
    Current_Stat t(n, n_terms, directed, {});
    fill_terms(t, rng);
    t.set_status(1, 2, 1);
    t.set_status(4, 3, 1);
    t.not_avail(4);
    const unsigned per_actor = directed ? 2 * n : n;
    const std::vector<std::pair<arma::Col<double>, arma::Col<double>>> actor_forms = {
        {empty_vec(), empty_vec()},
        {arma::Col<double>{0.3}, arma::Col<double>{-0.2}},
        {random_vec(rng, per_actor), random_vec(rng, per_actor)},
        {random_vec(rng, per_actor), empty_vec()},
    };
    for (const auto& actors : actor_forms)
      for (bool ignore : {false, true}) {
        const arma::Col<double> beta_start = random_vec(rng, n_terms), beta_end = random_vec(rng, n_terms);
        t.initialize_intensities(beta_start, actors.first, beta_end, actors.second, ignore, -1.5, 0.25);
        EXPECT_EQ(t.ignore_availability, ignore);
        EXPECT_EQ(t.start_baseline, -1.5);
        EXPECT_EQ(t.end_baseline, 0.25);
        expect_intensities(t, beta_start, actors.first, beta_end, actors.second, -1.5, 0.25);
      }
    // Empty coefficient vectors add nothing (the relational model's end side).
    t.initialize_intensities(arma::Col<double>{1, 2, 3}, empty_vec(), empty_vec(), empty_vec(), true, 0, 0);
    expect_intensities(t, arma::Col<double>{1, 2, 3}, empty_vec(), empty_vec(), empty_vec(), 0, 0);
    EXPECT_TRUE(arma::all(t.eta_end == 0));
  }
}

TEST(CurrentStat, WithoutTermColumnsTheFirstCoefficientIsAddedToEveryRow) {
  Current_Stat t(4, 0, true, {});
  t.initialize_intensities(arma::Col<double>{0.5, 9}, arma::Col<double>{0.1}, empty_vec(), empty_vec(), false, 1, 2);
  EXPECT_TRUE(arma::all(arma::abs(t.eta_start - (0.5 + 0.2 + 1)) < 1e-15));
  EXPECT_TRUE(arma::all(t.eta_end == 2));
  EXPECT_TRUE(arma::all(t.end_intensity == std::exp(2.0)));
}

TEST(CurrentStat, CombinedIntensityGatedByStatusAndAvailability) {
  Current_Stat t(3, 1, true, {});
  t.set_stat(0, 7, 1);
  t.initialize_intensities({0.5}, empty_vec(), {-1}, empty_vec(), false, 0, 0);
  const double start = std::exp(0.5), end = std::exp(-1.0);
  EXPECT_DOUBLE_EQ(t.combined_intensity[0], start);
  t.not_avail(1);  // rows 0, 1 (from) and 2, 4 (to)
  EXPECT_EQ(t.combined_intensity[0], 0);
  EXPECT_EQ(t.combined_intensity[2], 0);
  EXPECT_EQ(t.combined_intensity[3], 1);  // 2->3 untouched
  t.set_status(1, 2, 1);                  // interacting with an unavailable actor: can still end
  EXPECT_DOUBLE_EQ(t.combined_intensity[0], end);
  t.set_status(1, 2, 0);
  EXPECT_EQ(t.combined_intensity[0], 0);
  t.now_avail(1);
  EXPECT_DOUBLE_EQ(t.combined_intensity[0], start);
  // ignore_availability: a start is never gated.
  t.not_avail(2);
  t.initialize_intensities({0.5}, empty_vec(), {-1}, empty_vec(), true, 0, 0);
  EXPECT_DOUBLE_EQ(t.combined_intensity[0], start);
  EXPECT_EQ(t.combined_intensity[3], 1);
}

TEST(CurrentStat, StatusBeforeIntensitiesComputesNoIntensity) {
  Current_Stat t(3, 0, false, {});
  t.set_status(3, 1, 1);
  EXPECT_EQ(t.get_status(1, 3), 1u);
  EXPECT_EQ(t.data(1, 1), 1);
  EXPECT_EQ(t.row_status(1), 1u);
  EXPECT_TRUE(t.combined_intensity.is_empty());
  EXPECT_TRUE(t.eta_start.is_empty());
  t.refresh_combined_intensity({0, 1, 2});  // nothing to refresh yet
  t.set_event(2, 3);
  EXPECT_EQ(t.data(2, 2), 1);
  t.reset_event(3, 2);
  EXPECT_EQ(t.data(2, 2), 0);
  EXPECT_EQ(as_vector(t.get_currently_interacting()), Rows({1}));
}

TEST(CurrentStat, UpdateBaselineThresholds) {
  Current_Stat t(4, 1, true, {});
  const arma::Col<double> beta_start{0.7}, beta_end{-0.3};
  t.initialize_intensities(beta_start, empty_vec(), beta_end, empty_vec(), false, 1, 2);
  // A term value changed without an update shows whether rows were recomputed.
  t.set_stat(3, 7, 5);
  const arma::Col<double> eta_start = t.eta_start, eta_end = t.eta_end, start_offset = t.start_offset;

  t.update_baseline(1 + 5e-16, 2 - 5e-16, beta_start, beta_end);
  EXPECT_TRUE(arma::all(t.eta_start == eta_start));
  EXPECT_TRUE(arma::all(t.eta_end == eta_end));
  EXPECT_EQ(t.start_baseline, 1);
  EXPECT_EQ(t.end_baseline, 2);

  t.update_baseline(1, 2.5, beta_start, beta_end);  // only the end side moves
  EXPECT_TRUE(arma::all(t.start_offset == start_offset));
  EXPECT_TRUE(arma::all(arma::abs(t.end_offset - 2.5) < 1e-15));
  EXPECT_EQ(t.end_baseline, 2.5);
  EXPECT_DOUBLE_EQ(t.eta_start[3], 1 + 0.7 * 5);  // every row recomputed
  expect_intensities(t, beta_start, empty_vec(), beta_end, empty_vec(), 1, 2.5);

  t.update_baseline(-2, 2.5, beta_start, beta_end);
  expect_intensities(t, beta_start, empty_vec(), beta_end, empty_vec(), -2, 2.5);
}

TEST(CurrentStat, IntensityArgumentChecks) {
  for (bool directed : {true, false}) {
    Current_Stat t(4, 2, directed, {});
    const arma::Col<double> beta{1, 2}, none;
    expect_failure_mentioning([&] { t.update_intensities_at_indices({0}, beta, beta); }, {"initialize_intensities"});
    expect_failure_mentioning([&] { t.update_baseline(1, 0, beta, beta); }, {"initialize_intensities"});
    expect_failure_mentioning([&] { t.initialize_intensities({1}, none, beta, none, false, 0, 0); },
                              {"beta_start", "(2)", "got 1"});
    expect_failure_mentioning([&] { t.initialize_intensities(beta, none, {1, 2, 3}, none, false, 0, 0); },
                              {"beta_end", "got 3"});
    // Directed needs 2n = 8 per-actor values, undirected n = 4.
    expect_failure_mentioning([&] { t.initialize_intensities(beta, arma::Col<double>(directed ? 4 : 5), beta, none,
                                                             false, 0, 0); },
                              {"actor_start", directed ? "8" : "4"});
    expect_failure_mentioning([&] { t.initialize_intensities(beta, none, beta, arma::Col<double>(2), false, 0, 0); },
                              {"actor_end", "got 2"});
    EXPECT_TRUE(t.combined_intensity.is_empty());  // nothing half-initialised

    t.initialize_intensities(beta, none, beta, none, false, 0, 0);
    t.set_stat(0, 7, 3);
    const arma::Col<double> eta = t.eta_start;
    expect_failure_mentioning([&] { t.update_intensities_at_indices({0, t.data.n_rows}, beta, beta); },
                              {"Dyad row " + std::to_string(t.data.n_rows)});
    expect_failure_mentioning([&] { t.update_intensities_at_indices({0}, {1, 2, 3}, beta); }, {"beta_start"});
    expect_failure_mentioning([&] { t.update_baseline(1, 0, beta, {1}); }, {"beta_end"});
    expect_failure_mentioning([&] { t.refresh_combined_intensity({99}); }, {"Dyad row 99"});
    EXPECT_TRUE(arma::all(t.eta_start == eta));  // row 0 was not recomputed
    EXPECT_EQ(t.start_baseline, 0);
  }
}

TEST(CurrentStat, ClearRestoresStateButKeepsTermValues) {
  arma::Mat<double> m(3, 3, arma::fill::value(2));
  Current_Stat t(3, 2, true, {arma::Mat<double>(), m});
  t.initialize_intensities({1, 1}, arma::Col<double>(), {1, 1}, arma::Col<double>(), false, 0, 0);
  t.set_status(1, 2, 1);
  t.set_event(2, 3);
  t.not_avail(3);
  t.set_stats_in_col({0, 1, 2}, 7, 4);
  t.set_stats_in_col({0, 1, 2}, 8, 9);
  const arma::Col<double> combined = t.combined_intensity;
  t.clear();
  EXPECT_TRUE(arma::all(t.data.col(1) == 0));
  EXPECT_TRUE(arma::all(t.data.col(2) == 0));
  EXPECT_TRUE(arma::all(arma::vectorise(t.data.cols(5, 6)) == 1));
  for (arma::uword r = 0; r < t.data.n_rows; ++r) EXPECT_EQ(t.row_status(r), 0u);
  EXPECT_EQ(t.data(0, 7), 4);                  // plain term column kept
  EXPECT_TRUE(arma::all(t.data.col(8) == 2));  // covariate column rewritten
  EXPECT_TRUE(arma::all(t.combined_intensity == combined));
}

// After random status, availability and term changes, updating only the
// changed rows gives the same intensities as a full recomputation.
TEST(CurrentStat, IncrementalUpdateEqualsFullRecomputation) {
  std::mt19937 rng(2024);
  for (bool directed : {true, false}) {
    for (bool ignore : {false, true}) {
      const unsigned n = 7, n_terms = 4;
      Current_Stat t(n, n_terms, directed, {});
      fill_terms(t, rng);
      const arma::Col<double> beta_start = random_vec(rng, n_terms), beta_end = random_vec(rng, n_terms);
      const arma::Col<double> actor_start = random_vec(rng, directed ? 2 * n : n), actor_end{0.2};
      t.initialize_intensities(beta_start, actor_start, beta_end, actor_end, ignore, -0.5, 0.5);
      std::uniform_int_distribution<unsigned> actor(1, n);
      for (int step = 0; step < 300; ++step) {
        unsigned a = actor(rng), b = actor(rng);
        if (a == b) continue;
        std::vector<unsigned> changed;
        auto add = [&changed](const arma::Col<unsigned int>& rows) { changed.insert(changed.end(), rows.begin(), rows.end()); };
        switch (rng() % 4) {
          case 0:  // a start or end: status and availability of both actors
            t.set_status(a, b, 1 - t.get_status(a, b));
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
            changed.push_back(r);
            changed.push_back(r);
          }
        }
        std::shuffle(changed.begin(), changed.end(), rng);
        t.update_intensities_at_indices(arma::Col<unsigned int>(changed), beta_start, beta_end);
      }
      Current_Stat fresh = t;
      fresh.initialize_intensities(beta_start, actor_start, beta_end, actor_end, ignore, -0.5, 0.5);
      for (arma::uword r = 0; r < t.data.n_rows; ++r) {
        EXPECT_TRUE(close(t.eta_start[r], fresh.eta_start[r])) << "row " << r;
        EXPECT_TRUE(close(t.eta_end[r], fresh.eta_end[r])) << "row " << r;
        EXPECT_TRUE(close(t.combined_intensity[r], fresh.combined_intensity[r])) << "row " << r;
      }
      expect_intensities(t, beta_start, actor_start, beta_end, actor_end, -0.5, 0.5);
    }
  }
}
