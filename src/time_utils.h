// time_utils: integrals of step functions, per-slice exposure aggregation and
// the elementary segments covered by each pair's intervals.
#ifndef DYADIX_TIME_UTILS_H
#define DYADIX_TIME_UTILS_H

#include <RcppArmadillo.h>

// Integral of the step function (boundaries b, values v) from t_from in piece
// piece_from to t_to in piece piece_to (1-based piece numbers, truncated).
double integrate_step_function(const arma::Col<double>& b, const arma::Col<double>& v, double t_from,
                               double t_to, double piece_from, double piece_to);

// integrate_step_function for every row; polls for user interrupts.
arma::Col<double> get_time_offset(Rcpp::NumericVector piece_from, Rcpp::NumericVector piece_to,
                                  Rcpp::NumericVector t_from, Rcpp::NumericVector t_to,
                                  Rcpp::NumericVector v, Rcpp::NumericVector b);

// Per time slice: slice number, summed counts and summed weighted exposure.
arma::Mat<double> get_data_time_alt(Rcpp::NumericVector slice_from, Rcpp::NumericVector slice_to,
                                    Rcpp::NumericVector t_from, Rcpp::NumericVector t_to,
                                    Rcpp::NumericVector weight, Rcpp::NumericVector count, int n_slices,
                                    Rcpp::NumericVector e, bool include_first);

// Data frame (pair_id, grid_start, grid_end) of the segments between the
// consecutive start/end points of each pair's covered time, pairs ascending.
Rcpp::List get_union_bounds(Rcpp::IntegerVector pair_id, Rcpp::NumericVector start,
                            Rcpp::NumericVector end);

#endif
