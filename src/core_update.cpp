// core_update: damped Newton step on a subset of Poisson regression coefficients.
#include "core_update.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "estimation.h"
#include "r_bridge.h"

namespace {

// Stand-in for overflowing means in the working weights and the score.
const double mean_cap = 1e150;
// Log-likelihood that a non-finite one counts as.
const double llh_floor = -1e150;


// mu with non-finite entries replaced by the cap.
arma::Col<double> capped_means(const arma::Col<double>& mu) {
  arma::Col<double> out = mu;
  out.transform([](double m) { return std::isfinite(m) ? m : mean_cap; });
  return out;
}

// Replaces non-finite means by the largest finite one (1e-10 if none is finite).
void cap_trial_means(arma::Col<double>& mu) {
  double largest = 0.0;
  bool any_finite = false, overflow = false;
  for (double m : mu) {
    if (!std::isfinite(m)) {
      overflow = true;
    } else if (!any_finite || m > largest) {
      largest = m;
      any_finite = true;
    }
  }
  if (!overflow) return;
  const double fill = any_finite ? largest : 1e-10;
  mu.transform([fill](double m) { return std::isfinite(m) ? m : fill; });
}

double finite_llh(double llh) { return std::isfinite(llh) ? llh : llh_floor; }

}  // namespace

// Information matrix H = Xc' diag(w) Xc and score g = Xc' r of the columns
// `cols` of X, accumulated over blocks of rows small enough to stay in cache,
// so the core columns are never copied out as a whole.
void core_information(const arma::Mat<double>& X, const arma::uvec& cols, const arma::Col<double>& w,
                      const arma::Col<double>& r, arma::Mat<double>& H, arma::Col<double>& g) {
  const arma::uword n = X.n_rows, k = cols.n_elem, block = 256;
  H.zeros(k, k);
  g.zeros(k);
  arma::Mat<double> x_block(block, k), xw_block(block, k);
  for (arma::uword start = 0; start < n; start += block) {
    const arma::uword len = std::min(block, n - start);
    const double* w_row = w.memptr() + start;
    const double* r_row = r.memptr() + start;
    for (arma::uword a = 0; a < k; ++a) {
      const double* src = X.colptr(cols[a]) + start;
      double* xa = x_block.colptr(a);
      double* xwa = xw_block.colptr(a);
      for (arma::uword i = 0; i < len; ++i) {
        xa[i] = src[i];
        xwa[i] = src[i] * w_row[i];
      }
      g[a] += dot_unrolled(xa, r_row, len);
    }
    for (arma::uword a = 0; a < k; ++a)
      for (arma::uword b = 0; b <= a; ++b)
        H(a, b) += dot_unrolled(xw_block.colptr(a), x_block.colptr(b), len);
  }
  H = arma::symmatl(H);
}

arma::Col<double> update_core_cpp(const arma::Mat<double>& X, const arma::Col<double>& y,
                                  const arma::Col<double>& mu, arma::Col<double> beta,
                                  const arma::Col<unsigned int>& idx, const arma::Col<double>& offset,
                                  const arma::Col<double>& weights) {
  if (idx.is_empty()) return beta;
  const std::string routine = "update_core_cpp";
  const arma::uword n = X.n_rows, n_coef = X.n_cols, k = idx.n_elem;
  require_length(routine, "y", y.n_elem, n, "one per row of X");
  require_length(routine, "mu", mu.n_elem, n, "one per row of X");
  require_length(routine, "offset", offset.n_elem, n, "one per row of X");
  require_length(routine, "beta", beta.n_elem, n_coef, "one per column of X");
  for (arma::uword l = 0; l < k; ++l)
    if (idx[l] >= n_coef)
      bridge::fail(routine + ": idx holds 0-based column numbers below " + std::to_string(n_coef) +
                   " (the columns of X), got " + std::to_string(idx[l]));
  const bool weighted = weights.n_elem == n;
  const arma::uvec cols = arma::conv_to<arma::uvec>::from(idx);

  const double llh0 = finite_llh(eval_llh_pois(y, mu, weights));

  // Working weights and score residuals from the capped means, times the row weights if any.
  arma::Col<double> working = capped_means(mu);
  arma::Col<double> residual = y - working;
  if (weighted) {
    working %= weights;
    residual %= weights;
  }
  arma::Mat<double> H;
  arma::Col<double> g;
  core_information(X, cols, working, residual, H, g);

  arma::Mat<double> M;
  if (!arma::solve(M, H, arma::eye<arma::Mat<double>>(k, k))) M = arma::pinv(H);
  const arma::Col<double> direction = M * g;

  // Linear predictor at beta and its change per unit step along the direction;
  // every trial then costs only elementwise work.
  const arma::Col<double> eta = X * beta + offset;
  arma::Col<double> slope(n, arma::fill::zeros);
  for (arma::uword l = 0; l < k; ++l) slope += direction[l] * X.col(cols[l]);

  arma::Col<double> mu_t(n);
  double t = 1.0;
  for (int j = 0; j <= 10; ++j, t *= 0.5) {
    mu_t = arma::exp(eta + t * slope);
    cap_trial_means(mu_t);
    if (finite_llh(eval_llh_pois(y, mu_t, weights)) > llh0) {
      for (arma::uword l = 0; l < k; ++l) beta[cols[l]] += t * direction[l];
      return beta;
    }
  }
  return beta;
}
