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

TEST(Registry, CEntryPointRegistersAndKeepsTheFirstFunction) {
  dyadix_register_term_C("test_registry_c_term", term_b);
  EXPECT_EQ(dyadix::Registry::instance().get("test_registry_c_term"), term_b);
  // A second registration of the same name through the entry point is ignored.
  dyadix_register_term_C("test_registry_c_term", term_a);
  EXPECT_EQ(dyadix::Registry::instance().get("test_registry_c_term"), term_b);
}

// Registration from C reports failures as R errors (a long jump), never as a
// C++ exception: run it at R's top level and read R's error buffer.
struct C_registration {
  const char* name;
  term_function fn;
};

bool registers_without_error(C_registration call, std::string& message) {
  const bool ok = R_ToplevelExec(
      [](void* data) {
        auto* c = static_cast<C_registration*>(data);
        dyadix_register_term_C(c->name, c->fn);
      },
      &call);
  message = ok ? "" : R_curErrorBuf();
  return ok;
}

TEST(Registry, CEntryPointReportsNullArgumentsAsRErrors) {
  std::string message;
  EXPECT_FALSE(registers_without_error({"test_registry_null", nullptr}, message));
  EXPECT_NE(message.find("Invalid function pointer passed to dyadix_register_term_C"), std::string::npos) << message;
  EXPECT_FALSE(registers_without_error({nullptr, term_a}, message));
  EXPECT_NE(message.find("null) term name"), std::string::npos) << message;
  EXPECT_TRUE(registers_without_error({"test_registry_c_ok", term_a}, message));
  EXPECT_FALSE(dyadix::Registry::instance().has("test_registry_null"));
}
