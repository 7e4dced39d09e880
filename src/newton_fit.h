// newton_fit: the damped Newton iteration shared by the Poisson and the
// ordinal (conditional logit) fits, and the factorisation of their
// information matrices with a check that every parameter is identified.
#ifndef DYADIX_NEWTON_FIT_H
#define DYADIX_NEWTON_FIT_H

#include <vector>
#include "dyadix/arma.h"

#include <cmath>
#include <string>

#include "r_bridge.h"

struct Fit_settings {
  double tol;     // stop when the Newton decrement is below tol * (|loglik| + 1)
  int maxit;      // at most this many Newton steps
  bool trace;     // one console line per step
  bool progress;  // progress bar over the steps
};

struct Fit_outcome {
  int iterations = 0;
  bool converged = false;
  bool stalled = false;  // no step along the Newton direction raised the log-likelihood
  double loglik = 0.0;
  // Newton step from the returned parameters (converged fits only). It is
  // negligible at a finite optimum; a coefficient that runs off to infinity
  // keeps steps of order one.
  arma::Col<double> next_step;
};

// What a Newton fit hands back: the coefficients of the columns of X and
// their covariance, the maximised log-likelihood, the Newton step on the
// columns of X from the result (empty unless converged), the iterations, the
// outcome flags and the fitted rates exp(eta).
struct Fit_result {
  arma::Col<double> coefficients;
  arma::Mat<double> vcov;
  double loglik = 0.0;
  std::vector<double> next_step;
  int iterations = 0;
  bool converged = false;
  bool stalled = false;
  arma::Col<double> fitted;
};

// The result of a fit whose parameters theta end with the p coefficients of
// X: their values and covariance (from the factor R of the information at
// theta), the outcome's fields and the rates exp(eta).
Fit_result fit_result(const Fit_outcome& outcome, const arma::Col<double>& theta, const arma::Mat<double>& R,
                      const arma::Col<double>& eta, arma::uword p);

// Upper Cholesky factor R (M = R'R) of a symmetric information matrix. Returns
// -1 when every pivot keeps more than 1e-10 of its diagonal entry, else the
// 0-based position of the first parameter that the earlier ones (nearly)
// determine, which the caller reports as not identified.
long factor_information(const arma::Mat<double>& M, arma::Mat<double>& R);

// Fails naming column `name` of X, which factor_information flagged; `diagonal`
// is its weighted sum of squares: out of range when that is not a finite
// positive number, else a combination of the others (`combination_of` says of what).
[[noreturn]] void fail_unidentified_column(const std::string& name, double diagonal,
                                           const std::string& combination_of);

// Solves R'R x = b for the factor of factor_information.
arma::Col<double> solve_factored(const arma::Mat<double>& R, const arma::Col<double>& b);

// The block of M^{-1} on the trailing `k` parameters, from M's factor.
arma::Mat<double> trailing_inverse(const arma::Mat<double>& R, arma::uword k);

// The last k entries of a Newton step (those of the trailing coefficients);
// empty when there is no step (a fit that did not converge has none).
std::vector<double> tail_of(const arma::Col<double>& step, arma::uword k);

// Console line of one Newton step when tracing.
void trace_step(int iteration, double loglik, double decrement, double step);

