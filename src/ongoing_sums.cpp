// ongoing_sums: sums over the interacting dyads, one cached term per dyad.
#include "ongoing_sums.h"

#include <algorithm>
#include <cmath>

// Keeps S0, S1 and S2, the rate-weighted sums of 1, x and xx' over the interacting dyads, by
// taking a changed dyad's cached term out and putting its new one in. The constructor fills them
// through rebuild; after that refresh gathers the touched dyads and passes each to update, which
// goes through contribution. With sender or receiver effects, per-actor and per-dyad sums are also
// integrated over a clock that advance moves. These integrals are settled lazily, so a stretch
// must be closed at the old rate before that rate changes.
Ongoing_sums::Ongoing_sums(const Stream_features& f, const Sparse_network& net, const arma::Col<double>& b,
                           const std::vector<double>& sender_effects, const std::vector<double>& receiver_effects)
    : features(f), network(net), beta(b), p(f.n_columns()), width(1 + p + p * (p + 1) / 2), sums(width),
      of_actor(net.n_actors()), work_a(p), work_b(p), alpha(sender_effects), gamma(receiver_effects) {
  if (!alpha.empty()) of_senders.start(net.n_actors(), p);
  if (!gamma.empty()) of_receivers.start(net.n_actors(), p);
  rebuild();
}

void Ongoing_sums::Own_sums::start(std::size_t n, std::size_t p) {
  sums.assign(n * (1 + p), 0.0);
  integral.assign(n * (1 + p), 0.0);
  clock.assign(n, 0.0);
  dyads.assign(n, 0);
}

// The sums are constant between changes, so the integral grows by sum times elapsed time: a sum of
// 2 held from clock 3 to 5 adds 4. The clock moves even when the actor has no dyads, so an idle
// stretch is not charged later.
void Ongoing_sums::Own_sums::flush(unsigned int a, double now, std::size_t p) {
  const double dt = now - clock[a];
  clock[a] = now;
  if (dt <= 0 || dyads[a] == 0) return;
  const double* o = &sums[static_cast<std::size_t>(a) * (1 + p)];
  double* I = &integral[static_cast<std::size_t>(a) * (1 + p)];
  for (std::size_t j = 0; j <= p; ++j) I[j] += o[j] * dt;
}

void Ongoing_sums::Own_sums::add(unsigned int a, double sign, double w, const double* x, double now, std::size_t p) {
  // Empty when this role has no effects, which lets contribution call both roles unconditionally.
  if (sums.empty()) return;
  flush(a, now, p);
  double* o = &sums[static_cast<std::size_t>(a) * (1 + p)];
  dyads[a] = sign > 0 ? dyads[a] + 1 : dyads[a] - 1;
  // Exactly zero once none of its dyads is in them.
  if (dyads[a] == 0) {
    std::fill(o, o + 1 + p, 0.0);
    return;
  }
  o[0] += sign * w;
  for (std::size_t i = 0; i < p; ++i) o[1 + i] += sign * w * x[i];
}

void Ongoing_sums::Own_sums::report(arma::Col<double>& I0, arma::Mat<double>& I1, double now, std::size_t p) {
  const std::size_t n = clock.size();
  for (unsigned int a = 0; a < n; ++a) flush(a, now, p);
  // Column-major with 1 + p rows, so each actor's run is one column: S0's integral first, then
  // those of S1.
  const arma::Mat<double> all(integral.data(), 1 + p, n);
  I0 = all.row(0).t();
  I1 = p ? arma::Mat<double>(all.rows(1, p).t()) : arma::Mat<double>(n, 0);
}

void Ongoing_sums::flush_dyad(std::uint32_t d) {
  if (in_sums[d]) dyad_integral[d] += w[d] * (clock - dyad_clock[d]);
  dyad_clock[d] = clock;
}

void Ongoing_sums::advance(double length) {
  if (length > 0) clock += length;
}

void Ongoing_sums::sender_integrals(arma::Col<double>& I0, arma::Mat<double>& I1) {
  if (alpha.empty()) return Stream_sums::sender_integrals(I0, I1);
  of_senders.report(I0, I1, clock, p);
}

void Ongoing_sums::receiver_integrals(arma::Col<double>& I0, arma::Mat<double>& I1) {
  if (gamma.empty()) return Stream_sums::receiver_integrals(I0, I1);
  of_receivers.report(I0, I1, clock, p);
}

void Ongoing_sums::dyad_integrals(arma::Mat<double>& C) {
  if (alpha.empty() || gamma.empty()) return Stream_sums::dyad_integrals(C);
  const unsigned int n = network.n_actors();
  C.zeros(n, n);
  for (std::uint32_t d = 0; d < dyad_integral.size(); ++d) {
    flush_dyad(d);
    C(network.sender(d), network.receiver(d)) += dyad_integral[d];
  }
}

// Each actor call fills two buffers; the sum keeps the first for s and the second for r, and
// work_a is discarded. Returns the linear predictor including the effects, not yet exponentiated.
// The scratch buffers are shared by all calls on the object.
double Ongoing_sums::covariates_of(unsigned int s, unsigned int r, double* out) const {
  features.actor(s, out, work_b.data());
  features.actor(r, work_a.data(), work_b.data());
  for (std::size_t j = 0; j < p; ++j) out[j] += work_b[j];
  return features.complete(s, r, beta, out) + (alpha.empty() ? 0.0 : alpha[s]) + (gamma.empty() ? 0.0 : gamma[r]);
}

