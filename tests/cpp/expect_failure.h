// Test helper: run a call that must raise the library's standard error and
// compare its message.
#ifndef DYADIX_TEST_EXPECT_FAILURE_H
#define DYADIX_TEST_EXPECT_FAILURE_H

#include <Rcpp.h>
#include <gtest/gtest.h>

#include <string>

// Exact message.
template <typename Call>
void expect_failure(Call call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "expected the error: " << message;
  } catch (const Rcpp::exception& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

// Message containing every listed fragment.
template <typename Call>
void expect_failure_mentioning(Call call, std::initializer_list<std::string> fragments) {
  try {
    call();
    ADD_FAILURE() << "expected an error mentioning " << *fragments.begin();
  } catch (const Rcpp::exception& e) {
    const std::string what = e.what();
    for (const std::string& f : fragments) EXPECT_NE(what.find(f), std::string::npos) << what << " lacks " << f;
  }
}

#endif
