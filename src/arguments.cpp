// arguments: checked scalar conversion at the routine boundary.
#include "arguments.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace arguments {

namespace {

std::string number_text(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", x);
  return buf;
}

// The single element of a numeric (integer, double or logical when `logical_ok`)
// vector as a double, NA as NaN; fails on another type or length.
double single_number(SEXP x, const char* name, const char* expected, bool logical_ok) {
  const int type = TYPEOF(x);
  // R's plain NA is a logical: report it as NA rather than as a wrong type.
  const bool plain_na = type == LGLSXP && XLENGTH(x) == 1 && LOGICAL(x)[0] == NA_LOGICAL;
  const bool numeric = type == INTSXP || type == REALSXP || (type == LGLSXP && (logical_ok || plain_na));
  if (!numeric || Rf_isFactor(x))
    bridge::fail(std::string(name) + " must be " + expected + ", not " +
                 (Rf_isFactor(x) ? std::string("a factor") : std::string("of type ") + Rf_type2char(type)));
  if (XLENGTH(x) != 1)
    bridge::fail(std::string(name) + " must be a single value, not of length " + std::to_string(XLENGTH(x)));
  if (type == REALSXP) return REAL(x)[0];
  const int v = type == INTSXP ? INTEGER(x)[0] : LOGICAL(x)[0];
  return v == NA_INTEGER ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(v);
}

// A whole number in [lo, hi]; `what` describes the expected value.
double whole_in_range(double v, const std::string& name, double lo, double hi, const char* what) {
  if (std::isnan(v)) bridge::fail(name + " must be " + what + ", not NA");
  if (v < lo) {
    if (lo == 0) bridge::fail(name + " must be " + what + ", got " + number_text(v));
    bridge::fail(name + " is too small: " + number_text(v) + " is below " + number_text(lo));
  }
  if (v > hi) bridge::fail(name + " is too large: " + number_text(v) + " exceeds " + number_text(hi));
  if (v != std::floor(v)) bridge::fail(name + " must be " + what + ", got " + number_text(v));
  return v;
}

const double uint_max = std::numeric_limits<unsigned int>::max();

}  // namespace

unsigned int as_uint(SEXP x, const char* name) {
  const char* what = "a non-negative whole number";
  const double v = single_number(x, name, what, false);
  return static_cast<unsigned int>(whole_in_range(v, name, 0, uint_max, what));
}

int as_int(SEXP x, const char* name) {
  const char* what = "a whole number";
  const double v = single_number(x, name, what, false);
  // INT_MIN is R's integer NA, so the range is symmetric.
  const double hi = std::numeric_limits<int>::max();
  return static_cast<int>(whole_in_range(v, name, -hi, hi, what));
}

bool as_bool(SEXP x, const char* name) {
  const double v = single_number(x, name, "TRUE or FALSE", true);
  if (std::isnan(v)) bridge::fail(std::string(name) + " must be TRUE or FALSE, not NA");
  return v != 0;
}

double as_double(SEXP x, const char* name) {
  const double v = single_number(x, name, "a number", false);
  if (std::isnan(v)) bridge::fail(std::string(name) + " must be a number, not NA or NaN");
  return v;
}

double as_double_or_na(SEXP x, const char* name) {
  // A logical is accepted only as R's plain NA.
  const double v = single_number(x, name, "a number or NA", true);
  if (TYPEOF(x) == LGLSXP && !std::isnan(v))
    bridge::fail(std::string(name) + " must be a number or NA, not TRUE or FALSE");
  return v;
}

arma::Col<unsigned int> as_uvec(SEXP x, const char* name) {
  const int type = TYPEOF(x);
  if ((type != INTSXP && type != REALSXP && type != LGLSXP && type != NILSXP) || Rf_isFactor(x))
    bridge::fail(std::string(name) + " must be a numeric vector, not of type " + Rf_type2char(type));
  const R_xlen_t n = Rf_xlength(x);
  check_matrix_size(static_cast<std::uint64_t>(n), 1, name);
  arma::Col<unsigned int> out(static_cast<arma::uword>(n));
  const char* what = "a non-negative whole number";
  for (R_xlen_t i = 0; i < n; ++i) {
    double v;
    if (type == REALSXP) {
      v = REAL(x)[i];
    } else if (type == LGLSXP) {
      if (LOGICAL(x)[i] != NA_LOGICAL)
        bridge::fail(std::string(name) + " must be a numeric vector, not of type logical");
      v = std::numeric_limits<double>::quiet_NaN();
    } else {
      const int iv = INTEGER(x)[i];
      v = iv == NA_INTEGER ? std::numeric_limits<double>::quiet_NaN() : iv;
    }
    const std::string element = std::string(name) + "[" + std::to_string(i + 1) + "]";
    out[i] = static_cast<unsigned int>(whole_in_range(v, element, 0, uint_max, what));
  }
  return out;
}

Window_lengths window_lengths(const Rcpp::List& windows) {
  Window_lengths out;
  if (windows.size() == 0) return out;
  if (Rf_isNull(windows.names())) bridge::fail("windows must be a named list: element names are window ids");
  const std::vector<std::string> ids = Rcpp::as<std::vector<std::string>>(windows.names());
  for (R_xlen_t i = 0; i < windows.size(); ++i) out[std::stoi(ids[i])] = Rcpp::as<double>(windows[i]);
  return out;
}

}  // namespace arguments
