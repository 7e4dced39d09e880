// model_reader: R lists to Model_spec.
#include "model_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "arguments.h"
#include "covariates.h"
#include "input_checks.h"
#include "model_builder.h"
#include "r_bridge.h"
#include "registry.h"

namespace {

// Turns R lists and positional R arguments into a Model_spec, and refuses bad input through
// bridge::fail with a text naming the element at fault. Small typed readers (find, element,
// strings, numbers) sit at the bottom, and the readers for rates, covariates and terms build on
// them. read_description takes the scalars first, then windows and covariates, and the terms after
// those, because a term's window must be among the windows and its covariate index must fit the
// covariate count. positional_model takes the other route: it starts from named_model and attaches
// the covariates one at a time. The check functions at the end build nothing; callers run them
// before positional_model. No state is kept between calls.
const std::string where = "model description: ";

// The element `name` of a list, or nullptr when it has none.
SEXP find(SEXP list, const char* name) {
  // An unnamed list has NULL here, so the type test in the loop finds no match and the result is
  // nullptr. Names are compared in full, without the partial matching of R's $, and the first of
  // two equal names wins. The argument must be a list or NULL, since VECTOR_ELT is not valid on
  // other vectors.
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  for (R_xlen_t i = 0; i < Rf_xlength(list); ++i)
    if (TYPEOF(names) == STRSXP && std::string(CHAR(STRING_ELT(names, i))) == name) return VECTOR_ELT(list, i);
  return nullptr;
}

// Only an absent name fails. An element that is present but NULL comes back as R's NULL, which is
// how block_labels can be given as NULL and still satisfy this check.
SEXP element(SEXP list, const char* name) {
  SEXP x = find(list, name);
  if (x == nullptr) bridge::fail(where + "element '" + name + "' is missing");
  return x;
}

std::vector<std::string> strings(SEXP x, const std::string& what) {
  if (TYPEOF(x) != STRSXP) bridge::fail(where + what + " must be character");
  std::vector<std::string> out;
  for (R_xlen_t i = 0; i < Rf_xlength(x); ++i) {
    // NA_STRING is one shared object, so comparing pointers is enough. Its text is "NA", so
    // without this test a missing entry would pass for a real name.
    if (STRING_ELT(x, i) == NA_STRING) bridge::fail(where + what + " must not be NA");
    out.push_back(CHAR(STRING_ELT(x, i)));
  }
  return out;
}

std::vector<double> numbers(SEXP x, const std::string& what) {
  if (TYPEOF(x) == INTSXP) {
    std::vector<double> out;
    // R stores an integer NA as the smallest int, which a plain cast would turn into -2147483648.
    // Mapping it to NaN lets callers test missing values with std::isnan for integer and real
    // input alike.
    for (R_xlen_t i = 0; i < Rf_xlength(x); ++i)
      out.push_back(INTEGER(x)[i] == NA_INTEGER ? NAN : static_cast<double>(INTEGER(x)[i]));
    return out;
  }
  // R gives a bare NA the logical type, so a terms column in which no term has a window, scale or
  // covariate arrives here. c(NA, NA) becomes two NaN, while c(NA, TRUE) fails. A logical vector
  // of length zero skips this branch and fails the REALSXP test below.
  if (TYPEOF(x) == LGLSXP && Rf_xlength(x) > 0) {  // a column of NA only
    for (R_xlen_t i = 0; i < Rf_xlength(x); ++i)
      if (LOGICAL(x)[i] != NA_LOGICAL) bridge::fail(where + what + " must be numbers");
    return std::vector<double>(Rf_xlength(x), NAN);
  }
  if (TYPEOF(x) != REALSXP) bridge::fail(where + what + " must be numbers");
  return std::vector<double>(REAL(x), REAL(x) + Rf_xlength(x));
}

// A numeric vector element of the rates, empty when absent or NULL.
arma::Col<double> rate_vector(SEXP rates, const char* name) {
  SEXP x = find(rates, name);
  if (x == nullptr || Rf_isNull(x)) return {};
  // Integer and logical NA come back from numbers as NaN and a real NA is a NaN already, so the
  // one test below catches them all. Infinite values pass it.
  const std::vector<double> v = numbers(x, std::string("rates$") + name);
  for (const double value : v)
    if (std::isnan(value)) bridge::fail(where + "rates$" + name + " must not be NA");
  return arma::Col<double>(v);
}

// The rates (optional: a model that is only replayed has none) and the
// baseline change times.
void read_rates(SEXP description, Model_spec& spec) {
  SEXP rates = find(description, "rates");
  if (rates == nullptr || Rf_isNull(rates)) return;
  // read_rate_list does not read baseline_times, which lies in the same R list but belongs to the
  // spec itself, so it is fetched separately afterwards.
  spec.rates = read_rate_list(rates);
  const arma::Col<double> times = rate_vector(rates, "baseline_times");
  spec.baseline_times.assign(times.begin(), times.end());
}

// Reads one n x n matrix of dyad values. An integer or logical matrix is refused, not converted,
// and the size test comes before the cell loop, which indexes up to n in both directions.
arma::Mat<double> actor_matrix(SEXP x, unsigned int n, const std::string& what) {
  if (!Rf_isMatrix(x) || TYPEOF(x) != REALSXP) bridge::fail(where + what + " must be a numeric matrix");
  arma::Mat<double> m = Rcpp::as<arma::Mat<double>>(x);
  if (m.n_rows != n || m.n_cols != n)
    bridge::fail(where + what + " is " + std::to_string(m.n_rows) + " x " + std::to_string(m.n_cols) + ", not " +
                 std::to_string(n) + " x " + std::to_string(n));
  // The diagonal is left out of the test, so a matrix with NA for an actor paired with itself is
  // accepted. NA, NaN or an infinite value in another cell fails.
  for (arma::uword j = 0; j < n; ++j)
    for (arma::uword i = 0; i < n; ++i)
      if (i != j && !std::isfinite(m(i, j))) bridge::fail(where + what + " is not finite off the diagonal");
  return m;
}

// An actor attribute: list(actor = form, values = list(one value per actor
// per measurement), times = measurement times or absent). Kept as the
// attribute, or made into the n x n matrices.
Covariate_spec read_attribute(SEXP x, unsigned int n, const std::string& what, bool keep) {
  Covariate_spec c;
  const std::vector<std::string> form = strings(element(x, "actor"), what + " actor");
  const std::map<std::string, Covariate_form> forms = {{"sender", Covariate_form::sender},
                                                       {"receiver", Covariate_form::receiver},
                                                       {"same", Covariate_form::same},
                                                       {"absdiff", Covariate_form::absdiff}};
  // The size is tested first so that form[0] is not read from an empty vector; the lookup with
  // at() below then cannot miss.
  if (form.size() != 1 || !forms.count(form[0]))
    bridge::fail(where + what + " actor must be \"sender\", \"receiver\", \"same\" or \"absdiff\"");
  c.form = forms.at(form[0]);
  SEXP times = find(x, "times");
  if (times != nullptr && !Rf_isNull(times)) c.times = numbers(times, what + " times");
  SEXP values = element(x, "values");
  // Absent, NULL or empty times all mean one constant measurement. times = c(0, 5) asks for two
  // attribute vectors in values, and no times ask for a list holding exactly one.
  const std::size_t count = c.times.empty() ? 1 : c.times.size();
  if (TYPEOF(values) != VECSXP || Rf_xlength(values) != static_cast<R_xlen_t>(count))
    bridge::fail(where + what + " values must be a list of one attribute vector per measurement");
  for (std::size_t j = 0; j < count; ++j) {
    if (!c.times.empty() && (!std::isfinite(c.times[j]) || c.times[j] < 0))
      bridge::fail(where + what + " times must be finite and not negative");
    const std::vector<double> a = numbers(VECTOR_ELT(values, static_cast<R_xlen_t>(j)), what + " values");
    if (a.size() != n) bridge::fail(where + what + " values must hold one value per actor (" + std::to_string(n) + ")");
    for (const double v : a)
      if (!std::isfinite(v)) bridge::fail(where + what + " values must be finite");
    c.attributes.emplace_back(a);
  }
  if (keep) return c;
  // Expands each measurement into a matrix with the sender s as row and the receiver r as column.
  // The inner loop runs down a column, which is how Armadillo stores its matrices. The diagonal is
  // set to 0 and c.value is not asked for it.
  for (std::size_t j = 0; j < count; ++j) {
    arma::Mat<double> m(n, n);
    for (unsigned int r = 0; r < n; ++r)
      for (unsigned int s = 0; s < n; ++s) m(s, r) = s == r ? 0.0 : c.value(j, s, r);
    c.values.push_back(std::move(m));
  }
  // The form and the attributes describe the covariate until the last matrix is made, so they are
  // replaced only after the loop. The times stay, one per matrix.
  c.attributes.clear();
  c.form = Covariate_form::dyadic;
  return c;
}

// Tells three shapes apart, and the order matters: whatever is not a list is taken as one constant
// matrix, a list with an actor element is an attribute, and any other list must have times and
// values. Only the attribute shape may leave out its times.
Covariate_spec read_covariate(SEXP x, unsigned int n, const std::string& what, bool keep_attributes) {
  Covariate_spec c;
  if (TYPEOF(x) != VECSXP) {
    c.values.push_back(actor_matrix(x, n, what));
    return c;
  }
  if (find(x, "actor") != nullptr) return read_attribute(x, n, what, keep_attributes);
  c.times = numbers(element(x, "times"), what + " times");
  SEXP values = element(x, "values");
  // The test for empty times is needed on its own, because an empty values list would match an
  // empty times vector in length.
  if (TYPEOF(values) != VECSXP || Rf_xlength(values) != static_cast<R_xlen_t>(c.times.size()) || c.times.empty())
    bridge::fail(where + what + " values must be a list of one matrix per measurement time");
  for (std::size_t j = 0; j < c.times.size(); ++j) {
    if (!std::isfinite(c.times[j]) || c.times[j] < 0)
      bridge::fail(where + what + " times must be finite and not negative");
    c.values.push_back(actor_matrix(VECTOR_ELT(values, j), n, what + " value " + std::to_string(j + 1)));
  }
  return c;
}

// The terms arrive as parallel columns, and the length of family sets the count the others must
// match. windows maps ids to lengths; only the lengths are used here, to check each term's window.
std::vector<Term_spec> read_terms(SEXP terms, std::size_t n_covariates, const Window_lengths& windows) {
  if (TYPEOF(terms) != VECSXP) bridge::fail(where + "'terms' must be a list of columns");
  const std::vector<std::string> family = strings(element(terms, "family"), "terms$family");
  const std::vector<std::string> label = strings(element(terms, "label"), "terms$label");
  const std::vector<double> window = numbers(element(terms, "window"), "terms$window");
  const std::vector<std::string> transformation = strings(element(terms, "transformation"), "terms$transformation");
  const std::vector<double> scale = numbers(element(terms, "scale"), "terms$scale");
  const std::vector<double> covariate = numbers(element(terms, "covariate"), "terms$covariate");
  const std::size_t n = family.size();
  if (label.size() != n || window.size() != n || transformation.size() != n || scale.size() != n ||
      covariate.size() != n)
    bridge::fail(where + "the columns of 'terms' must have one entry per term");
  check_transformation_names(transformation);
  const auto& registry = dyadix::Registry::instance();
  std::vector<Term_spec> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::string term = "term " + std::to_string(k + 1) + " ('" + label[k] + "')";
    if (!registry.has(family[k])) bridge::fail(where + term + ": no registered term named '" + family[k] + "'");
    Term_spec& t = out[k];
    t.family = family[k];
    t.label = label[k];
    t.transformation = transformation[k];
    // NaN means the term has no window. Lengths are compared for exact equality: with windows 10
    // and 30, a term window of 30 is found and 30.5 fails. The term stores the length itself, not
    // the window's id.
    if (!std::isnan(window[k])) {
      bool known = false;
      for (const auto& w : windows) known = known || w.second == window[k];
      if (!known) bridge::fail(where + term + ": its window is not one of 'windows'");
      t.window_given = Window_given::length;
      t.window = window[k];
    }
    // NaN is let through and stored, as the mark for no scale; zero, negative and infinite scales
    // fail.
    if (!std::isnan(scale[k]) && !(std::isfinite(scale[k]) && scale[k] > 0))
      bridge::fail(where + term + ": the scale must be one positive number or NA");
    t.scale = scale[k];
    if (!std::isnan(covariate[k])) {
      // R counts from 1 and the spec from 0. With two covariates, 1 and 2 are accepted and become
      // 0 and 1, while 0, 3 and 1.5 fail. The range is tested before the cast, since casting a
      // double that does not fit an int is undefined.
      if (covariate[k] < 1 || covariate[k] > static_cast<double>(n_covariates) || covariate[k] != std::floor(covariate[k]))
        bridge::fail(where + term + ": the covariate must be an index into 'covariates'");
      t.covariate = static_cast<int>(covariate[k]) - 1;
    }
  }
  return out;
}

