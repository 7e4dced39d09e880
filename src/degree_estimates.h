// degree_estimates: per-dyad totals and fixed-point updates of actor degree
// parameters (n per actor set; directed: n sender then n receiver parameters).
#ifndef DYADIX_DEGREE_ESTIMATES_H
#define DYADIX_DEGREE_ESTIMATES_H

#include "dyadix/arma.h"

// One row per dyad in the fixed enumeration: sender, receiver, sum of y, sum of b.
arma::Mat<double> get_data_degree(const arma::Col<double>& from, const arma::Col<double>& to,
                                  const arma::Col<double>& y, const arma::Col<double>& b, int n_nodes, bool directed);

// Update from the per-dyad table (sender, receiver, y total, exposure total).
// Undirected: moves each parameter half way to log(observed / expected) and
// writes the result into est_degree as well; directed: update_degree_directed
// of the two halves.
arma::Col<double> update_degree(const arma::Mat<double>& data, arma::Col<double>& est_degree, int n_nodes,
                                bool directed);

// Jumps every sender and receiver parameter to log(observed / expected),
// expected totals computed with the old parameters of the other side.
arma::Col<double> update_degree_directed(const arma::Mat<double>& data, const arma::Col<double>& out_est,
                                         const arma::Col<double>& in_est, int n_nodes);

// Update from per-event observed and predicted values: directed, the full log
// ratio on the sender (or receiver) half; undirected, half of it on every actor.
// Returns the updated parameters.
arma::Col<double> update_degree_fast(const arma::Col<double>& from_v, const arma::Col<double>& to_v,
                                     const arma::Col<double>& event_v, const arma::Col<double>& prediction_v,
                                     const arma::Col<double>& weights, arma::Col<double> est_degree,
                                     unsigned int n_nodes, bool directed, bool sender_side);

#endif
