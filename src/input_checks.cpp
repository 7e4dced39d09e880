// input_checks: negative times, negative window lengths, unknown transformations.
#include "input_checks.h"

#include <cstdio>
#include <cstdlib>

#include "r_bridge.h"

namespace {

std::string six_decimals(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", x);
  return buf;
}

const char* const transformation_list[] = {"identity", "log", "bin", "sig", "recip"};

}  // namespace

void check_event_times(const arma::Mat<double>& events, const std::string& name) {
  if (events.n_cols == 0) return;
  const double* time = events.memptr();  // column 0; null (not formed from a reference) when empty
  for (arma::uword r = 0; r < events.n_rows; ++r)
    if (time[r] < 0)
      bridge::fail(name + ": event times must not be negative, but row " + std::to_string(r + 1) + " has time " +
                   six_decimals(time[r]));
}

void check_measurement_times(const Rcpp::List& covariate_data) {
  for (R_xlen_t i = 0; i < covariate_data.size(); ++i) {
    SEXP element = covariate_data[i];
    if (TYPEOF(element) != VECSXP) continue;
    SEXP names = Rf_getAttrib(element, R_NamesSymbol);
    if (TYPEOF(names) != STRSXP) continue;
    for (R_xlen_t j = 0; j < XLENGTH(names); ++j) {
      const char* text = CHAR(STRING_ELT(names, j));
      char* end = nullptr;
      const double when = std::strtod(text, &end);
      // Names that are not numbers are reported where the times are parsed.
      if (end != text && when < 0)
        bridge::fail("covariates: measurement times must not be negative, but element " + std::to_string(i + 1) +
                     " has a measurement at time " + six_decimals(when) + " (name " + std::to_string(j + 1) + ")");
    }
  }
}

void check_window_lengths(SEXP windows, bool lengths_in_names) {
  const R_xlen_t n = Rf_isNull(windows) ? 0 : Rf_xlength(windows);
  SEXP names = Rf_getAttrib(windows, R_NamesSymbol);
  for (R_xlen_t i = 0; i < n; ++i) {
    double length = 0;
    if (lengths_in_names) {
      if (TYPEOF(names) != STRSXP) return;
      const char* text = CHAR(STRING_ELT(names, i));
      char* end = nullptr;
      length = std::strtod(text, &end);
      if (end == text) continue;  // not a number: reported where the names are parsed
    } else {
      SEXP value = TYPEOF(windows) == VECSXP ? VECTOR_ELT(windows, i) : windows;
      const R_xlen_t at = TYPEOF(windows) == VECSXP ? 0 : i;
      if (Rf_xlength(value) <= at) continue;
      if (TYPEOF(value) == REALSXP) length = REAL(value)[at];
      else if (TYPEOF(value) == INTSXP && INTEGER(value)[at] != NA_INTEGER) length = INTEGER(value)[at];
    }
    if (length < 0)
      bridge::fail("windows: window lengths must not be negative, but window " + std::to_string(i + 1) +
                   " has length " + six_decimals(length));
  }
}

void check_transformation_names(const std::vector<std::string>& transformations) {
  for (std::size_t k = 0; k < transformations.size(); ++k) {
    bool known = false;
    for (const char* name : transformation_list) known = known || transformations[k] == name;
    if (!known)
      bridge::fail("transformations: unknown transformation '" + transformations[k] + "' (element " +
                   std::to_string(k + 1) + "); use one of \"identity\", \"log\", \"bin\", \"sig\", \"recip\"");
  }
}

void check_preprocess_inputs(const arma::Mat<double>& events, const Rcpp::List& covariate_data,
                             const std::vector<std::string>& transformations, SEXP windows) {
  check_event_times(events, "events");
  check_measurement_times(covariate_data);
  check_window_lengths(windows, true);
  check_transformation_names(transformations);
}
