// arguments: checks of the scalar arguments of the registered routines, on
// numbers already read from the host (NaN standing for NA), and of the window
// list. Each check fails naming the argument when the value is NA, lies
// outside the target type's range or is not whole where it counts something.
// Reading the host's objects into these is the routines layer's part
// (r_convert.h).
#ifndef DYADIX_ARGUMENTS_H
#define DYADIX_ARGUMENTS_H

#include <string>
#include <vector>

#include "data_context.h"
#include "matrix_size.h"

namespace arguments {

// What each kind of value must be, as the error messages say it.
extern const char* const uint_kind;    // a count, index or seed
extern const char* const int_kind;     // any whole number in the range of int
extern const char* const bool_kind;    // TRUE or FALSE
extern const char* const number_kind;  // a number

// A whole number in 0 .. 4294967295.
unsigned int uint_value(double v, const std::string& name);

// A whole number in the range of int (its lowest value, R's integer NA, excluded).
int int_value(double v, const std::string& name);

// TRUE when non-zero; NA is rejected.
bool bool_value(double v, const std::string& name);

// A number, not NA or NaN (infinite values pass).
double number_value(double v, const std::string& name);

// The window id of a window list element's name: its leading integer (fails
// as std::stoi does: std::invalid_argument, std::out_of_range).
int window_id(const std::string& name);

// The window list from element names (window ids) and window lengths; a
// repeated id keeps the last length.
Window_lengths window_lengths(const std::vector<std::string>& ids, const std::vector<double>& lengths);

// Runs make() and turns an allocation failure into an error saying that
// `what` is too large for the available memory.
template <typename Make>
auto allocating(const std::string& what, Make make) -> decltype(make());

}  // namespace arguments

#include <new>

#include "r_bridge.h"

template <typename Make>
auto arguments::allocating(const std::string& what, Make make) -> decltype(make()) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    bridge::fail(what + " is too large for the available memory");
  }
}

// Inside R the conversions from R objects come with this header, for the
// routines that read their arguments through it.
#ifndef DYADIX_NO_R
#include "r_convert.h"
#endif

#endif