void Ongoing_sums::contribution(std::uint32_t d, double sign) {
  const double* xd = &x[static_cast<std::size_t>(d) * p];
  const double wd = sign * w[d];
  sums[0] += wd;
  // S2 is stored as its upper triangle by rows, in the order moments reads back: with p = 2 the
  // sums are S0, S1[0], S1[1], S2(0,0), S2(0,1), S2(1,1).
  std::size_t k = 1 + p;
  for (std::size_t i = 0; i < p; ++i) {
    const double c = wd * xd[i];
    sums[1 + i] += c;
    for (std::size_t j = i; j < p; ++j) sums[k++] += c * xd[j];
  }
  // Adds up the rate moved in either direction, a measure of the rounding error that refresh
  // compares with S0.
  moved += w[d];
  if (alpha.empty() && gamma.empty()) return;
  if (!alpha.empty() && !gamma.empty()) {
    // Removal closes the dyad's integral at its old rate; an addition only restarts its clock, so
    // time spent outside the sums is not counted.
    if (sign < 0) flush_dyad(d);
    dyad_clock[d] = clock;
  }
  of_senders.add(network.sender(d), sign, w[d], xd, clock, p);
  of_receivers.add(network.receiver(d), sign, w[d], xd, clock, p);
}

void Ongoing_sums::unlist(std::vector<std::uint32_t>& list, std::uint32_t d) {
  const auto at = std::find(list.begin(), list.end(), d);
  if (at != list.end()) {
    *at = list.back();
    list.pop_back();
  }
}

void Ongoing_sums::update(std::uint32_t d) {
  const unsigned int s = network.sender(d), r = network.receiver(d);
  // The old term must leave before w and x are overwritten, since it is subtracted from those
  // cached values.
  if (in_sums[d]) contribution(d, -1);
  const bool now = features.interacting(s, r);
  if (now) {
    w[d] = std::exp(covariates_of(s, r, &x[static_cast<std::size_t>(d) * p]));
    contribution(d, 1);
    if (!in_sums[d]) {
      of_actor[s].push_back(d);
      of_actor[r].push_back(d);
      ++n_in;
    }
  } else if (in_sums[d]) {
    unlist(of_actor[s], d);
    unlist(of_actor[r], d);
    --n_in;
  }
  // Set last, because flush_dyad, called while the old term is removed, still needs the previous
  // state.
  in_sums[d] = now;
}

void Ongoing_sums::rebuild() {
  const std::size_t dyads = network.n_dyads();
  for (Own_sums* own : {&of_senders, &of_receivers}) {
    // Integrals survive a rebuild, so they are brought up to the clock before the sums and rates
    // behind them are cleared.
    for (unsigned int a = 0; a < own->clock.size(); ++a) own->flush(a, clock, p);
    std::fill(own->sums.begin(), own->sums.end(), 0.0);
    std::fill(own->dyads.begin(), own->dyads.end(), 0);
  }
  const bool both = !alpha.empty() && !gamma.empty();
  for (std::uint32_t d = 0; both && d < dyad_integral.size(); ++d) flush_dyad(d);
  if (both) {
    dyad_integral.resize(dyads, 0.0);
    dyad_clock.resize(dyads, clock);
  }
  std::fill(sums.begin(), sums.end(), 0.0);
  w.assign(dyads, 0);
  x.assign(dyads * p + 1, 0);  // one spare: rows are &x[d * p], also with p = 0
  in_sums.assign(dyads, 0);
  stamp_of.assign(dyads, 0);
  for (auto& list : of_actor) list.clear();
  n_in = 0;
  for (std::uint32_t d = 0; d < dyads; ++d) update(d);
  // Reset after the loop, as the re-added terms have counted towards it.
  moved = 0;
  ++n_rebuilds;
}

// A dyad that starts interacting is not yet in of_actor, so it has to come in through dyads;
// actors reaches only interactions already listed.
void Ongoing_sums::refresh(const std::vector<unsigned int>& actors, const std::vector<std::uint32_t>& dyads) {
  const std::size_t stored = network.n_dyads();
  if (in_sums.size() < stored) {
    w.resize(stored, 0);
    x.resize(stored * p + 1, 0);
    in_sums.resize(stored, 0);
    stamp_of.resize(stored, 0);
    if (!alpha.empty() && !gamma.empty()) {
      dyad_integral.resize(stored, 0.0);
      dyad_clock.resize(stored, clock);
    }
  }
  // A new stamp invalidates all earlier marks without clearing them, so a dyad reached from both
  // its actors is updated once.
  ++stamp;
  dirty.clear();
  auto mark = [&](std::uint32_t d) {
    if (stamp_of[d] != stamp) {
      stamp_of[d] = stamp;
      dirty.push_back(d);
    }
  };
  for (const std::uint32_t d : dyads) mark(d);
  for (const unsigned int a : actors)
    for (const std::uint32_t d : of_actor[a]) mark(d);
  // Runs after the marking is complete, because update edits the of_actor lists walked above.
  for (const std::uint32_t d : dirty) update(d);
  if (n_in == 0) {
    // Nothing interacts: the sums are zero, not the rounding left over.
    std::fill(sums.begin(), sums.end(), 0.0);
    moved = 0;
  } else if (moved > drift_limit * std::fabs(sums[0])) {
    rebuild();
  }
}

void Ongoing_sums::moments(double& S0, arma::Col<double>& S1, arma::Mat<double>& S2) const {
  S0 = sums[0];
  S1.set_size(p);
  S2.set_size(p, p);
  for (std::size_t i = 0; i < p; ++i) S1[i] = sums[1 + i];
  std::size_t k = 1 + p;
  for (std::size_t i = 0; i < p; ++i)
    for (std::size_t j = i; j < p; ++j, ++k) S2(i, j) = S2(j, i) = sums[k];
}
