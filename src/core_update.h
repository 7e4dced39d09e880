// core_update: one damped Newton (Fisher scoring) step of a Poisson regression
// with log link on a chosen subset of the coefficients.
#ifndef DYADIX_CORE_UPDATE_H
#define DYADIX_CORE_UPDATE_H

#include "dyadix/arma.h"

// Newton step on the coefficients at the 0-based positions idx, the others
// fixed, from the caller's current means mu. Tries the steps 1, 1/2, ...,
// 1/1024 and returns the first that raises the log-likelihood, else beta.
arma::Col<double> update_core_cpp(const arma::Mat<double>& X, const arma::Col<double>& y,
                                  const arma::Col<double>& mu, arma::Col<double> beta,
                                  const arma::Col<unsigned int>& idx, const arma::Col<double>& offset,
                                  const arma::Col<double>& weights);

// Dot product of two arrays of length len, with four independent partial
// sums, so that consecutive additions do not wait on each other.
inline double dot_unrolled(const double* a, const double* b, arma::uword len) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  arma::uword i = 0;
  for (; i + 4 <= len; i += 4) {
    s0 += a[i] * b[i];
    s1 += a[i + 1] * b[i + 1];
    s2 += a[i + 2] * b[i + 2];
    s3 += a[i + 3] * b[i + 3];
  }
  for (; i < len; ++i) s0 += a[i] * b[i];
  return (s0 + s1) + (s2 + s3);
}

// Information matrix H = Xc' diag(w) Xc and score g = Xc' r of the columns
// `cols` of X, accumulated over row blocks that stay in cache.
void core_information(const arma::Mat<double>& X, const arma::uvec& cols, const arma::Col<double>& w,
                      const arma::Col<double>& r, arma::Mat<double>& H, arma::Col<double>& g);

#endif
