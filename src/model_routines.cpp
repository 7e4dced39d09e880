// model_routines: read, build, run.
#include "model_routines.h"

#include "aggregation.h"
#include "covariates.h"
#include "dyad_columns.h"
#include "input_checks.h"
#include "model_builder.h"
#include "model_reader.h"
#include "model_replay.h"
#include "simulation.h"

#include "arguments.h"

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

// Window ids must be non-negative whole numbers (the expiry kind is 10 + id)
// and lengths finite and non-negative (an expiry before the clock would move
// time backwards).
void check_windows(const Rcpp::List& windows) {
  const SEXP names = Rf_getAttrib(windows, R_NamesSymbol);
  for (R_xlen_t i = 0; i < windows.size(); ++i) {
    const std::string id = Rf_isNull(names) ? std::string() : std::string(CHAR(STRING_ELT(names, i)));
    if (id.empty() || id.size() > 6 || id.find_first_not_of("0123456789") != std::string::npos)
      bridge::fail("windows: every element name must be a window id, a whole number >= 0 (element " +
                   std::to_string(i + 1) + ")");
    const SEXP w = windows[i];
    if (!Rf_isNumeric(w) || Rf_length(w) != 1 || !std::isfinite(Rf_asReal(w)) || Rf_asReal(w) < 0)
      bridge::fail("windows: every window length must be one finite number >= 0 (element " + std::to_string(i + 1) +
                   ")");
  }
}

// The positional simulation arguments as a description, checked in the
// routines' order: duration, windows, covariates against terms, baseline
// change times (of the periods routines).
Model_spec positional_simulation(double duration, const Rcpp::List& windows, const std::vector<std::string>& terms,
                                 const Rcpp::List& covariates, const std::vector<std::string>& transformations,
                                 unsigned int n_actors, bool display_progress, bool directed, bool durational,
                                 bool ignore_availability, const arma::Col<double>* baseline_times) {
  check_duration(duration);
  check_windows(windows);
  check_term_inputs(terms.size(), covariates, transformations);
  if (baseline_times != nullptr) check_baseline_times(*baseline_times);
  Model_spec spec = positional_model(terms, covariates, transformations, n_actors, directed, durational,
                                     ignore_availability, arguments::window_lengths(windows));
  spec.display_progress = display_progress;
  if (baseline_times != nullptr) spec.baseline_times.assign(baseline_times->begin(), baseline_times->end());
  return spec;
}

// Rates as the simulation routines take them: no baseline offset.
Rate_parameters rates(arma::Col<double> beta_start, arma::Col<double> actor_start, arma::Col<double> beta_end,
                      arma::Col<double> actor_end) {
  Rate_parameters r;
  r.beta_start = std::move(beta_start);
  r.actor_start = std::move(actor_start);
  r.beta_end = std::move(beta_end);
  r.actor_end = std::move(actor_end);
  return r;
}

Rcpp::List as_result_list(const Simulated_periods& run) {
  Rcpp::List out(run.filed.size() + 1);
  for (std::size_t k = 0; k < run.filed.size(); ++k) out[k] = Rcpp::wrap(run.filed[k]);
  out[run.filed.size()] = Rcpp::wrap(run.state);
  return out;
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

arma::Mat<double> simulate_from_empty(std::vector<std::string> terms, Rcpp::List covariates,
                                      std::vector<std::string> transformations, unsigned int n_actors,
                                      bool display_progress, bool directed, arma::Col<double> beta_start,
                                      arma::Col<double> beta_end, arma::Col<double> actor_start,
                                      arma::Col<double> actor_end, unsigned int n_events, double duration,
                                      unsigned int cap, bool ignore_availability, Rcpp::List windows,
                                      unsigned int seed) {
  Model_spec spec = positional_simulation(duration, windows, terms, covariates, transformations, n_actors,
                                          display_progress, directed, true, ignore_availability, nullptr);
  spec.rates = rates(std::move(beta_start), std::move(actor_start), std::move(beta_end), std::move(actor_end));
  return simulate_model(spec, n_events, duration, cap, seed);
}

Rcpp::List simulate_from_empty_timevarying(std::vector<std::string> terms, Rcpp::List covariates,
                                           std::vector<std::string> transformations, unsigned int n_actors,
                                           bool display_progress, bool directed, arma::Col<double> beta_start,
                                           arma::Col<double> beta_end, arma::Col<double> actor_start,
                                           arma::Col<double> actor_end, arma::Col<double> baseline_times,
                                           arma::Col<double> baseline_start, arma::Col<double> baseline_end,
                                           bool ignore_availability, unsigned int n_events, unsigned int cap,
                                           double duration, Rcpp::List windows, unsigned int seed) {
  Model_spec spec = positional_simulation(duration, windows, terms, covariates, transformations, n_actors,
                                          display_progress, directed, true, ignore_availability, &baseline_times);
  spec.rates = rates(std::move(beta_start), std::move(actor_start), std::move(beta_end), std::move(actor_end));
  spec.rates.baseline_start = std::move(baseline_start);
  spec.rates.baseline_end = std::move(baseline_end);
  return as_result_list(simulate_model_periods(spec, n_events, cap, duration, seed));
}

arma::Mat<double> rem_simulate_from_empty(std::vector<std::string> terms, Rcpp::List covariates,
                                          std::vector<std::string> transformations, unsigned int n_actors,
                                          bool display_progress, bool directed, arma::Col<double> beta,
                                          arma::Col<double> actor_effects, unsigned int n_events, double duration,
                                          unsigned int cap, arma::Col<double> block_labels, Rcpp::List windows,
                                          unsigned int seed) {
  Model_spec spec = positional_simulation(duration, windows, terms, covariates, transformations, n_actors,
                                          display_progress, directed, false, true, nullptr);
  spec.rates = rates(std::move(beta), std::move(actor_effects), {}, {});
  if (block_labels.n_elem > 1) spec.block_labels = std::move(block_labels);
  return simulate_model(spec, n_events, duration, cap, seed);
}

Rcpp::List rem_simulate_from_empty_timevarying(unsigned int n_actors, arma::Col<double> beta,
                                               arma::Col<double> actor_effects, arma::Col<double> baseline,
                                               unsigned int n_events, unsigned int cap, double duration,
                                               arma::Col<double> baseline_times,
                                               std::vector<std::string> transformations,
                                               std::vector<std::string> terms, bool display_progress,
                                               bool directed, Rcpp::List covariates, unsigned int seed,
                                               arma::Col<double> block_labels, Rcpp::List windows) {
  Model_spec spec = positional_simulation(duration, windows, terms, covariates, transformations, n_actors,
                                          display_progress, directed, false, true, &baseline_times);
  spec.rates = rates(std::move(beta), std::move(actor_effects), {}, {});
  spec.rates.baseline_start = std::move(baseline);
  if (block_labels.n_elem > 1) spec.block_labels = std::move(block_labels);
  return as_result_list(simulate_model_periods(spec, n_events, cap, duration, seed));
}

arma::Mat<double> model_simulate(SEXP description, unsigned int n_events, double duration, unsigned int cap,
                                 unsigned int seed, bool display_progress) {
  Model_spec spec = read_description(description);
  spec.display_progress = display_progress;
  return simulate_model(spec, n_events, duration, cap, seed);
}
