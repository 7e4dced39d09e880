// r_hooks: R's implementations of the bridge hooks, installed when the
// package's library is loaded: Rcpp errors, R's console, interrupt polls,
// RcppProgress bars and R's random numbers.
#include <Rcpp.h>
#include <progress.hpp>

#include "r_bridge.h"

namespace {

[[noreturn]] void r_fail(const std::string& msg) { throw Rcpp::exception(msg.c_str(), true); }

// The fixed "%s" format keeps percent signs in msg from being read as conversions. Rf_error jumps
// out without running C++ destructors.
[[noreturn]] void r_raise_error(const char* msg) { Rf_error("%s", msg); }

void r_warn(const std::string& msg) {
  // Looked up on the first warning and reused afterwards, so loading the library needs no call
  // into R for it.
  static Rcpp::Function warning_fn("warning", R_BaseEnv);
  warning_fn(msg, Rcpp::Named("call.") = false);
}

void r_check_interrupt() { Rcpp::checkUserInterrupt(); }

void r_print_out(const std::string& text) {
  Rprintf("%s", text.c_str());
  R_FlushConsole();
}

void r_print_err(const std::string& text) { REprintf("%s", text.c_str()); }

double r_runif() { return R::runif(0.0, 1.0); }

void r_set_seed(unsigned int seed) {
  static Rcpp::Function set_seed_fn("set.seed", R_BaseEnv);
  set_seed_fn(static_cast<double>(seed));
}

void* r_progress_start(unsigned long total, bool display) { return new Progress(total, display); }

// Throwing a C++ exception lets the caller's frames unwind, and the destructor of the Progress_bar
// then frees the bar.
void r_progress_tick(void* bar, unsigned long steps) {
  static_cast<Progress*>(bar)->increment(steps);
  if (Progress::check_abort()) throw Rcpp::internal::InterruptedException();
}

// Releases the object allocated by r_progress_start; the bar must not be ticked afterwards.
void r_progress_finish(void* bar) { delete static_cast<Progress*>(bar); }

// The comma expression runs install during static initialization and yields true; the constant
// exists only to trigger that call. The order must match the fields of Hooks.
const bool r_hooks_installed = (bridge::install({r_fail, r_raise_error, r_warn, r_check_interrupt, r_print_out,
                                                 r_print_err, r_runif, r_set_seed, r_progress_start, r_progress_tick,
                                                 r_progress_finish}),
                                true);

}  // namespace
