// r_bridge: the only way library code reaches its host (R, or nothing).
// Errors, console output, interrupt polls, progress bars and random numbers
// go through these functions. They call hooks: the defaults work without R
// (errors are C++ exceptions, output goes to the standard streams, no
// interrupts, a seeded Mersenne twister); the package installs R's versions
// when it is loaded (r_hooks.cpp), so the library reads as plain C++ and
// compiles and runs without R.
#ifndef DYADIX_R_BRIDGE_H
#define DYADIX_R_BRIDGE_H

#include <memory>
#include <stdexcept>
#include <string>

namespace bridge {

// The library's standard error without R.
class Failure : public std::runtime_error {
public:
  explicit Failure(const std::string& msg) : std::runtime_error(msg) {}
};

// The host's implementations. fail and raise_error must not return.
struct Hooks {
  void (*fail)(const std::string& msg);
  void (*raise_error)(const char* msg);
  void (*warn)(const std::string& msg);
  void (*check_interrupt)();
  void (*print_out)(const std::string& text);
  void (*print_err)(const std::string& text);
  double (*runif)();
  void (*set_seed)(unsigned int seed);
  // A progress bar of `total` steps: started (its handle), advanced (which
  // also polls for an interrupt, throwing like check_interrupt), finished.
  void* (*progress_start)(unsigned long total, bool display);
  void (*progress_tick)(void* bar, unsigned long steps);
  void (*progress_finish)(void* bar);
};

// The hooks without R.
Hooks default_hooks();
// Replaces the hooks (the package does this once, when it is loaded).
void install(const Hooks& hooks);

// Raise the library's standard error (in R: an Rcpp::exception carrying msg,
// which the routine frame turns into an R condition with the calling R
// expression; without R: Failure).
[[noreturn]] void fail(const std::string& msg);

// Raise an error for a C entry point called by other packages (in R a long
// jump, after all C++ objects of the call have been destroyed).
[[noreturn]] void raise_r_error(const char* msg);

// Raise a warning (in R through warning(), so that a warning turned into an
// error unwinds the C++ frames like any R error).
void warn(const std::string& msg);

// Poll for a pending user interrupt (Ctrl-C); throws when one is pending (in
// R Rcpp::internal::InterruptedException, without long-jumping over C++ frames).
void check_interrupt();

// Console output: print_out to standard output, print_err to the error console.
void print_out(const std::string& text);
void print_err(const std::string& text);

// One uniform draw from the host's generator (in R: R's, within the routine's RNG scope).
double runif();

// Seed the host's generator (in R: set.seed(seed)).
void set_seed(unsigned int seed);

// Text bar on the error console for a loop of `total` steps; `tick` advances
// it and polls for a user interrupt, throwing like check_interrupt.
class Progress_bar {
public:
  Progress_bar(unsigned long total, bool display);
  ~Progress_bar();
  Progress_bar(const Progress_bar&) = delete;
  Progress_bar& operator=(const Progress_bar&) = delete;
  void tick(unsigned long steps = 1);

private:
  void* handle;
};

}  // namespace bridge

#endif
