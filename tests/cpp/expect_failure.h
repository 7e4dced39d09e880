// Test helper: run a call that must raise the library's standard error (an
// Rcpp::exception inside R, bridge::Failure without R) and compare its message.
#ifndef DYADIX_TEST_EXPECT_FAILURE_H
#define DYADIX_TEST_EXPECT_FAILURE_H

#include <gtest/gtest.h>

#include <exception>
#include <string>

// Exact message.
template <typename Call>
void expect_failure(Call call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "expected the error: " << message;
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

// Message containing every listed fragment.
template <typename Call>
void expect_failure_mentioning(Call call, std::initializer_list<std::string> fragments) {
  try {
    call();
    ADD_FAILURE() << "expected an error mentioning " << *fragments.begin();
  } catch (const std::exception& e) {
    const std::string what = e.what();
    for (const std::string& f : fragments) EXPECT_NE(what.find(f), std::string::npos) << what << " lacks " << f;
  }
}

#endif
