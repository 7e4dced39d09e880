// factorised_sums: the risk-set sums as sender and receiver sums minus the
// self pairs plus, per sender, its corrections over its stored dyads.
#include "factorised_sums.h"

#include <algorithm>
#include <cmath>

namespace {
// A hint to the processor only: it changes no result, and with other compilers the body does
// nothing.
inline void prefetch(const void* at) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(at);
#else
  (void)at;
#endif
}
}  // namespace

// Sets up the layouts, then fills them through rebuild(). phi(x) is 1, x and the upper triangle of
// xx' by rows, hence the width: p = 2 gives 1 + 2 + 3 = 6. The dyad corrections are kept only
// where a dyad's rate can differ from the product of its actors' factors: with dyad columns, or
// with start rates that ignore availability, where an interacting dyad has to be zeroed by itself.
Factorised_sums::Factorised_sums(const Stream_features& f, const Sparse_network& net, const arma::Col<double>& b,
                                 const std::vector<double>& sender_effects,
                                 const std::vector<double>& receiver_effects)
    : features(f), network(net), beta(b), p(f.n_columns()), q(f.dyad_columns().size()),
      width(1 + p + p * (p + 1) / 2), rpos(p, -1),
      start_risk(f.stream_model().risk == Stream_risk::start),
      busy_zero(start_risk && !f.stream_model().ignore_availability),
      dyads_in_sums(!f.dyad_columns().empty() || (start_risk && f.stream_model().ignore_availability)), senders(width),
      receivers(width), self(width), corrections(width), work_y(p) {
  // phi_R's columns: those a receiver or a dyad can make non-zero (a column
  // with parts on both sides is in phi_R and in A's columns).
  for (std::size_t j = 0; j < p; ++j) {
    const Column_side side = f.column_side(static_cast<unsigned int>(j));
    if (side != Column_side::sender) {
      rpos[j] = static_cast<int>(rcols.size());
      rcols.push_back(static_cast<unsigned int>(j));
    }
  }
  // phi_R has the same layout as phi, but over the columns in rcols only.
  rwidth = 1 + rcols.size() + rcols.size() * (rcols.size() + 1) / 2;
  for (std::size_t j = 0; j < p; ++j)
    if (f.column_side(static_cast<unsigned int>(j)) != Column_side::receiver) acols.push_back(static_cast<unsigned int>(j));
  // Position of the pair (i, j) in phi's upper triangle, in either order. With p = 3 the pair (1,
  // 2) is at 1 + 3 + 3 - 0 + 1 = 8, after (0,0), (0,1), (0,2) and (1,1).
  auto packed = [&](std::size_t i, std::size_t j) {
    if (i > j) std::swap(i, j);
    return 1 + p + i * p - i * (i - 1) / 2 + (j - i);
  };
  // T's compact layout, entry by entry: where it goes in phi's layout.
  auto place = [&](std::size_t at, double times) {
    batch_at.push_back(at);
    batch_times.push_back(times);
  };
  // The order of the place() calls is the order in which add_T writes its entries; the two must
  // change together, or sums land in the wrong columns.
  place(0, 1);
  for (const unsigned int i : acols) place(1 + i, 1);
  for (const unsigned int j : rcols) place(1 + j, 1);
  for (std::size_t a = 0; a < acols.size(); ++a)
    for (std::size_t b = a; b < acols.size(); ++b) place(packed(acols[a], acols[b]), 1);
  // The cross part of the second moment is A m1' + m1 A'. Off the diagonal, (i, j) and (j, i) are
  // separate terms that fold onto one packed entry; on the diagonal both are the same product, so
  // it counts twice.
  for (const unsigned int i : acols)
    for (const unsigned int j : rcols) place(packed(i, j), i == j ? 2 : 1);
  for (std::size_t a = 0; a < rcols.size(); ++a)
    for (std::size_t b = a; b < rcols.size(); ++b) place(packed(rcols[a], rcols[b]), 1);
  batch.assign(batch_at.size(), 0.0);
  work_a.resize(acols.size());
  // Turns a dyad column into its place among the receiver columns. This needs each dyad column to
  // be in rcols, since rpos is -1 for a pure sender column.
  for (const unsigned int j : f.dyad_columns()) dpos.push_back(static_cast<std::size_t>(rpos[j]));
  work_c.resize(rwidth);
  for (std::vector<double>* w : {&work_rz, &work_rb, &work_oz, &work_ob}) w->resize(rcols.size());
  alpha = sender_effects;
  gamma = receiver_effects;
  // Made before rebuild(), which already calls it. With neither kind of actor effect it stays
  // null, and each later use tests for that.
  if (!alpha.empty() || !gamma.empty()) effects.reset(new Effect_integrals(*this, !alpha.empty(), !gamma.empty()));
  rebuild();
}

