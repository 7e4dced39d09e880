// covariate_schedule: the time-varying covariates of a model as the engine
// holds them (built from the model description by model_builder.h).
#ifndef DYADIX_COVARIATE_SCHEDULE_H
#define DYADIX_COVARIATE_SCHEDULE_H

#include <vector>

#include "dyadix/arma.h"

// The schedule of the time-varying elements (lists) of the covariate list:
// per element its measurement times in ascending order and the matrices
// measured then, already transformed; empty for NULL and constant elements.
struct Covariate_schedule {
  std::vector<std::vector<double>> times;
  std::vector<std::vector<arma::Mat<double>>> matrices;
};

#endif
