// r_convert: the routines layer's conversions between R objects and the
// engine's values. Scalar arguments are read from their R objects and checked
// (arguments.h), failing with an R error naming the argument when the value
// has the wrong type or length; the window list is read from a named list; a
// table can be written straight into a new R matrix.
#ifndef DYADIX_R_CONVERT_H
#define DYADIX_R_CONVERT_H

#include <RcppArmadillo.h>

#include "arguments.h"
#include "tables.h"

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

}  // namespace arguments

// Table storage in a new R numeric matrix, kept in `out`: the routines'
// results are written straight into R's memory.
inline Table_allocator r_matrix_storage(Rcpp::NumericMatrix& out) {
  return [&out](std::size_t rows, std::size_t cols) {
    out = Rcpp::NumericMatrix(Rcpp::no_init(rows, cols));
    return out.begin();
  };
}

#endif
