// Registry: add/has/get/names, first registration wins, the C entry point.
#include "registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The tests tell the two stubs apart by function address and never call them, so the returned 1
// and 2 are not checked.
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
  // The registry is shared by the whole process and no test here removes a name, so each test
  // needs names of its own; this check fails if the name was registered earlier in the run.
  EXPECT_FALSE(registry.has("test_registry_term"));
  EXPECT_TRUE(registry.add("test_registry_term", term_a));
  EXPECT_TRUE(registry.has("test_registry_term"));
  EXPECT_FALSE(registry.add("test_registry_term", term_b));
  EXPECT_EQ(registry.get("test_registry_term").function, term_a);
  const auto names = registry.names();
  // The refused second add must not list the name twice.
  EXPECT_EQ(std::count(names.begin(), names.end(), "test_registry_term"), 1);
}

TEST(Registry, GetOfUnknownNameRaisesOutOfRange) {
  try {
    dyadix::Registry::instance().get("no_such_term");
    // Reached only if get returns. FAIL records the failure and returns instead of throwing, so
    // the handler below cannot swallow it.
    FAIL() << "expected std::out_of_range";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "No registered term named 'no_such_term'");
  }
}

TEST(Registry, CEntryPointRegistersAndKeepsTheFirstFunction) {
  // The stubs swap roles here: term_b goes in first, so finding term_a at the end would mean the
  // later call had replaced it.
  dyadix_register_term_C("test_registry_c_term", term_b);
  EXPECT_EQ(dyadix::Registry::instance().get("test_registry_c_term").function, term_b);
  // A second registration of the same name through the entry point is ignored.
  dyadix_register_term_C("test_registry_c_term", term_a);
  EXPECT_EQ(dyadix::Registry::instance().get("test_registry_c_term").function, term_b);
}

// Registration from C reports failures through the bridge's error of C entry
// points (inside R a long jump, checked by the R suite through the example
// extension; here, without R, bridge::Failure).
TEST(Registry, CEntryPointsReportBadArguments) {
  const dyadix_term_declaration fine{DYADIX_HISTORY_EVENTS, DYADIX_RAW_COUNT, DYADIX_SHARED_OSP, 1, 0};
  // Differs from fine only in its second field, so the rejection can be pinned to raw_rule: 99
  // lies outside 0..22.
  const dyadix_term_declaration bad{DYADIX_HISTORY_EVENTS, 99, DYADIX_SHARED_OSP, 1, 0};
  struct Case {
    const char* name;
    term_function fn;
    const dyadix_term_declaration* declaration;
    // Selects the entry point; when false, the declaration is not passed on.
    bool declared;
    std::string message;  // empty: registered
  };
  // The failing rows that have a name share test_registry_null, so one lookup after the loop shows
  // that none of them left an entry behind.
  const std::vector<Case> cases = {
      {"test_registry_null", nullptr, nullptr, false, "Invalid function pointer passed to dyadix_register_term_C"},
      {nullptr, term_a, nullptr, false, "Invalid (null) term name passed to dyadix_register_term_C"},
      {"test_registry_c_ok", term_a, nullptr, false, ""},
      {"test_registry_null", nullptr, &fine, true, "Invalid function pointer passed to dyadix_register_term_declared_C"},
      {"test_registry_null", term_a, nullptr, true,
       "Invalid (null) declaration passed to dyadix_register_term_declared_C for term 'test_registry_null'"},
      {"test_registry_null", term_a, &bad, true,
       "dyadix_register_term_declared_C could not register 'test_registry_null': declaration field 'raw_rule' is 99, "
       "not one of 0..22"},
      {"test_registry_declared_ok", term_a, &fine, true, ""},
  };
  for (const Case& c : cases) {
    // Starts empty for each case: a call that returns leaves it so and matches the rows expecting
    // success, while an unexpected error shows up as a text mismatch.
    std::string message;
    try {
      if (c.declared)
        dyadix_register_term_declared_C(c.name, c.fn, c.declaration);
      else
        dyadix_register_term_C(c.name, c.fn);
    } catch (const std::exception& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message);
  }
  EXPECT_FALSE(dyadix::Registry::instance().has("test_registry_null"));
  EXPECT_TRUE(dyadix::Registry::instance().has("test_registry_c_ok"));
  // The stored declaration must equal the converted form of the C struct that was passed in.
  EXPECT_TRUE(dyadix::Registry::instance().get("test_registry_declared_ok").declaration ==
              declaration_from_c(fine));
}
