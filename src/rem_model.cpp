// rem_model: construction, actor blocks and preprocessing of the relational event model.
#include "rem_model.h"

#include <cmath>

#include "dyads.h"
#include "model_replay.h"

REM::REM(arma::Mat<double> events, std::vector<std::string> terms, unsigned int n_actors, bool directed,
         bool display_progress, Rcpp::List covariate_data, std::vector<arma::Mat<double>> object_covariates,
         std::vector<std::string> transformations, Rcpp::List windows)
    : REM(std::move(events), std::move(terms), n_actors, directed, display_progress, covariate_data,
          std::move(object_covariates), std::move(transformations), arma::Col<double>(), windows,
          "parsing covariate names in REM constructor") {}

REM::REM(arma::Mat<double> events, std::vector<std::string> terms, unsigned int n_actors, bool directed,
         bool display_progress, Rcpp::List covariate_data, std::vector<arma::Mat<double>> object_covariates,
         std::vector<std::string> transformations, arma::Col<double> block_labels, Rcpp::List windows)
    : REM(std::move(events), std::move(terms), n_actors, directed, display_progress, covariate_data,
          std::move(object_covariates), std::move(transformations), std::move(block_labels), windows,
          "parsing covariate names in REM block constructor") {}

REM::REM(arma::Mat<double> events, std::vector<std::string> terms, unsigned int n_actors, bool directed,
         bool display_progress, Rcpp::List covariate_data, std::vector<arma::Mat<double>> object_covariates,
         std::vector<std::string> transformations, arma::Col<double> block_labels, Rcpp::List windows,
         const std::string& parse_context)
    : state(std::move(events), terms, n_actors, directed, display_progress, std::move(object_covariates), std::move(transformations), true, windows, false),
      blocked(false) {
  if (!block_labels.is_empty() && block_labels.n_elem != n_actors)
    bridge::fail("Block labels must be empty or give one label per actor (" + std::to_string(n_actors) + "), got " +
                 std::to_string(block_labels.n_elem));
  if (block_labels.has_nan()) bridge::fail("Block labels must not be NA or NaN");
  // Dyads whose two actors share a label, block by block in ascending label order.
  const arma::Col<double> labels = arma::unique(block_labels);
  blocked = labels.n_elem > 1;
  if (blocked) {
    std::vector<unsigned int> rows;
    for (const double label : labels) {
      const arma::uvec members = arma::find(block_labels == label);
      const arma::Mat<unsigned int> pairs = directed ? ucombinations_directed(members.n_elem)
                                                     : ucombinations_undirected(members.n_elem);
      for (arma::uword p = 0; p < pairs.n_rows; ++p)
        rows.push_back(state.context.current.find_from_to(members[pairs(p, 0) - 1] + 1, members[pairs(p, 1) - 1] + 1));
    }
    block_dyads = arma::Col<unsigned int>(rows);
  }
  state.set_up(covariate_data, parse_context);
}

arma::Mat<unsigned int> ucombinations_directed(unsigned int n) {
  return arma::conv_to<arma::Mat<unsigned int>>::from(combinations_directed(n));
}

arma::Mat<unsigned int> ucombinations_undirected(unsigned int n) {
  return arma::conv_to<arma::Mat<unsigned int>>::from(combinations_undirected(n));
}

Rcpp::NumericMatrix REM::preprocess(bool reinit, unsigned int from, unsigned int to, unsigned int start,
                                    double end_time) {
  // Unlike the durational model, the data context is not reset first.
  return replay::with_burn_in(state, reinit, from, to, start, end_time);
}

Rcpp::NumericMatrix REM::preprocess_clustered(bool reinit, unsigned int from, unsigned int to, double end_time) {
  return replay::clustered(state, reinit, from, to, end_time);
}

void REM::preprocess_build(unsigned int from, unsigned int to) { replay::build(state, from, to); }

Rcpp::NumericMatrix preprocess_rem(arma::Mat<double> events, std::vector<std::string> terms, Rcpp::List covariates,
                                   std::vector<std::string> transformations, unsigned int n_actors,
                                   bool display_progress, bool directed, Rcpp::Nullable<Rcpp::NumericVector> windows,
                                   double start_time, double closing_time) {
  return replay::preprocess_events<REM>(
      std::move(events), terms, covariates, transformations, n_actors, windows, start_time, closing_time,
      [&](const arma::Mat<double>& sorted, const Rcpp::List& window_lengths,
          const std::vector<arma::Mat<double>>& initial) {
        return REM(sorted, terms, n_actors, directed, display_progress, covariates, initial, transformations,
                   window_lengths);
      });
}
