// risk_sums: the sums over the dyads at risk that the diagnostics of a fitted
// rate model need, kept up to date row by row during a replay: the total rate
// S0, the rate-weighted statistics S1 and their cross-products S2, the number
// of dyads at risk, and their integrals over time. At every time with events of
// the rate model the sums in force just before it are recorded, with each
// event's statistics and rate, so residuals, the test of effects that change
// over time and each event's rank need no interval table.
#ifndef DYADIX_RISK_SUMS_H
#define DYADIX_RISK_SUMS_H

#include <cstddef>
#include <vector>

#include "dyad_state.h"
#include "model_state.h"
#include "rank_tree.h"

// One rate model's design over the dyad table: its risk set, its design
// columns and its linear predictor.
struct Risk_design {
  enum Risk { every, start, end };
  Risk risk = every;
  // Start rate: dyads with a busy actor are not at risk.
  bool busy = false;
  // Per design column: the term it reads (term index), and the period it is
  // non-zero in: intervals that start in [lo, hi) (an effect split by period;
  // -inf..inf for a constant effect).
  std::vector<unsigned int> terms;
  std::vector<double> lo, hi;
  std::vector<double> beta;  // one per design column
  double intercept = 0;
  // Per actor (index actor - 1): the sender and receiver effects, empty when
  // the model has none; an actor without a finite effect has no rate.
  std::vector<double> sender_effect, receiver_effect;
  bool ranks = false;  // count the dyads above each event's rate
};

// What the replay records for one rate model. Event times are the distinct
// times with events of the rate model, ascending; `shift` is subtracted from
// every linear predictor (rates are exp(eta - shift)), so s0, s1, s2 and the
// integrals are exp(-shift) times their value.
struct Risk_record {
  double shift = 0;
  std::vector<double> times;
  std::vector<double> s0, at_risk;
  std::vector<double> s1, s2;  // time-major: p and p * p values per time
  // Integral of S0 and S1 from the previous event time (or the start) up to
  // this one; the stretch after the last event time is added to the last.
  std::vector<double> integral_s0, integral_s1;
  // Intervals of dyads at risk (of positive length) that end before / at this time.
  std::vector<double> ends_before, ends_at;
  // Per event, in time order (dyad row order within a time): its time index,
  // table row, statistics (p values each), rate, and the dyads at risk with a
  // higher and an equal rate (itself included).
  std::vector<std::size_t> event_time;
  std::vector<unsigned int> event_row;
  std::vector<double> event_x, event_w, higher, tied;
  std::vector<double> event_sender, event_receiver;  // actors of each event's row
};

class Risk_set_sums {
public:
  Risk_set_sums(Risk_design design, const Current_Stat& table);

  std::size_t p() const { return design.terms.size(); }

  // Every row recomputed from the table at time t (exact sums).
  void refresh_all(const Current_Stat& table, double t);
  // The listed rows changed at time t: their intervals end here and new ones start.
  void update_rows(const Current_Stat& table, const std::vector<unsigned int>& rows, double t);
  // Time passes from the last call's time up to t.
  void advance(double t);
  // Records the sums in force before time t and the events at t on `rows`.
  void record_events(double t, const std::vector<unsigned int>& rows);
  // Closes the replay at time `closing`.
  void finish(double closing);

  const Risk_record& record() const { return out; }

private:
  bool at_risk(const Current_Stat& table, unsigned int row) const;
  // Linear predictor of a row whose interval starts at t (minus the shift).
  double eta(const Current_Stat& table, unsigned int row, double t) const;
  void set_row(const Current_Stat& table, unsigned int row, double t);
  void add(unsigned int row, double sign);
  void recompute();
  void count_ranks(double w);
  // Row's new interval: its values, and its place among the rates when ranks are kept.
  void renew_row(const Current_Stat& table, unsigned int row, double t);

  Risk_design design;
  std::size_t n_rows;
  std::vector<char> risk;   // per row: at risk in its current interval
  std::vector<double> w;    // per row: its rate (0 when not at risk)
  std::vector<double> x;    // per row: its p design values
  std::vector<double> since;  // per row: start of its current interval
  double s0 = 0, n_at_risk = 0;
  std::vector<double> s1, s2;
  double removed = 0;        // rate mass taken out since the last exact sum
  double ends = 0, ends_now = 0, now = 0;
  std::vector<double> pending_s1;  // integral of S1 since the last event time
  double pending_s0 = 0;
  bool started = false;
  Rank_tree tree;  // rows at risk by rate (empty unless ranks are counted)
  Risk_record out;
};

// Replays change points 0..start-1 without output (history only), then the
// rest, keeping one set of sums per design; intervals close at `closing`
// (raised to the last change point).
std::vector<Risk_record> replay_risk_sums(Model_state& m, unsigned int start, double closing,
                                          const std::vector<Risk_design>& designs);

#endif
