// estimation: Poisson log-likelihoods, event-sequence likelihood and gradient
// ascent, plus the argument checks shared by the estimation units.
#ifndef DYADIX_ESTIMATION_H
#define DYADIX_ESTIMATION_H

#include "dyadix/arma.h"

#include <string>
#include <vector>

// Poisson log-likelihood without the -log(y!) constant: sum over rows with
// y > 0 of w*y*log(lambda) minus sum of w*lambda. Weights apply only when they
// have one entry per row. -Inf when a positive count meets lambda <= 0.
double eval_llh_pois(const arma::Col<double>& y, const arma::Col<double>& lambda,
                     const arma::Col<double>& weights);

// The same with lambda = exp(eta), taking eta itself as the log-rate.
double eval_llh_pois_log(const arma::Col<double>& y, const arma::Col<double>& eta,
                         const arma::Col<double>& weights);

// Log-likelihood of an event sequence from per-row hazard contributions: each
// block (rows with equal block id, closed early by an event row) adds
// log(rate) - hazard sum when it ends in an event, else -hazard sum.
double calc_llh_scaled(const arma::Col<double>& hazard, const arma::Col<double>& rate,
                       const arma::Col<int>& is_event, const arma::Col<int>& block);

// One fixed gradient step on the mean score: beta + step_size * X'(y - lambda) / n.
arma::Col<double> gd_stepsize(const arma::Mat<double>& X, const arma::Col<double>& y,
                              const arma::Col<double>& beta, const arma::Col<double>& offset, double step_size);

// One gradient step along the score, halving the step from 2 until the
// log-likelihood exceeds the old one by c * t^2 * |g|^2; beta unchanged if none does.
arma::Col<double> gd_step_halfing(const arma::Mat<double>& X, const arma::Col<double>& y,
                                  const arma::Col<double>& beta, const arma::Col<double>& offset, double c);

// The path of a gradient ascent: the last coefficients, the log-likelihood
// after each step and the coefficients after each step (one row per step).
struct Gradient_path {
  arma::Col<double> coef;
  std::vector<double> llh;
  arma::Mat<double> coef_hist;
};

// Gradient ascent until the coefficient change is below tol or max_iter steps;
// step_size 10 selects step halving.
Gradient_path gd_estimation(const arma::Mat<double>& X, const arma::Col<double>& y, const arma::Col<double>& beta,
                            const arma::Col<double>& offset, int max_iter, double step_size, double tol, double c);

// Shared checks. require_length fails with "<routine>: <arg> must have
// <expected> elements (<what>), got <have>".
void require_length(const std::string& routine, const std::string& arg, arma::uword have, arma::uword expected,
                    const std::string& what);

// 0-based position of a 1-based actor number held as a double: trunc(actor - 1)
// when it lies in 0..n-1, else false (NaN included).
bool actor_position(double actor, arma::uword n, arma::uword& position);

#endif