// The element names of a covariate list element (none: empty).
std::vector<std::string> element_names(SEXP element) {
  SEXP names = Rf_getAttrib(element, R_NamesSymbol);
  if (Rf_isNull(names)) return {};
  return Rcpp::as<std::vector<std::string>>(Rcpp::CharacterVector(names));
}

}  // namespace

// A missing element leaves its vector empty, and NULL for the whole list gives rates with nothing
// filled in. The type test must precede the lookups, because find expects a list.
Rate_parameters read_rate_list(SEXP rates) {
  Rate_parameters r;
  if (Rf_isNull(rates)) return r;
  if (TYPEOF(rates) != VECSXP) bridge::fail(where + "'rates' must be a list");
  r.beta_start = rate_vector(rates, "beta_start");
  r.actor_start = rate_vector(rates, "actor_start");
  r.beta_end = rate_vector(rates, "beta_end");
  r.actor_end = rate_vector(rates, "actor_end");
  r.baseline_start = rate_vector(rates, "baseline_start");
  r.baseline_end = rate_vector(rates, "baseline_end");
  return r;
}

Model_spec read_description(SEXP description, bool keep_attributes) {
  if (TYPEOF(description) != VECSXP) bridge::fail("model description: must be a named list");
  Model_spec spec;
  const std::vector<std::string> kind = strings(element(description, "kind"), "'kind'");
  if (kind.size() != 1 || (kind[0] != "rem" && kind[0] != "dem"))
    bridge::fail(where + "'kind' must be \"rem\" or \"dem\"");
  spec.durational = kind[0] == "dem";
  // Read before the covariates because each matrix or attribute vector is measured against this
  // number.
  spec.n_actors = arguments::as_uint(element(description, "n_actors"), "n_actors");
  spec.directed = arguments::as_bool(element(description, "directed"), "directed");
  spec.ignore_availability = arguments::as_bool(element(description, "ignore_availability"), "ignore_availability");
  SEXP blocks = element(description, "block_labels");
  if (!Rf_isNull(blocks)) {
    const std::vector<double> b = numbers(blocks, "'block_labels'");
    spec.block_labels = arma::Col<double>(b);
  }
  const std::vector<double> windows = numbers(element(description, "windows"), "'windows'");
  for (std::size_t j = 0; j < windows.size(); ++j) {
    if (!(std::isfinite(windows[j]) && windows[j] > 0))
      bridge::fail(where + "'windows' must be positive finite lengths");
    // A window's id is its position counted from 1: lengths c(10, 30) become 1 -> 10 and 2 -> 30.
    spec.windows[static_cast<int>(j) + 1] = windows[j];
  }
  SEXP covariates = element(description, "covariates");
  if (TYPEOF(covariates) != VECSXP) bridge::fail(where + "'covariates' must be a list");
  for (R_xlen_t i = 0; i < Rf_xlength(covariates); ++i)
    spec.covariates.push_back(
        read_covariate(VECTOR_ELT(covariates, i), spec.n_actors, "covariate " + std::to_string(i + 1), keep_attributes));
  spec.terms = read_terms(element(description, "terms"), spec.covariates.size(), spec.windows);
  read_rates(description, spec);
  return spec;
}

