// Estimation units: the fixed gradient step (not reachable from R) and user
// interrupts ending the long loops, through the host's interrupt poll.
#include "estimation.h"
#include "newton_fit.h"
#include "sufficient_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "interrupt_host.h"

TEST(GdStepsize, AddsStepTimesMeanScore) {
  const arma::Mat<double> X{{1, 0.5}, {1, -1}, {1, 2}};
  const arma::Col<double> y{0, 3, 1}, beta{0.2, -0.1}, offset{0, 0.5, -0.5};
  const double step = 0.3;
  const arma::Col<double> out = gd_stepsize(X, y, beta, offset, step);
  ASSERT_EQ(out.n_elem, 2u);
  for (arma::uword j = 0; j < 2; ++j) {
    double score = 0;
    for (arma::uword i = 0; i < 3; ++i)
      score += X(i, j) * (y[i] - std::exp(X(i, 0) * beta[0] + X(i, 1) * beta[1] + offset[i]));
    EXPECT_NEAR(out[j], beta[j] + step * score / 3, 1e-14);
  }
}

// Each loop polls before its first pass, so a pending interrupt ends it at once.
TEST(Interrupts, EndGradientAscentAndCrossProductLoops) {
  const Interrupt_host host;
  const arma::Mat<double> X(5, 1, arma::fill::ones);
  const arma::Col<double> y(5, arma::fill::ones), beta{0.0}, offset(5, arma::fill::zeros);
  const arma::Mat<double> data{{1, 2, 1, 0.5}, {2, 1, 1, 0.25}};
  const arma::Col<double> from{1, 2}, to{2, 1}, slices{1, 1};
  const arma::Mat<double> covariates(2, 1, arma::fill::ones);
  interrupts_pending() = 1;
  EXPECT_THROW(gd_estimation(X, y, beta, offset, 100, 0.1, 0, 0), Interrupted);
  interrupts_pending() = 1;
  EXPECT_THROW(get_A_B_C_exact(data, 2, true), Interrupted);
  interrupts_pending() = 1;
  EXPECT_THROW(get_A_B_C_D_E_F_exact(from, to, arma::Col<double>(), covariates, slices, 1, 2, true, true),
               Interrupted);
  EXPECT_EQ(interrupts_pending(), 0);
  // Without a pending interrupt the same calls complete.
  EXPECT_NO_THROW(gd_estimation(X, y, beta, offset, 3, 0.1, 0, 0));
  EXPECT_NO_THROW(get_A_B_C_exact(data, 2, true));
}

// A one-parameter fit of log-likelihood -(theta - 2)^4 whose information
// degenerates in a narrow band around where the first Newton step from 0
// lands (2/3), as weighted rates that overshoot on a few rows do.
struct Band_model {
  arma::Col<double> eta = arma::zeros<arma::Col<double>>(1);
  double loglik(const arma::Col<double>& e) const { return -std::pow(e[0] - 2.0, 4); }
  long information() { return std::fabs(eta[0] - 2.0 / 3.0) < 0.01 ? 0 : -1; }
  [[noreturn]] void fail_unidentified(long) const { throw std::runtime_error("not identified"); }
  arma::Col<double> direction() const {
    const double x = eta[0] - 2.0;
    return arma::Col<double>{-4 * x * x * x / (12 * x * x)};
  }
  double score_dot(const arma::Col<double>& d) const { return -4 * std::pow(eta[0] - 2.0, 3) * d[0]; }
  arma::Col<double> eta_change(const arma::Col<double>& d) const { return d; }
  void advance(const arma::Col<double>&, double) {}  // theta is eta here
};

TEST(NewtonFit, ShortensAStepThatLandsWhereTheInformationDegenerates) {
  Band_model model;
  const Fit_outcome out = newton_fit(model, Fit_settings{1e-12, 200, false, false});
  EXPECT_TRUE(out.converged);
  EXPECT_NEAR(model.eta[0], 2.0, 1e-2);
  EXPECT_GT(out.iterations, 1);
}
