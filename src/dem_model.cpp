// dem_model: construction and preprocessing of the durational event model.
#include "dem_model.h"

#include "model_replay.h"

DEM::DEM(arma::Mat<double> events, std::vector<std::string> terms, unsigned int n_actors, bool directed,
         bool display_progress, Rcpp::List covariate_data, std::vector<arma::Mat<double>> object_covariates,
         std::vector<std::string> transformations, bool ignore_availability, Rcpp::List windows)
    : state(std::move(events), terms, n_actors, directed, display_progress, std::move(object_covariates), std::move(transformations), ignore_availability, windows, true) {
  state.set_up(covariate_data, "parsing covariate names in DEM constructor");
}

Rcpp::NumericMatrix DEM::preprocess(bool reinit, unsigned int from, unsigned int to, unsigned int start,
                                    double end_time) {
  if (reinit) state.context.reinitialize();
  return replay::with_burn_in(state, reinit, from, to, start, end_time);
}

Rcpp::NumericMatrix DEM::preprocess_clustered(bool reinit, unsigned int from, unsigned int to, double end_time) {
  return replay::clustered(state, reinit, from, to, end_time);
}

void DEM::preprocess_build(unsigned int from, unsigned int to) { replay::build(state, from, to); }

Rcpp::NumericMatrix preprocess(arma::Mat<double> events, std::vector<std::string> terms, Rcpp::List covariates,
                               std::vector<std::string> transformations, unsigned int n_actors,
                               bool display_progress, bool directed, bool ignore_availability,
                               Rcpp::Nullable<Rcpp::NumericVector> windows, double start_time,
                               double closing_time) {
  return replay::preprocess_events<DEM>(
      std::move(events), terms, covariates, transformations, n_actors, windows, start_time, closing_time,
      [&](const arma::Mat<double>& sorted, const Rcpp::List& window_lengths,
          const std::vector<arma::Mat<double>>& initial) {
        return DEM(sorted, terms, n_actors, directed, display_progress, covariates, initial, transformations,
                   ignore_availability, window_lengths);
      });
}
