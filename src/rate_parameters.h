// rate_parameters: the parameters of a model's rates as the engine takes them:
// coefficients, actor effects and baselines of the start and end rates (the
// relational model uses only the start side).
#ifndef DYADIX_RATE_PARAMETERS_H
#define DYADIX_RATE_PARAMETERS_H

#include "dyadix/arma.h"

#include <algorithm>
#include <cstddef>

// A baseline holds one value per period (distinct test time when scoring), its
// last value repeating past its end (at least one value).
struct Rate_parameters {
  arma::Col<double> beta_start, actor_start, beta_end, actor_end;
  arma::Col<double> baseline_start, baseline_end;
  double baseline_at(const arma::Col<double>& b, std::size_t i) const {
    return b[std::min<std::size_t>(i, b.n_elem - 1)];
  }
};

#endif
