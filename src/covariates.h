// covariates: the covariate inputs of the model objects: constant matrices and
// time-varying lists of matrices named by their measurement times, the
// matrices in force at a time, and the parsing of measurement times.
#ifndef DYADIX_COVARIATES_H
#define DYADIX_COVARIATES_H

#include <RcppArmadillo.h>

#include <set>
#include <string>
#include <vector>

#include "covariate_schedule.h"
#include "input_checks.h"

// Parses a measurement time (blanks, tabs, CR and LF around it allowed);
// `context` names the caller's activity in the error message.
double safe_stod(const std::string& text, const std::string& context);

// The transformed covariate matrices in force at time t, one per list element.
std::vector<arma::Mat<double>> update_object_covariates_get_mats(const Rcpp::List& covariate_data, double t,
                                                                 const std::vector<std::string>& transformations);

// Element i of the covariate list as a double matrix, transformed with its
// own first element (or 1 when empty) as the scale.
arma::Mat<double> transformed_covariate(SEXP element, const std::string& transformation);

// Reads the schedule from the covariate list, once, when a model is built;
// `context` names the caller in parsing errors. Two names of one element with
// the same time are an error.
Covariate_schedule read_covariate_schedule(const Rcpp::List& covariate_data,
                                           const std::vector<std::string>& transformations,
                                           const std::string& context);

// Stops when a time-varying covariate's first measurement is after t0.
void check_first_measurements(const Rcpp::List& covariate_data, double t0);

// Rejects covariate lists and transformation vectors that do not cover every term.
void check_term_inputs(std::size_t n_terms, const Rcpp::List& covariate_data,
                       const std::vector<std::string>& transformations);

#endif
