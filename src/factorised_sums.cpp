// factorised_sums: the risk-set sums as sender and receiver sums minus the
// self pairs plus corrections over the stored dyads.
#include "factorised_sums.h"

#include <cmath>

Factorised_sums::Factorised_sums(const Stream_features& f, const Sparse_network& net, const arma::Col<double>& b)
    : features(f), network(net), beta(b), p(f.n_columns()), q(f.dyad_columns().size()),
      width(1 + p + p * (p + 1) / 2), dyads_in_sums(!f.dyad_columns().empty()), senders(width), receivers(width),
      self(width), corrections(width), work_x(p), work_y(p), work_d(q) {
  rebuild();
}

void Factorised_sums::add_phi(long double* acc, double weight, const double* x) const {
  acc[0] += weight;
  std::size_t k = 1 + p;
  for (std::size_t i = 0; i < p; ++i) {
    const double wx = weight * x[i];
    acc[1 + i] += wx;
    if (wx == 0) {
      k += p - i;
      continue;
    }
    for (std::size_t j = i; j < p; ++j) acc[k++] += wx * x[j];
  }
}

void Factorised_sums::cache_actor(unsigned int a) {
  double* Aa = &A[static_cast<std::size_t>(a) * p];
  double* Ba = &B[static_cast<std::size_t>(a) * p];
  features.actor(a, Aa, Ba);
  double ea = 0, eb = 0;
  for (std::size_t j = 0; j < p; ++j) {
    ea += beta[j] * Aa[j];
    eb += beta[j] * Ba[j];
  }
  u[a] = std::exp(ea);
  v[a] = std::exp(eb);
}

void Factorised_sums::cache_dyad(std::uint32_t d) {
  double* Dd = &D[static_cast<std::size_t>(d) * q];
  features.dyad(network.sender(d), network.receiver(d), Dd);
  double eta = 0;
  const std::vector<unsigned int>& cols = features.dyad_columns();
  for (std::size_t k = 0; k < q; ++k) eta += beta[cols[k]] * Dd[k];
  e[d] = std::exp(eta);
}

void Factorised_sums::actor_contribution(unsigned int a, double sign) {
  const double* Aa = &A[static_cast<std::size_t>(a) * p];
  const double* Ba = &B[static_cast<std::size_t>(a) * p];
  add_phi(senders.data(), sign * u[a], Aa);
  add_phi(receivers.data(), sign * v[a], Ba);
  for (std::size_t j = 0; j < p; ++j) work_y[j] = Aa[j] + Ba[j];
  add_phi(self.data(), sign * u[a] * v[a], work_y.data());
  moved += static_cast<long double>(u[a]) * receivers[0] + static_cast<long double>(v[a]) * senders[0];
}

void Factorised_sums::dyad_contribution(std::uint32_t d, double sign) {
  const unsigned int s = network.sender(d), r = network.receiver(d);
  const double* As = &A[static_cast<std::size_t>(s) * p];
  const double* Br = &B[static_cast<std::size_t>(r) * p];
  const double* Dd = &D[static_cast<std::size_t>(d) * q];
  for (std::size_t j = 0; j < p; ++j) work_y[j] = As[j] + Br[j];
  work_x = work_y;
  const std::vector<unsigned int>& cols = features.dyad_columns();
  for (std::size_t k = 0; k < q; ++k) work_x[cols[k]] += Dd[k];
  const double w0 = u[s] * v[r];
  add_phi(corrections.data(), sign * w0 * e[d], work_x.data());
  add_phi(corrections.data(), -sign * w0, work_y.data());
  moved += static_cast<long double>(w0) * (e[d] + 1);
}

