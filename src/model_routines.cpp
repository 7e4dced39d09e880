// model_routines: read, build, run.
#include "model_routines.h"

#include "aggregation.h"
#include "covariates.h"
#include "dyad_columns.h"
#include "input_checks.h"
#include "model_builder.h"
#include "model_reader.h"
#include "model_replay.h"

namespace {

// The positional preprocessing arguments as a description, checked in the
// routines' order (at least one event): events, times, names, covariates
// against terms, first measurements against the first event, windows.
Model_spec positional_preprocessing(arma::Mat<double>& events, const std::vector<std::string>& terms,
                                    const Rcpp::List& covariates, const std::vector<std::string>& transformations,
                                    unsigned int n_actors, bool display_progress, bool directed, bool durational,
                                    bool ignore_availability, const Rcpp::Nullable<Rcpp::NumericVector>& windows) {
  check_events(events, n_actors);
  check_preprocess_inputs(events, covariates, transformations, static_cast<SEXP>(windows));
  check_term_inputs(terms.size(), covariates, transformations);
  events = sorted_events(std::move(events), n_actors);
  check_first_measurements(covariates, events(0, 0));
  Model_spec spec = positional_model(terms, covariates, transformations, n_actors, directed, durational,
                                     ignore_availability, window_list(windows));
  spec.display_progress = display_progress;
  return spec;
}

template <class Model>
Rcpp::NumericMatrix table_of(Model model, double start_time, double closing_time) {
  Rcpp::NumericMatrix table;
  replay::interval_table(model, start_time, closing_time, r_matrix_storage(table));
  return table;
}

Rcpp::NumericMatrix no_rows(std::size_t n_terms) {
  return Rcpp::NumericMatrix(0, static_cast<int>(n_terms + interval_col::n_fixed));
}

Rcpp::NumericMatrix spec_table(const Model_spec& spec, arma::Mat<double> events, double start_time,
                               double closing_time) {
  if (spec.durational) return table_of(build_dem(spec, std::move(events)), start_time, closing_time);
  return table_of(build_rem(spec, std::move(events)), start_time, closing_time);
}

Rcpp::List spec_aggregated(const Model_spec& spec, arma::Mat<double> events, double start_time, double closing_time,
                           bool sender_effects, bool receiver_effects, bool shard) {
  const Key_parts parts{spec.durational, sender_effects, receiver_effects};
  auto run = [&](Model_state& state) {
    return aggregated(state, replay::start_index(state.changepoints, start_time), closing_time, parts, shard);
  };
  if (spec.durational) {
    DEM model = build_dem(spec, std::move(events));
    return run(model.state);
  }
  REM model = build_rem(spec, std::move(events));
  return run(model.state);
}

std::vector<std::string> labels(const Model_spec& spec) {
  std::vector<std::string> out;
  for (const Term_spec& term : spec.terms) out.push_back(term.label);
  return out;
}

// The positional routines of both models: no events give no rows.
Rcpp::NumericMatrix positional_table(arma::Mat<double> events, const std::vector<std::string>& terms,
                                     const Rcpp::List& covariates, const std::vector<std::string>& transformations,
                                     unsigned int n_actors, bool display_progress, bool directed, bool durational,
                                     bool ignore_availability, const Rcpp::Nullable<Rcpp::NumericVector>& windows,
                                     double start_time, double closing_time) {
  if (events.n_rows == 0) return no_rows(terms.size());
  const Model_spec spec = positional_preprocessing(events, terms, covariates, transformations, n_actors,
                                                   display_progress, directed, durational, ignore_availability,
                                                   windows);
  return spec_table(spec, std::move(events), start_time, closing_time);
}

Rcpp::List positional_aggregated(arma::Mat<double> events, const std::vector<std::string>& terms,
                                 const Rcpp::List& covariates, const std::vector<std::string>& transformations,
                                 unsigned int n_actors, bool display_progress, bool directed, bool durational,
                                 bool ignore_availability, const Rcpp::Nullable<Rcpp::NumericVector>& windows,
                                 double start_time, double closing_time, bool sender_effects, bool receiver_effects,
                                 bool shard) {
  if (events.n_rows == 0) return no_events(terms, Key_parts{durational, sender_effects, receiver_effects});
  const Model_spec spec = positional_preprocessing(events, terms, covariates, transformations, n_actors,
                                                   display_progress, directed, durational, ignore_availability,
                                                   windows);
  return spec_aggregated(spec, std::move(events), start_time, closing_time, sender_effects, receiver_effects, shard);
}

}  // namespace

