// r_bridge: the only place where library code talks to R.
// Errors, console output, interrupt polls, progress bars and R's random numbers
// go through these functions, so the rest of the library reads as plain C++ and
// the C++ unit tests can drive it inside an embedded R.
#ifndef DYADIX_R_BRIDGE_H
#define DYADIX_R_BRIDGE_H

#include <memory>
#include <string>

namespace bridge {

// Raise the library's standard error: an Rcpp::exception carrying msg, which the
// routine frame turns into an R condition with the calling R expression.
[[noreturn]] void fail(const std::string& msg);

// Raise an R error directly (a long jump): only for C entry points called by
// other packages, after all C++ objects of the call have been destroyed.
[[noreturn]] void raise_r_error(const char* msg);

// Raise an R warning (through R's warning(), so that a warning turned into an
// error unwinds the C++ frames like any R error).
void warn(const std::string& msg);

// Poll R for a pending user interrupt (Ctrl-C) without letting R long-jump over
// C++ frames; throws Rcpp::internal::InterruptedException when one is pending.
void check_interrupt();

// Console output: print_out to R's standard output, print_err to R's error console.
void print_out(const std::string& text);
void print_err(const std::string& text);

// One uniform draw from R's generator (caller holds the routine's RNG scope).
double runif();

// Call R's set.seed(seed).
void set_seed(unsigned int seed);

// Text bar on R's error console for a loop of `total` steps; `tick` advances it
// and polls for a user interrupt, throwing like check_interrupt.
class Progress_bar {
public:
  Progress_bar(unsigned long total, bool display);
  ~Progress_bar();
  void tick(unsigned long steps = 1);

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace bridge

#endif
