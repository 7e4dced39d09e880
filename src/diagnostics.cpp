// diagnostics: the replay of risk-set sums and its conversions.
#include "diagnostics.h"

#include <algorithm>

#include "arguments.h"
#include "dyad_columns.h"
#include "model_replay.h"
#include "r_bridge.h"
#include "term_engine.h"

std::vector<Risk_record> replay_risk_sums(Model_state& m, unsigned int start, double closing,
                                          const std::vector<Risk_design>& designs) {
  const unsigned int to = m.n_changepoints;
  if (start > to) start = to;
  replay::build(m, 0, start);
  const Current_Stat& table = m.context.current;
  const double time0 = start == 0 ? 0.0 : m.changepoints.at(start - 1);
  std::vector<Risk_set_sums> sums;
  sums.reserve(designs.size());
  for (const Risk_design& d : designs) {
    sums.emplace_back(d, table);
    sums.back().refresh_all(table, time0);
  }
  bridge::Progress_bar bar(std::max(1u, to - start), m.display_progress);
  replay::Changes changes{true, {}, {}};
  std::vector<unsigned int> starts, ends;
  const arma::Mat<double>& events = m.events;
  for (unsigned int k = start; k < to; ++k) {
    bar.tick();
    const double t = m.changepoints[k];
    // The events of this time end their dyads' intervals: recorded against
    // the sums in force just before t.
    starts.clear();
    ends.clear();
    for (arma::uword e = replay::first_event_at(events, t); e < events.n_rows && events(e, 0) == t; ++e) {
      const unsigned int kind = static_cast<unsigned int>(events(e, 3));
      if (kind != kind_start && kind != kind_end) continue;
      const unsigned int row = table.find_from_to(static_cast<unsigned int>(events(e, 1)),
                                                  static_cast<unsigned int>(events(e, 2)));
      (kind == kind_start ? starts : ends).push_back(row);
    }
    for (std::size_t i = 0; i < sums.size(); ++i) {
      sums[i].advance(t);
      sums[i].record_events(t, designs[i].risk == Risk_design::end ? ends : starts);
    }
    replay::apply_changepoint(m, k, changes);
    sort_distinct_rows(changes.rows);
    for (Risk_set_sums& s : sums) s.update_rows(table, changes.rows, t);
    replay::clear_event_flags(m.context.current, changes);
  }
  const double last = to > 0 ? m.changepoints[to - 1] : time0;
  std::vector<Risk_record> out;
  for (Risk_set_sums& s : sums) {
    s.finish(std::max(closing, last));
    out.push_back(s.record());
    Risk_record& r = out.back();
    for (const unsigned int row : r.event_row) {
      r.event_sender.push_back(table.data.at(row, dyad_col::first_actor));
      r.event_receiver.push_back(table.data.at(row, dyad_col::second_actor));
    }
  }
  return out;
}

namespace {

std::vector<double> numbers(const Rcpp::List& l, const char* name) {
  return Rcpp::as<std::vector<double>>(l[name]);
}

}  // namespace

std::vector<Risk_design> read_risk_designs(const Rcpp::List& designs) {
  std::vector<Risk_design> out;
  for (R_xlen_t i = 0; i < designs.size(); ++i) {
    const Rcpp::List l(designs[i]);
    Risk_design d;
    const std::string risk = Rcpp::as<std::string>(l["risk"]);
    d.risk = risk == "start" ? Risk_design::start : risk == "end" ? Risk_design::end : Risk_design::every;
    d.busy = Rcpp::as<bool>(l["busy"]);
    for (const double t : numbers(l, "terms")) d.terms.push_back(static_cast<unsigned int>(t));
    d.lo = numbers(l, "lo");
    d.hi = numbers(l, "hi");
    d.beta = numbers(l, "beta");
    d.intercept = Rcpp::as<double>(l["intercept"]);
    d.sender_effect = numbers(l, "sender");
    d.receiver_effect = numbers(l, "receiver");
    d.ranks = Rcpp::as<bool>(l["ranks"]);
    const std::size_t p = d.terms.size();
    if (d.lo.size() != p || d.hi.size() != p || d.beta.size() != p)
      bridge::fail("internal error: a risk design's columns, periods and coefficients differ in length");
    out.push_back(std::move(d));
  }
  return out;
}

namespace {

Rcpp::NumericMatrix by_time(const std::vector<double>& v, std::size_t n, std::size_t p) {
  Rcpp::NumericMatrix out(static_cast<int>(n), static_cast<int>(p));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < p; ++j) out(static_cast<int>(i), static_cast<int>(j)) = v[i * p + j];
  return out;
}

}  // namespace

Rcpp::List risk_records_list(const std::vector<Risk_record>& records, std::size_t n_designs,
                             const std::vector<Risk_design>& designs) {
  Rcpp::List out(static_cast<R_xlen_t>(n_designs));
  for (std::size_t i = 0; i < n_designs; ++i) {
    const Risk_record& r = records[i];
    const std::size_t p = designs[i].terms.size(), n = r.times.size(), e = r.event_row.size();
    std::vector<double> event_time(r.event_time.begin(), r.event_time.end());
    for (double& t : event_time) t += 1;
    std::vector<double> event_row(r.event_row.begin(), r.event_row.end());
    for (double& t : event_row) t += 1;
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
