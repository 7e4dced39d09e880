// poisson_fit: Poisson regression with log-exposure offset and optional
// sender and receiver fixed effects, fitted by damped Newton steps that solve
// the full information matrix exactly without dummy columns.
#ifndef DYADIX_POISSON_FIT_H
#define DYADIX_POISSON_FIT_H

#include <RcppArmadillo.h>

#include <string>
#include <vector>

// Counts y on the columns of X with offset log(exposure), plus sender effects
// (codes 1..n_senders in `sender`, empty for none) and receiver effects
// (codes 1..n_receivers in `receiver`, empty for none). With both effects the
// first receiver with an event is the reference (effect 0). An actor whose
// rows carry no event has effect -Inf and its rows drop out; an actor without
// rows has effect NA. `names` names the columns of X in messages.
// Returns list(coefficients, vcov, sender_effects, receiver_effects,
// sender_se, receiver_se, loglik, rate_loglik, next_step, iterations, converged,
// stalled, fitted): loglik is the Poisson log-likelihood of the counts (as
// glm's), rate_loglik the log-likelihood of the rates (without
// sum(y log(exposure)) and the log(y!) terms), which the iteration maximises
// and traces; next_step is the Newton step on the columns of X from the result
// (empty unless converged). The standard errors of the actor effects come from
// the inverse of the full information matrix (NA for the reference and for
// actors without a finite effect).
Rcpp::List poisson_fit(const arma::Mat<double>& X, const arma::Col<double>& y, const arma::Col<double>& exposure,
                       const Rcpp::IntegerVector& sender, const Rcpp::IntegerVector& receiver, int n_senders,
                       int n_receivers, const std::vector<std::string>& names, double tol, int maxit, bool trace,
                       bool progress);

#endif
