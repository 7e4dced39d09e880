// Estimation units: the fixed gradient step (not reachable from R) and user
// interrupts ending the long loops, through the host's interrupt poll.
#include "estimation.h"
#include "sufficient_stats.h"

#include <gtest/gtest.h>

#include <cmath>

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
