// stream_model: the columns of one rate model as the streaming fit reads them.
// The log-rate of a dyad (s, r) is b'x(s, r) with x(s, r) = A(s) + B(r) +
// D(s, r): A holds the columns read off the sender alone (the intercept,
// sender degrees and counts, sender attributes), B those read off the
// receiver, D the dyadic ones (past events of the dyad or its reverse, dyadic
// covariates, shared partners and triangles), which are zero for most dyads in
// a sparse network. A shared-partner or triangle column keeps, per history it
// reads (past events, a window, the interactions in progress), every actor's
// partners and its count per stored pair: an event that makes or ends a tie
// s -> r costs one step per partner of s or r that its kind walks (a triangle
// also intersects two partner lists for the tie's own pair). Shared partners
// store every pair with one, so stored pairs grow like the sum of the squared
// degrees; triangles move only ties, which are stored anyway. A reader of a
// few dyads per event (the sampled risk sets) keeps the partners alone and
// intersects two partner lists per dyad it reads.
#ifndef DYADIX_STREAM_MODEL_H
#define DYADIX_STREAM_MODEL_H

#include <string>
#include <vector>

#include "model_description.h"
#include "term_declaration.h"

// both: a sender and a receiver part (no dyadic part); dyad: a dyadic part,
// and sender and receiver parts where the source has them.
enum class Column_side : unsigned char { sender, receiver, dyad, both };
enum class Column_source : unsigned char { constant, actor_history, dyad_history, covariate, last_event, shared_partners };
// The indicators of a dyad (s, r) against the last event A->B.
enum class Shift : unsigned char { BA, BY, AY, XA, XB, XY };
enum class Actor_quantity : unsigned char { out_degree, in_degree, out_count, in_count };

struct Stream_column {
  std::string label;
  Column_side side = Column_side::sender;
  Column_source source = Column_source::constant;
  Actor_quantity quantity = Actor_quantity::out_count;  // actor_history
  bool out_and_in = false;   // actor_history: the out- plus the in-quantity (out_* quantity given)
  Shift shift = Shift::BA;   // last_event
  bool reverse = false;      // dyad_history: the events r->s of dyad (s, r)
  Shared_kind shared_kind = Shared_kind::OSP;  // shared_partners: the size of X(s, r) of this kind,
  bool triangle = false;                       // or that if s -> r is a tie, else 0
  unsigned int history = 0;  // 0: every past event; k: those inside window k
  Transformation transformation = Transformation::identity;
  double scale = 0;          // of "sig" (0: 1)
  int covariate = -1;        // covariate: index into Stream_model::covariates
};

// The dyads at risk of the modelled events: every dyad (relational model),
// those that may start an interaction (not interacting; both actors
// available unless availability is ignored), or the interacting ones (ends).
enum class Stream_risk : unsigned char { every, start, end };

// Histories: 0 the events so far (occurrences; starts in the durational
// model), 1..K the events inside window k; in the durational model then the
// interactions ended so far and the interactions in progress.
struct Stream_model {
  unsigned int n_actors = 0;
  // Undirected: the dyads are the pairs (s, r) with s < r, so the sender side
  // reads the smaller actor and the receiver side the larger one.
  bool directed = true;
  bool durational = false;
  bool ignore_availability = false;
  Stream_risk risk = Stream_risk::every;
  std::vector<Stream_column> columns;
  std::vector<Covariate_spec> covariates;
  std::vector<double> window_lengths;  // window k (1-based) has length window_lengths[k - 1]
  unsigned int n_windows() const { return static_cast<unsigned int>(window_lengths.size()); }
  unsigned int n_histories() const { return 1 + n_windows() + (durational ? 2 : 0); }
  unsigned int ended_history() const { return 1 + n_windows(); }
  unsigned int ongoing_history() const { return 2 + n_windows(); }
};

// The columns of a relational or durational event model's rate
// (`risk`): the intercept first when asked for, then the terms `columns`
// (0-based indices into spec.terms). `roles` gives per term of spec what its
// covariate is read as ("sender", "receiver", "dyad", "same", "absdiff";
// anything for a statistic). Fails (std::invalid_argument) naming the first
// term the streaming fit cannot take.
Stream_model stream_model(const Model_spec& spec, const std::vector<unsigned int>& columns,
                          const std::vector<std::string>& roles, bool intercept, Stream_risk risk);

#endif
