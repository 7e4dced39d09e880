// Model objects: actor blocks, covariate scheduling, measurement-time parsing,
// and interrupts during a replay.
#include "covariates.h"
#include "dem_model.h"
#include "dyads.h"
#include "rem_model.h"
#include "model_routines.h"

#include <gtest/gtest.h>

#include "expect_failure.h"

extern "C" int R_interrupts_pending;

namespace {

const arma::Mat<double> no_events(0, 4);

REM blocked_rem(unsigned int n, bool directed, const arma::Col<double>& labels) {
  return REM(no_events, {}, n, directed, false, {}, {}, {}, labels, {});
}

// A covariate list with one time-varying element measured at the given times;
// the matrix measured at time t holds t everywhere.
Rcpp::List varying(const std::vector<std::string>& names, unsigned int n) {
  Rcpp::List element(names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    element[i] = Rcpp::wrap(arma::Mat<double>(n, n, arma::fill::value(std::stod(names[i]))));
  element.names() = Rcpp::wrap(names);
  return Rcpp::List::create(element);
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
  const Rcpp::List covariates = varying({"0", "2", "3", "5"}, 3);
  const std::vector<std::string> identity{"identity"};
  DEM model(events, {"cov"}, 3, true, false, read_covariate_schedule(covariates, identity, ""),
            update_object_covariates_get_mats(covariates, 0, identity), identity, true, {});
  EXPECT_EQ(model.state.changepoints, (std::vector<double>{0, 0.5, 2, 3, 5}));
  EXPECT_FALSE(update_object_covariates(model.state, 1.9));  // before the second measurement
  EXPECT_TRUE(update_object_covariates(model.state, 4));     // jumps past 2 to 3
  EXPECT_EQ(model.state.covariate_positions[0], 2);
  EXPECT_DOUBLE_EQ(model.state.context.current.data(0, 7), 3);
  EXPECT_TRUE(update_object_covariates(model.state, 5 - 1e-10));  // within the tolerance
  EXPECT_DOUBLE_EQ(model.state.object_covariates[0](0, 1), 5);
}

TEST(Models, MatricesInForceAtATime) {
  const Rcpp::List covariates = varying({"0", "1", "1", "4"}, 2);
  // Equal times: the first of them; each matrix transformed with its own first element as scale.
  const auto at_two = update_object_covariates_get_mats(covariates, 2, {"log"});
  EXPECT_DOUBLE_EQ(at_two[0](0, 0), 1);
  EXPECT_DOUBLE_EQ(at_two[0](1, 0), std::log(2.0));
  const auto none = update_object_covariates_get_mats(Rcpp::List::create(R_NilValue), 0, {"recip"});
  EXPECT_TRUE(none[0].is_empty());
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
  arma::Mat<double> events(50, 4);
  for (arma::uword i = 0; i < events.n_rows; ++i) events.row(i) = arma::rowvec{double(i + 1), 1, 2, 1};
  R_interrupts_pending = 1;
  EXPECT_THROW(preprocess_rem(events, {"inertia"}, Rcpp::List::create(R_NilValue), {"identity"}, 3, false, true,
                              R_NilValue, 0, NAN),
               Rcpp::internal::InterruptedException);
  R_interrupts_pending = 0;
  EXPECT_EQ(preprocess_rem(events, {"inertia"}, Rcpp::List::create(R_NilValue), {"identity"}, 3, false, true,
                           R_NilValue, 0, NAN)
                .nrow(),
            5 + 50);  // 5 untouched dyads, 50 intervals of (1, 2)
}
