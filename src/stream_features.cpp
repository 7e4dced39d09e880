// stream_features: column values from the sparse network and the covariates.
#include "stream_features.h"

#include <algorithm>
#include <stdexcept>

#include "term_engine.h"

// Computes the model's column values for a dyad from the network's history and the covariate
// measurements in force. A value can be read whole, or split into a sender part A, a receiver part
// B and a dyad part D that add up to it. The split moves the value of a dyad without history into
// A, so D is zero wherever a dyad has nothing of its own. Moving to a later measurement changes
// which covariate values the other methods read, and reports the actors and dyads whose values
// moved.
Sparse_network::Shared_slot shared_slot_of(const Stream_column& c) {
  return {c.history, c.shared_kind, c.triangle};
}

Stream_features::Stream_features(const Stream_model& m, const Sparse_network& net)
    : model(m), network(net), dyad_default(m.columns.size(), 0.0),
      shared_slot(m.columns.size(), std::uint32_t{Sparse_network::none}), in_force(m.covariates.size(), 0) {
  for (unsigned int j = 0; j < m.columns.size(); ++j) {
    const Stream_column& c = m.columns[j];
    if (c.source == Column_source::shared_partners) {
      // Looked up once per column; a missing slot throws here, so later reads can use the slot
      // unchecked.
      shared_slot[j] = net.shared_slot(shared_slot_of(c));
      if (shared_slot[j] == Sparse_network::none)
        throw std::logic_error("the network keeps no shared partners for '" + c.label + "'");
    }
    if (c.side != Column_side::dyad) continue;
    // D arrays are indexed by position in this list, not by column: with dyad columns 2 and 5,
    // D[1] belongs to column 5.
    dyadic.push_back(j);
    // The transformation of zero need not be zero, so the value of an empty dyad is kept per
    // column and subtracted from its dyad part.
    dyad_default[j] = transform_value(0.0, c.transformation, c.scale);
  }
}

// The measurement is an argument so that two measurements can be compared without touching the one
// in force.
double Stream_features::covariate_at(const Stream_column& c, std::size_t measurement, unsigned int s,
                                     unsigned int r) const {
  const Covariate_spec& cov = model.covariates[static_cast<std::size_t>(c.covariate)];
  return transform_value(cov.value(measurement, s, r), c.transformation, c.scale);
}

double Stream_features::covariate_value(const Stream_column& c, unsigned int s, unsigned int r) const {
  return covariate_at(c, in_force[static_cast<std::size_t>(c.covariate)], s, r);
}

double Stream_features::actor_quantity(const Stream_column& c, unsigned int a) const {
  double value = network.actor_value(c.history, a, c.quantity);
  // The in-quantity follows the out-quantity of the same kind.
  if (c.out_and_in) value += network.actor_value(c.history, a, static_cast<Actor_quantity>(static_cast<int>(c.quantity) + 1));
  // Transformed after the sum: an out-quantity of 2 and an in-quantity of 3 give the
  // transformation of 5, not the sum of two transformed values.
  return transform_value(value, c.transformation, c.scale);
}

// The share of a shift indicator that depends on one actor alone. What the two shares get wrong is
// confined to the last event's dyad and its reverse, and dyad_value corrects it there.
double Stream_features::shift_part(const Stream_column& c, unsigned int a, bool as_sender) const {
  if (!network.has_last()) return 0;
  const bool is_A = a == network.last_sender(), is_B = a == network.last_receiver();
  switch (c.shift) {
    // Holds on a single dyad, so it is left entirely to the dyad part.
    case Shift::BA: return 0;
    case Shift::BY: return as_sender && is_B;
    case Shift::AY: return as_sender && is_A;
    case Shift::XA: return !as_sender && is_A;
    case Shift::XB: return !as_sender && is_B;
    // With s and r both outside the last event the parts give 1 + 0 = 1; with only r inside, 1 - 1
    // = 0; with only s inside, 0. With both inside they give -1 where the indicator is 0, so the
    // dyad part adds 1.
    case Shift::XY: return as_sender ? !(is_A || is_B) : -static_cast<double>(is_A || is_B);
  }
  return 0;
}

double Stream_features::shift_value(const Stream_column& c, unsigned int s, unsigned int r) const {
  if (!network.has_last()) return 0;
  const unsigned int A = network.last_sender(), B = network.last_receiver();
  switch (c.shift) {
    case Shift::BA: return s == B && r == A;
    case Shift::BY: return s == B && r != A;
    case Shift::AY: return s == A && r != B;
    case Shift::XA: return r == A && s != B;
    case Shift::XB: return r == B && s != A;
    case Shift::XY: return s != A && s != B && r != A && r != B;
  }
  return 0;
}

