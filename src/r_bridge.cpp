// r_bridge: R-facing implementation of errors, output, interrupts, progress and RNG.
#include "r_bridge.h"

#include <Rcpp.h>
#include <progress.hpp>

namespace bridge {

void fail(const std::string& msg) { throw Rcpp::exception(msg.c_str(), true); }

void raise_r_error(const char* msg) { Rf_error("%s", msg); }

void warn(const std::string& msg) {
  static Rcpp::Function warning_fn("warning", R_BaseEnv);
  warning_fn(msg, Rcpp::Named("call.") = false);
}

void check_interrupt() { Rcpp::checkUserInterrupt(); }

void print_out(const std::string& text) {
  Rprintf("%s", text.c_str());
  R_FlushConsole();
}

void print_err(const std::string& text) { REprintf("%s", text.c_str()); }

double runif() { return R::runif(0.0, 1.0); }

void set_seed(unsigned int seed) {
  static Rcpp::Function set_seed_fn("set.seed", R_BaseEnv);
  set_seed_fn(static_cast<double>(seed));
}

struct Progress_bar::Impl {
  Progress progress;
  Impl(unsigned long total, bool display) : progress(total, display) {}
};

Progress_bar::Progress_bar(unsigned long total, bool display)
    : impl(new Impl(total, display)) {}

Progress_bar::~Progress_bar() = default;

void Progress_bar::tick(unsigned long steps) {
  impl->progress.increment(steps);
  if (Progress::check_abort()) throw Rcpp::internal::InterruptedException();
}

}  // namespace bridge
