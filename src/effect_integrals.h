// effect_integrals: for actor fixed effects on the factorised risk-set sums,
// the integrals over the scored time of each sender's and each receiver's own
// sums (its rate summed over its dyads at risk, and its rate-weighted
// covariates) and, with both effects, of every dyad's rate. All of them are
// kept lazily: between changes of an actor's own parts only the sender and
// receiver totals move, whose running integrals are kept, so an actor's
// integrals are brought up to date only when its own parts change.
//
// With u_s, v_r the factors (effects included), A_s, B_r the actor parts,
// e_sr and D_sr those of stored dyads, U = sum of u, U_A = sum of u A,
// V = sum of v, V_B = sum of v B, and M_s the sender's correction:
//   S0_s = u_s (V - v_s + M0_s),  S1_s = A_s S0_s + u_s (V_B - v_s B_s + M1_s);
//   S0_r = v_r (U - u_r + C0_r),  S1_r = B_r S0_r + v_r (U_A - u_r A_r + CX_r),
// with C0_r = sum over r's stored dyads of u_s (e_sr - 1) and CX_r = sum of
// u_s ((e_sr - 1) A_s + e_sr D_sr). Each sender keeps J_s, the running integral
// of u_s and u_s A_s, so that a stored dyad's share of the receiver's
// integrals over a stretch where e_sr and D_sr stay put is (e_sr - 1) times
// the change of J_s (and e_sr D_sr times that of its first entry): a dyad is
// visited only when it or its receiver changes. A dyad's rate integral is
// u_s v_r over the dyad's lifetime plus its correction: the first part is
// kept per sender row, O(n) when u_s changes (n^2 memory, only with both
// effects), from the receivers' running integrals of v_r.
#ifndef DYADIX_EFFECT_INTEGRALS_H
#define DYADIX_EFFECT_INTEGRALS_H

#include "dyadix/arma.h"

#include <vector>

class Factorised_sums;

class Effect_integrals {
public:
  Effect_integrals(const Factorised_sums& sums, bool senders, bool receivers);

  // The sums have held for `length` more scored time (not while frozen:
  // while no dyad is at risk nothing accumulates).
  void advance(double length);
  void freeze(bool on) { frozen = on; }
  // Before actor a's factors and parts are read again.
  void before_actor(unsigned int a);
  // After they were, with the values before (old_u, old_v, old_B of the sums).
  void after_actor(unsigned int a, bool sender_moved, bool receiver_moved);
  // Before sender s's correction M_s moves.
  void before_correction(unsigned int s);
  // Before the k-th stored dyad of receiver r is read again.
  void before_dyad(unsigned int r, std::size_t k);
  // Everything up to now, before the sums are summed afresh (and at the end).
  void flush_all();
  // After a summation afresh: the dyads' places start again.
  void restart_dyads();

  void sender_integrals(arma::Col<double>& I0, arma::Mat<double>& I1);
  void receiver_integrals(arma::Col<double>& I0, arma::Mat<double>& I1);
  // Dyad (s, r) at (s, r); the diagonal is 0.
  void dyad_integrals(arma::Mat<double>& C);

private:
  void flush_sender(unsigned int s);
  void flush_receiver(unsigned int r, double v_r, const double* B_r);
  void flush_dyad(unsigned int r, std::size_t k, double v_r);
  void update_J(unsigned int s);
  void update_Jv(unsigned int r);
  void flush_row(unsigned int s, double u_s);

  const Factorised_sums& sums;
  std::size_t n, p;
  bool senders, receivers, cross;
  bool frozen = false;
  double clock = 0;
  std::vector<double> clock_V, clock_U;       // integrals of (V, V_B) and (U, U_A): 1 + p each
  std::vector<double> sender_last;            // per sender: clock and clock_V at its last update (2 + p)
  std::vector<double> I0_s, I1_s, I0_r, I1_r;
  std::vector<double> J, J_time;              // per sender: integral of u_s and u_s A_s (1 + p), up to J_time
  std::vector<double> receiver_last;          // per receiver: clock_U and J_r at its last update (2 + 2p)
  std::vector<double> K;                      // per receiver: its dyads' shares since then (1 + p)
  std::vector<std::vector<double>> dyad_J;    // per receiver, per stored dyad: J_s at its last visit (1 + p)
  std::vector<double> P, Jv_row;              // with both: integral of u_s v_r, and the Jv row of its last update
  std::vector<double> Jv, Jv_time;            // per receiver: integral of v_r up to Jv_time
};

#endif
