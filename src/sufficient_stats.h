// sufficient_stats: weighted cross-products sum t*z*z' of designs made of actor
// indicators, time-slice indicators and covariates, accumulated block by block
// from the event list without building z.
#ifndef DYADIX_SUFFICIENT_STATS_H
#define DYADIX_SUFFICIENT_STATS_H

#include <RcppArmadillo.h>

// data: sender, receiver, weight t, covariates. Actor effects take 2n columns
// (senders, then receivers) when directed, else n. List "A" (actors x actors),
// "B" (actors x covariates), "C" (covariates x covariates).
Rcpp::List get_A_B_C_exact(const arma::Mat<double>& data, int n_nodes, bool directed);

// Blocks of z = [covariates | actors | slices]: "A_mat" covariates, "B_mat"
// actors, "C_mat" slice diagonal, "D_mat" actors x covariates, "E_mat"
// covariates x slices, "F_mat" actors x slices. Without all_slices, slice 1 is
// the reference and has no effect.
Rcpp::List get_A_B_C_D_E_F_exact(const arma::Col<double>& from_v, const arma::Col<double>& to_v,
                                 const arma::Col<double>& weights, const arma::Mat<double>& covariates,
                                 const arma::Col<double>& time_slices, unsigned int n_slices,
                                 unsigned int n_nodes, bool directed, bool all_slices);

#endif