// The sums here are rates at one moment and do not depend on elapsed time; only the actor-effect
// integrals accumulate over it.
void Factorised_sums::advance(double length) {
  if (effects) effects->advance(length);
}

// Falls back to the base class when there are no sender effects; the two methods below do the same
// for receiver effects and for both together.
void Factorised_sums::sender_integrals(arma::Col<double>& I0, arma::Mat<double>& I1) {
  if (!effects || alpha.empty()) return Stream_sums::sender_integrals(I0, I1);
  effects->sender_integrals(I0, I1);
}

void Factorised_sums::receiver_integrals(arma::Col<double>& I0, arma::Mat<double>& I1) {
  if (!effects || gamma.empty()) return Stream_sums::receiver_integrals(I0, I1);
  effects->receiver_integrals(I0, I1);
}

void Factorised_sums::dyad_integrals(arma::Mat<double>& C) {
  if (!effects || alpha.empty() || gamma.empty()) return Stream_sums::dyad_integrals(C);
  effects->dyad_integrals(C);
}

// Adds the sum over m of weights[m] * phi(xs[m]) to acc, for at most 4 vectors (the size of c).
// For example, len = 2, weight 3 and x = (2, 0) add 3, 6, 0, 12, 0, 0.
void Factorised_sums::add_phi(double* acc, std::size_t len, int count, const double* weights, const double* const* xs) {
  double c[4];
  for (int m = 0; m < count; ++m) acc[0] += weights[m];
  std::size_t k = 1 + len;
  for (std::size_t i = 0; i < len; ++i) {
    bool any = false;
    for (int m = 0; m < count; ++m) {
      c[m] = weights[m] * xs[m][i];
      acc[1 + i] += c[m];
      any = any || c[m] != 0;
    }
    const std::size_t rest = len - i;
    // The whole row of the triangle is zero, but k must still move past it to keep the later rows
    // in place.
    if (!any) {
      k += rest;
      continue;
    }
    double* row = acc + k;
    // Four vectors at once take a single pass over the row instead of four.
    if (count == 4) {
      const double *x0 = xs[0] + i, *x1 = xs[1] + i, *x2 = xs[2] + i, *x3 = xs[3] + i;
      for (std::size_t j = 0; j < rest; ++j) row[j] += c[0] * x0[j] + c[1] * x1[j] + c[2] * x2[j] + c[3] * x3[j];
    } else {
      for (int m = 0; m < count; ++m) {
        const double* x = xs[m] + i;
        for (std::size_t j = 0; j < rest; ++j) row[j] += c[m] * x[j];
      }
    }
    k += rest;
  }
}

// Adds weight * T(A, m) to the batch. m is a weighted sum of phi_R(z) over a sender's dyads, and T
// shifts each z by the sender's A without visiting the dyads again: total m0, first moment A m0 +
// m1, second moment AA' m0 + A m1' + m1 A' + m2. It is linear in m, which refresh() and
// walk_receiver() use. Nothing reaches the corrections before flush_T().
void Factorised_sums::add_T(double weight, const double* Aa, const double* m) {
  if (weight == 0) return;
  const std::size_t na = acols.size(), nr = rcols.size();
  const double m0 = weight * m[0];
  const double* m1 = m + 1;
  double* out = batch.data();
  *out++ += m0;
  for (std::size_t i = 0; i < na; ++i) {
    work_a[i] = Aa[acols[i]];
    *out++ += work_a[i] * m0;
  }
  for (std::size_t k = 0; k < nr; ++k) *out++ += weight * m1[k];
  const double* a = work_a.data();
  for (std::size_t i = 0; i < na; ++i) {
    const double c = m0 * a[i];
    for (std::size_t j = i; j < na; ++j) *out++ += c * a[j];
  }
  for (std::size_t i = 0; i < na; ++i) {
    const double c = weight * a[i];
    for (std::size_t k = 0; k < nr; ++k) *out++ += c * m1[k];
  }
  const double* m2 = m1 + nr;
  for (std::size_t c = 0; c < nr * (nr + 1) / 2; ++c) *out++ += weight * m2[c];
}

