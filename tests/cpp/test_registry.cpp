// Registry: add/has/get/names, first registration wins, the C entry point.
#include "registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

arma::Col<unsigned int> term_a(Data_DEM&, arma::Mat<double>&, unsigned int&, unsigned int&, unsigned int&,
                               unsigned int, std::string, unsigned int) {
  return arma::Col<unsigned int>{1};
}

arma::Col<unsigned int> term_b(Data_DEM&, arma::Mat<double>&, unsigned int&, unsigned int&, unsigned int&,
                               unsigned int, std::string, unsigned int) {
  return arma::Col<unsigned int>{2};
}

}  // namespace

TEST(Registry, AddHasGetNamesAndFirstRegistrationWins) {
  auto& registry = dyadix::Registry::instance();
  EXPECT_EQ(&registry, &dyadix::Registry::instance());
  EXPECT_FALSE(registry.has("test_registry_term"));
  EXPECT_TRUE(registry.add("test_registry_term", term_a));
  EXPECT_TRUE(registry.has("test_registry_term"));
  EXPECT_FALSE(registry.add("test_registry_term", term_b));
  EXPECT_EQ(registry.get("test_registry_term"), term_a);
  const auto names = registry.names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "test_registry_term"), 1);
}

TEST(Registry, GetOfUnknownNameRaisesOutOfRange) {
  try {
    dyadix::Registry::instance().get("no_such_term");
    FAIL() << "expected std::out_of_range";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "No registered term named 'no_such_term'");
  }
}

TEST(Registry, CEntryPointRegistersAndRejectsNullFunction) {
  dyadix_register_term_C("test_registry_c_term", term_b);
  EXPECT_EQ(dyadix::Registry::instance().get("test_registry_c_term"), term_b);
  // A second registration of the same name through the entry point is ignored.
  dyadix_register_term_C("test_registry_c_term", term_a);
  EXPECT_EQ(dyadix::Registry::instance().get("test_registry_c_term"), term_b);
  try {
    dyadix_register_term_C("test_registry_null", nullptr);
    FAIL() << "expected Rcpp::exception";
  } catch (const Rcpp::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid function pointer passed to dyadix_register_term_C");
  }
  EXPECT_FALSE(dyadix::Registry::instance().has("test_registry_null"));
}
