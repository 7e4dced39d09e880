// model_state: construction, covariate schedule and engine calls of the shared model state.
#include "model_state.h"

#include <utility>

#include "dyad_columns.h"
#include "term_engine.h"

// Keeps an event model's state in step with its clock and hands the term work to the engine. The
// constructor stores the inputs and builds the context, which reads the covariate argument before
// it is moved into the member; this relies on context being declared first in the class. set_up
// must follow, since it fills the term functions, transformations and change points used later.
// From then on update_covariates brings covariates up to a given time, and compute_changes and
// advance_delta_time pass the context and these tables to free functions of the same name.
Model_state::Model_state(arma::Mat<double> events, const std::vector<Term_spec>& terms, unsigned int n_actors,
                         bool directed, bool display_progress, std::vector<arma::Mat<double>> object_covariates, std::vector<std::string> transformations,
                         bool ignore_availability, Window_lengths windows, bool durational)
    : display_progress(display_progress),
      directed(directed),
      ignore_availability(ignore_availability),
      events(std::move(events)),
      n_actors(n_actors),
      n_changepoints(0),
      context(n_actors, directed, terms, object_covariates, std::move(windows)),
      object_covariates(std::move(object_covariates)),
      transformations(std::move(transformations)),
      current_time(0) {
  context.durational = durational;
}

void Model_state::set_up(Covariate_schedule schedule) {
  term_functions.clear();
  for (const Term_record& term : context.terms) term_functions.push_back(term.function);
  context.set_transformations(transformations);
  term_transformations = ::term_transformations(context, transformations);
  // An empty event matrix has no storage: its column iterators are not formed.
  std::set<double> times;
  if (events.n_rows > 0) times.insert(events.begin_col(0), events.end_col(0));
  covariate_times = std::move(schedule.times);
  covariate_matrices = std::move(schedule.matrices);
  // update_covariates never loads measurement 0: the matrices given to the constructor stand for
  // it.
  covariate_positions.assign(covariate_times.size(), 0);
  for (const std::vector<double>& element : covariate_times) {
    times.insert(element.begin(), element.end());
    measurement_times.insert(element.begin(), element.end());
  }
  Current_Stat& table = context.current;
  for (unsigned int i = 0; i < object_covariates.size(); ++i) table.update_exogenous(i, object_covariates[i]);
  // Event-driven columns start at raw value 0: on the "recip" scale that is 1.
  for (unsigned int k = 0; k < context.n_terms && k < transformations.size(); ++k) {
    const bool covariate_column = k < object_covariates.size() && object_covariates[k].n_rows == n_actors &&
                                  object_covariates[k].n_cols == n_actors;
    const Term_record& term = context.terms.at(k);
    // Runs after the covariate columns are loaded and skips terms with a full actor-by-actor
    // matrix, whose values the fill would overwrite.
    if (!covariate_column && term.transformed && term.transformation == Transformation::recip)
      table.data.col(dyad_col::term(k)).fill(1.0);
  }
  // The set has sorted and merged the times: events at 1, 1 and 3 with a measurement at 2 give 1,
  // 2, 3.
  changepoints.assign(times.begin(), times.end());
  n_changepoints = static_cast<unsigned int>(changepoints.size());
  context.set_changepoints(changepoints);
}

bool Model_state::update_covariates(double t) {
  bool changed = false;
  for (std::size_t i = 0; i < covariate_times.size(); ++i) {
    const std::vector<double>& times = covariate_times[i];
    if (times.empty()) continue;
    // The search resumes from the last position, so an earlier t changes nothing. With times 0, 5,
    // 10 and position 0, t = 4 stays put and t = 12 goes straight to position 2 without loading
    // the matrix of time 5.
    int j = covariate_positions[i];
    while (j + 1 < static_cast<int>(times.size()) && times[j + 1] <= t + 1e-10) ++j;
    if (j == covariate_positions[i]) continue;
    covariate_positions[i] = j;
    const arma::Mat<double>& updated = covariate_matrices[i][j];
    if (context.current.update_exogenous(static_cast<unsigned int>(i), updated)) {
      object_covariates[i] = updated;
      changed = true;
    }
  }
  return changed;
}

arma::Col<unsigned int> Model_state::compute_changes(unsigned int s, unsigned int r, unsigned int time_index,
                                                     unsigned int kind) {
  // The leading :: selects the free function; the plain name would find this member instead.
  return ::compute_changes(s, r, time_index, kind, context, object_covariates, term_transformations, term_functions,
                           ignores_availability());
}

arma::Col<unsigned int> Model_state::advance_delta_time(unsigned int time_index) {
  return ::advance_delta_time(context, time_index, object_covariates, term_transformations, term_functions);
}

bool update_object_covariates(Model_state& model, double t) { return model.update_covariates(t); }
