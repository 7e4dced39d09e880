// model_builder: descriptions to models.
#include "model_builder.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <utility>

#include "input_checks.h"
#include "r_bridge.h"
#include "term_engine.h"
#include "term_names.h"

namespace {

// Turns a model description into the term records, starting matrices and measurement schedule from
// which a DEM or REM is constructed. Slots give the shared order: the first ones match the terms,
// the rest hold covariates no term reads, and transformations, initial matrices and schedule are
// all indexed by slot. Events go through sorted_events first; build_dem or build_rem then calls
// term_inputs for the chosen start time.
struct Slot {
  int covariate;
  std::string transformation;
  double scale;
};

std::vector<Slot> covariate_slots(const Model_spec& spec) {
  std::vector<Slot> slots;
  std::set<int> read;
  for (const Term_spec& term : spec.terms) {
    slots.push_back({term.covariate, term.transformation, term.scale});
    read.insert(term.covariate);
  }
  // Unread covariates come last, so slot k stays term k. With covariates 0, 1, 2 and two terms
  // reading 2 and none, the slots hold 2, -1, 0, 1.
  for (int c = 0; c < static_cast<int>(spec.covariates.size()); ++c)
    if (!read.count(c)) slots.push_back({c, "identity", std::numeric_limits<double>::quiet_NaN()});
  return slots;
}

arma::Mat<double> slot_matrix(arma::Mat<double> m, const Slot& slot) {
  // m is a copy, so the description keeps its own (0, 0) entry. The scale must be in place before
  // the transformation, which also receives that entry as its last argument.
  if (!std::isnan(slot.scale) && !m.is_empty()) m(0, 0) = slot.scale;
  return apply_transformation(m, slot.transformation, m.is_empty() ? 1.0 : m[0]);
}

// The measurement in force at time `at`: the latest at or before it, the
// first of equal times in the given order.
std::size_t in_force(const Covariate_spec& c, double at) {
  std::size_t chosen = c.times.size();
  // Times may be in any order, and chosen == size means none found yet. For times 5, 0, 3 and at =
  // 4, 5 is skipped, 0 is taken, then 3 replaces it.
  for (std::size_t j = 0; j < c.times.size(); ++j)
    if (c.times[j] <= at + 1e-10 && (chosen == c.times.size() || c.times[j] > c.times[chosen])) chosen = j;
  if (chosen == c.times.size())
    bridge::fail("No measurement time found at or before the current time (" + six_decimals(at) +
                 "). Please ensure each time-varying covariate list contains at least one key <= current_time.");
  return chosen;
}

}  // namespace

arma::Mat<double> sorted_events(arma::Mat<double> events, unsigned int n_actors) {
  // Checking before sorting keeps the row numbers in messages those of the caller's matrix.
  check_events(events, n_actors);
  check_event_times(events, "events");
  const arma::uvec order = arma::stable_sort_index(events.col(0));
  return events.rows(order);
}

Model_spec named_model(const std::vector<std::string>& terms, const std::vector<std::string>& transformations,
                       unsigned int n_actors, bool directed, bool durational, bool ignore_availability,
                       Window_lengths windows) {
  Model_spec spec;
  spec.durational = durational;
  spec.n_actors = n_actors;
  spec.directed = directed;
  spec.ignore_availability = ignore_availability;
  spec.windows = std::move(windows);
  spec.terms = terms_from_names(terms);
  // at() throws when there are fewer transformations than terms; surplus ones are ignored.
  for (std::size_t k = 0; k < spec.terms.size(); ++k) spec.terms[k].transformation = transformations.at(k);
  return spec;
}

void add_positional_covariate(Model_spec& spec, std::size_t position, Covariate_spec covariate) {
  const int index = static_cast<int>(spec.covariates.size());
  spec.covariates.push_back(std::move(covariate));
  if (position < spec.terms.size()) spec.terms[position].covariate = index;
}

Term_inputs term_inputs(const Model_spec& spec, double at) {
  const std::vector<Slot> slots = covariate_slots(spec);
  Term_inputs out;
  out.terms = spec.terms;
  // Sized for every slot up front, so slots without measurement times keep empty entries and the
  // indices stay aligned.
  out.schedule.times.assign(slots.size(), {});
  out.schedule.matrices.assign(slots.size(), {});
  for (const Slot& slot : slots) {
    out.transformations.push_back(slot.transformation);
    if (slot.covariate < 0) {
      out.initial.push_back(std::isnan(slot.scale) ? arma::Mat<double>() : arma::Mat<double>(1, 1, arma::fill::value(slot.scale)));
      continue;
    }
    const Covariate_spec& c = spec.covariates.at(slot.covariate);
    out.initial.push_back(slot_matrix(c.values.at(c.time_varying() ? in_force(c, at) : 0), slot));
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].covariate < 0) continue;
    const Covariate_spec& c = spec.covariates.at(slots[i].covariate);
    // Sorting indices rather than times keeps each time paired with its matrix and lets the
    // message give original positions: times 3, 1, 2 yield the order 1, 2, 0.
    std::vector<std::size_t> order(c.times.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&c](std::size_t a, std::size_t b) { return c.times[a] < c.times[b]; });
    // Equal times are neighbours after the sort, so comparing adjacent entries finds every exact
    // duplicate.
    for (std::size_t j = 1; j < order.size(); ++j)
      if (c.times[order[j]] == c.times[order[j - 1]])
        bridge::fail("The time-varying covariate (index " + std::to_string(i + 1) +
                     ") has two measurements at time " + six_decimals(c.times[order[j]]) + " (measurements " +
                     std::to_string(order[j - 1] + 1) + " and " + std::to_string(order[j] + 1) +
                     "): each measurement time may appear only once");
    for (const std::size_t j : order) {
      out.schedule.times[i].push_back(c.times[j]);
      out.schedule.matrices[i].push_back(slot_matrix(c.values.at(j), slots[i]));
    }
  }
  return out;
}

DEM build_dem(const Model_spec& spec, arma::Mat<double> events, double covariates_at) {
  return DEM(std::move(events), term_inputs(spec, covariates_at), spec.n_actors, spec.directed, spec.display_progress,
             spec.ignore_availability, spec.windows);
}

REM build_rem(const Model_spec& spec, arma::Mat<double> events, double covariates_at) {
  return REM(std::move(events), term_inputs(spec, covariates_at), spec.n_actors, spec.directed, spec.display_progress,
             spec.block_labels, spec.windows);
}
