// The evaluation loops poll for a user interrupt at every test time: a
// pending interrupt ends them with the host's interrupt exception (inside R
// the routine frame turns it into an R interrupt).
#include "evaluation.h"

#include <gtest/gtest.h>

#include "interrupt_host.h"
#include "model_builder.h"
#include "model_replay.h"

TEST(Evaluation, UserInterruptEndsTheTestReplay) {
  const Interrupt_host host;
  arma::Mat<double> train{{1, 1, 2, 1}, {2, 2, 3, 1}};
  arma::Mat<double> test{{3, 1, 3, 1}, {4, 3, 1, 1}};
  const evaluation::Rates rates{{1.0}, {}, {}, {}, {0.0}, {0.0}};
  const Model_spec spec = named_model({"inertia"}, {"identity"}, 3, true, false, true, {});
  for (const bool ranking : {false, true}) {
    REM model = build_rem(spec, train);
    replay::build(model.state, 0, model.state.n_changepoints);
    interrupts_pending() = 1;
    if (ranking)
      EXPECT_THROW(evaluation::predictions(model.state, test, rates, 1, 2), Interrupted);
    else
      EXPECT_THROW(evaluation::oos_likelihood(model.state, test, rates, 2), Interrupted);
    EXPECT_EQ(interrupts_pending(), 0);
  }
  // Without a pending interrupt the same replays complete: one ranking per
  // test time, one log-probability per test row.
  REM model = build_rem(spec, train);
  replay::build(model.state, 0, model.state.n_changepoints);
  EXPECT_EQ(evaluation::predictions(model.state, test, rates, 1, 2).size(), 2u);
  REM again = build_rem(spec, train);
  replay::build(again.state, 0, again.state.n_changepoints);
  EXPECT_EQ(evaluation::oos_likelihood(again.state, test, rates, 2).n_elem, 2u);
}
