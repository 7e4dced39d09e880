// ongoing_sums: the sums over the dyads interacting now (the risk set of the
// ends of a durational model), kept per interacting dyad: a change of an
// actor visits only its interactions in progress.
#ifndef DYADIX_ONGOING_SUMS_H
#define DYADIX_ONGOING_SUMS_H

#include "sparse_network.h"
#include "stream_features.h"
#include "stream_sums.h"

// Sender and receiver effects multiply the rates of an actor's dyads in that
// role by exp(effect); with them each actor's own S0 and S1 in that role are
// kept too, their integrals brought up to date when one of its dyads changes,
// and with both effects each interacting dyad's rate integral.
class Ongoing_sums : public Stream_sums {
public:
  Ongoing_sums(const Stream_features& features, const Sparse_network& network, const arma::Col<double>& beta,
               const std::vector<double>& sender_effects = {}, const std::vector<double>& receiver_effects = {});
  void rebuild() override;
  void refresh(const std::vector<unsigned int>& actors, const std::vector<std::uint32_t>& dyads) override;
  void moments(double& S0, arma::Col<double>& S1, arma::Mat<double>& S2) const override;
  double covariates_of(unsigned int s, unsigned int r, double* x) const override;
  unsigned long rebuilds() const override { return n_rebuilds; }
  void advance(double length) override;
  void sender_integrals(arma::Col<double>& I0, arma::Mat<double>& I1) override;
  void receiver_integrals(arma::Col<double>& I0, arma::Mat<double>& I1) override;
  void dyad_integrals(arma::Mat<double>& C) override;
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
  // Per actor in one role: its sums (1 + p), their integrals (1 + p), the
  // clock at their last update and its dyads in the sums.
  struct Own_sums {
    std::vector<double> sums, integral, clock;
    std::vector<std::size_t> dyads;
    void start(std::size_t n, std::size_t p);
    void flush(unsigned int a, double now, std::size_t p);
    void add(unsigned int a, double sign, double w, const double* x, double now, std::size_t p);
    void report(arma::Col<double>& I0, arma::Mat<double>& I1, double now, std::size_t p);
  };
  std::vector<double> alpha, gamma;
  Own_sums of_senders, of_receivers;
  std::vector<double> dyad_integral, dyad_clock;  // with both effects, per stored dyad
  double clock = 0;
  void flush_dyad(std::uint32_t d);
};

#endif
