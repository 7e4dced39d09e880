// factorised_sums: the sums over all dyads s != r of the rate w = exp(b'x),
// w x and w x x' (S0, S1, S2), kept without visiting every dyad. With
// u_s = exp(b'A(s)), v_r = exp(b'B(r)) and e_sr = exp(b'D(s, r)):
//   sum over s != r = (sum over all s, r of u_s v_r phi(A_s + B_r))
//                     - (sum over s of u_s v_s phi(A_s + B_s))
//                     + (sum over stored dyads of u_s v_r (e_sr phi(x_sr) - phi(A_s + B_r)))
// for phi(x) = (1, x, x x'). The first sum is a product of sums over senders
// and receivers, so a change of one actor costs O(p^2) there, plus the
// stored dyads of that actor in the last sum. Contributions are added and
// taken away as entities change; when the rate mass moved since the last
// exact summation exceeds `drift_limit` times the current total, everything
// is summed again from scratch, which bounds the relative rounding error of
// S0 by about drift_limit * 2^-53 (about 1e-12).
#ifndef DYADIX_FACTORISED_SUMS_H
#define DYADIX_FACTORISED_SUMS_H

#include "dyadix/arma.h"

#include <cstdint>
#include <vector>

#include "sparse_network.h"
#include "stream_features.h"

class Factorised_sums {
public:
  Factorised_sums(const Stream_features& features, const Sparse_network& network, const arma::Col<double>& beta);

  // Sums everything again from the current state (no dyad is left out).
  void rebuild();

  // Brings the sums up to date after the listed actors and dyads changed
  // (dyads may be new). Repetitions are allowed.
  void refresh(const std::vector<unsigned int>& actors, const std::vector<std::uint32_t>& dyads);

  // S0, S1 and S2 (full symmetric matrix) now.
  double total() const;
  void moments(double& S0, arma::Col<double>& S1, arma::Mat<double>& S2) const;

  // x(s, r) into x (length p) and its log-rate b'x.
  double covariates_of(unsigned int s, unsigned int r, double* x) const;

  // Number of exact summations so far (the first included).
  unsigned long rebuilds() const { return n_rebuilds; }
  static constexpr double drift_limit = 1e4;

private:
  // acc += sum over m < count of weights[m] * phi(xs[m]) (count 1, 2 or 4).
  void add_phi(double* acc, int count, const double* weights, const double* const* xs) const;
  void actor_contribution(unsigned int a, double sign);
  void dyad_contribution(std::uint32_t d, double sign);
  void dyad_point(const double* As, const double* Br, const double* Dd, double* x, double* y) const;
  void update_dyad(std::uint32_t d);
  void cache_actor(unsigned int a);
  void cache_dyad(std::uint32_t d);

  const Stream_features& features;
  const Sparse_network& network;
  arma::Col<double> beta;
  std::size_t p, q, width;  // columns, dyad columns, length of phi
  bool dyads_in_sums;
  // phi sums: senders (u, A), receivers (v, B), self pairs, stored-dyad corrections.
  std::vector<double> senders, receivers, self, corrections;
  // Caches of the values the sums hold.
  std::vector<double> u, v, A, B;      // per actor
  std::vector<double> old_u, old_v, old_A, old_B;  // their values before the current refresh
  std::vector<double> e, D;            // per stored dyad
  std::vector<char> summed;            // per stored dyad: in the corrections
  std::vector<unsigned long> actor_stamp, dyad_stamp, dyad_changed;
  unsigned long stamp = 0;
  double moved = 0;
  unsigned long n_rebuilds = 0;
  std::vector<double> work_x, work_y, work_old_x, work_old_y;
  mutable std::vector<double> work_d;
  std::vector<std::uint32_t> dirty;
  std::vector<unsigned int> changed_actors;
};

#endif
