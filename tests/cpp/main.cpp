// Test driver: embeds R so that the library's R bridge (errors, console,
// interrupts, RNG) works as it does inside the package.
#include <RInside.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  RInside embedded_r(argc, argv);
  embedded_r.parseEvalQ("suppressMessages(library(Rcpp))");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
