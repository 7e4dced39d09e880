// diagnostics: the risk-set designs from R and the recorded sums back to R.
#include "diagnostics.h"

#include <algorithm>
#include <cmath>

#include "arguments.h"
#include "dyad_columns.h"
#include "input_checks.h"
#include "model_builder.h"
#include "model_reader.h"
#include "model_replay.h"
#include "r_bridge.h"
#include "term_engine.h"

namespace {

// Replays the events of a model while recording risk-set sums for several designs, and converts
// between R lists and the C++ structures on both sides of that replay. risk_set_sums reads the
// model description first, because the designs are checked against its term and actor counts, then
// sorts the events, builds the model and replays it. Designs and records are matched by position,
// so the list returned to R has the order of the designs passed in.
std::vector<double> numbers(const Rcpp::List& l, const char* name) {
  return Rcpp::as<std::vector<double>>(l[name]);
}

}  // namespace

// Stops at the first design that breaks a rule, so a result is returned only when the whole list
// has passed.
std::vector<Risk_design> read_risk_designs(const Rcpp::List& designs, std::size_t n_terms, unsigned int n_actors) {
  std::vector<Risk_design> out;
  for (R_xlen_t i = 0; i < designs.size(); ++i) {
    // Tested before the conversion below, since Rcpp::List would coerce a plain vector to a list
    // instead of refusing it.
    if (TYPEOF(designs[i]) != VECSXP) bridge::fail("designs: each design must be a list");
    const Rcpp::List l(designs[i]);
    Risk_design d;
    const std::string risk = Rcpp::as<std::string>(l["risk"]);
    if (risk != "every" && risk != "start" && risk != "end")
      bridge::fail("designs: risk must be \"every\", \"start\" or \"end\", not \"" + risk + "\"");
    d.risk = risk == "start" ? Risk_design::start : risk == "end" ? Risk_design::end : Risk_design::every;
    d.busy = Rcpp::as<bool>(l["busy"]);
    for (const double t : numbers(l, "terms")) {
      // Positions count from 0, so with 3 terms the values 0, 1 and 2 pass. The range is tested
      // before the cast to unsigned, which a negative number would not survive.
      if (!is_whole(t) || t < 0 || t >= static_cast<double>(n_terms))
        bridge::fail("designs: terms must be whole numbers from 0 to the number of terms - 1");
      d.terms.push_back(static_cast<unsigned int>(t));
    }
    d.lo = numbers(l, "lo");
    d.hi = numbers(l, "hi");
    d.beta = numbers(l, "beta");
    d.intercept = Rcpp::as<double>(l["intercept"]);
    d.sender_effect = numbers(l, "sender");
    d.receiver_effect = numbers(l, "receiver");
    d.ranks = Rcpp::as<bool>(l["ranks"]);
    const std::size_t p = d.terms.size();
    if (d.lo.size() != p || d.hi.size() != p || d.beta.size() != p)
      bridge::fail("designs: terms, lo, hi and beta must have one value per design column");
    // Infinite lo and hi values are accepted, unlike an infinite beta.
    for (std::size_t j = 0; j < p; ++j)
      if (std::isnan(d.lo[j]) || std::isnan(d.hi[j]) || !std::isfinite(d.beta[j]))
        bridge::fail("designs: lo and hi must not be NaN and beta must be finite");
    if (!std::isfinite(d.intercept)) bridge::fail("designs: intercept must be finite");
    for (const std::vector<double>* e : {&d.sender_effect, &d.receiver_effect})
      if (!e->empty() && e->size() != n_actors)
        bridge::fail("designs: sender and receiver effects must be empty or hold one value per actor");
    out.push_back(std::move(d));
  }
  return out;
}

namespace {

// The values lie row by row in v while R stores matrices by column, so they are placed by index:
// with p = 3, out(1, 2) takes v[5].
Rcpp::NumericMatrix by_time(const std::vector<double>& v, std::size_t n, std::size_t p) {
  Rcpp::NumericMatrix out(static_cast<int>(n), static_cast<int>(p));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < p; ++j) out(static_cast<int>(i), static_cast<int>(j)) = v[i * p + j];
  return out;
}

}  // namespace

// Both vectors must hold at least n_designs elements, and the p of each design must be the one its
// record was made with, as it sets the row length used to unpack the sums.
Rcpp::List risk_records_list(const std::vector<Risk_record>& records, std::size_t n_designs,
                             const std::vector<Risk_design>& designs) {
  Rcpp::List out(static_cast<R_xlen_t>(n_designs));
  for (std::size_t i = 0; i < n_designs; ++i) {
    const Risk_record& r = records[i];
    const std::size_t p = designs[i].terms.size(), n = r.times.size(), e = r.event_row.size();
    // Positions are copied into doubles and raised by 1, because R counts from 1; the record
    // itself stays unchanged.
    std::vector<double> event_time(r.event_time.begin(), r.event_time.end());
    for (double& t : event_time) t += 1;
    std::vector<double> event_row(r.event_row.begin(), r.event_row.end());
    for (double& t : event_row) t += 1;
    // Each time has p * p values in s2, laid flat in one row of its matrix: a design with 2 terms
    // gives 4 columns. event_x has one row per recorded event instead of one per time.
    out[static_cast<R_xlen_t>(i)] = Rcpp::List::create(
        Rcpp::Named("shift") = r.shift, Rcpp::Named("times") = r.times, Rcpp::Named("s0") = r.s0,
        Rcpp::Named("at_risk") = r.at_risk, Rcpp::Named("s1") = by_time(r.s1, n, p),
        Rcpp::Named("s2") = by_time(r.s2, n, p * p), Rcpp::Named("integral_s0") = r.integral_s0,
        Rcpp::Named("integral_s1") = by_time(r.integral_s1, n, p), Rcpp::Named("ends_before") = r.ends_before,
        Rcpp::Named("ends_at") = r.ends_at, Rcpp::Named("event_time") = event_time,
        Rcpp::Named("event_row") = event_row, Rcpp::Named("event_x") = by_time(r.event_x, e, p),
        Rcpp::Named("event_w") = r.event_w, Rcpp::Named("higher") = r.higher, Rcpp::Named("tied") = r.tied,
        Rcpp::Named("event_sender") = r.event_sender, Rcpp::Named("event_receiver") = r.event_receiver);
  }
  return out;
}

Rcpp::List risk_set_sums(SEXP description, arma::Mat<double> events, double start_time, double closing_time,
                         const Rcpp::List& designs) {
  const Model_spec spec = read_description(description);
  if (events.n_rows == 0) bridge::fail("events: the risk-set replay needs at least one event");
  const std::vector<Risk_design> d = read_risk_designs(designs, spec.terms.size(), spec.n_actors);
  events = sorted_events(std::move(events), spec.n_actors);
  // Takes the state that both model types hold, so one replay serves either. The start index is
  // looked up in the model's own change points and therefore needs the finished model.
  const auto run = [&](Model_state& m) {
    return risk_records_list(replay_risk_sums(m, replay::start_index(m.changepoints, start_time), closing_time, d),
                             d.size(), d);
  };
  if (spec.durational) {
    DEM model = build_dem(spec, std::move(events));
    // The records are turned into an R list before the model goes out of scope.
    return run(model.state);
  }
  REM model = build_rem(spec, std::move(events));
  return run(model.state);
}
