// The evaluation loops poll for a user interrupt at every test time: a
// pending Ctrl-C ends them with the interrupt exception, which the routine
// frame turns into an R interrupt.
#include "evaluation.h"

#include <gtest/gtest.h>

#include "covariates.h"
#include "model_replay.h"
#include "rem_model.h"

extern "C" int R_interrupts_pending;

TEST(Evaluation, UserInterruptEndsTheTestReplay) {
  arma::Mat<double> train{{1, 1, 2, 1}, {2, 2, 3, 1}};
  arma::Mat<double> test{{3, 1, 3, 1}, {4, 3, 1, 1}};
  const Rcpp::List covariates = Rcpp::List::create(R_NilValue);
  const evaluation::Rates rates{{1.0}, {}, {}, {}, {0.0}, {0.0}};
  for (const bool ranking : {false, true}) {
    REM model(train, {"inertia"}, 3, true, false, read_covariate_schedule(covariates, {"identity"}, ""),
              {arma::Mat<double>()}, {"identity"}, Window_lengths());
    replay::build(model.state, 0, model.state.n_changepoints);
    R_interrupts_pending = 1;
    if (ranking)
      EXPECT_THROW(evaluation::predictions(model.state, test, rates, 1, 2), Rcpp::internal::InterruptedException);
    else
      EXPECT_THROW(evaluation::oos_likelihood(model.state, test, rates, 2), Rcpp::internal::InterruptedException);
    R_interrupts_pending = 0;
  }
}
