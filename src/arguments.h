// arguments: checked conversion of the scalar arguments of the registered
// routines. Each converter takes the R object and the argument's name, and
// fails with an R error naming the argument when the value has the wrong type
// or length, is NA, lies outside the target type's range or is not whole where
// it counts something. Routines call these instead of Rcpp's unchecked casts.
#ifndef DYADIX_ARGUMENTS_H
#define DYADIX_ARGUMENTS_H

#include <RcppArmadillo.h>

#include <cstdint>
#include <string>

#include "data_context.h"
#include "matrix_size.h"

namespace arguments {

// A count, index or seed: a single whole number in 0 .. 4294967295.
unsigned int as_uint(SEXP x, const char* name);

// A single whole number in the range of int (NA excluded).
int as_int(SEXP x, const char* name);

// A single TRUE/FALSE (a number counts as TRUE when non-zero); NA is rejected.
bool as_bool(SEXP x, const char* name);

// A single number, not NA or NaN (infinite values pass).
double as_double(SEXP x, const char* name);

// As as_double, but NA and NaN pass (for arguments where NA means "none").
double as_double_or_na(SEXP x, const char* name);

// A numeric vector of whole numbers in 0 .. 4294967295, copied.
arma::Col<unsigned int> as_uvec(SEXP x, const char* name);

// The window list of the simulation and evaluation routines: a named list
// whose names are window ids (the leading integer of the name is read) and
// whose elements are single window lengths; a repeated id keeps the last length.
Window_lengths window_lengths(const Rcpp::List& windows);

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

#endif
