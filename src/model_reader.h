// model_reader: the one place (besides the bridge's argument converters) that
// reads R lists into the engine's model types. It reads the model description
// the R verbs build (one named list) into a Model_spec, and the positional
// arguments of the preprocessing, simulation and scoring routines (term names
// with "_wt" window suffixes, covariate lists whose time-varying elements are
// named by their measurement times, windows named by length or by id, the sig
// scale in the (0, 0) entry of a term's matrix) into the same Model_spec.
#ifndef DYADIX_MODEL_READER_H
#define DYADIX_MODEL_READER_H

#include <RcppArmadillo.h>

#include <string>
#include <vector>

#include "covariate_schedule.h"
#include "model_description.h"

// The model description list: kind ("rem" or "dem"), n_actors, directed,
// ignore_availability, block_labels (NULL or one number per actor), terms (a
// list of equal-length columns family, label, window, transformation, scale,
// covariate: window and scale NA for none, covariate a 1-based index into
// covariates or NA), covariates (per covariate a matrix, a list of times
// and values, the matrices measured at those times, or an actor attribute:
// list(actor = "sender", "receiver", "same" or "absdiff", values = one vector
// per measurement, times) kept as such with keep_attributes, else made into
// matrices) and windows (lengths; the
// window with id k is the k-th), and optionally rates (beta_start,
// actor_start, beta_end, actor_end, baseline_start, baseline_end,
// baseline_times: numeric vectors, absent or NULL for none). Fails naming the
// offending element.
Model_spec read_description(SEXP description, bool keep_attributes = false);

// A rates list as the description holds it (NULL: no rates).
Rate_parameters read_rate_list(SEXP rates);

// The positional arguments of the preprocessing routines (events already
// checked with check_preprocess_inputs, covariates with check_term_inputs and
// check_first_measurements), as a Model_spec: term k names its family and
// window, covariate element k is its covariate (NULL: none), the matrices'
// own (0, 0) entries carry the scale (model_builder.h: named_model).
Model_spec positional_model(const std::vector<std::string>& terms, const Rcpp::List& covariates,
                            const std::vector<std::string>& transformations, unsigned int n_actors, bool directed,
                            bool durational, bool ignore_availability, Window_lengths windows);

// The windows of the preprocessing routines, a named vector (names: window
// lengths; values: window ids), as window id -> length.
Window_lengths window_list(const Rcpp::Nullable<Rcpp::NumericVector>& windows);

// Checks of the positional preprocessing inputs before any work: event times,
// measurement times and window lengths not negative, transformation names known.
void check_preprocess_inputs(const arma::Mat<double>& events, const Rcpp::List& covariate_data,
                             const std::vector<std::string>& transformations, SEXP windows);

// Stops when a time-varying covariate's first measurement is after t0.
void check_first_measurements(const Rcpp::List& covariate_data, double t0);

// Rejects covariate lists and transformation vectors that do not cover every term.
void check_term_inputs(std::size_t n_terms, const Rcpp::List& covariate_data,
                       const std::vector<std::string>& transformations);

// Measurement times of time-varying covariates (element names) must not be negative.
void check_measurement_times(const Rcpp::List& covariate_data);

// Window lengths must not be negative. A window list (names: window ids)
// holds the lengths as its values; the preprocessing's named vector holds
// them as its names (`lengths_in_names`).
void check_window_lengths(SEXP windows, bool lengths_in_names);

#endif