// Spreads the compact batch over phi's layout and empties it, so that the next add_T starts from
// zero. It must run before the corrections are read.
void Factorised_sums::flush_T() {
  for (std::size_t k = 0; k < batch.size(); ++k) {
    corrections[batch_at[k]] += batch_times[k] * batch[k];
    batch[k] = 0;
  }
}

// Adds sign * v * (e * phi_R(B + D) - phi_R(B)) to a sender's M: what the dyad really contributes
// less what the product of factors already counts. With v = 2, e = 1.5 and D = 0, m[0] grows by 3
// - 2 = 1; with e = 0 the dyad is taken out of the product altogether. The sender's factor ua
// enters only the drift measure, as add_T applies it to M later.
void Factorised_sums::add_psi(double* m, double sign, double ua, double va, const double* Bb, const double* Dd,
                              double e_d) {
  const std::vector<unsigned int>& cols = features.dyad_columns();
  for (std::size_t i = 0; i < rcols.size(); ++i) work_rb[i] = work_rz[i] = Bb[rcols[i]];
  for (std::size_t k = 0; k < q; ++k) work_rz[static_cast<std::size_t>(rpos[cols[k]])] += Dd[k];
  const double weights[2] = {sign * va * e_d, -sign * va};
  const double* xs[2] = {work_rz.data(), work_rb.data()};
  add_phi(m, rcols.size(), 2, weights, xs);
  // Adds up the size of the terms, not their difference: rounding error grows with what is added
  // and subtracted, even where it cancels.
  moved += ua * va * (e_d + 1);
}

// Reads an actor's sender part A and receiver part B afresh and derives its factors u = exp(beta'A
// + alpha) and v = exp(beta'B + gamma). It overwrites the old values, so a caller that has to take
// them out of the sums must copy them first.
void Factorised_sums::cache_actor(unsigned int a) {
  double* Aa = &A[static_cast<std::size_t>(a) * p];
  double* Ba = &B[static_cast<std::size_t>(a) * p];
  features.actor(a, Aa, Ba);
  double ea = 0, eb = 0;
  for (std::size_t j = 0; j < p; ++j) {
    ea += beta[j] * Aa[j];
    eb += beta[j] * Ba[j];
  }
  if (!alpha.empty()) ea += alpha[a];
  if (!gamma.empty()) eb += gamma[a];
  u[a] = std::exp(ea);
  v[a] = std::exp(eb);
  // A busy actor starts nothing: a zero factor on both sides.
  if (busy_zero && !features.available(a)) u[a] = v[a] = 0;
}

// Reads the stored dyad at place k of receiver r and sets its multiplier e = exp(beta'D), which is
// 1 without dyad columns. It overwrites D and e, so a term already in M must be subtracted before
// this call.
void Factorised_sums::cache_dyad(unsigned int r, std::size_t k) {
  if (effects) effects->before_dyad(r, k);
  Received& entry = in[r][k];
  double* Dd = in_D[r].data() + k * q;
  // A receiver's entries lie in the order its dyads were stored, as the network's.
  const std::uint32_t d = network.received(r)[k];
  features.dyad_at(d, reverse_of[d], entry.sender, r, Dd);
  double eta = 0;
  const std::vector<unsigned int>& cols = features.dyad_columns();
  for (std::size_t j = 0; j < q; ++j) eta += beta[cols[j]] * Dd[j];
  entry.e = std::exp(eta);
  // An interacting dyad cannot start: its rate is zero.
  if (start_risk && features.interacting(entry.sender, r)) entry.e = 0;
}

