// newton_fit: factorisation helpers and tracing of the shared Newton iteration.
#include "newton_fit.h"

#include <cstdio>

#include "core_update.h"

// Supplies the linear algebra around the Newton loop, with no state of its own. factor_information
// turns an information matrix into R, or reports the first parameter that cannot be told apart
// from earlier ones. solve_factored then gets a step from R, and fit_result reuses the R of the
// final parameters for the covariance.
long factor_information(const arma::Mat<double>& M, arma::Mat<double>& R) {
  const arma::uword m = M.n_rows;
  R.zeros(m, m);
  // Right-looking Cholesky by columns; a pivot that keeps almost nothing of its
  // diagonal entry means the parameter is a combination of the earlier ones.
  for (arma::uword j = 0; j < m; ++j) {
    const double* rj = R.colptr(j);
    const double pivot = M(j, j) - dot_unrolled(rj, rj, j);
    // The negated comparisons also catch NaN. For M = [4 2; 2 1], row 0 of R is (2, 1), so the
    // second pivot is 1 - 1 = 0 and 1 is returned, with R only partly filled.
    if (!(M(j, j) > 0.0) || !(pivot > 1e-10 * M(j, j))) return static_cast<long>(j);
    const double root = std::sqrt(pivot);
    R(j, j) = root;
    for (arma::uword c = j + 1; c < m; ++c) {
      R(j, c) = (M(j, c) - dot_unrolled(rj, R.colptr(c), j)) / root;
    }
  }
  return -1;
}

void fail_unidentified_column(const std::string& name, double diagonal, const std::string& combination_of) {
  if (!(std::isfinite(diagonal) && diagonal > 0.0))
    bridge::fail("X: column '" + name +
                 "' is zero on every row that carries weight, or its values are too large or too small in "
                 "magnitude to fit (rescale it)");
  bridge::fail("X: column '" + name + "' is a linear combination of " + combination_of);
}

arma::Col<double> solve_factored(const arma::Mat<double>& R, const arma::Col<double>& b) {
  // R'R x = b is split into R'z = b, solved forwards, and R x = z, solved backwards.
  const arma::Col<double> z = arma::solve(arma::trimatl(R.t()), b);
  return arma::solve(arma::trimatu(R), z);
}

arma::Mat<double> trailing_inverse(const arma::Mat<double>& R, arma::uword k) {
  const arma::uword m = R.n_rows;
  arma::Mat<double> unit(m, k, arma::fill::zeros);
  // Selects the last k columns of the identity, so just those columns of the inverse are solved
  // for: m = 3, k = 2 puts ones at (1, 0) and (2, 1).
  for (arma::uword j = 0; j < k; ++j) unit(m - k + j, j) = 1.0;
  const arma::Mat<double> z = arma::solve(arma::trimatl(R.t()), unit);
  const arma::Mat<double> full = arma::solve(arma::trimatu(R), z);
  arma::Mat<double> block = full.rows(m - k, m - 1);
  // Averaging with the transpose removes the rounding asymmetry of the two solves.
  return 0.5 * (block + block.t());
}

std::vector<double> tail_of(const arma::Col<double>& step, arma::uword k) {
  if (step.n_elem < k) return {};
  return std::vector<double>(step.end() - k, step.end());
}

Fit_result fit_result(const Fit_outcome& outcome, const arma::Col<double>& theta, const arma::Mat<double>& R,
                      const arma::Col<double>& eta, arma::uword p) {
  Fit_result out;
  // trailing_inverse needs k >= 1, as its row range m - k to m - 1 would be invalid for k = 0.
  if (p) {
    out.coefficients = theta.tail(p);
    out.vcov = trailing_inverse(R, p);
  } else {
    out.vcov.set_size(0, 0);
  }
  out.loglik = outcome.loglik;
  out.next_step = tail_of(outcome.next_step, p);
  out.iterations = outcome.iterations;
  out.converged = outcome.converged;
  out.stalled = outcome.stalled;
  out.fitted = arma::exp(eta);
  return out;
}

void trace_step(int iteration, double loglik, double decrement, double step) {
  char line[160];
  std::snprintf(line, sizeof line, "Newton step %d: log-likelihood %.10g, decrement %.3g, step length %g\n",
                iteration, loglik, decrement, step);
  bridge::print_out(line);
}
