// evaluation: input checks, model building and the two evaluation routines.
#include "evaluation.h"

#include <cmath>
#include <utility>

#include "covariates.h"

namespace evaluation {

Test_times::Test_times(const arma::Mat<double>& test) {
  const arma::uvec order = arma::stable_sort_index(test.col(0));
  rows.assign(order.begin(), order.end());
  for (std::size_t g = 0; g < rows.size(); ++g) {
    const double t = test(rows[g], 0);
    if (times.empty() || t != times.back()) {
      times.push_back(t);
      first_row.push_back(g);
    }
  }
  first_row.push_back(rows.size());
}

namespace {

bool whole(double x) { return std::isfinite(x) && x == std::floor(x); }

// Test rows: at least 4 columns, finite non-negative times, actors that are
// whole numbers in 1..n and differ, non-negative whole event kinds.
void check_test_events(const arma::Mat<double>& test, unsigned int n_actors) {
  if (test.n_cols < 4)
    bridge::fail("test_events needs 4 columns (time, sender, receiver, event kind), got " +
                 std::to_string(test.n_cols));
  for (arma::uword j = 0; j < test.n_rows; ++j) {
    const std::string where = " (test_events row " + std::to_string(j + 1) + ")";
    const double t = test(j, 0);
    if (!std::isfinite(t)) bridge::fail("test_events times must be finite numbers" + where);
    if (t < 0) bridge::fail("test_events times must not be negative" + where);
    const double s = test(j, 1), r = test(j, 2);
    if (!whole(s) || !whole(r)) bridge::fail("test_events senders and receivers must be whole numbers" + where);
    if (s < 1 || r < 1 || s > n_actors || r > n_actors) bridge::fail("Node index out of bounds.");
    if (s == r) bridge::fail("Self-loops are not allowed.");
    const double kind = test(j, 3);
    if (!whole(kind) || kind < 0 || kind > 4e9)
      bridge::fail("test_events event kinds must be non-negative whole numbers" + where);
  }
}

// The window list: names are integer window ids, values single positive lengths.
void check_windows(const Rcpp::List& windows) {
  if (windows.size() == 0) return;
  if (Rf_isNull(windows.names())) bridge::fail("windows must be a named list: names are window ids");
  const std::vector<std::string> ids = Rcpp::as<std::vector<std::string>>(windows.names());
  for (R_xlen_t i = 0; i < windows.size(); ++i) {
    std::size_t used = 0;
    bool parsed = true;
    try {
      std::stoi(ids[i], &used);
    } catch (const std::exception&) {
      parsed = false;
    }
    if (!parsed || used != ids[i].size())
      bridge::fail("windows: the name \"" + ids[i] + "\" is not an integer window id");
    const SEXP length = windows[i];
    if (!Rf_isNumeric(length) || Rf_length(length) != 1 || !(Rf_asReal(length) > 0) ||
        !std::isfinite(Rf_asReal(length)))
      bridge::fail("windows: the length of window " + ids[i] + " must be one positive number");
  }
}

arma::Col<double> baseline_values(const Rcpp::Nullable<Rcpp::NumericVector>& baseline, const std::string& name) {
  if (baseline.isNull()) return arma::Col<double>(1, arma::fill::zeros);
  const Rcpp::NumericVector values(baseline.get());
  if (values.size() == 0) bridge::fail(name + " must hold at least one value");
  for (R_xlen_t i = 0; i < values.size(); ++i)
    if (!std::isfinite(values[i])) bridge::fail(name + " must hold finite numbers (entry " + std::to_string(i + 1) + ")");
  return arma::Col<double>(values.begin(), values.size());
}

void check_finite(const arma::Col<double>& v, const std::string& name) {
  for (arma::uword i = 0; i < v.n_elem; ++i)
    if (!std::isfinite(v[i])) bridge::fail(name + " must hold finite numbers (entry " + std::to_string(i + 1) + ")");
}

// The rates as the routines receive them, checked; the relational model has
// one rate and reads nothing of the end side.
Rates make_rates(const arma::Col<double>& beta_start, const arma::Col<double>& beta_end,
                 const arma::Col<double>& actor_start, const arma::Col<double>& actor_end,
                 const Rcpp::Nullable<Rcpp::NumericVector>& baseline_start,
                 const Rcpp::Nullable<Rcpp::NumericVector>& baseline_end, bool relational) {
  Rates rates{beta_start, actor_start, arma::Col<double>(), arma::Col<double>(),
              baseline_values(baseline_start, "baseline_start"), arma::Col<double>(1, arma::fill::zeros)};
  if (!relational) {
    rates.beta_end = beta_end;
    rates.actor_end = actor_end;
    rates.baseline_end = baseline_values(baseline_end, "baseline_end");
  }
  check_finite(rates.beta_start, "beta_start");
  check_finite(rates.beta_end, "beta_end");
  check_finite(rates.actor_start, "actor_start");
  check_finite(rates.actor_end, "actor_end");
  return rates;
}

// Everything both routines share: checks, the model of the chosen class
// built from the training events up to the last training time, and the call
// of `evaluate(model, test, rates, resumed_at)`.
template <class Evaluate>
auto evaluate_model(const std::vector<std::string>& terms, const Rcpp::List& covariates,
                    const std::vector<std::string>& transformations, unsigned int n_actors, bool display_progress,
                    bool directed, Rates rates, bool ignore_availability, arma::Mat<double> train,
                    const arma::Mat<double>& test, bool relational, const Rcpp::List& windows, Evaluate evaluate)
    -> decltype(evaluate(std::declval<DEM&>(), test, rates, 0.0)) {
  check_term_inputs(terms.size(), covariates, transformations);
  check_windows(windows);
  check_test_events(test, n_actors);
  if (train.n_rows > 0 || train.n_cols > 0) replay::check_events(train, n_actors);
  if (train.n_rows > 0) train = train.rows(arma::stable_sort_index(train.col(0)));
  const double last_training = train.n_rows > 0 ? train(train.n_rows - 1, 0) : 0.0;
  if (train.n_rows > 0 || test.n_rows > 0)
    check_first_measurements(covariates, train.n_rows > 0 ? train(0, 0) : test.col(0).min());
  const std::vector<arma::Mat<double>> in_force =
      update_object_covariates_get_mats(covariates, last_training, transformations);
  // The build replays the change points up to the last training time only;
  // later covariate measurements take effect when the test replay reaches them.
  auto build = [&](auto& model) {
    const auto& cps = model.changepoints;
    const unsigned int built = static_cast<unsigned int>(
        std::upper_bound(cps.begin(), cps.end(), last_training + 1e-10) - cps.begin());
    model.preprocess_build(0, built);
    return built > 0 ? cps[built - 1] : 0.0;
  };
  if (relational) {
    REM model(train, terms, n_actors, directed, display_progress, covariates, in_force, transformations, windows);
    const double resumed_at = build(model);
    return evaluate(model, test, rates, resumed_at);
  }
  DEM model(train, terms, n_actors, directed, display_progress, covariates, in_force, transformations,
            ignore_availability, windows);
  const double resumed_at = build(model);
  return evaluate(model, test, rates, resumed_at);
}

}  // namespace

}  // namespace evaluation

