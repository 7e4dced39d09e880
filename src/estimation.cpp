// estimation: Poisson log-likelihoods, the event-sequence likelihood and
// gradient ascent with a fixed or a halved step.
#include "estimation.h"

#include <cmath>
#include <limits>
#include <vector>

#include "r_bridge.h"

namespace {

// Evaluates Poisson and event-sequence log-likelihoods and climbs the Poisson one by gradient
// steps. Both Poisson variants share one summation and differ in how they supply the rate and its
// logarithm. The ascent loop picks a step routine, evaluates the likelihood at the new
// coefficients and records both until the change is small or the iterations run out. Argument
// lengths are checked on entry, before any matrix product.
const double neg_inf = -std::numeric_limits<double>::infinity();

// Sum over rows with y > 0 of w*y*log_rate(i) minus the sum of w*rate(i);
// -Inf when some row with y > 0 has log_rate(i) = -Inf.
template <typename Log_rate, typename Rate>
double poisson_llh(const arma::Col<double>& y, const arma::Col<double>& weights, Log_rate log_rate, Rate rate) {
  const arma::uword n = y.n_elem;
  // Weights of any other length, such as an empty vector, mean an unweighted sum.
  const bool weighted = weights.n_elem == n;
  double log_term = 0.0, rate_term = 0.0;
  bool impossible = false;
  for (arma::uword i = 0; i < n; ++i) {
    const double w = weighted ? weights[i] : 1.0;
    // Rows with a zero count never ask for the log-rate, so a zero rate costs nothing there.
    // Counts 2, 0 with rates 1, 3 give 2 * log(1) - 4 = -4.
    if (y[i] > 0) {
      const double lr = log_rate(i);
      // Kept as a flag because the sum alone could turn into NaN, for instance when a zero weight
      // multiplies -Inf.
      if (lr == neg_inf) impossible = true;
      log_term += weighted ? y[i] * w * lr : y[i] * lr;
    }
    rate_term += weighted ? w * rate(i) : rate(i);
  }
  return impossible ? neg_inf : log_term - rate_term;
}

void check_design(const std::string& routine, const arma::Mat<double>& X, const arma::Col<double>& y,
                  const arma::Col<double>& beta, const arma::Col<double>& offset) {
  // The offset is mandatory here: a model without one has to pass a vector of zeros.
  require_length(routine, "y", y.n_elem, X.n_rows, "one per row of X");
  require_length(routine, "offset", offset.n_elem, X.n_rows, "one per row of X");
  require_length(routine, "beta", beta.n_elem, X.n_cols, "one per column of X");
}

}  // namespace

void require_length(const std::string& routine, const std::string& arg, arma::uword have, arma::uword expected,
                    const std::string& what) {
  if (have != expected)
    bridge::fail(routine + ": " + arg + " must have " + std::to_string(expected) + " elements (" + what + "), got " +
                 std::to_string(have));
}

bool actor_position(double actor, arma::uword n, arma::uword& position) {
  const double p = std::trunc(actor - 1.0);
  // The comparison is negated so that NaN fails too, and it precedes the cast because converting
  // an out-of-range double is undefined. Actor 2.7 gives position 1; actor 0 gives -1 and is
  // refused, leaving position unset.
  if (!(p >= 0.0 && p < static_cast<double>(n))) return false;
  position = static_cast<arma::uword>(p);
  return true;
}

double eval_llh_pois(const arma::Col<double>& y, const arma::Col<double>& lambda,
                     const arma::Col<double>& weights) {
  require_length("eval_llh_pois", "lambda", lambda.n_elem, y.n_elem, "one per element of y");
  // Rates of zero or less map to -Inf explicitly, since the logarithm of a negative number would
  // be NaN.
  return poisson_llh(
      y, weights, [&](arma::uword i) { return lambda[i] <= 0 ? neg_inf : std::log(lambda[i]); },
      [&](arma::uword i) { return lambda[i]; });
}

double eval_llh_pois_log(const arma::Col<double>& y, const arma::Col<double>& eta,
                         const arma::Col<double>& weights) {
  require_length("eval_llh_pois_log", "eta", eta.n_elem, y.n_elem, "one per element of y");
  // Using eta directly keeps very small rates finite: at eta = -800 the exponential underflows to
  // 0, yet the log-rate is still -800.
  return poisson_llh(
      y, weights, [&](arma::uword i) { return eta[i]; }, [&](arma::uword i) { return std::exp(eta[i]); });
}

