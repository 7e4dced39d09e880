// data_context: construction of the data context, its time grid and reset.
#include "data_context.h"

#include <algorithm>
#include <utility>

#include "term_names.h"


namespace {

// Builds the state that events are replayed on and puts it back to its starting point between
// passes. The constructor taking names turns them into specs and delegates to the one taking
// specs, which creates the histories first and resolves the terms last. Resetting clears the
// partner containers in place, so the entries for actors 1..n_actors, which at() requires, remain.
void empty_history(Hist_Events& history) {
  for (unsigned int a = 1; a <= history.n_actors; ++a) {
    history.out_partners.at(a).clear();
    if (history.directed) history.in_partners.at(a).clear();
  }
}

}  // namespace

// Uses at most the first n_terms names: of three names with n_terms = 2 the third is dropped,
// while n_terms = 5 gives three terms, because the member n_terms is counted from the specs.
Data_DEM::Data_DEM(unsigned int n_actors, unsigned int n_terms, bool directed,
                   const std::vector<std::string>& term_names, std::vector<arma::Mat<double>> term_covariates,
                   Window_lengths windows)
    : Data_DEM(n_actors, directed, terms_from_names(std::vector<std::string>(term_names.begin(),
                                                                             term_names.begin() + std::min<std::size_t>(n_terms, term_names.size()))),
               std::move(term_covariates), std::move(windows)) {}

Data_DEM::Data_DEM(unsigned int n_actors, bool directed, const std::vector<Term_spec>& specs,
                   std::vector<arma::Mat<double>> term_covariates, Window_lengths windows)
    : window_lengths(std::move(windows)),
      n_actors(n_actors),
      directed(directed),
      current(n_actors, static_cast<unsigned int>(specs.size()), directed, std::move(term_covariates)),
      ongoing_history(n_actors, directed),
      full_history(n_actors, directed),
      n_terms(static_cast<unsigned int>(specs.size())),
      has_current_interaction(false),
      durational(false),
      last_sender(0),
      last_receiver(0) {
  // Reads the member, since the parameter `windows` has already been moved from.
  for (const auto& window : window_lengths) window_histories.emplace(window.first, Hist_Events(n_actors, directed));
  for (const Term_spec& spec : specs) term_names.push_back(spec.label);
  terms = resolve_term_records(specs, window_lengths);
  for (const Term_record& term : terms)
    if (term.elapsed_time) has_current_interaction = true;
}

void Data_DEM::set_changepoints(std::vector<double> times) { changepoints = std::move(times); }

void Data_DEM::initialize_changepoints() { changepoints.clear(); }

void Data_DEM::add_changepoints(double t) { changepoints.push_back(t); }

void Data_DEM::reinitialize() {
  empty_history(ongoing_history);
  empty_history(full_history);
  for (auto& entry : window_histories) empty_history(entry.second);
  current.clear();
  // Actor numbers start at 1, so 0 cannot be mistaken for an actor.
  last_sender = 0;
  last_receiver = 0;
}

// Names beyond the last term are ignored.
void Data_DEM::set_transformations(const std::vector<std::string>& names) {
  for (std::size_t k = 0; k < terms.size() && k < names.size(); ++k)
    terms[k].transformation = transformation_from_name(names[k]);
}