Model_spec positional_model(const std::vector<std::string>& terms, const Rcpp::List& covariates,
                            const std::vector<std::string>& transformations, unsigned int n_actors, bool directed,
                            bool durational, bool ignore_availability, Window_lengths windows) {
  Model_spec spec = named_model(terms, transformations, n_actors, directed, durational, ignore_availability,
                                std::move(windows));
  for (R_xlen_t i = 0; i < covariates.size(); ++i) {
    SEXP x = covariates[i];
    // A NULL element is skipped but still uses up its index, so element i stays tied to term i.
    if (Rf_isNull(x)) continue;
    Covariate_spec c;
    if (TYPEOF(x) == VECSXP) {
      SEXP names = Rf_getAttrib(x, R_NamesSymbol);
      for (R_xlen_t j = 0; j < Rf_xlength(x); ++j) {
        // In the positional form the element names hold the measurement times: a list named "0"
        // and "5.5" gives times 0 and 5.5, each with the matrix at the same position.
        c.times.push_back(safe_stod(CHAR(STRING_ELT(names, j)), "parsing change points"));
        c.values.push_back(Rcpp::as<arma::Mat<double>>(VECTOR_ELT(x, j)));
      }
    } else {
      c.values.push_back(Rcpp::as<arma::Mat<double>>(x));
    }
    add_positional_covariate(spec, static_cast<std::size_t>(i), std::move(c));
  }
  return spec;
}

