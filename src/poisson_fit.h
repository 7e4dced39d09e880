// poisson_fit: Poisson regression with log-exposure offset and optional
// sender and receiver fixed effects, fitted by damped Newton steps that solve
// the full information matrix exactly without dummy columns.
#ifndef DYADIX_POISSON_FIT_H
#define DYADIX_POISSON_FIT_H

#include "dyadix/arma.h"

#include <string>
#include <vector>

#include "newton_fit.h"

// A Poisson fit: the fit of the columns of X, with loglik the Poisson
// log-likelihood of the counts (as glm's), plus rate_loglik, the
// log-likelihood of the rates (without sum(y log(exposure)) and the log(y!)
// terms), which the iteration maximises and traces, and the actor effects
// and their standard errors by actor code (empty without that effect). An
// actor's standard error is NaN when it has none: the reference (fixed at 0)
// and actors without a finite effect.
struct Poisson_fit_result : Fit_result {
  double rate_loglik = 0.0;
  std::vector<double> sender_effects, receiver_effects, sender_se, receiver_se;
};

// Counts y on the columns of X with offset log(exposure), plus sender effects
// (codes 1..n_senders in `sender`, empty for none) and receiver effects
// (codes 1..n_receivers in `receiver`, empty for none). With both effects the
// first receiver with an event is the reference (effect 0). An actor whose
// rows carry no event has effect -Inf and its rows drop out; an actor without
// rows has effect NaN. `names` names the columns of X in messages. The
// standard errors of the actor effects come from the inverse of the full
// information matrix.
Poisson_fit_result poisson_fit(const arma::Mat<double>& X, const arma::Col<double>& y,
                               const arma::Col<double>& exposure, const arma::Col<int>& sender,
                               const arma::Col<int>& receiver, int n_senders, int n_receivers,
                               const std::vector<std::string>& names, double tol, int maxit, bool trace,
                               bool progress);

#endif