Rcpp::NumericMatrix preprocess(arma::Mat<double> events, std::vector<std::string> terms, Rcpp::List covariates,
                               std::vector<std::string> transformations, unsigned int n_actors,
                               bool display_progress, bool directed, bool ignore_availability,
                               Rcpp::Nullable<Rcpp::NumericVector> windows, double start_time,
                               double closing_time) {
  return positional_table(std::move(events), terms, covariates, transformations, n_actors, display_progress, directed,
                          true, ignore_availability, windows, start_time, closing_time);
}

Rcpp::NumericMatrix preprocess_rem(arma::Mat<double> events, std::vector<std::string> terms, Rcpp::List covariates,
                                   std::vector<std::string> transformations, unsigned int n_actors,
                                   bool display_progress, bool directed, Rcpp::Nullable<Rcpp::NumericVector> windows,
                                   double start_time, double closing_time) {
  return positional_table(std::move(events), terms, covariates, transformations, n_actors, display_progress, directed,
                          false, true, windows, start_time, closing_time);
}

Rcpp::List preprocess_aggregated(arma::Mat<double> events, std::vector<std::string> terms, Rcpp::List covariates,
                                 std::vector<std::string> transformations, unsigned int n_actors,
                                 bool display_progress, bool directed, bool ignore_availability,
                                 Rcpp::Nullable<Rcpp::NumericVector> windows, double start_time,
                                 double closing_time, bool sender_effects, bool receiver_effects, bool shard) {
  return positional_aggregated(std::move(events), terms, covariates, transformations, n_actors, display_progress,
                               directed, true, ignore_availability, windows, start_time, closing_time, sender_effects,
                               receiver_effects, shard);
}

Rcpp::List preprocess_rem_aggregated(arma::Mat<double> events, std::vector<std::string> terms,
                                     Rcpp::List covariates, std::vector<std::string> transformations,
                                     unsigned int n_actors, bool display_progress, bool directed,
                                     Rcpp::Nullable<Rcpp::NumericVector> windows, double start_time,
                                     double closing_time, bool sender_effects, bool receiver_effects, bool shard) {
  return positional_aggregated(std::move(events), terms, covariates, transformations, n_actors, display_progress,
                               directed, false, true, windows, start_time, closing_time, sender_effects,
                               receiver_effects, shard);
}

Rcpp::NumericMatrix model_table(SEXP description, arma::Mat<double> events, double start_time, double closing_time,
                                bool display_progress) {
  Model_spec spec = read_description(description);
  spec.display_progress = display_progress;
  if (events.n_rows == 0) return no_rows(spec.terms.size());
  return spec_table(spec, sorted_events(std::move(events), spec.n_actors), start_time, closing_time);
}

Rcpp::List model_aggregated(SEXP description, arma::Mat<double> events, double start_time, double closing_time,
                            bool sender_effects, bool receiver_effects, bool shard, bool display_progress) {
  Model_spec spec = read_description(description);
  spec.display_progress = display_progress;
  if (events.n_rows == 0) return no_events(labels(spec), Key_parts{spec.durational, sender_effects, receiver_effects});
  return spec_aggregated(spec, sorted_events(std::move(events), spec.n_actors), start_time, closing_time,
                         sender_effects, receiver_effects, shard);
}