// Gives the dyads the network stored since the last call their places.
void Factorised_sums::add_entries() {
  // slot has one entry per dyad already placed, so its size is the first new dyad number. This
  // relies on the network numbering its dyads in order of storage.
  const std::size_t stored = network.n_dyads();
  for (std::size_t d = slot.size(); d < stored; ++d) {
    const unsigned int r = network.receiver(static_cast<std::uint32_t>(d));
    const unsigned int s = network.sender(static_cast<std::uint32_t>(d));
    // The reverse, stored before or now.
    const std::uint32_t back = network.find(r, s);
    reverse_of.push_back(back);
    // An earlier dyad was placed when its reverse did not exist yet, so its link is completed now.
    // If dyad 3 is (1, 2) and dyad 7 is (2, 1), placing 7 sets reverse_of[7] = 3 and reverse_of[3]
    // = 7.
    if (back < d) reverse_of[back] = static_cast<std::uint32_t>(d);
    // Taken before the push_back below, so it is the index the new entry gets. The entry starts as
    // not summed: M holds no old term of it to subtract.
    slot.push_back(static_cast<std::uint32_t>(in[r].size()));
    in[r].push_back(Received{s, false, 0, 1.0});
    // Grows in step with in[r], so that the values of entry k start at k * q. The resize may move
    // the storage; pointers into it do not outlast this call.
    in_D[r].resize(in_D[r].size() + q, 0.0);
  }
}

// Adds (sign 1) or removes (sign -1) one actor's terms in the sender, receiver and self sums. The
// self term is needed because the product of the two sums also pairs the actor with itself.
// Removal must be given the same factors and parts that were added.
void Factorised_sums::actor_contribution(double ua, double va, const double* Aa, const double* Ba, double sign) {
  double w = sign * ua;
  add_phi(senders.data(), p, 1, &w, &Aa);
  w = sign * va;
  add_phi(receivers.data(), p, 1, &w, &Ba);
  for (std::size_t j = 0; j < p; ++j) work_y[j] = Aa[j] + Ba[j];
  w = sign * ua * va;
  const double* y = work_y.data();
  add_phi(self.data(), p, 1, &w, &y);
  moved += ua * receivers[0] + va * senders[0];
}

// Computes all sums from the features, dropping the rounding error gathered by updates. Actors
// come first, as the dyad terms need u, v and B; then each sender's M is completed, and only then
// is T applied, once per sender.
void Factorised_sums::rebuild() {
  const unsigned int n = network.n_actors();
  // The integrals are settled first, before the factors and dyad values below are overwritten.
  if (effects) {
    effects->flush_all();
    effects->freeze(false);
    effects->restart_dyads();
  }
  u.assign(n, 0);
  v.assign(n, 0);
  // One spare entry: rows are addressed as &A[a * p], also with p = 0 (actor effects alone).
  A.assign(static_cast<std::size_t>(n) * p + 1, 0);
  B.assign(static_cast<std::size_t>(n) * p + 1, 0);
  old_u.assign(n, 0);
  old_v.assign(n, 0);
  old_A.assign(static_cast<std::size_t>(n) * p + 1, 0);
  old_B.assign(static_cast<std::size_t>(n) * p + 1, 0);
  actor_stamp.assign(n, 0);
  sender_stamp.assign(n, 0);
  direct_stamp.assign(n, 0);
  std::fill(senders.begin(), senders.end(), 0.0);
  std::fill(receivers.begin(), receivers.end(), 0.0);
  std::fill(self.begin(), self.end(), 0.0);
  std::fill(corrections.begin(), corrections.end(), 0.0);
  live_senders = live_receivers = 0;
  for (unsigned int a = 0; a < n; ++a) {
    cache_actor(a);
    const std::size_t ap = static_cast<std::size_t>(a) * p;
    actor_contribution(u[a], v[a], &A[ap], &B[ap], 1);
    live_senders += u[a] != 0;
    live_receivers += v[a] != 0;
  }
  // The receivers' lists of stored dyads are kept (the network only adds
  // dyads): their values are read again below.
  if (in.size() != n) {
    in.assign(n, {});
    in_D.assign(n, {});
    slot.clear();
    reverse_of.clear();
  }
  for (unsigned int r = 0; r < n; ++r) {
    for (Received& entry : in[r]) entry = Received{entry.sender, false, 0, 1.0};
    std::fill(in_D[r].begin(), in_D[r].end(), 0.0);
  }
  add_entries();
  M.assign(dyads_in_sums ? static_cast<std::size_t>(n) * rwidth : 0, 0.0);
  if (dyads_in_sums) {
    // Each stored dyad goes into its sender's M, although the dyads are listed by receiver.
    for (unsigned int r = 0; r < n; ++r)
      for (std::size_t k = 0; k < in[r].size(); ++k) {
        cache_dyad(r, k);
        Received& entry = in[r][k];
        const unsigned int s = entry.sender;
        add_psi(&M[static_cast<std::size_t>(s) * rwidth], 1, u[s], v[r], &B[static_cast<std::size_t>(r) * p],
                in_D[r].data() + k * q, entry.e);
        entry.summed = true;
      }
    for (unsigned int s = 0; s < n; ++s)
      add_T(u[s], &A[static_cast<std::size_t>(s) * p], &M[static_cast<std::size_t>(s) * rwidth]);
    flush_T();
  }
  // Reset last, because the additions above have themselves counted towards it.
  moved = 0;
  nobody = false;
  ++n_rebuilds;
}