// The roles are reversed from what one might expect: the names hold the lengths and the values the
// ids, so c("30" = 1) gives 1 -> 30. NULL, an empty vector or one without names means no windows,
// and if two entries share an id the later one wins.
Window_lengths window_list(const Rcpp::Nullable<Rcpp::NumericVector>& windows) {
  Window_lengths out;
  if (windows.isNull()) return out;
  const Rcpp::NumericVector values(windows.get());
  if (values.size() == 0 || Rf_isNull(values.names())) return out;
  const std::vector<std::string> names = Rcpp::as<std::vector<std::string>>(values.names());
  for (R_xlen_t i = 0; i < values.size(); ++i) {
    const double length = safe_stod(names[i], "parsing window length");
    // The bound lies below the largest int, 2147483647, so the cast on the insertion below stays
    // within range.
    if (!std::isfinite(values[i]) || std::fabs(values[i]) > 2e9)
      bridge::fail("Window ids (the values of the windows vector) must be finite whole numbers");
    out[static_cast<int>(values[i])] = length;
  }
  return out;
}

void check_measurement_times(const Rcpp::List& covariate_data) {
  for (R_xlen_t i = 0; i < covariate_data.size(); ++i) {
    SEXP element = covariate_data[i];
    if (TYPEOF(element) != VECSXP) continue;
    SEXP names = Rf_getAttrib(element, R_NamesSymbol);
    if (TYPEOF(names) != STRSXP) continue;
    for (R_xlen_t j = 0; j < XLENGTH(names); ++j) {
      const char* text = CHAR(STRING_ELT(names, j));
      char* end = nullptr;
      // strtod leaves end at text when it could read no number, which is how the test below tells
      // "abc" from a real zero.
      const double when = std::strtod(text, &end);
      // Names that are not numbers are reported where the times are parsed.
      if (end != text && when < 0)
        bridge::fail("covariates: measurement times must not be negative, but element " + std::to_string(i + 1) +
                     " has a measurement at time " + six_decimals(when) + " (name " + std::to_string(j + 1) + ")");
    }
  }
}

