// r_convert: R objects read into checked engine values.
#include "r_convert.h"

#include <limits>
#include <string>

namespace arguments {

namespace {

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

}  // namespace

unsigned int as_uint(SEXP x, const char* name) { return uint_value(single_number(x, name, uint_kind, false), name); }

int as_int(SEXP x, const char* name) { return int_value(single_number(x, name, int_kind, false), name); }

bool as_bool(SEXP x, const char* name) { return bool_value(single_number(x, name, bool_kind, true), name); }

double as_double(SEXP x, const char* name) {
  return number_value(single_number(x, name, number_kind, false), name);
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
    out[i] = uint_value(v, std::string(name) + "[" + std::to_string(i + 1) + "]");
  }
  return out;
}

Window_lengths window_lengths(const Rcpp::List& windows) {
  Window_lengths out;
  if (windows.size() == 0) return out;
  if (Rf_isNull(windows.names())) bridge::fail("windows must be a named list: element names are window ids");
  const std::vector<std::string> ids = Rcpp::as<std::vector<std::string>>(windows.names());
  // Each element's length is read before its id, so the first faulty element is the one reported.
  for (R_xlen_t i = 0; i < windows.size(); ++i) {
    const double length = Rcpp::as<double>(windows[i]);
    out[window_id(ids[i])] = length;
  }
  return out;
}

}  // namespace arguments
