// undirected_sums: the risk-set sums of an undirected network, over the pairs
// s < r at risk (the sender side A of a pair is read off its smaller actor s,
// the receiver side B off its larger actor r):
//   sum over s < r = (sum over s < r of u_s v_r phi(A_s + B_r))
//                    + (sum over stored pairs of u_s v_r (e_sr phi(x_sr) - phi(A_s + B_r))),
// with u, v, e and phi as in factorised_sums. The corrections (the last sum)
// are those the factorised sums keep per sender, a pair being stored with its
// smaller actor first; the factors u and v are theirs too. The first sum,
// U, is bilinear in a_s = u_s phi(A_s) and b_r = v_r phi(B_r); it is kept with
// prefix sums over actor numbers, one tree of the a's over the actors below k
// and one of the b's over those above k, so that a change of actor k moves U
// by P(a_k' - a_k, b's above k) + P(a's below k, b_k' - b_k) at
// O(p^2 log n), P the bilinear product. Memory: O(p^2) per actor.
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
  // The factorised sums' exact summations and those of U alone.
  unsigned long rebuilds() const override { return ordered.rebuilds() + n_rebuilds; }
  static constexpr double drift_limit = Factorised_sums::drift_limit;

private:
  // Sums of vectors of one width over positions 0..n-1 (a Fenwick tree):
  // a change of one position and the sum over the positions below i, O(log n).
  class Prefix_tree {
  public:
    void assign(std::size_t n, std::size_t width, const std::vector<double>& values, bool reversed);
    void add(std::size_t position, const double* delta);
    void below(std::size_t position, double* out) const;

  private:
    std::size_t n = 0, width = 0;
    std::vector<double> nodes;  // 1-based node k at (k - 1) * width
  };

  // The actor's a and b from its current features and factors.
  void actor_parts(unsigned int a, double* pa, double* pb) const;
  // out += P(x, y).
  void add_product(const double* x, const double* y, double* out) const;
  // Every actor's parts from the factorised sums' factors, then U.
  void sum_actors();
  // U and the trees afresh from the actors' parts (`drifted`: not after a rebuild of the factorised sums).
  void sum_upper(bool drifted);
  double total() const { return upper[0] + ordered.correction_sums()[0]; }

  const Stream_features& features;
  Factorised_sums ordered;                 // its corrections and factors (its sums over ordered pairs are not read)
  unsigned int n;
  std::size_t p, width;
  std::vector<double> a_of, b_of;          // per actor, width each
  Prefix_tree a_below, b_above;            // a's by actor number, b's by reversed actor number
  std::vector<double> upper;               // U (width)
  long live = 0;                           // actors with a non-zero factor
  bool stale = false;                      // U was set to zero: sum it afresh
  double moved = 0;
  double total_a = 0, total_b = 0;         // sums of the factors u and v
  unsigned long n_rebuilds = 0;
  std::vector<unsigned long> actor_stamp;
  unsigned long stamp = 0;
  mutable std::vector<double> work_A, work_B, work_x, work_y, work_da, work_db, work_above, work_below;
};

#endif