void check_window_lengths(SEXP windows, bool lengths_in_names) {
  const R_xlen_t n = Rf_isNull(windows) ? 0 : Rf_xlength(windows);
  SEXP names = Rf_getAttrib(windows, R_NamesSymbol);
  for (R_xlen_t i = 0; i < n; ++i) {
    double length = 0;
    if (lengths_in_names) {
      if (TYPEOF(names) != STRSXP) return;
      const char* text = CHAR(STRING_ELT(names, i));
      char* end = nullptr;
      length = std::strtod(text, &end);
      if (end == text) continue;  // not a number: reported where the names are parsed
    } else {
      // Lengths given as values come either as a list of single numbers, each read at position 0
      // of its own element, or as one plain vector, read at position i.
      SEXP value = TYPEOF(windows) == VECSXP ? VECTOR_ELT(windows, i) : windows;
      const R_xlen_t at = TYPEOF(windows) == VECSXP ? 0 : i;
      if (Rf_xlength(value) <= at) continue;
      // An integer NA or another type leaves length at 0, and a NaN is not below 0, so such
      // entries pass; this check refuses negative lengths only.
      if (TYPEOF(value) == REALSXP) length = REAL(value)[at];
      else if (TYPEOF(value) == INTSXP && INTEGER(value)[at] != NA_INTEGER) length = INTEGER(value)[at];
    }
    if (length < 0)
      bridge::fail("windows: window lengths must not be negative, but window " + std::to_string(i + 1) +
                   " has length " + six_decimals(length));
  }
}