Rcpp::List get_probabilities_per_test_event(std::vector<std::string> terms, Rcpp::List covariates,
                                            std::vector<std::string> transformations, unsigned int n_actors,
                                            bool display_progress, bool directed, arma::Col<double> beta_start,
                                            arma::Col<double> beta_end, arma::Col<double> actor_start,
                                            arma::Col<double> actor_end, bool ignore_availability,
                                            arma::Mat<double> train, arma::Mat<double> test, unsigned int extra,
                                            bool relational, Rcpp::List windows,
                                            Rcpp::Nullable<Rcpp::NumericVector> baseline_start,
                                            Rcpp::Nullable<Rcpp::NumericVector> baseline_end) {
  return evaluation::evaluate_model(
      terms, covariates, transformations, n_actors, display_progress, directed,
      evaluation::make_rates(beta_start, beta_end, actor_start, actor_end, baseline_start, baseline_end, relational),
      ignore_availability, std::move(train), test, relational, windows,
      [extra](auto& model, const arma::Mat<double>& events, const evaluation::Rates& r, double resumed_at) {
        return evaluation::predictions(model, events, r, extra, resumed_at);
      });
}

arma::Col<double> get_oos_likelihood_cpp(std::vector<std::string> terms, Rcpp::List covariates,
                                         std::vector<std::string> transformations, unsigned int n_actors,
                                         bool display_progress, bool directed, arma::Col<double> beta_start,
                                         arma::Col<double> beta_end, arma::Col<double> actor_start,
                                         arma::Col<double> actor_end, bool ignore_availability,
                                         arma::Mat<double> train, arma::Mat<double> test, bool relational,
                                         Rcpp::List windows, Rcpp::Nullable<Rcpp::NumericVector> baseline_start,
                                         Rcpp::Nullable<Rcpp::NumericVector> baseline_end) {
  return evaluation::evaluate_model(
      terms, covariates, transformations, n_actors, display_progress, directed,
      evaluation::make_rates(beta_start, beta_end, actor_start, actor_end, baseline_start, baseline_end, relational),
      ignore_availability, std::move(train), test, relational, windows,
      [](auto& model, const arma::Mat<double>& events, const evaluation::Rates& r, double resumed_at) {
        return evaluation::oos_likelihood(model, events, r, resumed_at);
      });
}
