// case_control: sampled risk sets in one replay of an event stream. At each
// modelled event, drawn with probability p in each replicate, m controls are
// drawn uniformly without replacement among the dyads at risk other than the
// event's own, and the statistics of the case and its controls are read off
// the sparse state at that instant. For the interval likelihood, the stretches
// of time between change points that end without a modelled event get m
// controls among all dyads at risk, drawn with the same probability, so that
// the weighted rows estimate the integrated rate without bias.
#ifndef DYADIX_CASE_CONTROL_H
#define DYADIX_CASE_CONTROL_H

#include "dyadix/arma.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "stream_model.h"

struct Case_control_settings {
  unsigned int controls = 1;    // m per stratum (stratified: among the dyads without a past event)
  bool stratified = false;      // controls drawn apart among dyads with and without a past event s -> r
  unsigned int controls_past = 0;  // stratified: m among the dyads with a past event
  double sample_events = 1;     // p
  unsigned int replicates = 1;  // independent samples drawn in the same pass
  std::uint64_t seed = 1;
  bool gaps = false;            // also sample the stretches that end without an event
  bool progress = false;
};

// Column order of the rows.
namespace case_control_column {
const unsigned int replicate = 0, stratum = 1, time = 2, sender = 3, receiver = 4, is_case = 5, weight = 6,
                   span = 7, at_risk = 8, group = 9, set_weight = 10, statistics = 11;
}

// Rows (replicate 1..R, stratum, time, sender and receiver 1-based, case 0/1,
// weight, span, at_risk, group, set_weight, then one value per model column). A stratum is one
// event (its row number in `events`, 1-based) or one stretch without an event
// (minus the ordinal of the change point that ends it), the same in every
// time block of the stream. weight is the row's inverse
// inclusion probability among the dyads at risk: 1/p for a case, (K - 1) / (m' p)
// for an event's control (K dyads at risk, m' = min(m, K - 1) drawn) and
// K / (m' p) for a stretch's control. span is the length of time the stratum
// stands for (the time since the last change point, shared equally by the
// events at one time); the weighted rates times span estimate the integrated
// total rate. Stratified, the controls are drawn apart among the n_1 dyads at
// risk with a past event s -> r (group 1) and the n_0 without (group 0), m_g
// in each, the case counting as one of its group's (which then gets m_g - 1
// controls among its n_g - 1 others); weight is the inverse inclusion
// probability within the group. set_weight is the weight of the row in its
// sampled risk set (Borgan, Goldstein and Langholz): n_g over the rows drawn
// from its group, the case included (unstratified K / (m' + 1) for all, which
// cancels). Events: as stream_likelihood takes them; events up to
// history_end only build the network. The end rate of a durational model is not taken.
//
// The pass that draws them, fed in chunks, so that the stream need not be held whole:
// each chunk holds the next rows of the stream (every row of a time in one
// chunk); the sparse state, the draws and the rows persist between chunks,
// and a stratum's id is its row number in the whole stream. `total_rows`
// sizes the progress bar. finish() ends the pass and frees its state; the
// rows are then written out once by write_rows(), the same whatever the
// chunks. After finish() the pass takes no more chunks.
class Case_control_run {
public:
  Case_control_run(Stream_model model, double history_end, double end_time, const Case_control_settings& settings,
                   double total_rows);
  ~Case_control_run();
  Case_control_run(const Case_control_run&) = delete;
  Case_control_run& operator=(const Case_control_run&) = delete;

  const Stream_model& model() const { return model_; }
  double end_time() const { return end; }
  bool finished() const { return done; }
  double rows_fed() const { return fed; }
  // Fails (std::invalid_argument) on a chunk that starts before the time of
  // the rows fed before, or at it, leaving the pass as it was. A pass that
  // fails or is interrupted inside a chunk is finished.
  void feed(const arma::Mat<double>& events);
  void finish();
  std::size_t rows_drawn() const;
  std::size_t row_width() const;
  // The rows into out (rows_drawn() x row_width(), column-major), after finish(); frees them.
  void write_rows(double* out);

  struct Rows;

private:
  struct Pass;
  // The rows [i, last) at time t (or none at a measurement time) as one change point.
  void step(const arma::Mat<double>& events, arma::uword i, arma::uword last, double t);

  const Stream_model model_;
  const Case_control_settings settings;
  const double history_end, end;
  std::unique_ptr<Rows> rows;
  std::unique_ptr<Pass> pass;
  double fed = 0, t_prev = 0, t_last = -INFINITY;
  bool done = false;
};

// The pass over a whole event matrix, finished (its rows to be written out).
std::unique_ptr<Case_control_run> case_control_whole(const Stream_model& model, const arma::Mat<double>& events,
                                                    double history_end, double end_time,
                                                    const Case_control_settings& settings);

#endif
