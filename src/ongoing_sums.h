// ongoing_sums: the sums over the dyads interacting now (the risk set of the
// ends of a durational model), kept per interacting dyad: a change of an
// actor visits only its interactions in progress.
#ifndef DYADIX_ONGOING_SUMS_H
#define DYADIX_ONGOING_SUMS_H

#include "sparse_network.h"
#include "stream_features.h"
#include "stream_sums.h"

// Sender effects alpha_s multiply the rates of sender s's dyads by
// exp(alpha_s); with them each sender's own S0_s, S1_s are kept too, and
// their integrals are brought up to date when one of its dyads changes.
class Ongoing_sums : public Stream_sums {
public:
  Ongoing_sums(const Stream_features& features, const Sparse_network& network, const arma::Col<double>& beta,
               const std::vector<double>& sender_effects = {});
  void rebuild() override;
  void refresh(const std::vector<unsigned int>& actors, const std::vector<std::uint32_t>& dyads) override;
  void moments(double& S0, arma::Col<double>& S1, arma::Mat<double>& S2) const override;
  double covariates_of(unsigned int s, unsigned int r, double* x) const override;
  unsigned long rebuilds() const override { return n_rebuilds; }
  void advance(double length) override;
  void sender_integrals(arma::Col<double>& I0, arma::Mat<double>& I1) override;
  static constexpr double drift_limit = 1e4;

  // Read-only views for samplers and scorers of ends: the interacting dyads
  // of an actor, the total rate, the rate exp(b'x) of stored dyad d (0 when it
  // does not interact), and the dyads the last refresh updated.
  const std::vector<std::uint32_t>& interactions_of(unsigned int a) const { return of_actor[a]; }
  double total() const { return sums[0]; }
  double rate_of(std::uint32_t d) const { return d < in_sums.size() && in_sums[d] ? w[d] : 0.0; }
  const std::vector<std::uint32_t>& updated_dyads() const { return dirty; }

private:
  // Adds sign * w phi(x) of dyad d's cached values to the sums.
  void contribution(std::uint32_t d, double sign);
  void update(std::uint32_t d);
  void unlist(std::vector<std::uint32_t>& list, std::uint32_t d);

  const Stream_features& features;
  const Sparse_network& network;
  arma::Col<double> beta;
  std::size_t p, width;
  std::vector<double> sums;
  std::vector<double> w, x;   // per stored dyad: its rate and covariates while it interacts
  std::vector<char> in_sums;
  std::size_t n_in = 0;       // dyads in the sums
  std::vector<std::vector<std::uint32_t>> of_actor;  // the interacting dyads of each actor
  std::vector<unsigned long> stamp_of;
  unsigned long stamp = 0;
  double moved = 0;
  unsigned long n_rebuilds = 0;
  std::vector<std::uint32_t> dirty;
  mutable std::vector<double> work_a, work_b;
  // Sender effects; per sender: its sums (1 + p), their integrals (1 + p),
  // the clock at their last update and its dyads in the sums.
  std::vector<double> alpha, own, own_integral, own_clock;
  std::vector<std::size_t> own_dyads;
  double clock = 0;
  void flush_sender(unsigned int s);
};

#endif
