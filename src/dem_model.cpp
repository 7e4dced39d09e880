// dem_model: construction and preprocessing of the durational event model.
#include "dem_model.h"

#include "model_replay.h"
#include "term_names.h"

// Sets up the durational model and replays its events into an interval table. The constructor
// taking names packs its arguments into Term_inputs and delegates to this one, which builds the
// shared state first and only then hands it the covariate schedule through set_up.
DEM::DEM(arma::Mat<double> events, Term_inputs inputs, unsigned int n_actors, bool directed, bool display_progress,
         bool ignore_availability, Window_lengths windows)
    : state(std::move(events), inputs.terms, n_actors, directed, display_progress, std::move(inputs.initial),
            std::move(inputs.transformations), ignore_availability, std::move(windows), true) {
  state.set_up(std::move(inputs.schedule));
}

DEM::DEM(arma::Mat<double> events, const std::vector<std::string>& terms, unsigned int n_actors, bool directed,
         bool display_progress, Covariate_schedule covariates, std::vector<arma::Mat<double>> object_covariates,
         std::vector<std::string> transformations, bool ignore_availability, Window_lengths windows)
    : DEM(std::move(events),
          Term_inputs{terms_from_names(terms), std::move(object_covariates), std::move(covariates),
                      std::move(transformations)},
          n_actors, directed, display_progress, ignore_availability, std::move(windows)) {}

void DEM::preprocess(bool reinit, unsigned int from, unsigned int to, unsigned int start, double end_time,
                     const Table_allocator& allocate) {
  // The reset has to come before the replay, or partners recorded in an earlier pass would still
  // count; without it the replay carries on from the current histories.
  if (reinit) state.context.reinitialize();
  replay::with_burn_in(state, reinit, from, to, start, end_time, allocate);
}