// Keeps a sender's u, A and M as they were before this refresh (once).
void Factorised_sums::touch_sender(unsigned int s) {
  // The copy must hold the state before the first change to M, so further calls in the same
  // refresh do nothing.
  if (sender_stamp[s] == stamp) return;
  if (effects) effects->before_correction(s);
  sender_stamp[s] = stamp;
  touched.push_back(s);
  const std::size_t at = touched_old.size();
  touched_old.resize(at + 1 + p + rwidth);
  // Moved actors have been read again by now, so their earlier factor and part are in old_u and
  // old_A; for others the current values are still the old ones. One record is u, then A (p
  // values), then M (rwidth values).
  const bool moved_actor = actor_stamp[s] == stamp;
  touched_old[at] = moved_actor ? old_u[s] : u[s];
  const double* As = moved_actor ? &old_A[static_cast<std::size_t>(s) * p] : &A[static_cast<std::size_t>(s) * p];
  std::copy_n(As, p, &touched_old[at + 1]);
  std::copy_n(&M[static_cast<std::size_t>(s) * rwidth], rwidth, &touched_old[at + 1 + p]);
}

// Brings the sums up to date after the given actors and stored dyads changed. Each affected term
// is taken out with its old values and put back with its new ones: actor sums first, then the
// senders' M, then the corrections. It ends in a full rebuild when too much has been moved
// relative to the total.
void Factorised_sums::refresh(const std::vector<unsigned int>& actors, const std::vector<std::uint32_t>& dyads) {
  add_entries();
  ++stamp;
  // The actors: product and self sums, their old factors kept aside.
  changed_actors.clear();
  moved_sides.clear();
  for (const unsigned int a : actors) {
    if (actor_stamp[a] == stamp) continue;
    const std::size_t ap = static_cast<std::size_t>(a) * p;
    old_u[a] = u[a];
    old_v[a] = v[a];
    std::copy_n(&A[ap], p, &old_A[ap]);
    std::copy_n(&B[ap], p, &old_B[ap]);
    if (effects) effects->before_actor(a);
    cache_actor(a);
    // Compared exactly: the smallest difference has to be carried into the sums.
    const bool sender_moved = u[a] != old_u[a] || !std::equal(&A[ap], &A[ap] + p, &old_A[ap]);
    const bool receiver_moved = v[a] != old_v[a] || !std::equal(&B[ap], &B[ap] + p, &old_B[ap]);
    if (effects) effects->after_actor(a, sender_moved, receiver_moved);
    if (!sender_moved && !receiver_moved) continue;  // its dyads keep their values
    actor_stamp[a] = stamp;
    changed_actors.push_back(a);
    // Bit 1 marks a moved sender part, bit 2 a moved receiver part. The first changes one term u
    // T(A, M), the second the dyads the actor receives.
    moved_sides.push_back((sender_moved ? 1 : 0) | (receiver_moved ? 2 : 0));
    // Adds 1 when the factor leaves zero, -1 when it becomes zero and 0 otherwise; going from 0 to
    // 1.3 adds 1.
    live_senders += (u[a] != 0) - (old_u[a] != 0);
    live_receivers += (v[a] != 0) - (old_v[a] != 0);
    actor_contribution(old_u[a], old_v[a], &old_A[ap], &old_B[ap], -1);
    actor_contribution(u[a], v[a], &A[ap], &B[ap], 1);
  }
  // No dyad is at risk also when the one actor with a sender factor is the
  // one with a receiver factor (with busy actors at factor 0: one actor free).
  auto only_self = [&]() {
    // With one nonzero factor on each side, the only product is u[a] * v[b], a dyad unless a and b
    // are the same actor.
    if (live_senders != 1 || live_receivers != 1) return false;
    for (std::size_t a = 0; a < u.size(); ++a)
      if (u[a] != 0) return v[a] != 0;
    return false;
  };
  if (live_senders == 0 || live_receivers == 0 || only_self()) {
    // No dyad is at risk: the sums are zero, not the rounding left over;
    // they are summed afresh when some dyad is again.
    if (effects) effects->freeze(true);
    std::fill(senders.begin(), senders.end(), 0.0);
    std::fill(receivers.begin(), receivers.end(), 0.0);
    std::fill(self.begin(), self.end(), 0.0);
    std::fill(corrections.begin(), corrections.end(), 0.0);
    nobody = true;
    return;
  }
  // While nobody was at risk, changed dyads were not read and the sums were held at zero, so there
  // is no state to update from. The actor loop above did run, which kept the counts of nonzero
  // factors right.
  if (nobody) {
    rebuild();
    return;
  }
  if (!dyads_in_sums) {
    if (moved > drift_limit * std::fabs(total())) rebuild();
    return;
  }
  touched.clear();
  touched_old.clear();
  // A moved sender's term changes even when its M does not, so it is kept aside in any case.
  for (std::size_t i = 0; i < changed_actors.size(); ++i)
    if (moved_sides[i] & 1) touch_sender(changed_actors[i]);
  // The dyads whose terms in M change: those that changed themselves (read
  // again), then those received by an actor whose receiver part moved.
  auto receiver_v = [&](unsigned int r, bool old) { return old ? old_v[r] : v[r]; };
  auto receiver_B = [&](unsigned int r, bool old) {
    return old ? &old_B[static_cast<std::size_t>(r) * p] : &B[static_cast<std::size_t>(r) * p];
  };
  // Each dyad once per refresh: its sender's M, or null when already visited.
  auto visit = [&](Received& entry) -> double* {
    if (entry.stamp == stamp) return nullptr;
    entry.stamp = stamp;
    touch_sender(entry.sender);
    return &M[static_cast<std::size_t>(entry.sender) * rwidth];
  };
  for (const std::uint32_t d : dyads) {
    const unsigned int r = network.receiver(d);
    const std::size_t k = slot[d];
    Received& entry = in[r][k];
    double* Ms = visit(entry);
    if (!Ms) continue;
    const double us = u[entry.sender];
    // The old term is removed with the values it was added with: the receiver's former factor and
    // part if it moved in this refresh, and the cached D and e, which cache_dyad overwrites next.
    // An entry not yet summed has nothing to remove.
    if (entry.summed) {
      const bool r_moved = actor_stamp[r] == stamp;
      add_psi(Ms, -1, us, receiver_v(r, r_moved), receiver_B(r, r_moved), in_D[r].data() + k * q, entry.e);
    }
    cache_dyad(r, k);
    add_psi(Ms, 1, us, v[r], receiver_B(r, false), in_D[r].data() + k * q, entry.e);
    entry.summed = true;
  }
  direct.clear();
  // Comes after the dyads read again: those are stamped and already use the receiver's new values,
  // so the walk skips them.
  for (std::size_t i = 0; i < changed_actors.size(); ++i)
    if (moved_sides[i] & 2) walk_receiver(changed_actors[i]);
  // Each touched sender's term u T(A, M) moves from its old to its new value.
  for (std::size_t i = 0; i < touched.size(); ++i) {
    const unsigned int s = touched[i];
    const double* before = &touched_old[i * (1 + p + rwidth)];
    const double* Ms = &M[static_cast<std::size_t>(s) * rwidth];
    const double* As = &A[static_cast<std::size_t>(s) * p];
    // For an unchanged u and A, one T of the difference in M replaces subtracting the old term and
    // adding the new one.
    if (before[0] == u[s] && std::equal(As, As + p, before + 1)) {
      // Only M moved: T is linear in it.
      work_dm.resize(rwidth);
      for (std::size_t k = 0; k < rwidth; ++k) work_dm[k] = Ms[k] - before[1 + p + k];
      add_T(u[s], As, work_dm.data());
    } else {
      add_T(-before[0], before + 1, before + 1 + p);
      add_T(u[s], As, Ms);
    }
    moved += before[0] * std::fabs(before[1 + p]) + u[s] * std::fabs(M[static_cast<std::size_t>(s) * rwidth]);
  }
  flush_T();
  // Senders settled during the walks join the list only now, since they have no record in
  // touched_old for the loop above. Those kept aside as well are already listed.
  for (const unsigned int s : direct)
    if (sender_stamp[s] != stamp) touched.push_back(s);
  if (moved > drift_limit * std::fabs(total())) rebuild();
}

