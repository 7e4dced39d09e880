// factorised_sums: the risk-set sums as sender and receiver sums minus the
// self pairs plus corrections over the stored dyads.
#include "factorised_sums.h"

#include <algorithm>
#include <cmath>

Factorised_sums::Factorised_sums(const Stream_features& f, const Sparse_network& net, const arma::Col<double>& b)
    : features(f), network(net), beta(b), p(f.n_columns()), q(f.dyad_columns().size()),
      width(1 + p + p * (p + 1) / 2), dyads_in_sums(!f.dyad_columns().empty()), senders(width), receivers(width),
      self(width), corrections(width), work_x(p), work_y(p), work_old_x(p), work_old_y(p), work_d(q) {
  rebuild();
}

void Factorised_sums::add_phi(double* acc, int count, const double* weights, const double* const* xs) const {
  double c[4];
  for (int m = 0; m < count; ++m) acc[0] += weights[m];
  std::size_t k = 1 + p;
  for (std::size_t i = 0; i < p; ++i) {
    bool any = false;
    for (int m = 0; m < count; ++m) {
      c[m] = weights[m] * xs[m][i];
      acc[1 + i] += c[m];
      any = any || c[m] != 0;
    }
    if (!any) {
      k += p - i;
      continue;
    }
    double* row = acc + k;
    const std::size_t len = p - i;
    if (count == 4) {
      const double *x0 = xs[0] + i, *x1 = xs[1] + i, *x2 = xs[2] + i, *x3 = xs[3] + i;
      for (std::size_t j = 0; j < len; ++j) row[j] += c[0] * x0[j] + c[1] * x1[j] + c[2] * x2[j] + c[3] * x3[j];
    } else {
      for (int m = 0; m < count; ++m) {
        const double* x = xs[m] + i;
        for (std::size_t j = 0; j < len; ++j) row[j] += c[m] * x[j];
      }
    }
    k += len;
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
  double w = sign * u[a];
  add_phi(senders.data(), 1, &w, &Aa);
  w = sign * v[a];
  add_phi(receivers.data(), 1, &w, &Ba);
  for (std::size_t j = 0; j < p; ++j) work_y[j] = Aa[j] + Ba[j];
  w = sign * u[a] * v[a];
  const double* y = work_y.data();
  add_phi(self.data(), 1, &w, &y);
  moved += u[a] * receivers[0] + v[a] * senders[0];
}

// x = A_s + B_r + D and y = A_s + B_r of a dyad from the given parts.
void Factorised_sums::dyad_point(const double* As, const double* Br, const double* Dd, double* x, double* y) const {
  for (std::size_t j = 0; j < p; ++j) x[j] = y[j] = As[j] + Br[j];
  const std::vector<unsigned int>& cols = features.dyad_columns();
  for (std::size_t k = 0; k < q; ++k) x[cols[k]] += Dd[k];
}

void Factorised_sums::dyad_contribution(std::uint32_t d, double sign) {
  const unsigned int s = network.sender(d), r = network.receiver(d);
  dyad_point(&A[static_cast<std::size_t>(s) * p], &B[static_cast<std::size_t>(r) * p], &D[static_cast<std::size_t>(d) * q],
             work_x.data(), work_y.data());
  const double w0 = u[s] * v[r];
  const double weights[2] = {sign * w0 * e[d], -sign * w0};
  const double* xs[2] = {work_x.data(), work_y.data()};
  add_phi(corrections.data(), 2, weights, xs);
  moved += w0 * (e[d] + 1);
}

void Factorised_sums::rebuild() {
  const unsigned int n = network.n_actors();
  const std::size_t dyads = network.n_dyads();
  u.assign(n, 0);
  v.assign(n, 0);
  A.assign(static_cast<std::size_t>(n) * p, 0);
  B.assign(static_cast<std::size_t>(n) * p, 0);
  old_u.assign(n, 0);
  old_v.assign(n, 0);
  old_A.assign(static_cast<std::size_t>(n) * p, 0);
  old_B.assign(static_cast<std::size_t>(n) * p, 0);
  actor_stamp.assign(n, 0);
  std::fill(senders.begin(), senders.end(), 0.0);
  std::fill(receivers.begin(), receivers.end(), 0.0);
  std::fill(self.begin(), self.end(), 0.0);
  std::fill(corrections.begin(), corrections.end(), 0.0);
  for (unsigned int a = 0; a < n; ++a) {
    cache_actor(a);
    actor_contribution(a, 1);
  }
  e.assign(dyads, 1);
  D.assign(dyads * q, 0);
  summed.assign(dyads, 0);
  dyad_stamp.assign(dyads, 0);
  dyad_changed.assign(dyads, 0);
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
    dyad_changed.resize(stored, 0);
  }
  ++stamp;
  // The actors: their old factors kept aside for the dyads below.
  changed_actors.clear();
  for (const unsigned int a : actors) {
    if (actor_stamp[a] == stamp) continue;
    actor_stamp[a] = stamp;
    changed_actors.push_back(a);
    old_u[a] = u[a];
    old_v[a] = v[a];
    std::copy_n(&A[static_cast<std::size_t>(a) * p], p, &old_A[static_cast<std::size_t>(a) * p]);
    std::copy_n(&B[static_cast<std::size_t>(a) * p], p, &old_B[static_cast<std::size_t>(a) * p]);
    actor_contribution(a, -1);
    cache_actor(a);
    actor_contribution(a, 1);
  }
  if (dyads_in_sums) {
    dirty.clear();
    auto mark = [&](std::uint32_t d) {
      if (dyad_stamp[d] != stamp) {
        dyad_stamp[d] = stamp;
        dirty.push_back(d);
      }
    };
    // Dyads whose own values changed are read again; the others of a changed
    // actor keep their values and only take the actors' new factors.
    for (const std::uint32_t d : dyads) {
      mark(d);
      dyad_changed[d] = stamp;
    }
    for (const unsigned int a : changed_actors) {
      for (const std::uint32_t d : network.sent(a)) mark(d);
      for (const std::uint32_t d : network.received(a)) mark(d);
    }
    for (const std::uint32_t d : dirty) update_dyad(d);
  }
  if (moved > drift_limit * std::fabs(total())) rebuild();
}

