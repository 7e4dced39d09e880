// stream_likelihood: one replay of an event stream on the sparse network,
// accumulating the log-likelihood of a rate model at fixed coefficients, its
// score and its information, without an interval table. The work per change
// point is that of the actors and stored dyads the change touches.
#ifndef DYADIX_STREAM_LIKELIHOOD_H
#define DYADIX_STREAM_LIKELIHOOD_H

#include "dyadix/arma.h"

#include <vector>

#include "stream_model.h"

struct Stream_totals {
  double loglik = 0;
  arma::Col<double> score;
  arma::Mat<double> information;
  arma::Col<double> event_sums;  // sum of the covariates of the scored events
  double integral = 0;           // interval likelihood: the integrated total rate
  arma::Col<double> integral_x;  // and the integral of the rate-weighted covariates
  double events = 0;         // events scored (after the history's end)
  double exposure = 0;       // dyad-time at risk scored
  double stored_dyads = 0;   // dyads the sparse network held at the end
  double rebuilds = 0;       // exact summations of the risk-set sums
  // With sender (receiver) effects: per sender (receiver), its scored
  // events, the integral of its rate summed over its dyads at risk and of its
  // rate-weighted covariates (one row per actor); with both, the integral of
  // each dyad's rate ((s, r) at (s, r)).
  arma::Col<double> sender_events, sender_integral, receiver_events, receiver_integral;
  arma::Mat<double> sender_integral_x, receiver_integral_x, dyad_integral;
};

// Events: rows (time, sender, receiver, kind), 1-based actors, ascending in
// time; kind 1 an event, 10 + k an event leaving window k, 3 a cut (a change
// point without an event). Events up to history_end only build the network;
// the likelihood covers (history_end, end_time]. Interval likelihood: sum of
// log-rates at the events minus the integrated total rate; ordinal: sum over
// event times of the log-rates minus (events at that time) * log(total rate).
// With `windows` (ascending, disjoint pairs from, to), the likelihood covers
// only the times in (history_end, end_time] that fall in some (from, to]: the
// network follows every event, the risk-set sums only the windows.
// With a `checkpoint` (Stream_state::save) made at history_end, the replay
// starts from its state: `events` then holds only the rows after history_end.
// With `sender_effects` or `receiver_effects` (one per actor, -Inf for an
// actor out of the risk set in that role), each actor's rates in that role
// are multiplied by exp(effect) and the per-actor totals are kept (interval
// likelihood).
Stream_totals stream_likelihood(const Stream_model& model, const arma::Mat<double>& events, double history_end,
                                double end_time, const arma::Col<double>& beta, bool ordinal, bool progress,
                                const std::vector<double>& windows = {}, const std::vector<double>& checkpoint = {},
                                const std::vector<double>& sender_effects = {},
                                const std::vector<double>& receiver_effects = {});

// Fails (std::invalid_argument) naming the first malformed row of `events`.
void check_stream_events(const Stream_model& model, const arma::Mat<double>& events, double end_time);

#endif
