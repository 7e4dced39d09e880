// undirected_sums: the risk-set sums of an undirected network, over the pairs
// s < r at risk (the sender side A of a pair is read off its smaller actor s,
// the receiver side B off its larger actor r). The factorised sums over all
// ordered pairs s != r already hold each stored pair's correction once (a pair
// is stored with its smaller actor first); beyond the wanted sums they hold
// the product part of the pairs s > r,
//   L = sum over s > r of u_s v_r phi(A_s + B_r),
// which is bilinear in a_s = u_s phi(A_s) and b_r = v_r phi(B_r) (phi as in
// factorised_sums). L is kept with prefix sums over actor numbers, one tree
// of the a's over the actors above k and one of the b's over those below k,
// so that a change of actor k moves L by P(a_k' - a_k, b's below k) +
// P(a's above k, b_k' - b_k) at O(p^2 log n), P the bilinear product. The
// sums are the ordered ones minus L. Memory: O(p^2) per actor.
#ifndef DYADIX_UNDIRECTED_SUMS_H
#define DYADIX_UNDIRECTED_SUMS_H

#include "dyadix/arma.h"

#include <cstdint>
#include <vector>

#include "factorised_sums.h"
#include "sparse_network.h"
#include "stream_features.h"
#include "stream_sums.h"

class Undirected_sums : public Stream_sums {
public:
  Undirected_sums(const Stream_features& features, const Sparse_network& network, const arma::Col<double>& beta);

  void rebuild() override;
  void refresh(const std::vector<unsigned int>& actors, const std::vector<std::uint32_t>& dyads) override;
  void moments(double& S0, arma::Col<double>& S1, arma::Mat<double>& S2) const override;
  // The pair of s and r in either order.
  double covariates_of(unsigned int s, unsigned int r, double* x) const override;
  // The ordered sums' exact summations and those of L alone.
  unsigned long rebuilds() const override { return ordered.rebuilds() + n_rebuilds; }
  static constexpr double drift_limit = Factorised_sums::drift_limit;

private:
  // Sums of vectors of one width over positions 0..n-1 (a Fenwick tree):
  // a change of one position and the sum over the positions below i, O(log n).
  class Prefix_tree {
  public:
    void assign(std::size_t n, std::size_t width, const std::vector<double>& values, bool reversed);
    void add(std::size_t position, const double* delta, double sign);
    void below(std::size_t position, double* out) const;

  private:
    std::size_t n = 0, width = 0;
    std::vector<double> nodes;  // 1-based node k at (k - 1) * width
  };

  // The actor's a and b from its current features and factors.
  void actor_parts(unsigned int a, double* pa, double* pb) const;
  // out += sign * P(x, y).
  void add_product(const double* x, const double* y, double sign, double* out) const;
  // Every actor's parts from the ordered sums' factors, then L.
  void sum_actors();
  // L and the trees afresh from the actors' parts (`drifted`: not after a rebuild of the ordered sums).
  void sum_lower(bool drifted);

  const Stream_features& features;
  Factorised_sums ordered;
  unsigned int n;
  std::size_t p, width;
  arma::Col<double> beta;
  std::vector<double> a_of, b_of;          // per actor, width each
  Prefix_tree a_above, b_below;            // a's by reversed actor number, b's by actor number
  std::vector<double> lower;               // L (width)
  long live = 0;                           // actors with a non-zero factor
  bool stale = false;                      // L was set to zero: sum it afresh
  double moved = 0;
  unsigned long n_rebuilds = 0;
  std::vector<unsigned long> actor_stamp;
  unsigned long stamp = 0;
  mutable std::vector<double> work_A, work_B, work_x, work_y, work_da, work_db, work_above, work_below;
};

#endif
