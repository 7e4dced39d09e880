// sparse_simulation: event streams drawn on the sparse network of the
// streaming fit, for the models it supports. The rate sums are the factorised
// ones (senders x receivers plus per-sender corrections over dyads with
// events); a draw picks the sender from a tree over senders, then the
// receiver among the sender's stored dyads or from a tree over receivers, so
// an event costs O(log n + the drawn sender's stored dyads) plus the updates
// of what it changed, never a pass over all n^2 dyads.
#ifndef DYADIX_SPARSE_SIMULATION_H
#define DYADIX_SPARSE_SIMULATION_H

#include "dyadix/arma.h"

#include <memory>
#include <string>
#include <vector>

#include "model_description.h"
#include "simulation.h"
#include "stream_model.h"

// The rate models of a description as the sparse simulator reads them: an
// intercept column (the first baseline value) and the terms with a non-zero
// coefficient; in the durational model one model for both rates (the
// columns of either, each rate's coefficients zero on the other's columns).
struct Sparse_plan {
  Stream_model model;
  arma::Col<double> beta_start, beta_end;
  bool display_progress = false;
};

// Whether the sparse simulator can draw from `spec` (directed, no actor
// effects, no block labels, every term one the streaming fit takes, with
// `roles` per term as stream_model reads them); fills `plan` when it can.
bool sparse_plan(const Model_spec& spec, const std::vector<std::string>& roles, Sparse_plan& plan);

// The sampler's state: the sparse network, the rate sums and the draws on
// them. A durational model draws a start or an end in proportion to the two
// totals.
class Sparse_sampler {
public:
  explicit Sparse_sampler(const Sparse_plan& plan);
  ~Sparse_sampler();
  Sparse_sampler(const Sparse_sampler&) = delete;
  Sparse_sampler& operator=(const Sparse_sampler&) = delete;

  // The total rate of the events the model draws now (starts and ends).
  double total() const;
  // Draws one event at the current state: sender, receiver (0-based) and kind
  // (stream_kind::event, or stream_kind::end for an end). The total must be positive.
  void draw(Sample_rng& rng, unsigned int& s, unsigned int& r, unsigned int& kind);
  // Applies a row (stream_kind) or the covariate measurements at t, and
  // brings the sums and draws up to date.
  void apply(unsigned int kind, unsigned int s, unsigned int r);
  void measure(double t);
  std::vector<double> measurement_times() const;

private:
  struct Parts;
  std::unique_ptr<Parts> parts;
};

// Draws from the plan's model from an empty network at time 0, with the same
// limits as simulate_model: n_events events (0: no count limit, then at most
// cap) within duration (0: no time limit), or until no event can happen.
// Rows: time, sender, receiver (1-based) and in the durational model the kind
// (1 start, 0 end). seed 0 draws the seed from R's generator.
arma::Mat<double> simulate_sparse(const Sparse_plan& plan, unsigned int n_events, double duration, unsigned int cap,
                                  unsigned int seed);

#endif