// Moves receiver r's unvisited dyads from its old factor and part (v0, B0) to the new ones (v, B).
// D and e are unchanged for these, so the difference in M is formed in one step.
void Factorised_sums::walk_receiver(unsigned int r) {
  const std::size_t nr = rcols.size();
  const double v0 = old_v[r], v1 = v[r];
  const double* B0 = &old_B[static_cast<std::size_t>(r) * p];
  const double* B1 = &B[static_cast<std::size_t>(r) * p];
  double* bo = work_ob.data();
  double* bn = work_rb.data();
  double* zo = work_oz.data();
  double* zn = work_rz.data();
  for (std::size_t i = 0; i < nr; ++i) {
    bo[i] = B0[rcols[i]];
    bn[i] = B1[rcols[i]];
  }
  // The part of dM that is the same for every dyad: v0 phi_R(B0) - v phi_R(B).
  double* c = work_c.data();
  // With v0 = 1, v = 2 and e = 1.5, c[0] = -1 and dm[0] = -1 + 3 - 1.5 = 0.5, the same as the new
  // term 2 * 0.5 less the old term 1 * 0.5.
  c[0] = v0 - v1;
  std::size_t at = 1 + nr;
  for (std::size_t i = 0; i < nr; ++i) {
    c[1 + i] = v0 * bo[i] - v1 * bn[i];
    for (std::size_t j = i; j < nr; ++j) c[at++] = v0 * bo[i] * bo[j] - v1 * bn[i] * bn[j];
  }
  work_dm.resize(rwidth);
  double* dm = work_dm.data();
  std::vector<Received>& list = in[r];
  const double* Dr = in_D[r].data();
  constexpr std::size_t ahead = 8;  // the senders' rows are scattered: fetch them early
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (k + ahead < list.size()) {
      const std::size_t t = list[k + ahead].sender;
      prefetch(&M[t * rwidth]);
      // The end of the row is fetched too, as a row can span several cache lines.
      prefetch(&M[t * rwidth] + rwidth - 1);
      prefetch(&A[t * p]);
      prefetch(&u[t]);
      prefetch(&sender_stamp[t]);
    }
    Received& entry = list[k];
    if (entry.stamp == stamp) continue;
    entry.stamp = stamp;
    const unsigned int s = entry.sender;
    const double us = u[s];
    double* Ms = &M[static_cast<std::size_t>(s) * rwidth];
    const double* Dd = Dr + k * q;
    // Stored but never added to M: it is read now and enters with the new values only.
    if (!entry.summed) {
      touch_sender(s);
      cache_dyad(r, k);
      add_psi(Ms, 1, us, v1, B1, Dd, entry.e);
      entry.summed = true;
      continue;
    }
    // A sender kept aside (moved, or touched otherwise) is settled after the walks.
    const bool at_once = !effects && sender_stamp[s] != stamp;
    // A sender may be updated at once for one receiver and kept aside for a later one. Its copy
    // then holds the M already accounted for, so nothing is counted twice.
    if (!at_once) touch_sender(s);
    for (std::size_t i = 0; i < nr; ++i) {
      zo[i] = bo[i];
      zn[i] = bn[i];
    }
    for (std::size_t j = 0; j < q; ++j) {
      zo[dpos[j]] += Dd[j];
      zn[dpos[j]] += Dd[j];
    }
    // dM = c + e (v phi_R(B + D) - v0 phi_R(B0 + D)).
    const double e = entry.e, eo = e * v0, en = e * v1;
    dm[0] = c[0] + en - eo;
    at = 1 + nr;
    for (std::size_t i = 0; i < nr; ++i) {
      dm[1 + i] = c[1 + i] + en * zn[i] - eo * zo[i];
      const double ni = en * zn[i], oi = eo * zo[i];
      for (std::size_t j = i; j < nr; ++j, ++at) dm[at] = c[at] + ni * zn[j] - oi * zo[j];
    }
    for (std::size_t m = 0; m < rwidth; ++m) Ms[m] += dm[m];
    moved += us * (v0 + v1) * (e + 1);
    if (!at_once) continue;
    // This sender's u and A did not move, so the change in its term is u T(A, dM) and needs no
    // copy of the old state.
    add_T(us, &A[static_cast<std::size_t>(s) * p], dm);
    if (direct_stamp[s] != stamp) {
      direct_stamp[s] = stamp;
      direct.push_back(s);
    }
  }
}

