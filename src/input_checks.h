// input_checks: checks of user data that would otherwise yield a silently
// wrong table: negative times and window lengths, unknown transformation
// names. Each failure names the argument and the first offending entry.
#ifndef DYADIX_INPUT_CHECKS_H
#define DYADIX_INPUT_CHECKS_H

#include <RcppArmadillo.h>

#include <string>
#include <vector>

// Event times (column 0) must not be negative: `name` is the argument.
void check_event_times(const arma::Mat<double>& events, const std::string& name);

// Measurement times of time-varying covariates (element names) must not be negative.
void check_measurement_times(const Rcpp::List& covariate_data);

// Window lengths must not be negative. A window list (names: window ids)
// holds the lengths as its values; the preprocessing's named vector holds
// them as its names (`lengths_in_names`).
void check_window_lengths(SEXP windows, bool lengths_in_names);

// Every transformation name must be one of the five.
void check_transformation_names(const std::vector<std::string>& transformations);

// The checks above for the inputs of preprocessing.
void check_preprocess_inputs(const arma::Mat<double>& events, const Rcpp::List& covariate_data,
                             const std::vector<std::string>& transformations, SEXP windows);

#endif
