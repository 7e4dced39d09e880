// r_bridge: the hooks in force and their R-free defaults.
#include "r_bridge.h"

#include <cstdio>
#include <random>
#ifdef DYADIX_NO_R
#include <iostream>
#endif

namespace bridge {

namespace {

// The engine is built on the first draw or seeding and then shared by uniform and seed_generator,
// so a run that sets no seed repeats the same sequence.
std::mt19937_64& generator() {
  static std::mt19937_64 engine(5489u);
  return engine;
}

[[noreturn]] void throw_failure(const std::string& msg) { throw Failure(msg); }
[[noreturn]] void throw_failure_c(const char* msg) { throw Failure(msg); }
#ifdef DYADIX_NO_R
void warn_to_stderr(const std::string& msg) { std::cerr << "Warning: " << msg << std::endl; }
void to_stdout(const std::string& text) { std::cout << text << std::flush; }
void to_stderr(const std::string& text) { std::cerr << text; }
#else
// Inside R the package installs R's console when it loads, so these defaults
// are never in force; R code may not write to the C++ standard streams.
void warn_to_stderr(const std::string&) {}
void to_stdout(const std::string&) {}
void to_stderr(const std::string&) {}
#endif
void no_interrupt() {}
// A fresh distribution for each draw keeps no state outside the engine, so reseeding alone
// determines what follows. Draws lie in [0, 1).
double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(generator()); }
void seed_generator(unsigned int seed) { generator().seed(seed); }
void* no_bar(unsigned long, bool) { return nullptr; }
void no_tick(void*, unsigned long) {}
void no_finish(void*) {}

// A function-local static is built on first use, so install may run from another file's static
// initializer, whatever order the files are initialized in.
Hooks& current() {
  static Hooks hooks = default_hooks();
  return hooks;
}

}  // namespace

// The list fills Hooks by position. warn_to_stderr, to_stdout and to_stderr share one signature,
// so swapping them would still compile.
Hooks default_hooks() {
  return {throw_failure, throw_failure_c, warn_to_stderr, no_interrupt, to_stdout, to_stderr,
          uniform,       seed_generator,  no_bar,         no_tick,      no_finish};
}

void install(const Hooks& hooks) { current() = hooks; }

// The throw also keeps the noreturn promise: falling off the end here would be undefined
// behaviour.
void fail(const std::string& msg) {
  current().fail(msg);
  throw Failure(msg);  // a hook that returned
}

void raise_r_error(const char* msg) {
  current().raise_error(msg);
  throw Failure(msg);
}

void warn(const std::string& msg) { current().warn(msg); }
void check_interrupt() { current().check_interrupt(); }
void print_out(const std::string& text) { current().print_out(text); }
void print_err(const std::string& text) { current().print_err(text); }
double runif() { return current().runif(); }
void set_seed(unsigned int seed) { current().set_seed(seed); }

// The handle belongs to the hooks that made it, but tick and the destructor look the hooks up
// again, so they must not be replaced while a bar is alive.
Progress_bar::Progress_bar(unsigned long total, bool display) : handle(current().progress_start(total, display)) {}

// Runs during unwinding too, so a bar whose tick threw is still finished.
Progress_bar::~Progress_bar() { current().progress_finish(handle); }

void Progress_bar::tick(unsigned long steps) { current().progress_tick(handle, steps); }

}  // namespace bridge