double calc_llh_scaled(const arma::Col<double>& hazard, const arma::Col<double>& rate,
                       const arma::Col<int>& is_event, const arma::Col<int>& block) {
  const arma::uword n = hazard.n_elem;
  const std::string what = "one per element of hazard";
  require_length("calc_llh_scaled", "rate", rate.n_elem, n, what);
  require_length("calc_llh_scaled", "is_event", is_event.n_elem, n, what);
  require_length("calc_llh_scaled", "block", block.n_elem, n, what);
  double result = 0.0, hazard_sum = 0.0;
  for (arma::uword i = 0; i < n; ++i) {
    hazard_sum += hazard[i];
    const bool event = is_event[i] == 1;
    // Only neighbouring rows are compared, so the rows of a block must be consecutive. The test on
    // i + 1 comes first to keep the last row from reading past the end. Hazards 1, 2, 3 in one
    // block with an event of rate 4 on the second row give log(4) - 3, then -3 for the remainder.
    if (i + 1 < n && !event && block[i] == block[i + 1]) continue;
    if (event) {
      // Also catches a NaN rate. Rates on rows without an event are not looked at.
      if (!(rate[i] > 0)) return neg_inf;
      result += std::log(rate[i]) - hazard_sum;
    } else {
      result -= hazard_sum;
    }
    hazard_sum = 0.0;
  }
  return result;
}

arma::Col<double> gd_stepsize(const arma::Mat<double>& X, const arma::Col<double>& y,
                              const arma::Col<double>& beta, const arma::Col<double>& offset, double step_size) {
  check_design("gd_stepsize", X, y, beta, offset);
  const arma::Col<double> lambda = arma::exp(X * beta + offset);
  const arma::Col<double> score = X.t() * (y - lambda) / static_cast<double>(y.n_elem);
  return beta + step_size * score;
}

arma::Col<double> gd_step_halfing(const arma::Mat<double>& X, const arma::Col<double>& y,
                                  const arma::Col<double>& beta, const arma::Col<double>& offset, double c) {
  check_design("gd_step_halfing", X, y, beta, offset);
  const arma::Col<double> no_weights;
  const arma::Col<double> eta = X * beta + offset;
  arma::Col<double> lambda = arma::exp(eta);
  // Unlike in gd_stepsize, the score is not divided by the number of rows, so the same step length
  // moves further.
  const arma::Col<double> score = X.t() * (y - lambda);
  // Change of the linear predictor per unit step: trials need no product with X.
  const arma::Col<double> slope = X * score;
  const double llh0 = eval_llh_pois(y, lambda, no_weights);
  const double score_sq = arma::dot(score, score);
  double t = 2.0;
  for (int k = 0; k < 1000; ++k, t /= 2.0) {
    bridge::check_interrupt();
    lambda = arma::exp(eta + t * slope);
    // With c = 0.1, a squared score of 4 and t = 0.5, the gain must exceed 0.1 * 0.25 * 4 = 0.1. A
    // NaN likelihood fails the comparison, so the step is halved again.
    if (eval_llh_pois(y, lambda, no_weights) > llh0 + c * t * t * score_sq) return beta + t * score;
  }
  return beta;
}

Gradient_path gd_estimation(const arma::Mat<double>& X, const arma::Col<double>& y, const arma::Col<double>& beta0,
                            const arma::Col<double>& offset, int max_iter, double step_size, double tol, double c) {
  // At least one step has to run, so that the histories are never empty.
  if (max_iter < 1) bridge::fail("gd_estimation: max_iter must be at least 1, got " + std::to_string(max_iter));
  check_design("gd_estimation", X, y, beta0, offset);
  const arma::Col<double> no_weights;
  const arma::uword p = beta0.n_elem;
  arma::Col<double> beta = beta0, beta_old = beta0;
  // Histories grow with the iterations actually run, not with max_iter.
  Gradient_path path;
  std::vector<double> coef_hist;
  int n_iter = 0;
  while (n_iter < max_iter) {
    bridge::check_interrupt();
    // The value 10 is a switch compared exactly, not a step length; c matters only in that case
    // and step_size only in the other.
    beta = step_size == 10.0 ? gd_step_halfing(X, y, beta, offset, c) : gd_stepsize(X, y, beta, offset, step_size);
    path.llh.push_back(eval_llh_pois(y, arma::exp(X * beta + offset), no_weights));
    coef_hist.insert(coef_hist.end(), beta.begin(), beta.end());
    ++n_iter;
    // Tested after recording, so the final step is part of both histories. When halving finds no
    // better point, beta is unchanged, the norm is 0 and any positive tol ends the loop.
    if (arma::norm(beta - beta_old, 2) < tol) break;
    beta_old = beta;
  }
  // The coefficients were appended step after step and matrices are stored by column, so each step
  // is first a column; the transpose makes it a row.
  const arma::Mat<double> hist(coef_hist.data(), p, static_cast<arma::uword>(n_iter));
  path.coef = beta;
  path.coef_hist = hist.t();
  return path;
}
