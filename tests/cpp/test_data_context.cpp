// Data_DEM: construction from term names, covariates and the window list,
// the time grid, and reinitialize.
#include "data_context.h"

#include "arguments.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "expect_failure.h"

namespace {

typedef std::vector<std::string> Names;

// A window list: element names (window ids) and lengths.
struct Windows {
  // Parallel to lengths: ids[i] names the window of length lengths[i].
  Names ids;
  std::vector<double> lengths;
};

// Four actors, directed, no covariates. The term count is taken from the names so the two agree,
// and the window list is parsed on the way, so its errors surface from this call too.
Data_DEM make_context(Names terms, const Windows& windows = {}) {
  const unsigned n_terms = terms.size();
  return Data_DEM(4, n_terms, true, terms, {}, arguments::window_lengths(windows.ids, windows.lengths));
}

}  // namespace

TEST(DataDEM, ConstructionSetsFieldsAndCurrentInteractionFlag) {
  struct Case {
    Names terms;
    bool has_current_interaction;
  };
  // The third case shows that the flag looks for the text anywhere inside a term name, not for an
  // equal name.
  const std::vector<Case> cases = {
      {{"current_interaction", "inertia"}, true},
      {{"inertia", "reciprocity"}, false},
      {{"my_current_interaction_wt5"}, true},
      {{}, false},
  };
  for (const Case& c : cases) {
    Data_DEM d = make_context(c.terms);
    EXPECT_EQ(d.has_current_interaction, c.has_current_interaction) << (c.terms.empty() ? "" : c.terms[0]);
    EXPECT_EQ(d.term_names, c.terms);
    EXPECT_EQ(d.n_terms, c.terms.size());
    // Seven fixed columns come before the term columns, so the first term is column 7.
    EXPECT_EQ(d.current.data.n_cols, 7 + c.terms.size());
  }
  Data_DEM d(5, 1, false, {"age"}, {arma::Mat<double>(5, 5, arma::fill::ones)}, {});
  EXPECT_EQ(d.n_actors, 5u);
  EXPECT_FALSE(d.directed);
  EXPECT_FALSE(d.durational);
  EXPECT_EQ(d.last_sender + d.last_receiver, 0u);
  // Undirected dyads are counted once: 5 * 4 / 2 = 10 rows.
  EXPECT_EQ(d.current.data.n_rows, 10u);
  EXPECT_TRUE(arma::all(d.current.data.col(7) == 1));  // covariates handed on to the table
  EXPECT_TRUE(d.window_lengths.empty());
  EXPECT_TRUE(d.window_histories.empty());
  EXPECT_TRUE(d.changepoints.empty());
  EXPECT_FALSE(d.ongoing_history.directed);
  EXPECT_EQ(d.full_history.n_actors, 5u);
}

TEST(DataDEM, WindowListBuildsLengthsAndEmptyHistories) {
  Data_DEM d = make_context({"general_degree_sum_wt100"}, {{"2", "1"}, {500, 100}});
  // The ids are given as text in the order 2, 1; the map is keyed and sorted by their integer
  // values.
  EXPECT_EQ(d.window_lengths, (std::map<int, double>{{1, 100}, {2, 500}}));
  ASSERT_EQ(d.window_histories.size(), 2u);
  for (const auto& entry : d.window_histories) {
    EXPECT_EQ(entry.second.n_actors, 4u);
    EXPECT_TRUE(entry.second.directed);
    EXPECT_EQ(entry.second.get_degree(1, "out", true), 0u);
  }
  // A repeated id keeps the last length; names are read as leading integers.
  Data_DEM r = make_context({}, {{"7", "07", "12days"}, {1, 3, 2.5}});
  // "7" and "07" are the same key, so 3 replaces 1, and "12days" is read as 12. Three list
  // elements thus leave two windows and two histories.
  EXPECT_EQ(r.window_lengths, (std::map<int, double>{{7, 3}, {12, 2.5}}));
  EXPECT_EQ(r.window_histories.size(), 2u);
}

