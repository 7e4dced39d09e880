// stream_routines: reads the arguments of a stream pass and hands back its totals.
#include "stream_routines.h"

#include <cmath>
#include <stdexcept>

#include "model_reader.h"
#include "r_bridge.h"
#include "stream_likelihood.h"

namespace {

// The rate model of a stream routine's arguments; fails naming the argument.
Stream_model read_stream_model(SEXP description, SEXP columns, SEXP roles, bool intercept, const std::string& risk) {
  if (risk != "every" && risk != "start" && risk != "end")
    bridge::fail("risk must be \"every\", \"start\" or \"end\", not \"" + risk + "\"");
  const Stream_risk at_risk = risk == "start" ? Stream_risk::start : risk == "end" ? Stream_risk::end : Stream_risk::every;
  const Model_spec spec = read_description(description, true);
  if (TYPEOF(roles) != STRSXP || static_cast<std::size_t>(Rf_xlength(roles)) != spec.terms.size())
    bridge::fail("roles must be a character vector with one entry per term");
  if (TYPEOF(columns) != REALSXP && TYPEOF(columns) != INTSXP) bridge::fail("columns must be term numbers");
  std::vector<unsigned int> cols;
  for (const double c : Rcpp::as<std::vector<double>>(columns)) {
    if (!(c >= 1 && c <= static_cast<double>(spec.terms.size()) && c == std::floor(c)))
      bridge::fail("columns must be term numbers from 1 to " + std::to_string(spec.terms.size()));
    cols.push_back(static_cast<unsigned int>(c) - 1);
  }
  try {
    return stream_model(spec, cols, Rcpp::as<std::vector<std::string>>(roles), intercept, at_risk);
  } catch (const std::invalid_argument& e) {
    bridge::fail(e.what());
  }
}

}  // namespace

Rcpp::List stream_pass(SEXP description, SEXP columns, SEXP roles, bool intercept, const std::string& risk,
                       arma::Mat<double> events,
                       double history_end, double end_time, arma::Col<double> beta, const std::string& likelihood,
                       bool progress, SEXP scored_time) {
  if (likelihood != "interval" && likelihood != "ordinal")
    bridge::fail("likelihood must be \"interval\" or \"ordinal\", not \"" + likelihood + "\"");
  if (!std::isfinite(history_end) || !std::isfinite(end_time) || history_end < 0 || end_time <= history_end)
    bridge::fail("history_end and end_time must be finite with 0 <= history_end < end_time");
  for (const double b : beta)
    if (!std::isfinite(b)) bridge::fail("beta must be finite");
  if (TYPEOF(scored_time) != REALSXP && TYPEOF(scored_time) != INTSXP && scored_time != R_NilValue)
    bridge::fail("scored must be NULL or a numeric vector of (from, to) pairs");
  const std::vector<double> scored =
      scored_time == R_NilValue ? std::vector<double>() : Rcpp::as<std::vector<double>>(scored_time);
  if (scored.size() % 2) bridge::fail("scored must hold (from, to) pairs");
  for (std::size_t k = 0; k < scored.size(); k += 2)
    if (!std::isfinite(scored[k]) || !std::isfinite(scored[k + 1]) || scored[k] >= scored[k + 1] ||
        (k > 0 && scored[k] < scored[k - 1]))
      bridge::fail("scored must be finite, ascending, disjoint (from, to) pairs with from < to");
  const Stream_model model = read_stream_model(description, columns, roles, intercept, risk);
  try {
    if (beta.n_elem != model.columns.size())
      bridge::fail("beta must have " + std::to_string(model.columns.size()) + " values, one per column");
    check_stream_events(model, events, end_time);
    const Stream_totals t = stream_likelihood(model, events, history_end, end_time, beta, likelihood == "ordinal", progress,
                                              scored);
    return Rcpp::List::create(Rcpp::Named("loglik") = t.loglik, Rcpp::Named("score") = Rcpp::wrap(t.score),
                              Rcpp::Named("information") = Rcpp::wrap(t.information),
                              Rcpp::Named("event_sums") = Rcpp::wrap(t.event_sums),
                              Rcpp::Named("integral") = t.integral, Rcpp::Named("integral_x") = Rcpp::wrap(t.integral_x),
                              Rcpp::Named("events") = t.events, Rcpp::Named("exposure") = t.exposure,
                              Rcpp::Named("stored_dyads") = t.stored_dyads, Rcpp::Named("rebuilds") = t.rebuilds);
  } catch (const std::invalid_argument& e) {
    bridge::fail(e.what());
  }
}

Rcpp::NumericMatrix case_control_pass(SEXP description, SEXP columns, SEXP roles, bool intercept,
                                      const std::string& risk, arma::Mat<double> events, double history_end,
                                      double end_time, const Case_control_settings& settings) {
  if (!std::isfinite(history_end) || !std::isfinite(end_time) || history_end < 0 || end_time <= history_end)
    bridge::fail("history_end and end_time must be finite with 0 <= history_end < end_time");
  const Stream_model model = read_stream_model(description, columns, roles, intercept, risk);
  try {
    check_stream_events(model, events, end_time);
    Rcpp::NumericMatrix out = Rcpp::wrap(case_control_rows(model, events, history_end, end_time, settings));
    std::vector<std::string> names = {"replicate", "stratum", "time", "sender", "receiver", "case", "weight", "span",
                                      "at_risk", "group", "set_weight"};
    for (const Stream_column& c : model.columns) names.push_back(c.label);
    Rcpp::colnames(out) = Rcpp::wrap(names);
    return out;
  } catch (const std::invalid_argument& e) {
    bridge::fail(e.what());
  }
}