void check_preprocess_inputs(const arma::Mat<double>& events, const Rcpp::List& covariate_data,
                             const std::vector<std::string>& transformations, SEXP windows) {
  check_event_times(events, "events");
  check_measurement_times(covariate_data);
  check_window_lengths(windows, true);
  check_transformation_names(transformations);
}

void check_first_measurements(const Rcpp::List& covariate_data, double t0) {
  for (R_xlen_t i = 0; i < covariate_data.size(); ++i) {
    SEXP element = covariate_data[i];
    if (TYPEOF(element) != VECSXP) continue;
    // Starting from infinity makes a list without names, which yields no times, fail the test
    // below. Taking the minimum means the measurements need not be in order of time.
    double first = R_PosInf;
    for (const std::string& name : element_names(element))
      first = std::min(first, safe_stod(name, "parsing change points during validation"));
    // The margin absorbs rounding in the parsed names: with t0 = 5, a first measurement at
    // 5.00000000005 passes and one at 5.1 fails.
    if (first > t0 + 1e-10)
      bridge::fail("The first measurement of a time-varying covariate (index " + std::to_string(i + 1) +
                   ") must be at or before the first event time (" + six_decimals(t0) + ").");
  }
}

// The two tests chain: covariates must cover the terms and transformation names must cover the
// covariates, so the names cover the terms as well. Surplus entries are allowed: 2 terms with 3
// covariate elements and 3 names pass, while 3 terms with 3 elements and 2 names fail.
void check_term_inputs(std::size_t n_terms, const Rcpp::List& covariate_data,
                       const std::vector<std::string>& transformations) {
  if (static_cast<std::size_t>(covariate_data.size()) < n_terms)
    bridge::fail("The covariate list has " + std::to_string(covariate_data.size()) +
                 " elements, but there are " + std::to_string(n_terms) +
                 " term names: give one element (NULL, a matrix or a list of matrices) per term");
  if (transformations.size() < static_cast<std::size_t>(covariate_data.size()))
    bridge::fail("There are " + std::to_string(transformations.size()) + " transformation names for " +
                 std::to_string(covariate_data.size()) +
                 " covariate list elements: give one transformation name per element");
}
