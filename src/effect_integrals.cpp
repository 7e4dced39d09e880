// effect_integrals: the per-actor and per-dyad integrals behind actor fixed
// effects on the factorised sums, brought up to date lazily.
#include "effect_integrals.h"

#include <algorithm>

#include "factorised_sums.h"

// Everything starts at 0 on a clock of 0, so an actor's first flush covers the time from the
// start. J and J_time are set up even for senders alone; the dyad matrices, n by n each, need both
// effects.
Effect_integrals::Effect_integrals(const Factorised_sums& s, bool with_senders, bool with_receivers)
    : sums(s), n(s.network.n_actors()), p(s.p), senders(with_senders), receivers(with_receivers),
      cross(with_senders && with_receivers), clock_V(1 + p, 0.0), clock_U(1 + p, 0.0) {
  if (senders) {
    sender_last.assign(n * (2 + p), 0.0);
    I0_s.assign(n, 0.0);
    I1_s.assign(n * p + 1, 0.0);  // one spare: rows are &I1_s[s * p], also with p = 0
  }
  if (receivers) {
    // Per receiver, clock_U fills the first 1 + p places and J_r the next 1 + p, hence the offset
    // 1 + p in flush_receiver.
    receiver_last.assign(n * (2 + 2 * p), 0.0);
    K.assign(n * (1 + p), 0.0);
    I0_r.assign(n, 0.0);
    I1_r.assign(n * p + 1, 0.0);
  }
  J.assign(n * (1 + p), 0.0);
  J_time.assign(n, 0.0);
  dyad_J.assign(n, {});
  if (cross) {
    P.assign(n * n, 0.0);
    Jv_row.assign(n * n, 0.0);
    Jv.assign(n, 0.0);
    Jv_time.assign(n, 0.0);
  }
}

// Call this before the sums move, since it weights the totals as they stand by length. While
// frozen the clock stands still too, so flushes then find no elapsed time and add nothing.
void Effect_integrals::advance(double length) {
  if (frozen || !(length > 0)) return;
  clock += length;
  for (std::size_t j = 0; j <= p; ++j) {
    clock_V[j] += length * sums.receivers[j];
    clock_U[j] += length * sums.senders[j];
  }
}

// Adds the stretch since J_time at the present u_s and A_s, so it must run before either changes.
// J_time moves even when u_s is 0, or a later call would charge that stretch at the new rate.
void Effect_integrals::update_J(unsigned int s) {
  const double dt = clock - J_time[s];
  J_time[s] = clock;
  const double us = sums.u[s];
  if (!(dt > 0) || us == 0) return;
  double* Js = &J[static_cast<std::size_t>(s) * (1 + p)];
  const double* As = &sums.A[static_cast<std::size_t>(s) * p];
  Js[0] += us * dt;
  for (std::size_t j = 0; j < p; ++j) Js[1 + j] += us * As[j] * dt;
}

void Effect_integrals::update_Jv(unsigned int r) {
  Jv[r] += sums.v[r] * (clock - Jv_time[r]);
  Jv_time[r] = clock;
}

void Effect_integrals::flush_sender(unsigned int s) {
  double* last = &sender_last[static_cast<std::size_t>(s) * (2 + p)];
  const double dt = clock - last[0];
  const double us = sums.u[s];
  if (dt > 0 && us != 0) {
    const double* Ms = sums.M.empty() ? nullptr : &sums.M[static_cast<std::size_t>(s) * sums.rwidth];
    const double* As = &sums.A[static_cast<std::size_t>(s) * p];
    const double* Bs = &sums.B[static_cast<std::size_t>(s) * p];
    const double vs = sums.v[s];
    // The integral of S0_s while u_s, v_s and M_s hold still. With u_s = 2, v_s = 1, M0_s = 0.5,
    // dt = 3 and V at 5 throughout, clock_V grew by 15 and i0 = 2 * (15 - 0.5 * 3) = 27.
    const double i0 = us * ((clock_V[0] - last[1]) + ((Ms ? Ms[0] : 0.0) - vs) * dt);
    I0_s[s] += i0;
    double* I1 = &I1_s[static_cast<std::size_t>(s) * p];
    for (std::size_t j = 0; j < p; ++j) I1[j] += As[j] * i0 + us * ((clock_V[1 + j] - last[2 + j]) - vs * Bs[j] * dt);
    // M_s stores its covariate entries for the columns in rcols alone, so each is put back at its
    // own column.
    for (std::size_t k = 0; Ms && k < sums.rcols.size(); ++k) I1[sums.rcols[k]] += us * Ms[1 + k] * dt;
  }
  // The marks move even if nothing was added, which closes the stretch: a second flush at the same
  // clock adds 0.
  last[0] = clock;
  std::copy(clock_V.begin(), clock_V.end(), last + 1);
}