// (Reading the list from R, names and single-number elements, is the
// routines layer's: test-hardening.R.)
TEST(DataDEM, InvalidWindowLists) {
  // A name without leading digits and a number too large for int fail differently, with the
  // exception types std::stoi throws. Unequal list lengths raise the library's own error instead.
  EXPECT_THROW(make_context({}, {{"week"}, {7}}), std::invalid_argument);
  EXPECT_THROW(make_context({}, {{"99999999999"}, {7}}), std::out_of_range);
  expect_failure([] { make_context({}, {{"1", "2"}, {7}}); }, "windows: 2 window ids for 1 lengths");
  // Failures of the dyad table propagate.
  expect_failure_mentioning([] { Data_DEM(1, 0, true, {}, {}, {}); }, {"at least two actors"});
}

TEST(DataDEM, TimeGrid) {
  Data_DEM d = make_context({});
  d.set_changepoints({1, 2.5, 4});
  EXPECT_EQ(d.changepoints, (std::vector<double>{1, 2.5, 4}));
  d.initialize_changepoints();
  EXPECT_TRUE(d.changepoints.empty());
  d.add_changepoints(3);
  // 0.5 is added after the larger 3 to show that points are kept in call order, not sorted.
  d.add_changepoints(0.5);
  EXPECT_EQ(d.changepoints, (std::vector<double>{3, 0.5}));
}

// Every piece of state is moved away from its starting value first, so that a reset that skips one
// shows up below.
TEST(DataDEM, ReinitializeEmptiesHistoriesAndKeepsTermValues) {
  for (bool directed : {true, false}) {
    arma::Mat<double> cov(3, 3, arma::fill::value(5));
    // The empty matrix leaves inertia (column 7) a plain term column, while cov fills age (column
    // 8). This difference decides what reinitialize does to each.
    Data_DEM d(3, 2, directed, {"inertia", "age"}, {arma::Mat<double>(), cov}, arguments::window_lengths({"1"}, {10}));
    d.set_changepoints({1, 2});
    for (Hist_Events* h : {&d.ongoing_history, &d.full_history, &d.window_histories.at(1)}) {
      h->add_event(1, 2);
      h->add_event(3, 1);
    }
    d.current.set_status(1, 2, 1);
    d.current.set_event(1, 2);
    d.current.not_avail(1);
    d.current.set_stats_in_col(d.current.find_involved(1), 7, 3);
    // Overwrites the covariate values; without this the check for 5 below would pass even if the
    // column were never rewritten.
    d.current.set_stats_in_col(d.current.find_involved(1), 8, 0);
    d.last_sender = 1;
    d.last_receiver = 2;
    // Set to true because construction leaves it false, so the later check proves that
    // reinitialize keeps it.
    d.durational = true;

    d.reinitialize();
    // All histories are checked in both directions, since the events gave the actors in-degrees as
    // well as out-degrees.
    for (Hist_Events* h : {&d.ongoing_history, &d.full_history, &d.window_histories.at(1)})
      for (unsigned a = 1; a <= 3; ++a) {
        EXPECT_EQ(h->get_degree(a, "out", true), 0u);
        EXPECT_EQ(h->get_degree(a, "in", true), 0u);
      }
    EXPECT_EQ(d.last_sender + d.last_receiver, 0u);
    EXPECT_TRUE(d.durational);
    EXPECT_EQ(d.changepoints, (std::vector<double>{1, 2}));
    EXPECT_EQ(d.window_lengths.at(1), 10);
    EXPECT_EQ(d.current.get_status(1, 2), 0u);
    EXPECT_TRUE(arma::all(d.current.data.col(2) == 0));
    EXPECT_TRUE(arma::all(arma::vectorise(d.current.data.cols(5, 6)) == 1));
    EXPECT_EQ(d.current.data(0, 7), 3);                  // term value kept
    EXPECT_TRUE(arma::all(d.current.data.col(8) == 5));  // covariate column rewritten
    // The histories still work after the reset.
    d.full_history.add_event(2, 3);
    // The count is exactly 1, from the event just added.
    EXPECT_EQ(d.full_history.get_count(2, 3), 1);
  }
}