// Fills one entry per column in A and B, so both arrays need room for all columns. For a dyad (s,
// r) the caller adds A of s to B of r.
void Stream_features::actor(unsigned int a, double* A, double* B) const {
  const unsigned int n = model.n_actors;
  // Any other actor: an attribute matrix holds the actor's value in all its dyads.
  const unsigned int other = n > 1 ? (a + 1) % n : a;
  for (std::size_t j = 0; j < model.columns.size(); ++j) {
    const Stream_column& c = model.columns[j];
    A[j] = 0;
    B[j] = 0;
    double value = 0;
    switch (c.source) {
      case Column_source::constant: value = 1; break;
      case Column_source::actor_history: value = actor_quantity(c, a); break;
      case Column_source::covariate:
        if (c.side == Column_side::sender) value = covariate_value(c, a, other);
        if (c.side == Column_side::receiver) value = covariate_value(c, other, a);
        break;
      // These sources have no single value per actor; the side and source tests below fill their
      // entries.
      case Column_source::dyad_history:
      case Column_source::last_event:
      case Column_source::shared_partners: break;
    }
    if (c.side == Column_side::sender) {
      A[j] = value;
    } else if (c.side == Column_side::receiver) {
      B[j] = value;
    } else if (c.side == Column_side::both) {
      A[j] = B[j] = value;
    } else if (c.source == Column_source::last_event) {
      A[j] = shift_part(c, a, true);
      B[j] = shift_part(c, a, false);
    } else {
      // The default goes into A alone, so that A of the sender plus B of the receiver counts it
      // once.
      A[j] = dyad_default[j];
    }
  }
}

double Stream_features::shared_value(std::size_t j, unsigned int s, unsigned int r) const {
  const Stream_column& c = model.columns[j];
  return transform_value(network.shared(shared_slot[j], s, r), c.transformation, c.scale);
}

// Here k is a position in the list of dyad columns. The result is the remainder after the actor
// parts, so it can be negative: for BY on the reverse of the last event it is 0 - 1 - 0 = -1.
double Stream_features::dyad_value(std::size_t k, unsigned int s, unsigned int r) const {
  const Stream_column& c = model.columns[dyadic[k]];
  // A shift less its parts: non-zero on the last event's dyad and its reverse alone.
  if (c.source == Column_source::last_event)
    return shift_value(c, s, r) - shift_part(c, s, true) - shift_part(c, r, false);
  if (c.source == Column_source::dyad_history)
    return history_value(k, c.reverse ? network.count(c.history, r, s) : network.count(c.history, s, r));
  double value;
  if (c.source == Column_source::shared_partners)
    value = shared_value(dyadic[k], s, r);
  else
    value = covariate_value(c, s, r);
  return value - dyad_default[dyadic[k]];
}

void Stream_features::dyad(unsigned int s, unsigned int r, double* D) const {
  for (std::size_t k = 0; k < dyadic.size(); ++k) D[k] = dyad_value(k, s, r);
}

// Gives the same values as dyad, for a caller that already knows the stored indices of (s, r) in d
// and of (r, s) in back; history counts are then read by index instead of by actor pair.
void Stream_features::dyad_at(std::uint32_t d, std::uint32_t back, unsigned int s, unsigned int r, double* D) const {
  for (std::size_t k = 0; k < dyadic.size(); ++k) {
    const Stream_column& c = model.columns[dyadic[k]];
    if (c.source != Column_source::dyad_history) {
      D[k] = dyad_value(k, s, r);
      continue;
    }
    D[k] = history_value(k, network.count_at(c.history, c.reverse ? back : d));
  }
}

double Stream_features::history_value(std::size_t k, double count) const {
  const Stream_column& c = model.columns[dyadic[k]];
  return transform_value(count, c.transformation, c.scale) - dyad_default[dyadic[k]];
}

// On entry x must hold A of s plus B of r. The dyad parts are added in place, leaving the full
// column values in x, so a second call on the same x would add them twice. Returns the linear
// predictor, the sum of beta times x.
double Stream_features::complete(unsigned int s, unsigned int r, const arma::Col<double>& beta, double* x) const {
  for (std::size_t k = 0; k < dyadic.size(); ++k) x[dyadic[k]] += dyad_value(k, s, r);
  double eta = 0;
  for (std::size_t j = 0; j < model.columns.size(); ++j) eta += beta[j] * x[j];
  return eta;
}

