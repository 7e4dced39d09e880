// Current_Stat: layout and row lists, lookups and their errors, covariate
// columns, availability, status and event flags.
#include "dyad_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "expect_failure.h"

namespace {

typedef std::vector<unsigned int> Rows;

// Copies to a std::vector because == on Armadillo columns compares element by element instead of
// giving one bool.
Rows as_vector(const arma::Col<unsigned int>& x) { return Rows(x.begin(), x.end()); }

}  // namespace

// Rows are ordered by sender, then receiver, without self-pairs. Column 0 is the row number from
// 1, columns 1 and 2 hold status and event, 3 and 4 the actors, 5 and 6 their availability; term
// columns start at 7.
TEST(CurrentStat, SmallDirectedLayoutAndAvailability) {
  Current_Stat t(3, 2, true, {});
  ASSERT_EQ(t.data.n_rows, 6u);
  ASSERT_EQ(t.data.n_cols, 9u);
  const arma::Mat<double> expected_fixed = {{1, 0, 0, 1, 2, 1, 1}, {2, 0, 0, 1, 3, 1, 1}, {3, 0, 0, 2, 1, 1, 1},
                                            {4, 0, 0, 2, 3, 1, 1}, {5, 0, 0, 3, 1, 1, 1}, {6, 0, 0, 3, 2, 1, 1}};
  // The comparison gives a matrix of 0s and 1s; vectorise flattens it so that all() yields a
  // single answer.
  EXPECT_TRUE(arma::all(arma::vectorise(t.data.cols(0, 6) == expected_fixed)));
  EXPECT_TRUE(arma::all(arma::vectorise(t.data.cols(7, 8) == 0)));
  // Actors count from 1 but rows from 0: actor 2 sends in the third and fourth rows, which are 2
  // and 3.
  EXPECT_EQ(as_vector(t.find_from(2)), Rows({2, 3}));
  EXPECT_EQ(as_vector(t.find_to(2)), Rows({0, 5}));
  EXPECT_EQ(as_vector(t.find_involved(2)), Rows({0, 2, 3, 5}));
  // Each sender has n - 1 = 2 rows, so those of actor 3 begin at (3 - 1) * 2 = 4, and receiver 1
  // is the first of them.
  EXPECT_EQ(t.find_from_to(3, 1), 4u);

  // The sending rows come first, then the receiving rows, unlike find_involved, which lists the
  // same rows in ascending order.
  EXPECT_EQ(as_vector(t.not_avail(2)), Rows({2, 3, 0, 5}));
  // Column 5 drops to 0 where actor 2 sends (rows 2 and 3), column 6 where it receives (rows 0 and
  // 5); the other actor's flag in those rows stays 1.
  const std::vector<double> col5 = {1, 1, 0, 0, 1, 1}, col6 = {0, 1, 1, 1, 1, 0};
  for (arma::uword r = 0; r < 6; ++r) {
    EXPECT_EQ(t.data(r, 5), col5[r]) << r;
    EXPECT_EQ(t.data(r, 6), col6[r]) << r;
  }
  EXPECT_EQ(as_vector(t.now_avail(2)), Rows({2, 3, 0, 5}));
  EXPECT_TRUE(arma::all(arma::vectorise(t.data.cols(5, 6) == 1)));
}

