// simulation: event streams drawn from a durational or relational model,
// starting from an empty network. One event loop serves both models; the
// routines split a run into periods at covariate and baseline change times.
#ifndef DYADIX_SIMULATION_H
#define DYADIX_SIMULATION_H

#include <RcppArmadillo.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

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

arma::Mat<double> simulate_from_empty(std::vector<std::string> terms, Rcpp::List covariates,
                                      std::vector<std::string> transformations, unsigned int n_actors,
                                      bool display_progress, bool directed, arma::Col<double> beta_start,
                                      arma::Col<double> beta_end, arma::Col<double> actor_start,
                                      arma::Col<double> actor_end, unsigned int n_events, double duration,
                                      unsigned int cap, bool ignore_availability, Rcpp::List windows,
                                      unsigned int seed);

Rcpp::List simulate_from_empty_timevarying(std::vector<std::string> terms, Rcpp::List covariates,
                                           std::vector<std::string> transformations, unsigned int n_actors,
                                           bool display_progress, bool directed, arma::Col<double> beta_start,
                                           arma::Col<double> beta_end, arma::Col<double> actor_start,
                                           arma::Col<double> actor_end, arma::Col<double> baseline_times,
                                           arma::Col<double> baseline_start, arma::Col<double> baseline_end,
                                           bool ignore_availability, unsigned int n_events, unsigned int cap,
                                           double duration, Rcpp::List windows, unsigned int seed);

arma::Mat<double> rem_simulate_from_empty(std::vector<std::string> terms, Rcpp::List covariates,
                                          std::vector<std::string> transformations, unsigned int n_actors,
                                          bool display_progress, bool directed, arma::Col<double> beta,
                                          arma::Col<double> actor_effects, unsigned int n_events, double duration,
                                          unsigned int cap, arma::Col<double> block_labels, Rcpp::List windows,
                                          unsigned int seed);

Rcpp::List rem_simulate_from_empty_timevarying(unsigned int n_actors, arma::Col<double> beta,
                                               arma::Col<double> actor_effects, arma::Col<double> baseline,
                                               unsigned int n_events, unsigned int cap, double duration,
                                               arma::Col<double> baseline_times,
                                               std::vector<std::string> transformations,
                                               std::vector<std::string> terms, bool display_progress,
                                               bool directed, Rcpp::List covariates, unsigned int seed,
                                               arma::Col<double> block_labels, Rcpp::List windows);

#endif
