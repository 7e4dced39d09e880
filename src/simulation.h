// simulation: event streams drawn from a durational or relational model,
// starting from an empty network. One event loop serves both models; the
// routines split a run into periods at covariate and baseline change times.
#ifndef DYADIX_SIMULATION_H
#define DYADIX_SIMULATION_H

#include "dyadix/arma.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model_description.h"

// The private generator of one sampling call: an MT19937 seeded from one
// uniform of R's generator; uniforms are canonical doubles built from two
// consecutive 32-bit outputs.
class Sample_rng {
public:
  Sample_rng();  // draws the seed from R's generator
  explicit Sample_rng(std::uint32_t seed) : gen(seed) {}
  double uniform();

private:
  std::mt19937 gen;
};

// Stop unless duration is finite and >= 0, and unless baseline change times
// are finite, >= 0 and strictly increasing.
void check_duration(double duration);
void check_baseline_times(const arma::Col<double>& times);

// Draws a stream from the described model, starting from an empty network:
// n_events events (0: no count limit, then at most cap) for duration time
// units (0: no limit), in one run per covariate period. Rates: the
// coefficients and actor effects of spec.rates and the first value of each
// baseline, an offset on every dyad. Rows: time, sender, receiver (and the
// event kind in the durational model). seed 0 draws the seed from R's
// generator.
arma::Mat<double> simulate_model(const Model_spec& spec, unsigned int n_events, double duration, unsigned int cap,
                                 unsigned int seed);

// The events of each baseline period and the final dyad state table.
struct Simulated_periods {
  std::vector<arma::Mat<double>> filed;
  arma::Mat<double> state;
};

// The same, run over the periods between the baseline change times
// (spec.baseline_times) and the covariate measurement times; the baseline
// value of each period (spec.rates.baseline_*, 0 in front when there is one
// value fewer than periods) is added to the first coefficient, and the events
// are filed under the baseline period in force when they happen.
Simulated_periods simulate_model_periods(const Model_spec& spec, unsigned int n_events, unsigned int cap,
                                         double duration, unsigned int seed);

#endif
