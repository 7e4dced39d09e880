// arguments: checked scalar values at the routine boundary.
#include "arguments.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace arguments {

const char* const uint_kind = "a non-negative whole number";
const char* const int_kind = "a whole number";
const char* const bool_kind = "TRUE or FALSE";
const char* const number_kind = "a number";

namespace {

// Fifteen significant digits print any 32-bit bound in full, so the largest unsigned int shows as
// 4294967295 and not in exponent form.
std::string number_text(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", x);
  return buf;
}

// A whole number in [lo, hi]; `what` describes the expected value.
double whole_in_range(double v, const std::string& name, double lo, double hi, const char* what) {
  // NaN is tested first because it compares false with both bounds and would only be caught by the
  // whole-number test, with a less clear message.
  if (std::isnan(v)) bridge::fail(name + " must be " + what + ", not NA");
  if (v < lo) {
    if (lo == 0) bridge::fail(name + " must be " + what + ", got " + number_text(v));
    bridge::fail(name + " is too small: " + number_text(v) + " is below " + number_text(lo));
  }
  if (v > hi) bridge::fail(name + " is too large: " + number_text(v) + " exceeds " + number_text(hi));
  // Infinities have already failed a range test, so only finite fractions such as 2.5 stop here.
  if (v != std::floor(v)) bridge::fail(name + " must be " + what + ", got " + number_text(v));
  return v;
}

}  // namespace

unsigned int uint_value(double v, const std::string& name) {
  // The range check must precede the cast, since converting an out-of-range double to an integer
  // is undefined; 4294967295 passes and 4294967296 fails.
  return static_cast<unsigned int>(whole_in_range(v, name, 0, std::numeric_limits<unsigned int>::max(), uint_kind));
}

int int_value(double v, const std::string& name) {
  // INT_MIN is R's integer NA, so the range is symmetric.
  const double hi = std::numeric_limits<int>::max();
  return static_cast<int>(whole_in_range(v, name, -hi, hi, int_kind));
}

bool bool_value(double v, const std::string& name) {
  if (std::isnan(v)) bridge::fail(name + " must be " + bool_kind + ", not NA");
  // Any non-zero number counts as true, so 2 and -1 are accepted like 1.
  return v != 0;
}

double number_value(double v, const std::string& name) {
  // Infinities pass; only NaN, which includes R's NA, is refused.
  if (std::isnan(v)) bridge::fail(name + " must be " + number_kind + ", not NA or NaN");
  return v;
}

int window_id(const std::string& name) { return std::stoi(name); }

Window_lengths window_lengths(const std::vector<std::string>& ids, const std::vector<double>& lengths) {
  if (ids.size() != lengths.size())
    bridge::fail("windows: " + std::to_string(ids.size()) + " window ids for " + std::to_string(lengths.size()) +
                 " lengths");
  Window_lengths out;
  // Ids are keyed by their parsed integer, so "7" and "07" share one entry and the later length
  // wins.
  for (std::size_t i = 0; i < ids.size(); ++i) out[window_id(ids[i])] = lengths[i];
  return out;
}

}  // namespace arguments
