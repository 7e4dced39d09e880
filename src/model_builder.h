// model_builder: the one builder of models: a model description and its
// event matrix to the durational (DEM) or relational (REM) model, with term
// records, windows, covariate slots and their schedule taken from the
// description. Every verb (interval table, aggregation, simulation, scoring)
// builds its model here.
#ifndef DYADIX_MODEL_BUILDER_H
#define DYADIX_MODEL_BUILDER_H

#include "dyadix/arma.h"

#include <cstddef>
#include <string>
#include <vector>

#include "dem_model.h"
#include "model_description.h"
#include "model_state.h"
#include "rem_model.h"

// Checks an event matrix of the model (columns, finite non-negative times,
// actors in 1..n_actors, event kinds) and returns it sorted by time (stable).
arma::Mat<double> sorted_events(arma::Mat<double> events, unsigned int n_actors);

// The description of a model given by term names (term_names.h), as the
// positional routines give it: term k takes transformation k; no covariates.
Model_spec named_model(const std::vector<std::string>& terms, const std::vector<std::string>& transformations,
                       unsigned int n_actors, bool directed, bool durational, bool ignore_availability,
                       Window_lengths windows);

// Adds the element at `position` of a positional covariate list: term
// `position` reads it (no term, beyond the terms).
void add_positional_covariate(Model_spec& spec, std::size_t position, Covariate_spec covariate);

// The terms with their covariate slots: per slot the transformed matrix in
// force at time `at` (the last measurement at or before it; one must exist)
// and the transformed schedule. A term's scale, when given, is the (0, 0) entry
// of its slot's matrices (a 1 x 1 matrix for a term without covariate).
Term_inputs term_inputs(const Model_spec& spec, double at = 0);

// The models of a description over events sorted by time (sorted_events),
// starting from the covariate matrices in force at `covariates_at` (a model
// resumed at a later time, as held-out scoring does, starts from those then).
DEM build_dem(const Model_spec& spec, arma::Mat<double> events, double covariates_at = 0);
REM build_rem(const Model_spec& spec, arma::Mat<double> events, double covariates_at = 0);

#endif
