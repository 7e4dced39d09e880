// stream_features: the values of a stream model's columns for an actor or a
// dyad, read off the sparse network and the covariates in force. A dyadic
// column's value on a dyad without events or covariate (f(0), the same for
// every such dyad) is moved into the sender's part, so that the dyadic part
// D(s, r) is zero off the stored dyads. A participation shift keeps its
// sender and receiver parts (the last event's actors) and corrects the last
// event's dyad and its reverse.
#ifndef DYADIX_STREAM_FEATURES_H
#define DYADIX_STREAM_FEATURES_H

#include "dyadix/arma.h"

#include <cstdint>
#include <vector>

#include "sparse_network.h"
#include "stream_model.h"

// What the network counts for a shared-partner column: its kind and history.
// (Interactions in progress: a dyad is in one at a time, so each start makes
// a tie and each end ends one.)
Sparse_network::Shared_slot shared_slot_of(const Stream_column& column);

class Stream_features {
public:
  Stream_features(const Stream_model& model, const Sparse_network& network);

  std::size_t n_columns() const { return model.columns.size(); }
  const std::vector<unsigned int>& dyad_columns() const { return dyadic; }
  Column_side column_side(unsigned int j) const { return model.columns[j].side; }
  const Stream_model& stream_model() const { return model; }

  // Durational model: an actor in no interaction in progress; a dyad interacting now.
  bool available(unsigned int a) const {
    const unsigned int h = model.ongoing_history();
    return !model.durational || (network.actor_value(h, a, Actor_quantity::out_count) == 0 &&
                                 network.actor_value(h, a, Actor_quantity::in_count) == 0);
  }
  bool interacting(unsigned int s, unsigned int r) const {
    return model.durational && network.count(model.ongoing_history(), s, r) > 0;
  }

  // Puts in force the covariate measurements at time t (the last measured at
  // or before t). Returns whether any covariate changed; then `actors` lists
  // the actors whose attribute values changed and `pairs` the dyads (s, r)
  // whose dyadic covariates did (before or after the change non-default).
  bool measure(double t, std::vector<unsigned int>& actors, std::vector<std::pair<unsigned int, unsigned int>>& pairs);

  // Every dyad whose dyadic covariates are not their default now.
  std::vector<std::pair<unsigned int, unsigned int>> covariate_dyads() const;

  // Full-length vectors A(a) (the actor as sender) and B(a) (as receiver).
  void actor(unsigned int a, double* A, double* B) const;
  // The dyadic columns' values D(s, r) (one per dyad column).
  void dyad(unsigned int s, unsigned int r, double* D) const;
  // The same for stored dyad d (s -> r) whose reverse r -> s is stored dyad
  // `back` (or none): the counts read by dyad number, not looked up.
  void dyad_at(std::uint32_t d, std::uint32_t back, unsigned int s, unsigned int r, double* D) const;
  // x(s, r) from x = A(s) + B(r) given: adds D(s, r) into it; returns b'x.
  double complete(unsigned int s, unsigned int r, const arma::Col<double>& beta, double* x) const;
  // x(s, r) with every column read directly off the dyad (a dyadic column's
  // value itself, a covariate at (s, r)), as the interval table holds it.
  void values(unsigned int s, unsigned int r, double* x) const;

  // The measurement times of all time-varying covariates after time 0, ascending, once each.
  std::vector<double> measurement_times() const;

private:
  // An actor column's value for actor a (the out- plus in-quantity when asked).
  double actor_quantity(const Stream_column& c, unsigned int a) const;
  // A participation shift's part on actor a as sender or receiver, and its value on (s, r).
  double shift_part(const Stream_column& c, unsigned int a, bool as_sender) const;
  double shift_value(const Stream_column& c, unsigned int s, unsigned int r) const;
  double covariate_at(const Stream_column& c, std::size_t measurement, unsigned int s, unsigned int r) const;
  double covariate_value(const Stream_column& c, unsigned int s, unsigned int r) const;
  double dyad_value(std::size_t k, unsigned int s, unsigned int r) const;
  // Dyad column k (of a dyad history) for a count of events on the dyad or its reverse.
  double history_value(std::size_t k, double count) const;
  // A shared-partner column j's value on (s, r).
  double shared_value(std::size_t j, unsigned int s, unsigned int r) const;

  const Stream_model& model;
  const Sparse_network& network;
  std::vector<unsigned int> dyadic;     // dyad columns
  std::vector<double> dyad_default;     // f(0) per column (0 for non-dyadic)
  std::vector<std::uint32_t> shared_slot;  // per column: the network's shared-partner slot
  std::vector<std::size_t> in_force;    // per covariate: index of the measurement in force
};

#endif
