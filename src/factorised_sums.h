// factorised_sums: the sums over all dyads s != r at risk of the rate w = exp(b'x),
// w x and w x x' (S0, S1, S2), kept without visiting every dyad. With
// u_s = exp(b'A(s)), v_r = exp(b'B(r)) and e_sr = exp(b'D(s, r)):
//   sum over s != r = (sum over all s, r of u_s v_r phi(A_s + B_r))
//                     - (sum over s of u_s v_s phi(A_s + B_s))
//                     + (sum over stored dyads of u_s v_r (e_sr phi(x_sr) - phi(A_s + B_r)))
// for phi(x) = (1, x, x x'). The first sum is a product of sums over senders
// and receivers. The last one is kept per sender: with z = B_r + D_sr,
//   e phi(A + z) - phi(A + B) = T(A, e phi_R(z) - phi_R(B)),
// where phi_R keeps only the columns that B or D can make non-zero and
// T(A, m) = (m0, A m0 + m1, A A' m0 + A m1' + m1 A' + m2) is linear in m.
// So each sender s holds M_s = sum over its stored dyads of v_r (e phi_R(z) -
// phi_R(B)), and the last sum is sum over s of u_s T(A_s, M_s). A change of an
// actor's sender part costs O(p^2); a change of its receiver part visits the
// stored dyads it receives (O(r^2) each, r the receiver and dyad columns)
// and their senders (O(p^2) each); a changed dyad costs the same. A
// receiver's stored dyads lie together with their cached values, so that the
// walk reads memory in order; a walked sender that did not move itself adds
// u T(A, dM) for the change dM of its M at once (T is linear in M), the
// others are settled from their values before and after the refresh. The
// changes of T are gathered in T's own compact layout and added to the sums
// once per refresh.
// Contributions are added and taken away as entities change; when the rate
// mass moved since the last exact summation exceeds `drift_limit` times the
// current total, everything is summed again from scratch, which bounds the
// rounding error of S0 by about drift_limit * 2^-53 (about 1e-12) of the mass
// its parts sum (the entry itself when no correction cancels). Entries of S1
// and S2 of columns whose values keep growing move more than the rate mass
// between re-summations: about 1e-10 of their mass after 10^6 events.
// For the start of a durational model, busy actors have u = v = 0 and
// interacting dyads e = 0 (stored dyads, since they had an event).
// Sender effects multiply u_s by exp(alpha_s) and receiver effects v_r by
// exp(gamma_r) (-Inf takes the actor out of that role); with them the
// integrals of each actor's own sums (and with both, of each dyad's rate)
// are kept too (effect_integrals).
#ifndef DYADIX_FACTORISED_SUMS_H
#define DYADIX_FACTORISED_SUMS_H

#include "dyadix/arma.h"

#include <cstdint>
#include <vector>

#include <memory>

#include "effect_integrals.h"
#include "sparse_network.h"
#include "stream_features.h"
#include "stream_sums.h"

class Factorised_sums : public Stream_sums {
public:
  Factorised_sums(const Stream_features& features, const Sparse_network& network, const arma::Col<double>& beta,
                  const std::vector<double>& sender_effects = {}, const std::vector<double>& receiver_effects = {});

  void rebuild() override;
  void refresh(const std::vector<unsigned int>& actors, const std::vector<std::uint32_t>& dyads) override;
  double total() const;
  void moments(double& S0, arma::Col<double>& S1, arma::Mat<double>& S2) const override;
  double covariates_of(unsigned int s, unsigned int r, double* x) const override;
  unsigned long rebuilds() const override { return n_rebuilds; }
  void advance(double length) override;
  void sender_integrals(arma::Col<double>& I0, arma::Mat<double>& I1) override;
  void receiver_integrals(arma::Col<double>& I0, arma::Mat<double>& I1) override;
  void dyad_integrals(arma::Mat<double>& C) override;
  static constexpr double drift_limit = 1e4;
  // The rate mass moved since the last exact summation (what bounds the
  // rounding of the running sums), and the stored dyads' corrections alone
  // (the last sum above, laid out as phi).
  double moved_mass() const { return moved; }
  const std::vector<double>& correction_sums() const { return corrections; }

