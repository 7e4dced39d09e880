// Model objects: actor blocks, covariate scheduling, measurement-time parsing,
// and interrupts during a replay.
#include "covariates.h"
#include "dem_model.h"
#include "dyads.h"
#include "model_builder.h"
#include "model_replay.h"
#include "rem_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "expect_failure.h"
#include "interrupt_host.h"

namespace {

const arma::Mat<double> no_events(0, 4);

REM blocked_rem(unsigned int n, bool directed, const arma::Col<double>& labels) {
  return REM(no_events, {}, n, directed, false, {}, {}, {}, labels, {});
}

// A time-varying covariate measured at the given times; the matrix measured
// at time t holds t everywhere.
Covariate_spec varying(const std::vector<double>& times, unsigned int n) {
  Covariate_spec c;
  for (const double t : times) {
    c.times.push_back(t);
    c.values.push_back(arma::Mat<double>(n, n, arma::fill::value(t)));
  }
  return c;
}

// A durational model (availability ignored) of one term "cov" reading the
// given covariate.
Model_spec covariate_model(const Covariate_spec& c, const std::string& transformation, unsigned int n) {
  Model_spec spec = named_model({"cov"}, {transformation}, n, true, true, true, {});
  add_positional_covariate(spec, 0, c);
  return spec;
}

}  // namespace

TEST(RemBlocks, DyadsSharingABlockInLabelOrder) {
  struct Case {
    unsigned int n;
    bool directed;
    arma::Col<double> labels;
    std::vector<std::pair<unsigned int, unsigned int>> pairs;  // expected, in order
    bool blocked;
  };
  const std::vector<Case> cases = {
      {3, true, {2, 1, 2}, {{1, 3}, {3, 1}}, true},
      {5, false, {1, 1, 1, 2, 2}, {{1, 2}, {1, 3}, {2, 3}, {4, 5}}, true},
      {3, true, {7, 7, 7}, {}, false},
      {3, true, {}, {}, false},
  };
  for (const Case& c : cases) {
    REM model = blocked_rem(c.n, c.directed, c.labels);
    EXPECT_EQ(model.blocked, c.blocked);
    ASSERT_EQ(model.block_dyads.n_elem, c.pairs.size());
    for (std::size_t i = 0; i < c.pairs.size(); ++i)
      EXPECT_EQ(model.block_dyads[i], model.state.context.current.find_from_to(c.pairs[i].first, c.pairs[i].second));
  }
  expect_failure([] { blocked_rem(3, true, {1, 2}); }, "Block labels must be empty or give one label per actor (3), got 2");
  expect_failure([] { blocked_rem(3, true, {1, arma::datum::nan, 2}); }, "Block labels must not be NA or NaN");
}

TEST(RemBlocks, UnsignedCombinationsFollowTheDyadEnumeration) {
  EXPECT_TRUE(arma::all(arma::vectorise(ucombinations_directed(4) ==
                                        arma::conv_to<arma::Mat<unsigned int>>::from(combinations_directed(4)))));
  EXPECT_EQ(ucombinations_undirected(1).n_rows, 0u);
  EXPECT_EQ(ucombinations_undirected(4).n_rows, 6u);
}

TEST(Models, RelationalModelIsNotDurational) {
  const arma::Mat<double> events = {{1, 1, 2, 1}, {2, 1, 2, 0}};
  REM rem(events, {}, 3, true, false, {}, {}, {}, Window_lengths());
  DEM dem(events, {}, 3, true, false, {}, {}, {}, false, {});
  EXPECT_FALSE(rem.state.context.durational);
  EXPECT_TRUE(dem.state.context.durational);
  EXPECT_EQ(rem.state.changepoints, (std::vector<double>{1, 2}));
}