// Books the dyad's share since its last visit, with e and D as they held over that stretch. K
// takes the share without v_r, which flush_receiver multiplies in later; P has no such later step,
// so v_r enters here.
void Effect_integrals::flush_dyad(unsigned int r, std::size_t k, double v_r) {
  const Factorised_sums::Received& entry = sums.in[r][k];
  const unsigned int s = entry.sender;
  std::vector<double>& snaps = dyad_J[r];
  // A new place starts at 0: its dyad still has e = 1 and D = 0, so its share so far is 0 anyway.
  if (snaps.size() < (k + 1) * (1 + p)) snaps.resize(sums.in[r].size() * (1 + p), 0.0);
  update_J(s);
  const double* Js = &J[static_cast<std::size_t>(s) * (1 + p)];
  double* snap = &snaps[k * (1 + p)];
  const double d0 = Js[0] - snap[0];
  const double em1 = entry.e - 1;
  if (receivers && d0 != 0) {
    double* Kr = &K[static_cast<std::size_t>(r) * (1 + p)];
    Kr[0] += em1 * d0;
    for (std::size_t j = 0; j < p; ++j) Kr[1 + j] += em1 * (Js[1 + j] - snap[1 + j]);
    const std::vector<unsigned int>& cols = sums.features.dyad_columns();
    const double* Dd = sums.in_D[r].data() + k * sums.q;
    for (std::size_t c = 0; c < cols.size(); ++c) Kr[1 + cols[c]] += entry.e * Dd[c] * d0;
  }
  // Just the excess over u_s v_r, which flush_row adds. With e = 1.5, v_r = 2 and J_s up by 4,
  // this adds 4 and the row part 8, together 1.5 * 8 = 12.
  if (cross) P[static_cast<std::size_t>(s) * n + r] += v_r * em1 * d0;
  std::copy(Js, Js + 1 + p, snap);
}

void Effect_integrals::flush_receiver(unsigned int r, double v_r, const double* B_r) {
  // The dyads come first because their shares go into K, which is used up and cleared below.
  if (sums.dyads_in_sums)
    for (std::size_t k = 0; k < sums.in[r].size(); ++k) flush_dyad(r, k, v_r);
  if (!receivers) return;
  update_J(r);
  double* last = &receiver_last[static_cast<std::size_t>(r) * (2 + 2 * p)];
  const double* Jr = &J[static_cast<std::size_t>(r) * (1 + p)];
  double* Kr = &K[static_cast<std::size_t>(r) * (1 + p)];
  if (v_r != 0) {
    // U's integral less the receiver's own part as a sender, plus the dyad shares: with v_r = 0.5,
    // growths of 20 and 4 and K at 2, i0 = 0.5 * (20 - 4 + 2) = 9.
    const double i0 = v_r * ((clock_U[0] - last[0]) - (Jr[0] - last[1 + p]) + Kr[0]);
    I0_r[r] += i0;
    double* I1 = &I1_r[static_cast<std::size_t>(r) * p];
    for (std::size_t j = 0; j < p; ++j)
      I1[j] += B_r[j] * i0 + v_r * ((clock_U[1 + j] - last[1 + j]) - (Jr[1 + j] - last[2 + p + j]) + Kr[1 + j]);
  }
  std::fill(Kr, Kr + 1 + p, 0.0);
  std::copy(clock_U.begin(), clock_U.end(), last);
  std::copy(Jr, Jr + 1 + p, last + 1 + p);
}

// Needs u_s constant since the row's last flush, while each v_r may have changed meanwhile, as Jv
// carries its history.
void Effect_integrals::flush_row(unsigned int s, double u_s) {
  double* row = &P[static_cast<std::size_t>(s) * n];
  double* seen = &Jv_row[static_cast<std::size_t>(s) * n];
  for (unsigned int r = 0; r < n; ++r) {
    update_Jv(r);
    row[r] += u_s * (Jv[r] - seen[r]);
    seen[r] = Jv[r];
  }
}

// These updates read u, v, A and B straight from the sums, so they must run while the old values
// are still there.
void Effect_integrals::before_actor(unsigned int a) {
  if (senders) flush_sender(a);
  if (receivers || cross) update_J(a);
  if (cross) update_Jv(a);
}

// Call it before the next advance, as the old values passed here are charged up to the present
// clock. J and Jv of the actor itself were already closed by before_actor, so the new factors add
// nothing to them.
void Effect_integrals::after_actor(unsigned int a, bool sender_moved, bool receiver_moved) {
  if (receiver_moved && (receivers || cross)) flush_receiver(a, sums.old_v[a], &sums.old_B[static_cast<std::size_t>(a) * p]);
  if (sender_moved && cross) flush_row(a, sums.old_u[a]);
}

void Effect_integrals::before_correction(unsigned int s) {
  if (senders) flush_sender(s);
}

void Effect_integrals::before_dyad(unsigned int r, std::size_t k) {
  if (receivers || cross) flush_dyad(r, k, sums.v[r]);
}

// Repeating it at the same clock adds nothing, so the three result functions can be called in any
// order.
void Effect_integrals::flush_all() {
  if (sums.u.size() != n) return;  // nothing summed yet
  for (unsigned int a = 0; a < n; ++a) {
    if (senders) flush_sender(a);
    if (receivers || cross) flush_receiver(a, sums.v[a], &sums.B[static_cast<std::size_t>(a) * p]);
    if (cross) flush_row(a, sums.u[a]);
  }
}

void Effect_integrals::restart_dyads() { dyad_J.assign(n, {}); }

void Effect_integrals::sender_integrals(arma::Col<double>& I0, arma::Mat<double>& I1) {
  flush_all();
  I0 = arma::Col<double>(I0_s);
  // I1_s holds one sender after another, p values each, while Armadillo fills by column: read as p
  // x n, then transposed to one row per sender.
  I1 = arma::Mat<double>(I1_s.data(), p, n).t();
}

void Effect_integrals::receiver_integrals(arma::Col<double>& I0, arma::Mat<double>& I1) {
  flush_all();
  I0 = arma::Col<double>(I0_r);
  I1 = arma::Mat<double>(I1_r.data(), p, n).t();
}

void Effect_integrals::dyad_integrals(arma::Mat<double>& C) {
  flush_all();
  C = arma::Mat<double>(P.data(), n, n).t();
  // flush_row also ran over r = s, and an actor forms no dyad with itself.
  C.diag().zeros();
}
