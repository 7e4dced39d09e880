// covariates: the covariate inputs of the model objects: constant matrices and
// time-varying lists of matrices named by their measurement times, the
// matrices in force at a time, and the parsing of measurement times.
#ifndef DYADIX_COVARIATES_H
#define DYADIX_COVARIATES_H

#include <RcppArmadillo.h>

#include <set>
#include <string>
#include <vector>

// Parses a measurement time (blanks, tabs, CR and LF around it allowed);
// `context` names the caller's activity in the error message.
double safe_stod(const std::string& text, const std::string& context);

// The transformed covariate matrices in force at time t, one per list element.
std::vector<arma::Mat<double>> update_object_covariates_get_mats(const Rcpp::List& covariate_data, double t,
                                                                 const std::vector<std::string>& transformations);

// Element i of the covariate list as a double matrix, transformed with its
// own first element (or 1 when empty) as the scale.
arma::Mat<double> transformed_covariate(SEXP element, const std::string& transformation);

// Measurement times of every time-varying element (a list): added to `times`
// and `measurement_times`, and per element in list order to `covariate_times`
// (empty for NULL and constant elements); `covariate_positions` all 0.
void read_measurement_times(const Rcpp::List& covariate_data, const std::string& context, std::set<double>& times,
                            std::set<double>& measurement_times,
                            std::vector<std::vector<double>>& covariate_times,
                            std::vector<int>& covariate_positions);

// Stops when a time-varying covariate's first measurement is after t0.
void check_first_measurements(const Rcpp::List& covariate_data, double t0);

// A time as printed in messages: six decimals.
std::string six_decimals(double x);

// Rejects covariate lists and transformation vectors that do not cover every term.
void check_term_inputs(std::size_t n_terms, const Rcpp::List& covariate_data,
                       const std::vector<std::string>& transformations);

#endif
