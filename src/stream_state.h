// stream_state: the sparse state of a replayed event stream (the network of
// past events and the covariates in force), moved forward one time point at a
// time. Each step reports the actors and stored dyads it changed, which is what
// the risk-set sums, samplers and scorers on top of it need to refresh.
#ifndef DYADIX_STREAM_STATE_H
#define DYADIX_STREAM_STATE_H

#include "dyadix/arma.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "sparse_network.h"
#include "stream_features.h"
#include "stream_model.h"

// Event kinds of a stream's rows: the end of an interaction (durational
// models), an event (or a start), a cut (a change point without an event) and
// 10 + k, an event leaving window k.
namespace stream_kind {
const unsigned int end = 0, event = 1, cut = 3, window = 10;
}

class Stream_state {
public:
  // `readers`: sums over all stored dyads, or readers of a few dyads per
  // event, for whom the network keeps less (see sparse_network.h; they also
  // look a reverse dyad up instead of storing it).
  explicit Stream_state(const Stream_model& model, Network_readers readers = Network_readers::all_dyads);
  Stream_state(const Stream_state&) = delete;
  Stream_state& operator=(const Stream_state&) = delete;

  const Stream_model& stream_model() const { return model; }
  const Sparse_network& network() const { return net; }
  const Stream_features& features() const { return feat; }

  // The number of dyads at risk of the model's rate now.
  double pairs_at_risk() const;

  // Applies one row: kind (stream_kind), sender and receiver (0-based).
  void apply(unsigned int kind, unsigned int s, unsigned int r);
  // Applies rows [from, to) of an event matrix (time, sender, receiver, kind; 1-based actors).
  void apply_rows(const arma::Mat<double>& events, arma::uword from, arma::uword to);
  // Puts in force the covariate measurements at time t.
  void measure(double t);
  // One change point at time t: clears the changes, applies rows [from, to)
  // and, when `measured`, the covariate measurements at t.
  void advance(const arma::Mat<double>& events, arma::uword from, arma::uword to, double t, bool measured) {
    clear_changes();
    apply_rows(events, from, to);
    if (measured) measure(t);
  }

  // Checkpoint of the state at time t (after its rows and measurements), and
  // the state restored from one (on a state as constructed; returns t). A
  // checkpoint of another model fails (std::invalid_argument).
  void save(std::vector<double>& out, double t) const;
  double load(const std::vector<double>& checkpoint);

  // What the steps since the last clear_changes() changed (repetitions possible).
  const std::vector<unsigned int>& changed_actors() const { return actors; }
  const std::vector<std::uint32_t>& changed_dyads() const { return dyads; }
  void clear_changes() {
    actors.clear();
    dyads.clear();
  }

private:
  const Stream_model& model;
  Sparse_network net;
  Stream_features feat;
  bool reverse_columns;          // a column reads the reverse dyad and the stored dyads are summed: store it too
  bool shift_columns;            // a column reads the last event
  double n_busy = 0, n_interacting = 0;
  std::vector<unsigned int> actors, cov_actors;
  std::vector<std::uint32_t> dyads;
  std::vector<std::pair<unsigned int, unsigned int>> cov_pairs;
};

#endif