void Factorised_sums::rebuild() {
  const unsigned int n = network.n_actors();
  const std::size_t dyads = network.n_dyads();
  u.assign(n, 0);
  v.assign(n, 0);
  A.assign(static_cast<std::size_t>(n) * p, 0);
  B.assign(static_cast<std::size_t>(n) * p, 0);
  actor_stamp.assign(n, 0);
  std::fill(senders.begin(), senders.end(), 0.0L);
  std::fill(receivers.begin(), receivers.end(), 0.0L);
  std::fill(self.begin(), self.end(), 0.0L);
  std::fill(corrections.begin(), corrections.end(), 0.0L);
  for (unsigned int a = 0; a < n; ++a) {
    cache_actor(a);
    actor_contribution(a, 1);
  }
  e.assign(dyads, 1);
  D.assign(dyads * q, 0);
  summed.assign(dyads, 0);
  dyad_stamp.assign(dyads, 0);
  if (dyads_in_sums) {
    for (std::uint32_t d = 0; d < dyads; ++d) {
      cache_dyad(d);
      dyad_contribution(d, 1);
      summed[d] = 1;
    }
  }
  moved = 0;
  ++n_rebuilds;
}

void Factorised_sums::refresh(const std::vector<unsigned int>& actors, const std::vector<std::uint32_t>& dyads) {
  const std::size_t stored = network.n_dyads();
  if (summed.size() < stored) {
    e.resize(stored, 1);
    D.resize(stored * q, 0);
    summed.resize(stored, 0);
    dyad_stamp.resize(stored, 0);
  }
  ++stamp;
  dirty.clear();
  auto mark = [&](std::uint32_t d) {
    if (dyad_stamp[d] != stamp) {
      dyad_stamp[d] = stamp;
      dirty.push_back(d);
    }
  };
  if (dyads_in_sums) {
    for (const std::uint32_t d : dyads) mark(d);
    for (const unsigned int a : actors) {
      for (const std::uint32_t d : network.sent(a)) mark(d);
      for (const std::uint32_t d : network.received(a)) mark(d);
    }
    for (const std::uint32_t d : dirty)
      if (summed[d]) dyad_contribution(d, -1);
  }
  std::vector<unsigned int>& changed = changed_actors;
  changed.clear();
  for (const unsigned int a : actors) {
    if (actor_stamp[a] == stamp) continue;
    actor_stamp[a] = stamp;
    changed.push_back(a);
    actor_contribution(a, -1);
  }
  for (const unsigned int a : changed) {
    cache_actor(a);
    actor_contribution(a, 1);
  }
  if (dyads_in_sums) {
    for (const std::uint32_t d : dirty) {
      cache_dyad(d);
      dyad_contribution(d, 1);
      summed[d] = 1;
    }
  }
  if (moved > drift_limit * std::fabs(static_cast<long double>(total()))) rebuild();
}

double Factorised_sums::total() const {
  return static_cast<double>(senders[0] * receivers[0] - self[0] + corrections[0]);
}

void Factorised_sums::moments(double& S0, arma::Col<double>& S1, arma::Mat<double>& S2) const {
  const long double U = senders[0], V = receivers[0];
  S0 = static_cast<double>(U * V - self[0] + corrections[0]);
  S1.set_size(p);
  S2.set_size(p, p);
  for (std::size_t i = 0; i < p; ++i)
    S1[i] = static_cast<double>(senders[1 + i] * V + U * receivers[1 + i] - self[1 + i] + corrections[1 + i]);
  std::size_t k = 1 + p;
  for (std::size_t i = 0; i < p; ++i)
    for (std::size_t j = i; j < p; ++j, ++k) {
      const long double value = senders[k] * V + senders[1 + i] * receivers[1 + j] + receivers[1 + i] * senders[1 + j] +
                                U * receivers[k] - self[k] + corrections[k];
      S2(i, j) = S2(j, i) = static_cast<double>(value);
    }
}

double Factorised_sums::covariates_of(unsigned int s, unsigned int r, double* x) const {
  const double* As = &A[static_cast<std::size_t>(s) * p];
  const double* Br = &B[static_cast<std::size_t>(r) * p];
  for (std::size_t j = 0; j < p; ++j) x[j] = As[j] + Br[j];
  if (q) {
    features.dyad(s, r, work_d.data());
    const std::vector<unsigned int>& cols = features.dyad_columns();
    for (std::size_t k = 0; k < q; ++k) x[cols[k]] += work_d[k];
  }
  double eta = 0;
  for (std::size_t j = 0; j < p; ++j) eta += beta[j] * x[j];
  return eta;
}