// Evaluates each column directly, without the split, and overwrites x.
void Stream_features::values(unsigned int s, unsigned int r, double* x) const {
  for (std::size_t j = 0; j < model.columns.size(); ++j) {
    const Stream_column& c = model.columns[j];
    switch (c.source) {
      case Column_source::constant: x[j] = 1; break;
      case Column_source::actor_history:
        if (c.side == Column_side::both) x[j] = actor_quantity(c, s) + actor_quantity(c, r);
        else x[j] = actor_quantity(c, c.side == Column_side::sender ? s : r);
        break;
      case Column_source::last_event: x[j] = shift_value(c, s, r); break;
      case Column_source::dyad_history:
        x[j] = transform_value(c.reverse ? network.count(c.history, r, s) : network.count(c.history, s, r),
                               c.transformation, c.scale);
        break;
      case Column_source::covariate: x[j] = covariate_value(c, s, r); break;
      case Column_source::shared_partners: x[j] = shared_value(j, s, r); break;
    }
  }
}

// Lists the dyads whose covariate part is non-zero under the measurements in force, by a scan of
// all ordered pairs for each dyad covariate column. A pair that stands out in two columns is
// listed twice.
std::vector<std::pair<unsigned int, unsigned int>> Stream_features::covariate_dyads() const {
  std::vector<std::pair<unsigned int, unsigned int>> out;
  const unsigned int n = model.n_actors;
  for (const unsigned int j : dyadic) {
    const Stream_column& c = model.columns[j];
    if (c.source != Column_source::covariate) continue;
    for (unsigned int r = 0; r < n; ++r)
      for (unsigned int s = 0; s < n; ++s)
        if (s != r && covariate_value(c, s, r) != dyad_default[j]) out.emplace_back(s, r);
  }
  return out;
}

std::vector<double> Stream_features::measurement_times() const {
  std::vector<double> times;
  // Times at or before 0 are left out. A time shared by several covariates is kept once, since a
  // single call of measure moves all of them.
  for (const Covariate_spec& cov : model.covariates)
    for (const double t : cov.times)
      if (t > 0) times.push_back(t);
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

bool Stream_features::measure(double t, std::vector<unsigned int>& actors,
                              std::vector<std::pair<unsigned int, unsigned int>>& pairs) {
  actors.clear();
  pairs.clear();
  bool changed = false;
  const unsigned int n = model.n_actors;
  for (std::size_t k = 0; k < model.covariates.size(); ++k) {
    const Covariate_spec& cov = model.covariates[k];
    if (!cov.time_varying()) continue;
    // Finds the last measurement taken at or before t: with times 0, 5, 10 and t = 7 it stops at
    // index 1. Before the second time it stays at 0.
    std::size_t now = 0;
    while (now + 1 < cov.times.size() && cov.times[now + 1] <= t) ++now;
    const std::size_t before = in_force[k];
    if (now == before) continue;
    changed = true;
    // The values before and after, through every column that reads this covariate.
    auto moved = [&](const Stream_column& c, unsigned int s, unsigned int r) {
      // Compares transformed values, so a change that the transformation flattens is not reported.
      return covariate_at(c, before, s, r) != covariate_at(c, now, s, r);
    };
    for (const Stream_column& c : model.columns) {
      if (c.covariate != static_cast<int>(k)) continue;
      if (c.side == Column_side::dyad) {
        for (unsigned int s = 0; s < n; ++s)
          for (unsigned int r = 0; r < n; ++r)
            if (s != r && moved(c, s, r)) pairs.emplace_back(s, r);
      } else {
        // An attribute: the actor's value in any of its dyads.
        for (unsigned int a = 0; a < n && n > 1; ++a) {
          // The guard n > 1 in the loop makes this a different actor: for n = 3 the partners of 0,
          // 1, 2 are 1, 2, 0.
          const unsigned int other = (a + 1) % n;
          if (c.side == Column_side::sender ? moved(c, a, other) : moved(c, other, a)) actors.push_back(a);
        }
      }
    }
    in_force[k] = now;
  }
  // An actor is pushed once per column that moved, so repeats are removed; pairs are left as
  // collected and may repeat.
  std::sort(actors.begin(), actors.end());
  actors.erase(std::unique(actors.begin(), actors.end()), actors.end());
  // True whenever a new measurement came into force, even if it moved no value and both lists are
  // empty.
  return changed;
}