// Damped Newton ascent. The model holds the linear predictor `eta` of its
// rows and provides:
//   loglik(eta)        log-likelihood at a linear predictor (non-finite: rejected),
//   information()      score and factored information at the current eta
//                      (stored in the model); returns the position of a
//                      parameter the others determine there, or -1,
//   fail_unidentified(j) fails naming that parameter,
//   direction()        the Newton step solving information * d = score,
//   score_dot(d)       score' d, the Newton decrement of the step,
//   eta_change(d)      change of eta per unit step along d,
//   advance(d, t)      parameters += t * d.
// Each step tries t = 1, 1/2, ... until the log-likelihood rises. When the
// decrement falls below the tolerance the step is taken anyway and the next
// information is the last one computed, so the returned information belongs
// to the returned parameters.
// Parameters identified at the start can lose their information on the way:
// where the fit runs off to infinity along a combination that separates the
// events, the rows' weights on one side vanish and the information along it
// falls below what the factorisation can tell from zero. When that happens
// after a step on a flat log-likelihood (the test of convergence of a
// stalled step), the step is undone and the fit ends there, converged, with
// that step as the next one: its large entries mark the coefficients that
// run off (see infinite_coefficients in R). After a step that is not flat,
// shorter steps along it are tried until one raises the log-likelihood and
// keeps the information (weighted rows whose rates overshoot on a few of them
// after a long step); failing that, and at the start, it fails.
template <typename Model>
Fit_outcome newton_fit(Model& model, const Fit_settings& settings) {
  Fit_outcome out;
  bridge::Progress_bar bar(static_cast<unsigned long>(settings.maxit), settings.progress);
  double llh = model.loglik(model.eta);
  if (!std::isfinite(llh)) bridge::fail("the log-likelihood is not finite at the start values");
  bool small_step = false;
  arma::Col<double> d_eta, eta_t;  // reused across steps: no fresh pages per step
  arma::Col<double> last_step;     // the last step taken, its length and the log-likelihood before it
  double last_t = 0.0, last_llh = llh;
  bool flat = false;  // that step's decrement was within the tolerance of a stalled step
  for (;;) {
    long bad = model.information();
    if (bad >= 0 && out.iterations > 0 && !flat) {
      // A rising step landed where the information degenerates (rates that
      // overshoot on a few rows): shorter steps along it, until one rises and
      // keeps the information.
      const long first_bad = bad;
      model.advance(last_step, -last_t);
      model.eta.swap(eta_t);
      for (int halving = 0; halving < 50 && bad >= 0; ++halving) {
        last_t *= 0.5;
        eta_t = model.eta + last_t * d_eta;
        const double llh_t = model.loglik(eta_t);
        if (!(std::isfinite(llh_t) && llh_t > last_llh)) continue;
        model.advance(last_step, last_t);
        model.eta.swap(eta_t);
        if (model.information() < 0) {
          llh = llh_t;
          bad = -1;
        } else {
          model.advance(last_step, -last_t);
          model.eta.swap(eta_t);
        }
      }
      if (bad >= 0) model.fail_unidentified(first_bad);
    }
    if (bad >= 0) {
      if (out.iterations == 0) model.fail_unidentified(bad);
      model.advance(last_step, -last_t);
      model.eta.swap(eta_t);  // eta_t still holds the linear predictor before that step
      llh = last_llh;
      --out.iterations;
      const long again = model.information();
      if (again >= 0) model.fail_unidentified(again);
      out.converged = true;
      out.next_step = last_step;
      break;
    }
    if (small_step) {
      out.converged = true;
      out.next_step = model.direction();
      break;
    }
    if (out.iterations >= settings.maxit) break;
    const arma::Col<double> d = model.direction();
    const double decrement = model.score_dot(d);
    if (!std::isfinite(decrement)) bridge::fail("the Newton step is not finite (numerical overflow)");
    small_step = decrement <= settings.tol * (std::fabs(llh) + 1.0);
    d_eta = model.eta_change(d);
    // Rounding noise of the log-likelihood sum, under which a tiny final step may not register.
    const double noise = 1e-12 * (std::fabs(llh) + 1.0);
    double t = 1.0, llh_t = llh;
    bool accepted = false;
    for (int halving = 0; halving < 50; ++halving, t *= 0.5) {
      eta_t = model.eta + t * d_eta;
      llh_t = model.loglik(eta_t);
      if (std::isfinite(llh_t) && (llh_t > llh || (small_step && llh_t >= llh - noise))) {
        accepted = true;
        break;
      }
    }
    if (!accepted) {
      // At the optimum up to rounding no step can register; otherwise the iteration is stuck.
      out.converged = small_step || decrement <= 1e3 * settings.tol * (std::fabs(llh) + 1.0);
      out.stalled = !out.converged;
      if (out.converged) out.next_step = d;
      break;
    }
    model.advance(d, t);
    model.eta.swap(eta_t);
    last_step = d;
    last_t = t;
    last_llh = llh;
    flat = decrement <= 1e3 * settings.tol * (std::fabs(llh) + 1.0);
    llh = llh_t;
    ++out.iterations;
    if (settings.trace) trace_step(out.iterations, llh, decrement, t);
    bar.tick();
  }
  out.loglik = llh;
  return out;
}

#endif