// The three rows are the pairs (1,2), (1,3) and (2,3). find_from and find_to are empty for
// undirected data, so callers must use find_involved.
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
      // For n = 6 this is 30 directed or 15 undirected rows.
      ASSERT_EQ(t.data.n_rows, directed ? n * (n - 1) : n * (n - 1) / 2);
      for (unsigned a = 1; a <= n; ++a) {
        Rows from, to, involved;
        for (unsigned r = 0; r < t.data.n_rows; ++r) {
          if (t.data(r, 3) == a) from.push_back(r);
          if (t.data(r, 4) == a) to.push_back(r);
          if (t.data(r, 3) == a || t.data(r, 4) == a) involved.push_back(r);
        }
        // Reads the stored lists directly: in undirected tables they still follow the actor
        // columns, although find_from and find_to return nothing there.
        EXPECT_EQ(as_vector(t.rows_from[a - 1]), from);
        EXPECT_EQ(as_vector(t.rows_to[a - 1]), to);
        EXPECT_EQ(as_vector(t.rows_involved[a - 1]), involved);
      }
      for (unsigned r = 0; r < t.data.n_rows; ++r) {
        EXPECT_EQ(t.data(r, 0), r + 1);
        // These arrays number actors from 0, the table columns from 1.
        EXPECT_EQ(t.first_actor[r] + 1, t.data(r, 3));
        EXPECT_EQ(t.second_actor[r] + 1, t.data(r, 4));
        if (!directed) {
          // The smaller actor comes first in each undirected row, yet the lookup below must accept
          // both orders.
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

// The single-actor lookups share one message, while pair lookups tell self-loops from bad indices.
// The status and event calls report the same pair errors.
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
  // One bad pair fails the whole call, even though the first pair is valid.
  expect_failure([&] { t.find_from_tos({1, 2}, {2, 2}); }, self_loop);
  // Results follow the order of the pairs given, not the row order: 1->2 is row 0, 3->1 is row 4
  // and 2->3 is row 3.
  EXPECT_EQ(as_vector(t.find_from_tos({1, 3, 2}, {2, 1, 3})), Rows({0, 4, 3}));
}

TEST(CurrentStat, ConstructionErrors) {
  expect_failure_mentioning([] { Current_Stat(1, 2, true, {}); }, {"at least two actors", "n_actors = 1"});
  expect_failure_mentioning([] { Current_Stat(0, 0, false, {}); }, {"at least two actors", "n_actors = 0"});
  // 30000 directed actors: 899,970,000 dyads x 17 columns overflow 32-bit indexing.
  expect_failure_mentioning([] { Current_Stat(30000, 10, true, {}); }, {"30000 actors", "10 terms", "4294967295"});
  // 70000 * 69999 / 2 = 2,449,965,000 rows would still fit in 32 bits, but times 7 columns they do
  // not. The product n * (n - 1) already exceeds 32 bits before it is halved.
  expect_failure_mentioning([] { Current_Stat(70000, 0, false, {}); }, {"70000 actors", "0 terms"});
  // Many terms overflow as well as many actors: 3 rows times 2,147,483,654 columns is about 6.4
  // billion elements.
  expect_failure_mentioning([] { Current_Stat(3, 0x7fffffff, false, {}); }, {"3 actors", "2147483647 terms"});
  // An n x n matrix at an index without a term column.
  expect_failure_mentioning([] { Current_Stat(3, 1, true, {arma::Mat<double>(), arma::Mat<double>(3, 3)}); },
                            {"Covariate matrix 2", "only 1 terms"});
  // Without terms no matrix is applied; other shapes beyond the terms are kept.
  EXPECT_NO_THROW(Current_Stat(3, 0, true, {arma::Mat<double>(3, 3, arma::fill::ones)}));
  EXPECT_NO_THROW(Current_Stat(3, 1, true, {arma::Mat<double>(), arma::Mat<double>(2, 2)}));
  // The smallest valid table, with one dyad and no terms.
  EXPECT_NO_THROW(Current_Stat(2, 0, false, {}));
}

TEST(CurrentStat, CovariateColumnsReadTheActorMatrix) {
  arma::Mat<double> m(3, 3);
  // Each value spells out its own cell: actors 2 and 3 give 23, so a transposed read would show
  // 32.
  for (unsigned i = 0; i < 3; ++i)
    for (unsigned j = 0; j < 3; ++j) m(i, j) = 10 * (i + 1) + (j + 1);
  for (bool directed : {true, false}) {
    // Only the n x n matrix reaches its column. The 2 x 2 matrix of ones is ignored, which is why
    // column 8 must stay 0 rather than become 1.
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
    // True when the matrix differs from the stored one and is n x n.
    bool result;
    double row0_col;  // value of the term column on row 0 (dyad 1->2) afterwards
  };
  // The cases run in order on one table, and each compares with the matrix the previous ones
  // stored. The fourth repeats the second yet counts as a change, because the 2 x 2 matrix
  // replaced it in between.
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
    // Index 2 would be column 9, past the last column of this table.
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
  // Still 4, not the 1 that m would have written: the refused vector changed neither the first
  // column nor, below, the stored matrices.
  EXPECT_TRUE(arma::all(t.data.col(7) == 4));
  EXPECT_EQ(t.exogenous.size(), 2u);
}

TEST(CurrentStat, TermValueSettersAndTheirChecks) {
  Current_Stat t(3, 2, true, {});
  t.set_stat(5, 8, 2.5);
  // Row 5 is listed twice and is added to twice: 2.5 + 1 + 1 = 4.5.
  t.add_stats_to_col({0, 5, 5}, 8, 1);
  t.set_stats_in_col({1, 2}, 7, -1);
  t.add_stats_to_col({}, 99, 1);  // empty lists do nothing
  t.set_stats_in_col({}, 99, 1);
  EXPECT_EQ(t.data(5, 8), 4.5);
  EXPECT_EQ(t.data(0, 8), 1);
  EXPECT_EQ(t.data(1, 7) + t.data(2, 7), -2);
  // Snapshot for the failing calls below. With 6 rows and 9 columns the last valid indices are 5
  // and 8, so 6 and 9 are the first ones refused.
  const arma::Mat<double> before = t.data;
  expect_failure_mentioning([&] { t.set_stat(6, 7, 1); }, {"Dyad row 6", "6 rows"});
  expect_failure_mentioning([&] { t.set_stat(0, 9, 1); }, {"Column 9", "9 columns"});
  // Rows 0 and 1 are valid and precede the bad one, so a call that wrote while checking would
  // leave them changed.
  expect_failure_mentioning([&] { t.add_stats_to_col({0, 1, 6}, 7, 1); }, {"Dyad row 6"});
  expect_failure_mentioning([&] { t.set_stats_in_col({0, 7}, 7, 1); }, {"Dyad row 7"});
  expect_failure_mentioning([&] { t.add_stats_to_col({0}, 9, 1); }, {"Column 9"});
  EXPECT_TRUE(arma::all(arma::vectorise(t.data == before)));  // rows before the bad one untouched
}

TEST(CurrentStat, StatusEventFlagsAndInteractingRows) {
  Current_Stat t(3, 0, false, {});
  // Given as (3,1) but stored on row 1, the pair (1,3): setters and getters accept either order
  // when undirected.
  t.set_status(3, 1, 1);
  EXPECT_EQ(t.get_status(1, 3), 1u);
  EXPECT_EQ(t.data(1, 1), 1);
  EXPECT_EQ(t.row_status(1), 1u);
  t.set_event(2, 3);
  EXPECT_EQ(t.data(2, 2), 1);
  // Resets through the swapped order the flag that was set as (2,3).
  t.reset_event(3, 2);
  EXPECT_EQ(t.data(2, 2), 0);
  // Interacting rows are those whose status is set; an event flag has no part in it.
  EXPECT_EQ(as_vector(t.get_currently_interacting()), Rows({1}));
}

TEST(CurrentStat, ClearRestoresStateButKeepsTermValues) {
  arma::Mat<double> m(3, 3, arma::fill::value(2));
  Current_Stat t(3, 2, true, {arma::Mat<double>(), m});
  t.set_status(1, 2, 1);
  t.set_event(2, 3);
  t.not_avail(3);
  t.set_stats_in_col({0, 1, 2}, 7, 4);
  // Puts 9 over the covariate value 2, so that the last check can tell a rewritten column from an
  // untouched one.
  t.set_stats_in_col({0, 1, 2}, 8, 9);
  t.clear();
  EXPECT_TRUE(arma::all(t.data.col(1) == 0));
  EXPECT_TRUE(arma::all(t.data.col(2) == 0));
  EXPECT_TRUE(arma::all(arma::vectorise(t.data.cols(5, 6)) == 1));
  // Status is read through row_status as well as from column 1, since clear must leave the two in
  // agreement.
  for (arma::uword r = 0; r < t.data.n_rows; ++r) EXPECT_EQ(t.row_status(r), 0u);
  EXPECT_EQ(t.data(0, 7), 4);                  // plain term column kept
  EXPECT_TRUE(arma::all(t.data.col(8) == 2));  // covariate column rewritten
}