// The dyad's correction moves from its old value (old actor factors, old
// dyad values) to the new one in one pass over the sums.
void Factorised_sums::update_dyad(std::uint32_t d) {
  const unsigned int s = network.sender(d), r = network.receiver(d);
  const std::size_t sp = static_cast<std::size_t>(s) * p, rp = static_cast<std::size_t>(r) * p;
  double* Dd = &D[static_cast<std::size_t>(d) * q];
  double weights[4];
  const double* xs[4] = {work_x.data(), work_y.data(), work_old_x.data(), work_old_y.data()};
  int count = 2;
  if (summed[d]) {
    const bool s_moved = actor_stamp[s] == stamp, r_moved = actor_stamp[r] == stamp;
    const double w0 = (s_moved ? old_u[s] : u[s]) * (r_moved ? old_v[r] : v[r]);
    dyad_point(s_moved ? &old_A[sp] : &A[sp], r_moved ? &old_B[rp] : &B[rp], Dd, work_old_x.data(),
               work_old_y.data());
    weights[2] = -w0 * e[d];
    weights[3] = w0;
    moved += w0 * (e[d] + 1);
    count = 4;
  }
  if (dyad_changed[d] == stamp || !summed[d]) cache_dyad(d);
  dyad_point(&A[sp], &B[rp], Dd, work_x.data(), work_y.data());
  const double w0 = u[s] * v[r];
  weights[0] = w0 * e[d];
  weights[1] = -w0;
  moved += w0 * (e[d] + 1);
  if (count == 2) {
    add_phi(corrections.data(), 2, weights, xs);
  } else {
    add_phi(corrections.data(), 4, weights, xs);
  }
  summed[d] = 1;
}

double Factorised_sums::total() const { return senders[0] * receivers[0] - self[0] + corrections[0]; }

void Factorised_sums::moments(double& S0, arma::Col<double>& S1, arma::Mat<double>& S2) const {
  const double U = senders[0], V = receivers[0];
  S0 = U * V - self[0] + corrections[0];
  S1.set_size(p);
  S2.set_size(p, p);
  for (std::size_t i = 0; i < p; ++i) S1[i] = senders[1 + i] * V + U * receivers[1 + i] - self[1 + i] + corrections[1 + i];
  std::size_t k = 1 + p;
  for (std::size_t i = 0; i < p; ++i)
    for (std::size_t j = i; j < p; ++j, ++k)
      S2(i, j) = S2(j, i) = senders[k] * V + senders[1 + i] * receivers[1 + j] + receivers[1 + i] * senders[1 + j] +
                            U * receivers[k] - self[k] + corrections[k];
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
