// The routines layer's reading of R objects: the window list from R.
#include "r_convert.h"

#include <gtest/gtest.h>

#include "expect_failure.h"

TEST(RConvert, WindowListIsANamedListOfSingleLengths) {
  EXPECT_EQ(arguments::window_lengths(Rcpp::List::create(Rcpp::Named("2") = 500, Rcpp::Named("1") = 100)),
            (Window_lengths{{1, 100}, {2, 500}}));
  EXPECT_TRUE(arguments::window_lengths(Rcpp::List()).empty());
  expect_failure([] { arguments::window_lengths(Rcpp::List::create(100, 500)); },
                 "windows must be a named list: element names are window ids");
  // A window element must be a single number.
  expect_failure(
      [] { arguments::window_lengths(Rcpp::List::create(Rcpp::Named("1") = Rcpp::NumericVector::create(1, 2))); },
      "Expecting a single value: [extent=2].");
}
