// covariates: measurement-time parsing and the covariate matrices in force.
#include "covariates.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "input_checks.h"
#include "r_bridge.h"
#include "term_engine.h"

namespace {

std::vector<std::string> element_names(SEXP element) {
  SEXP names = Rf_getAttrib(element, R_NamesSymbol);
  if (Rf_isNull(names)) return {};
  return Rcpp::as<std::vector<std::string>>(Rcpp::CharacterVector(names));
}

}  // namespace

double safe_stod(const std::string& text, const std::string& context) {
  const char* blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) bridge::fail("Empty measurement time found for " + context);
  const std::string trimmed = text.substr(first, text.find_last_not_of(blanks) - first + 1);
  const char* begin = trimmed.c_str();
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(begin, &end);
  const char* reason = nullptr;
  if (end == begin || errno == ERANGE)
    reason = "stod";
  else if (*end != '\0')
    reason = "trailing characters";
  if (reason != nullptr)
    bridge::fail("All names of the 'data' list must be numeric" + (context.empty() ? "" : " while " + context) +
                 ": '" + text + "'. (" + reason +
                 "). Please ensure all names in your covariate data list reflect valid numeric measurement times.");
  return value;
}

arma::Mat<double> transformed_covariate(SEXP element, const std::string& transformation) {
  const arma::Mat<double> m = Rcpp::as<arma::Mat<double>>(element);
  return apply_transformation(m, transformation, m.is_empty() ? 1.0 : m[0]);
}

std::vector<arma::Mat<double>> update_object_covariates_get_mats(const Rcpp::List& covariate_data, double t,
                                                                 const std::vector<std::string>& transformations) {
  std::vector<arma::Mat<double>> out;
  out.reserve(covariate_data.size());
  for (R_xlen_t i = 0; i < covariate_data.size(); ++i) {
    SEXP element = covariate_data[i];
    const std::string& transformation = transformations.at(i);
    if (Rf_isNull(element)) {
      out.push_back(apply_transformation(arma::Mat<double>(), transformation, 1.0));
    } else if (TYPEOF(element) == VECSXP) {
      // The latest measurement at or before t; the first of equal times wins.
      const std::vector<std::string> names = element_names(element);
      R_xlen_t chosen = -1;
      double chosen_time = 0;
      for (std::size_t j = 0; j < names.size(); ++j) {
        const double when = safe_stod(names[j], "parsing change points");
        if (when <= t + 1e-10 && (chosen < 0 || when > chosen_time)) {
          chosen = static_cast<R_xlen_t>(j);
          chosen_time = when;
        }
      }
      if (chosen < 0)
        bridge::fail("No measurement time found at or before the current time (" + six_decimals(t) +
                     "). Please ensure each time-varying covariate list contains at least one key <= current_time.");
      out.push_back(transformed_covariate(VECTOR_ELT(element, chosen), transformation));
    } else {
      out.push_back(transformed_covariate(element, transformation));
    }
  }
  return out;
}

Covariate_schedule read_covariate_schedule(const Rcpp::List& covariate_data,
                                           const std::vector<std::string>& transformations,
                                           const std::string& context) {
  const R_xlen_t n = covariate_data.size();
  Covariate_schedule out;
  out.times.assign(n, {});
  out.matrices.assign(n, {});
  for (R_xlen_t i = 0; i < n; ++i) {
    SEXP element = covariate_data[i];
    if (TYPEOF(element) != VECSXP) continue;
    const std::vector<std::string> names = element_names(element);
    std::vector<std::pair<double, std::size_t>> schedule;
    for (std::size_t j = 0; j < names.size(); ++j) schedule.emplace_back(safe_stod(names[j], context), j);
    std::stable_sort(schedule.begin(), schedule.end(),
                     [](const std::pair<double, std::size_t>& a, const std::pair<double, std::size_t>& b) {
                       return a.first < b.first;
                     });
    for (std::size_t j = 1; j < schedule.size(); ++j)
      if (schedule[j].first == schedule[j - 1].first)
        bridge::fail("The time-varying covariate (index " + std::to_string(i + 1) + ") has two measurements at time " +
                     six_decimals(schedule[j].first) + " ('" + names[schedule[j - 1].second] + "' and '" +
                     names[schedule[j].second] + "'): each measurement time may appear only once");
    for (const auto& measurement : schedule) {
      out.times[i].push_back(measurement.first);
      out.matrices[i].push_back(
          transformed_covariate(VECTOR_ELT(element, measurement.second), transformations.at(i)));
    }
  }
  return out;
}

void check_first_measurements(const Rcpp::List& covariate_data, double t0) {
  for (R_xlen_t i = 0; i < covariate_data.size(); ++i) {
    SEXP element = covariate_data[i];
    if (TYPEOF(element) != VECSXP) continue;
    double first = R_PosInf;
    for (const std::string& name : element_names(element))
      first = std::min(first, safe_stod(name, "parsing change points during validation"));
    if (first > t0 + 1e-10)
      bridge::fail("The first measurement of a time-varying covariate (index " + std::to_string(i + 1) +
                   ") must be at or before the first event time (" + six_decimals(t0) + ").");
  }
}

void check_term_inputs(std::size_t n_terms, const Rcpp::List& covariate_data,
                       const std::vector<std::string>& transformations) {
  if (static_cast<std::size_t>(covariate_data.size()) < n_terms)
    bridge::fail("The covariate list has " + std::to_string(covariate_data.size()) +
                 " elements, but there are " + std::to_string(n_terms) +
                 " term names: give one element (NULL, a matrix or a list of matrices) per term");
  if (transformations.size() < static_cast<std::size_t>(covariate_data.size()))
    bridge::fail("There are " + std::to_string(transformations.size()) + " transformation names for " +
                 std::to_string(covariate_data.size()) +
                 " covariate list elements: give one transformation name per element");
}
