// dem_model: construction and preprocessing of the durational event model.
#include "dem_model.h"

#include "model_replay.h"

DEM::DEM(arma::Mat<double> events, std::vector<std::string> terms, unsigned int n_actors, bool directed,
         bool display_progress, Covariate_schedule covariates, std::vector<arma::Mat<double>> object_covariates,
         std::vector<std::string> transformations, bool ignore_availability, Window_lengths windows)
    : state(std::move(events), terms, n_actors, directed, display_progress, std::move(object_covariates),
            std::move(transformations), ignore_availability, std::move(windows), true) {
  state.set_up(std::move(covariates));
}

void DEM::preprocess(bool reinit, unsigned int from, unsigned int to, unsigned int start, double end_time,
                     const Table_allocator& allocate) {
  if (reinit) state.context.reinitialize();
  replay::with_burn_in(state, reinit, from, to, start, end_time, allocate);
}

DEM preprocessing_dem(arma::Mat<double> events, const std::vector<std::string>& terms, const Rcpp::List& covariates,
                      const std::vector<std::string>& transformations, unsigned int n_actors, bool display_progress,
                      bool directed, bool ignore_availability, const Rcpp::Nullable<Rcpp::NumericVector>& windows) {
  return replay::prepared_model<DEM>(
      std::move(events), terms, covariates, transformations, n_actors, windows,
      [&](const arma::Mat<double>& sorted, Window_lengths window_lengths,
          const std::vector<arma::Mat<double>>& initial) {
        return DEM(sorted, terms, n_actors, directed, display_progress,
                   read_covariate_schedule(covariates, transformations, "parsing covariate names in DEM constructor"),
                   initial, transformations, ignore_availability, std::move(window_lengths));
      });
}

Rcpp::NumericMatrix preprocess(arma::Mat<double> events, std::vector<std::string> terms, Rcpp::List covariates,
                               std::vector<std::string> transformations, unsigned int n_actors,
                               bool display_progress, bool directed, bool ignore_availability,
                               Rcpp::Nullable<Rcpp::NumericVector> windows, double start_time,
                               double closing_time) {
  if (events.n_rows == 0) return Rcpp::NumericMatrix(0, static_cast<int>(terms.size() + interval_col::n_fixed));
  DEM model = preprocessing_dem(std::move(events), terms, covariates, transformations, n_actors, display_progress,
                                directed, ignore_availability, windows);
  Rcpp::NumericMatrix table;
  replay::interval_table(model, start_time, closing_time, r_matrix_storage(table));
  return table;
}
