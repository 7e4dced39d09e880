// diagnostics: the R side of the risk-set replay (risk_sums.h): the designs
// read from R and the recorded sums returned to R.
#ifndef DYADIX_DIAGNOSTICS_H
#define DYADIX_DIAGNOSTICS_H

#include <RcppArmadillo.h>

#include <vector>

#include "risk_sums.h"

// The designs from R: a list of lists (risk "every"/"start"/"end", busy,
// terms (0-based), lo, hi, beta, intercept, sender, receiver, ranks), checked
// against the model's number of terms and actors.
std::vector<Risk_design> read_risk_designs(const Rcpp::List& designs, std::size_t n_terms, unsigned int n_actors);
Rcpp::List risk_records_list(const std::vector<Risk_record>& records, std::size_t n_designs,
                             const std::vector<Risk_design>& designs);


// The risk-set replay of the described model over its event matrix (change
// points up to start_time only build history), one record per design.
Rcpp::List risk_set_sums(SEXP description, arma::Mat<double> events, double start_time, double closing_time,
                         const Rcpp::List& designs);

#endif
