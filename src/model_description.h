// model_description: one plain description of a model, as every verb (interval
// table, simulation, scoring) hands it to the builder: the model kind and
// network, its terms (registered family, window, transformation, scale,
// covariate), the covariates with their measurement times, the windows, and
// the rates. Filled by the reader from R, or directly in C++.
#ifndef DYADIX_MODEL_DESCRIPTION_H
#define DYADIX_MODEL_DESCRIPTION_H

#include "dyadix/arma.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "rate_parameters.h"

// Window id -> length of the window: the one form of the window list inside
// the library. A window's expiry rows have event kind 10 + id.
using Window_lengths = std::map<int, double>;

// How a term's window was given: none, a length, or (only from the term-name
// grammar of the positional routines) a suffix that is not a readable number.
enum class Window_given : unsigned char { none, length, not_a_number, out_of_range };

struct Term_spec {
  std::string family;        // registered term name ("inertia", "dyadic_cov", ...)
  std::string label;         // how tables and messages name the term
  Window_given window_given = Window_given::none;
  double window = 0;         // its length, when window_given is `length`
  std::string transformation = "identity";
  double scale = std::numeric_limits<double>::quiet_NaN();  // of "sig"; NaN: none given
  int covariate = -1;        // index into Model_spec::covariates; -1: none
  bool has_window() const { return window_given == Window_given::length; }
  bool has_scale() const { return !std::isnan(scale); }
};

// How a covariate gives the value of dyad (s, r): a matrix entry, or from an
// actor attribute a: a[s], a[r], 1 when a[s] == a[r] (else 0), |a[s] - a[r]|.
enum class Covariate_form : unsigned char { dyadic, sender, receiver, same, absdiff };

// A covariate: one measurement (constant), or measurements at ascending times
// (the last one at or before a time is in force then). A dyadic covariate
// holds an n x n matrix per measurement; one read off an actor attribute may
// hold the attribute (one value per actor) instead, where its reader keeps it
// so (the sparse engines), and the matrices otherwise.
struct Covariate_spec {
  std::vector<double> times;  // empty: constant, one measurement
  std::vector<arma::Mat<double>> values;
  Covariate_form form = Covariate_form::dyadic;
  std::vector<arma::Col<double>> attributes;  // per measurement, when kept as an attribute
  bool time_varying() const { return !times.empty(); }
  bool kept_as_attribute() const { return !attributes.empty(); }
  // The value of dyad (s, r), s != r, in measurement k.
  double value(std::size_t k, unsigned int s, unsigned int r) const {
    if (!kept_as_attribute()) return values[k](s, r);
    const arma::Col<double>& a = attributes[k];
    switch (form) {
      case Covariate_form::sender: return a[s];
      case Covariate_form::receiver: return a[r];
      case Covariate_form::same: return a[s] == a[r] ? 1.0 : 0.0;
      case Covariate_form::absdiff: return std::fabs(a[s] - a[r]);
      case Covariate_form::dyadic: break;
    }
    return values[k](s, r);
  }
};

struct Model_spec {
  bool durational = false;          // DEM (starts and ends) or REM (occurrences)
  unsigned int n_actors = 0;
  bool directed = true;
  bool ignore_availability = false;  // DEM only
  bool display_progress = false;
  arma::Col<double> block_labels;    // REM simulation: label per actor; empty: none
  std::vector<Term_spec> terms;
  std::vector<Covariate_spec> covariates;
  Window_lengths windows;
  // The rates: coefficients per term, actor effects and baselines; the
  // baseline's value k is in force from baseline_times[k - 1] on.
  Rate_parameters rates;
  std::vector<double> baseline_times;
};

#endif
