// evaluation: held-out evaluation of a model. The model is built from the
// training events up to the last training time; the test events are then
// replayed by distinct time. Before the events of a time are applied, every
// dyad is scored by the log-intensity of the event that can happen next on it,
// and the scores give either the top-ranked dyads next to the observed ones
// (prediction) or each observed dyad's log-probability among all dyads
// (out-of-sample likelihood). Both model classes share one replay.
#ifndef DYADIX_EVALUATION_H
#define DYADIX_EVALUATION_H

#include "dyadix/arma.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "model_description.h"
#include "model_state.h"
#include "rate_parameters.h"

namespace evaluation {

// The rates of the scored model (see rate_parameters.h).
using Rates = Rate_parameters;

// The rates a scored model needs, checked: finite values, a baseline of at
// least one value (an empty vector means 0 at every test time); the
// relational model has one rate and reads nothing of the end side.
Rates scored_rates(Rates rates, bool relational);

// Test rows: at least 4 columns, finite non-negative times, actors that are
// whole numbers in 1..n and differ, non-negative whole event kinds.
void check_test_events(const arma::Mat<double>& test, unsigned int n_actors);

// Test rows grouped by distinct time: times ascending, rows of one time in
// row order.
struct Test_times {
  std::vector<double> times;
  std::vector<arma::uword> rows;       // all rows, grouped by time
  std::vector<std::size_t> first_row;  // group i is rows[first_row[i] .. first_row[i + 1])
  explicit Test_times(const arma::Mat<double>& test);
  std::size_t size() const { return times.size(); }
};

// Checks the test and training events and sorts the training events by time
// (stable); returns the last training time (0 without training events).
double prepare_training(const Model_spec& spec, arma::Mat<double>& train, const arma::Mat<double>& test);

// Builds the described model by the one builder from the training events
// (prepared as above) up to the last training time (covariates in
// force then), after checking the test events, and calls
// evaluate(model, resumed_at), resumed_at the last change point it replayed.
void score_model(const Model_spec& spec, arma::Mat<double> train, const arma::Mat<double>& test,
                 const std::function<void(Model_state&, double)>& evaluate);

// The log-probability of every test row among all dyads, in row order, on a
// model built up to time `resumed_at` (the last change point it replayed).
arma::Col<double> oos_likelihood(Model_state& m, const arma::Mat<double>& test, const Rates& rates,
                                 double resumed_at);

// The ranking at one distinct test time: senders and receivers of its rows
// (observed, one row each), and sender, receiver and score of the
// u + extra - 1 highest-scoring dyads (predicted), u the number of its rows.
struct Ranking {
  arma::Mat<double> observed, predicted;
};

// One Ranking per distinct test time, times ascending.
std::vector<Ranking> predictions(Model_state& m, const arma::Mat<double>& test, const Rates& rates,
                                 unsigned int extra, double resumed_at);

// Per test row, in row order: the number of dyads scored above the observed
// one, the number tied with it (itself included), and its log-probability as
// oos_likelihood() gives it.
struct Row_scores {
  arma::Col<double> above, tied, loglik;
};

struct Held_out_scores {
  Row_scores model, reference;
};

// The fitted model and its reference (rates of their own on the same state,
// e.g. the intercept-only model) scored in one replay of the test events. The
// reference ranks only the rows of events (kinds below the window expiries);
// other rows have NaN counts.
Held_out_scores held_out(Model_state& m, const arma::Mat<double>& test, const Rates& rates,
                         const Rates& reference, double resumed_at);

}  // namespace evaluation

#endif