TEST(Models, CovariatesMoveForwardToTheLatestMeasurement) {
  const arma::Mat<double> events = {{0.5, 1, 2, 1}};
  // Measurements given out of order: the schedule sorts them.
  const Model_spec spec = covariate_model(varying({0, 3, 2, 5}, 3), "identity", 3);
  DEM model = build_dem(spec, events);
  EXPECT_EQ(model.state.changepoints, (std::vector<double>{0, 0.5, 2, 3, 5}));
  EXPECT_FALSE(update_object_covariates(model.state, 1.9));  // before the second measurement
  EXPECT_TRUE(update_object_covariates(model.state, 4));     // jumps past 2 to 3
  EXPECT_EQ(model.state.covariate_positions[0], 2);
  EXPECT_DOUBLE_EQ(model.state.context.current.data(0, 7), 3);
  EXPECT_TRUE(update_object_covariates(model.state, 5 - 1e-10));  // within the tolerance
  EXPECT_DOUBLE_EQ(model.state.object_covariates[0](0, 1), 5);
}

TEST(Models, MatricesInForceAtATime) {
  // The latest measurement at or before the time (within the tolerance), in
  // whatever order the measurements are given, transformed with its own first
  // element as scale.
  struct Case {
    double at, measured;
  };
  for (const Case& c : {Case{2, 1}, Case{0, 0}, Case{4 - 1e-11, 4}, Case{100, 4}}) {
    const Model_spec spec = covariate_model(varying({4, 0, 1}, 2), "log", 2);
    const Term_inputs inputs = term_inputs(spec, c.at);
    ASSERT_EQ(inputs.initial.size(), 1u);
    EXPECT_DOUBLE_EQ(inputs.initial[0](0, 0), c.measured) << "at " << c.at;
    EXPECT_DOUBLE_EQ(inputs.initial[0](1, 0), std::log(1 + c.measured)) << "at " << c.at;
  }
  // The scale of "sig" is the first element of the matrix in force (4), not of another measurement.
  const Model_spec sig = covariate_model(varying({4, 0, 1}, 2), "sig", 2);
  EXPECT_DOUBLE_EQ(term_inputs(sig, 100).initial[0](1, 0), 0.5);
  // A term without covariate has no matrix, whatever its transformation.
  const Model_spec none = named_model({"cov"}, {"recip"}, 2, true, true, false, {});
  EXPECT_TRUE(term_inputs(none, 0).initial[0].is_empty());
  // No measurement yet, or two at one time, fail.
  expect_failure_mentioning(
      [] { term_inputs(covariate_model(varying({1, 2}, 2), "log", 2), 0.5); },
      {"No measurement time found at or before the current time (0.500000)"});
  expect_failure_mentioning(
      [] { term_inputs(covariate_model(varying({0, 1, 1}, 2), "log", 2), 0); },
      {"has two measurements at time 1.000000 (measurements 2 and 3)"});
}

TEST(Models, SafeStodParsesTrimmedNumbersAndNamesTheContext) {
  EXPECT_DOUBLE_EQ(safe_stod(" \t2.5e1\r\n", "ctx"), 25);
  EXPECT_DOUBLE_EQ(safe_stod("-0", "ctx"), 0);
  expect_failure([] { safe_stod(" \t ", "reading"); }, "Empty measurement time found for reading");
  expect_failure([] { safe_stod("1e999", ""); },
                 "All names of the 'data' list must be numeric: '1e999'. (stod). Please ensure all names in your "
                 "covariate data list reflect valid numeric measurement times.");
}

TEST(Models, UserInterruptEndsTheReplay) {
  const Interrupt_host host;
  arma::Mat<double> events(50, 4);
  for (arma::uword i = 0; i < events.n_rows; ++i) events.row(i) = arma::rowvec{double(i + 1), 1, 2, 1};
  const Model_spec spec = named_model({"inertia"}, {"identity"}, 3, true, false, true, {});
  std::vector<double> storage;
  std::size_t rows = 0;
  const Table_allocator allocate = [&](std::size_t n_rows, std::size_t n_cols) {
    rows = n_rows;
    storage.assign(n_rows * n_cols, 0);
    return storage.data();
  };
  REM interrupted = build_rem(spec, events);
  interrupts_pending() = 1;
  EXPECT_THROW(replay::interval_table(interrupted, 0, NAN, allocate), Interrupted);
  EXPECT_EQ(interrupts_pending(), 0);
  REM model = build_rem(spec, events);
  replay::interval_table(model, 0, NAN, allocate);
  EXPECT_EQ(rows, 5u + 50u);  // 5 untouched dyads, 50 intervals of (1, 2)
}
