// rem_model: construction, actor blocks and preprocessing of the relational event model.
#include "rem_model.h"

#include <cmath>

#include "dyads.h"
#include "model_replay.h"
#include "term_names.h"

// Builds a relational event model and replays its events. The two constructors that take term
// names delegate to the one taking Term_inputs, this one with an empty label vector and so without
// blocks. That last constructor creates the state, checks the labels, collects the rows of
// within-block dyads and only then sets the state up with the covariate schedule. Preprocessing
// later works on that same state.
REM::REM(arma::Mat<double> events, const std::vector<std::string>& terms, unsigned int n_actors, bool directed,
         bool display_progress, Covariate_schedule covariates, std::vector<arma::Mat<double>> object_covariates,
         std::vector<std::string> transformations, Window_lengths windows)
    : REM(std::move(events), terms, n_actors, directed, display_progress, std::move(covariates),
          std::move(object_covariates), std::move(transformations), arma::Col<double>(), std::move(windows)) {}

REM::REM(arma::Mat<double> events, const std::vector<std::string>& terms, unsigned int n_actors, bool directed,
         bool display_progress, Covariate_schedule covariates, std::vector<arma::Mat<double>> object_covariates,
         std::vector<std::string> transformations, arma::Col<double> block_labels, Window_lengths windows)
    : REM(std::move(events),
          Term_inputs{terms_from_names(terms), std::move(object_covariates), std::move(covariates),
                      std::move(transformations)},
          n_actors, directed, display_progress, std::move(block_labels), std::move(windows)) {}

// Only initial and transformations are moved out of inputs here; schedule has to stay intact until
// set_up takes it at the end.
REM::REM(arma::Mat<double> events, Term_inputs inputs, unsigned int n_actors, bool directed, bool display_progress,
         arma::Col<double> block_labels, Window_lengths windows)
    : state(std::move(events), inputs.terms, n_actors, directed, display_progress, std::move(inputs.initial),
            std::move(inputs.transformations), true, std::move(windows), false),
      blocked(false) {
  if (!block_labels.is_empty() && block_labels.n_elem != n_actors)
    bridge::fail("Block labels must be empty or give one label per actor (" + std::to_string(n_actors) + "), got " +
                 std::to_string(block_labels.n_elem));
  // NaN compares unequal even to itself, so the search for a label's members below would never
  // find such an actor.
  if (block_labels.has_nan()) bridge::fail("Block labels must not be NA or NaN");
  // Dyads whose two actors share a label, block by block in ascending label order.
  const arma::Col<double> labels = arma::unique(block_labels);
  // No labels, or one label shared by all actors, leaves block_dyads empty; a single block would
  // otherwise list every dyad as excluded.
  blocked = labels.n_elem > 1;
  if (blocked) {
    std::vector<unsigned int> rows;
    for (const double label : labels) {
      const arma::uvec members = arma::find(block_labels == label);
      const arma::Mat<unsigned int> pairs = directed ? ucombinations_directed(members.n_elem)
                                                     : ucombinations_undirected(members.n_elem);
      // Pairs hold 1-based positions within members, and members holds 0-based actor indices,
      // hence the - 1 inside and the + 1 outside. With labels 5, 7, 5 the members of block 5 are 0
      // and 2, so pair (1, 2) becomes the dyad of actors 1 and 3.
      for (arma::uword p = 0; p < pairs.n_rows; ++p)
        rows.push_back(state.context.current.find_from_to(members[pairs(p, 0) - 1] + 1, members[pairs(p, 1) - 1] + 1));
    }
    block_dyads = arma::Col<unsigned int>(rows);
  }
  state.set_up(std::move(inputs.schedule));
}

arma::Mat<unsigned int> ucombinations_directed(unsigned int n) {
  return arma::conv_to<arma::Mat<unsigned int>>::from(combinations_directed(n));
}

arma::Mat<unsigned int> ucombinations_undirected(unsigned int n) {
  return arma::conv_to<arma::Mat<unsigned int>>::from(combinations_undirected(n));
}

// Only state is handed on, so the actor blocks have no influence on the replay.
void REM::preprocess(bool reinit, unsigned int from, unsigned int to, unsigned int start, double end_time,
                     const Table_allocator& allocate) {
  // Unlike the durational model, the data context is not reset first.
  replay::with_burn_in(state, reinit, from, to, start, end_time, allocate);
}
