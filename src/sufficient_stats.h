// sufficient_stats: weighted cross-products sum t*z*z' of designs made of actor
// indicators, time-slice indicators and covariates, accumulated block by block
// from the event list without building z.
#ifndef DYADIX_SUFFICIENT_STATS_H
#define DYADIX_SUFFICIENT_STATS_H

#include "dyadix/arma.h"

// data: sender, receiver, weight t, covariates. Actor effects take 2n columns
// (senders, then receivers) when directed, else n.
struct Actor_cross_products {
  arma::Mat<double> A;  // actors x actors
  arma::Mat<double> B;  // actors x covariates
  arma::Mat<double> C;  // covariates x covariates
};
Actor_cross_products get_A_B_C_exact(const arma::Mat<double>& data, int n_nodes, bool directed);

// Blocks of z = [covariates | actors | slices]. Without all_slices, slice 1 is
// the reference and has no effect.
struct Slice_cross_products {
  arma::Mat<double> A_mat;  // covariates x covariates
  arma::Mat<double> B_mat;  // actors x actors
  arma::Col<double> C_mat;  // the slice block's diagonal
  arma::Mat<double> D_mat;  // actors x covariates
  arma::Mat<double> E_mat;  // covariates x slices
  arma::Mat<double> F_mat;  // actors x slices
};
Slice_cross_products get_A_B_C_D_E_F_exact(const arma::Col<double>& from_v, const arma::Col<double>& to_v,
                                           const arma::Col<double>& weights, const arma::Mat<double>& covariates,
                                           const arma::Col<double>& time_slices, unsigned int n_slices,
                                           unsigned int n_nodes, bool directed, bool all_slices);

#endif