  // Read-only views for a sampler of dyads: the factors u_s, v_r and e_sr
  // (stored dyad d) the sums hold, and a sender's correction total
  // M0_s = sum over its stored dyads of v_r (e_sr - 1).
  double sender_factor(unsigned int a) const { return u[a]; }
  double receiver_factor(unsigned int a) const { return v[a]; }
  double dyad_factor(std::uint32_t d) const { return d < slot.size() ? in[network.receiver(d)][slot[d]].e : 1.0; }
  double correction_total(unsigned int s) const { return M.empty() ? 0.0 : M[static_cast<std::size_t>(s) * rwidth]; }
  // The actors whose factors moved in the last refresh, and the senders whose
  // correction or factor moved (may repeat earlier ones; rebuilds() tells a
  // summation afresh, after which every actor may have moved).
  const std::vector<unsigned int>& moved_actors() const { return changed_actors; }
  const std::vector<unsigned int>& moved_senders() const { return touched; }

private:
  // acc += sum over m < count of weights[m] * phi(xs[m]) over `len` entries (count 1, 2 or 4).
  static void add_phi(double* acc, std::size_t len, int count, const double* weights, const double* const* xs);
  // batch += weight * T(A, m) for a compact m, in T's own compact layout;
  // flush_T() adds the batch to the corrections and empties it.
  void add_T(double weight, const double* A, const double* m);
  void flush_T();
  void actor_contribution(double ua, double va, const double* Aa, const double* Ba, double sign);
  // m += sign * v (e phi_R(B + D) - phi_R(B)) for receiver factor v, B (full) and dyad values D;
  // u (the sender's factor) only weighs the rate mass moved.
  void add_psi(double* m, double sign, double u, double v, const double* B, const double* Dd, double e_d);
  void cache_actor(unsigned int a);
  // A stored dyad as its receiver holds it: the receiver's dyads lie together,
  // so that a change of the receiver's part walks them in order.
  struct Received {
    std::uint32_t sender;
    bool summed;            // its term is in M[sender]
    unsigned long stamp;    // refresh that last visited it
    double e;               // exp(b'D)
  };
  void add_entries();
  void cache_dyad(unsigned int r, std::size_t k);
  void touch_sender(unsigned int s);
  // The stored dyads of receiver r after its receiver part moved.
  void walk_receiver(unsigned int r);

  const Stream_features& features;
  const Sparse_network& network;
  arma::Col<double> beta;
  std::size_t p, q, width;    // columns, dyad columns, length of phi
  std::vector<unsigned int> rcols;  // the receiver and dyad columns (phi_R)
  std::vector<int> rpos;            // column -> position in rcols, or -1
  std::size_t rwidth;               // length of phi_R
  std::vector<unsigned int> acols;  // the columns A can make non-zero (all but the receiver's)
  // Where each entry of T's compact layout goes in phi's: m0, A m0 (acols),
  // m1 (rcols), A A' m0 (pairs of acols), A m1' (acols x rcols), m2 (pairs of rcols).
  std::vector<std::size_t> batch_at;
  std::vector<double> batch_times, batch, work_a;
  bool start_risk;                  // durational start rate: interacting dyads have rate 0
  bool busy_zero;                   // and busy actors factor 0
  bool dyads_in_sums;
  // phi sums: senders (u, A), receivers (v, B), self pairs, stored-dyad corrections.
  std::vector<double> senders, receivers, self, corrections;
  std::vector<double> M;                   // per sender, compact (rwidth)
  // Caches of the values the sums hold.
  std::vector<double> u, v, A, B;          // per actor
  std::vector<double> old_u, old_v, old_A, old_B;  // their values before the current refresh
  std::vector<std::vector<Received>> in;   // per receiver, its stored dyads
  std::vector<std::vector<double>> in_D;   // per receiver, D of those dyads (q each)
  std::vector<std::uint32_t> slot;         // per stored dyad: its place in its receiver's list
  std::vector<std::uint32_t> reverse_of;   // per stored dyad: the stored dyad r -> s, or none
  std::vector<unsigned long> actor_stamp, sender_stamp;
  unsigned long stamp = 0;
  double moved = 0;
  unsigned long n_rebuilds = 0;
  long live_senders = 0, live_receivers = 0;  // actors with a non-zero factor
  bool nobody = false;                        // the sums were set to zero: sum afresh
  std::vector<double> work_y, work_rz, work_rb, work_oz, work_ob, work_dm;
  std::vector<unsigned int> changed_actors, touched;
  // Senders whose M moved on a receiver walk with u T(A, dM) added at once
  // (nothing kept aside), so that the walk costs one sweep per dyad.
  std::vector<unsigned int> direct;
  std::vector<unsigned long> direct_stamp;
  std::vector<std::size_t> dpos;           // dyad column k -> its place in phi_R's columns
  std::vector<double> work_c;              // per walk: the part of dM shared by its dyads
  std::vector<unsigned char> moved_sides;  // per changed actor: 1 sender factor, 2 receiver factor
  std::vector<double> touched_old;         // per touched sender: u, A (p) and M (rwidth) before
  // Actor effects (empty without) and their integrals.
  friend class Effect_integrals;
  std::vector<double> alpha, gamma;
  std::unique_ptr<Effect_integrals> effects;
};

#endif
