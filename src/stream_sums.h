// stream_sums: what the streaming replay asks of the sums over the dyads at
// risk of one rate (S0 = sum of the rates w, S1 = sum of w x, S2 = sum of w x x'),
// kept up to date as actors and dyads change.
#ifndef DYADIX_STREAM_SUMS_H
#define DYADIX_STREAM_SUMS_H

#include "dyadix/arma.h"

#include <cstdint>
#include <vector>

class Stream_sums {
public:
  virtual ~Stream_sums() = default;
  // Sums everything again from the current state.
  virtual void rebuild() = 0;
  // Brings the sums up to date after the listed actors and dyads changed
  // (dyads may be new). Repetitions are allowed.
  virtual void refresh(const std::vector<unsigned int>& actors, const std::vector<std::uint32_t>& dyads) = 0;
  // S0, S1 and S2 (full symmetric matrix) now.
  virtual void moments(double& S0, arma::Col<double>& S1, arma::Mat<double>& S2) const = 0;
  // x(s, r) into x (length p) and its log-rate b'x.
  virtual double covariates_of(unsigned int s, unsigned int r, double* x) const = 0;
  // Number of exact summations so far (the first included).
  virtual unsigned long rebuilds() const = 0;
  // With actor effects: the sums have held for `length` more scored time.
  virtual void advance(double length) { (void)length; }
  // With sender effects: per sender s, the integrals over the scored time so
  // far of its own S0 (I0[s]) and S1 (row s of I1). Empty without them.
  virtual void sender_integrals(arma::Col<double>& I0, arma::Mat<double>& I1) {
    I0.reset();
    I1.reset();
  }
  // With receiver effects: the same per receiver.
  virtual void receiver_integrals(arma::Col<double>& I0, arma::Mat<double>& I1) {
    I0.reset();
    I1.reset();
  }
  // With both effects: the integral of each dyad's rate, (s, r) at (s, r).
  virtual void dyad_integrals(arma::Mat<double>& C) { C.reset(); }
};

#endif