// For two actors with u = (1, 2) and v = (3, 4) and no corrections: 3 * 7 - (3 + 8) = 10, which is
// 1 * 4 + 2 * 3, the two dyads between different actors.
double Factorised_sums::total() const { return senders[0] * receivers[0] - self[0] + corrections[0]; }

// Gives the total rate S0 and the rate-weighted sums S1 of x and S2 of xx' over the dyads. The
// product terms come from expanding phi(A + B) over all sender and receiver pairs, so the work
// depends on p and not on the number of actors.
void Factorised_sums::moments(double& S0, arma::Col<double>& S1, arma::Mat<double>& S2) const {
  const double U = senders[0], V = receivers[0];
  S0 = U * V - self[0] + corrections[0];
  S1.set_size(p);
  S2.set_size(p, p);
  for (std::size_t i = 0; i < p; ++i) S1[i] = senders[1 + i] * V + U * receivers[1 + i] - self[1 + i] + corrections[1 + i];
  // k runs through the packed triangle in the order in which add_phi fills it.
  std::size_t k = 1 + p;
  for (std::size_t i = 0; i < p; ++i)
    for (std::size_t j = i; j < p; ++j, ++k)
      S2(i, j) = S2(j, i) = senders[k] * V + senders[1 + i] * receivers[1 + j] + receivers[1 + i] * senders[1 + j] +
                            U * receivers[k] - self[k] + corrections[k];
}

// Fills x for one dyad from the cached actor parts, which are those of the last refresh or
// rebuild, and lets the features complete it. The actor effects are added here because they are
// not columns of x.
double Factorised_sums::covariates_of(unsigned int s, unsigned int r, double* x) const {
  const double* As = &A[static_cast<std::size_t>(s) * p];
  const double* Br = &B[static_cast<std::size_t>(r) * p];
  for (std::size_t j = 0; j < p; ++j) x[j] = As[j] + Br[j];
  return features.complete(s, r, beta, x) + (alpha.empty() ? 0.0 : alpha[s]) + (gamma.empty() ? 0.0 : gamma[r]);
}
