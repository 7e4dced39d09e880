// risk_sums: the risk-set sums of a rate model, kept up to date row by row.
#include "risk_sums.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "dyad_columns.h"
#include "r_bridge.h"
#include "replay_driver.h"
#include "term_engine.h"

namespace {

// Subtracting rows' contributions loses precision in proportion to the rate
// mass taken out; past this multiple of the current total the sums are
// recomputed exactly from the rows (relative error stays near 1e-12).
const double max_removed_ratio = 1e4;

}  // namespace

// The sums start at zero with no row at risk, so refresh_all has to run before anything is
// recorded. The member order matters: design takes over d first, and the vectors after it are
// sized from design and n_rows. x is one flat block holding row r's values at r * p() to r * p() +
// p() - 1.
Risk_set_sums::Risk_set_sums(Risk_design d, const Current_Stat& table)
    : design(std::move(d)),
      n_rows(table.data.n_rows),
      risk(n_rows, 0),
      w(n_rows, 0.0),
      x(n_rows * design.terms.size(), 0.0),
      since(n_rows, 0.0),
      s1(design.terms.size(), 0.0),
      s2(design.terms.size() * design.terms.size(), 0.0),
      pending_s1(design.terms.size(), 0.0),
      tree(design.ranks ? n_rows : 0) {}

// Reads the table as it stands at the call, while risk[row] keeps the answer for the row's current
// interval. The two may differ between a change in the table and the row's renewal.
bool Risk_set_sums::at_risk(const Current_Stat& table, unsigned int row) const {
  const arma::Mat<double>& d = table.data;
  switch (design.risk) {
    case Risk_design::every:
      return true;
    case Risk_design::start:
      return d.at(row, dyad_col::status) == 0 &&
             (!design.busy || (d.at(row, dyad_col::first_available) == 1 && d.at(row, dyad_col::second_available) == 1));
    case Risk_design::end:
      return d.at(row, dyad_col::status) == 1;
  }
  return false;
}

// The value comes back without the shift taken off: refresh_all picks the shift from these values
// and set_row subtracts it. Periods are tested at the interval's start. With columns on [-inf, 10)
// and [10, inf), a row renewed at 10 uses the second beta, while one renewed at 8 keeps the first
// until its next renewal.
double Risk_set_sums::eta(const Current_Stat& table, unsigned int row, double t) const {
  const arma::Mat<double>& d = table.data;
  double e = design.intercept;
  for (std::size_t j = 0; j < p(); ++j)
    if (design.lo[j] <= t && t < design.hi[j]) e += design.beta[j] * d.at(row, dyad_col::term(design.terms[j]));
  if (!design.sender_effect.empty())
    e += design.sender_effect[static_cast<std::size_t>(d.at(row, dyad_col::first_actor)) - 1];
  if (!design.receiver_effect.empty())
    e += design.receiver_effect[static_cast<std::size_t>(d.at(row, dyad_col::second_actor)) - 1];
  return e;
}

// Works from the stored risk, w and x, so a row must be taken out with sign -1 before set_row
// overwrites them and put back with sign 1 afterwards.
void Risk_set_sums::add(unsigned int row, double sign) {
  if (!risk[row]) return;
  n_at_risk += sign;
  const double wr = w[row];
  // A row at risk with rate 0 counts in n_at_risk but has nothing to add to the sums.
  if (wr == 0) return;
  s0 += sign * wr;
  if (sign < 0) removed += wr;
  const double* xr = &x[row * p()];
  const std::size_t k = p();
  for (std::size_t a = 0; a < k; ++a) {
    const double wa = sign * wr * xr[a];
    s1[a] += wa;
    // Fills the upper triangle of S2. With two columns, entries 0, 1 and 3 are kept up and entry 2
    // stays 0; record_events mirrors it.
    for (std::size_t b = a; b < k; ++b) s2[a * k + b] += wa * xr[b];
  }
}

void Risk_set_sums::set_row(const Current_Stat& table, unsigned int row, double t) {
  // A row changed by a covariate and then by an event at the same time is renewed twice there. The
  // second renewal finds since equal to t and counts no further end.
  if (risk[row] && t > since[row]) ends_now += 1;
  since[row] = t;
  risk[row] = at_risk(table, row) ? 1 : 0;
  double* xr = &x[row * p()];
  for (std::size_t j = 0; j < p(); ++j)
    xr[j] = design.lo[j] <= t && t < design.hi[j] ? table.data.at(row, dyad_col::term(design.terms[j])) : 0.0;
  if (!risk[row]) {
    w[row] = 0;
    return;
  }
  const double e = eta(table, row, t);
  // An infinite or undefined predictor becomes rate 0, because an infinity added to a running sum
  // could not be subtracted again.
  w[row] = std::isfinite(e) ? std::exp(e - out.shift) : 0.0;
}

void Risk_set_sums::renew_row(const Current_Stat& table, unsigned int row, double t) {
  // The tree is keyed by rate, so the old entry goes before set_row changes w[row].
  if (design.ranks && tree.contains(row)) tree.erase(row);
  set_row(table, row, t);
  if (design.ranks && risk[row]) tree.insert(row, w[row]);
}

void Risk_set_sums::recompute() {
  s0 = n_at_risk = removed = 0;
  std::fill(s1.begin(), s1.end(), 0.0);
  std::fill(s2.begin(), s2.end(), 0.0);
  for (unsigned int row = 0; row < n_rows; ++row) add(row, 1);
  removed = 0;
}

void Risk_set_sums::refresh_all(const Current_Stat& table, double t) {
  if (!started) {
    // The largest linear predictor at the start keeps the rates in range.
    double top = -std::numeric_limits<double>::infinity();
    for (unsigned int row = 0; row < n_rows; ++row)
      if (at_risk(table, row)) {
        const double e = eta(table, row, t);
        if (std::isfinite(e)) top = std::max(top, e);
      }
    // Predictors 2, 5 and -inf give shift 5 and first rates exp(-3), 1 and 0. The shift then stays
    // fixed, since sums from different times must share one scale.
    out.shift = std::isfinite(top) ? top : 0.0;
    started = true;
    now = t;
  }
  for (unsigned int row = 0; row < n_rows; ++row) renew_row(table, row, t);
  recompute();
}

void Risk_set_sums::update_rows(const Current_Stat& table, const std::vector<unsigned int>& rows, double t) {
  for (const unsigned int row : rows) {
    add(row, -1);
    renew_row(table, row, t);
    add(row, 1);
  }
  // n_at_risk moves in whole steps and is exact, so it shows an empty risk set even when s0 still
  // holds a rounding remainder.
  if (n_at_risk <= 0) {
    s0 = n_at_risk = removed = 0;
    std::fill(s1.begin(), s1.end(), 0.0);
    std::fill(s2.begin(), s2.end(), 0.0);
  } else if (removed > max_removed_ratio * s0) {
    recompute();
  }
}

void Risk_set_sums::advance(double t) {
  // Intervals that ended at the previous time are counted once it is over.
  if (!out.times.empty() && out.times.back() == now) out.ends_at.back() += ends_now;
  ends += ends_now;
  ends_now = 0;
  // The sums are constant between change points, so each stretch adds a rectangle: s0 = 2 from
  // time 3 to 5 adds 4. A second call at the same time adds nothing.
  const double dt = t - now;
  if (dt > 0) {
    pending_s0 += s0 * dt;
    for (std::size_t j = 0; j < p(); ++j) pending_s1[j] += s1[j] * dt;
  }
  now = t;
}

void Risk_set_sums::count_ranks(double wr) {
  out.higher.push_back(static_cast<double>(tree.count_above(wr)));
  out.tied.push_back(static_cast<double>(tree.count_equal(wr)));
}

void Risk_set_sums::record_events(double t, const std::vector<unsigned int>& rows) {
  if (rows.empty()) return;
  // Brings the integrals and the count of ended intervals up to t before they are stored; the
  // stored ends therefore exclude those that end at t itself.
  advance(t);
  const std::size_t k = p();
  out.times.push_back(t);
  out.s0.push_back(s0);
  out.at_risk.push_back(n_at_risk);
  out.s1.insert(out.s1.end(), s1.begin(), s1.end());
  for (std::size_t a = 0; a < k; ++a)
    for (std::size_t b = 0; b < k; ++b) out.s2.push_back(a <= b ? s2[a * k + b] : s2[b * k + a]);
  out.integral_s0.push_back(pending_s0);
  out.integral_s1.insert(out.integral_s1.end(), pending_s1.begin(), pending_s1.end());
  pending_s0 = 0;
  std::fill(pending_s1.begin(), pending_s1.end(), 0.0);
  out.ends_before.push_back(ends);
  out.ends_at.push_back(0);
  std::vector<unsigned int> sorted(rows);
  std::stable_sort(sorted.begin(), sorted.end());
  for (const unsigned int row : sorted) {
    out.event_time.push_back(out.times.size() - 1);
    out.event_row.push_back(row);
    out.event_x.insert(out.event_x.end(), x.begin() + row * k, x.begin() + (row + 1) * k);
    out.event_w.push_back(w[row]);
    if (design.ranks) count_ranks(w[row]);
  }
}

void Risk_set_sums::finish(double closing) {
  advance(closing);
  // Every interval at risk ends at the closing time.
  double open = 0;
  for (unsigned int row = 0; row < n_rows; ++row) open += risk[row] && closing > since[row];
  if (!out.times.empty()) {
    if (out.times.back() == closing) out.ends_at.back() += open;
    // The stretch after the last event time has no later record to go to, so it joins the last
    // one.
    out.integral_s0.back() += pending_s0;
    for (std::size_t j = 0; j < p(); ++j) out.integral_s1[out.integral_s1.size() - p() + j] += pending_s1[j];
  }
  pending_s0 = 0;
  std::fill(pending_s1.begin(), pending_s1.end(), 0.0);
}

namespace {

// The risk-set sums as a reader of the replay: the events of a change point
// are recorded against the sums in force just before its time (every row
// changed there ends its interval at it), then the changed rows renew theirs.
class Risk_consumer : public replay::Consumer {
public:
  Risk_consumer(std::vector<Risk_set_sums>& sums, const std::vector<Risk_design>& designs)
      : sums(sums), designs(designs) {}

  void before_events(const replay::Step& step) override {
    const Current_Stat& table = step.state.context.current;
    starts.clear();
    ends.clear();
    for (const replay::Event_row& e : step.events) {
      if (e.kind != kind_start && e.kind != kind_end) continue;
      (e.kind == kind_start ? starts : ends).push_back(table.find_from_to(e.sender, e.receiver));
    }
    for (std::size_t i = 0; i < sums.size(); ++i) {
      // The table already holds this time's step and covariates, but the sums still rest on the
      // values stored earlier. Recording must therefore precede update_rows, or events would be
      // compared with rates from after the change.
      sums[i].advance(step.time);
      sums[i].record_events(step.time, designs[i].risk == Risk_design::end ? ends : starts);
      sums[i].update_rows(table, step.fresh, step.time);
    }
  }

  void after_events(const replay::Step& step) override {
    for (Risk_set_sums& s : sums) s.update_rows(step.state.context.current, step.fresh, step.time);
  }

private:
  std::vector<Risk_set_sums>& sums;
  const std::vector<Risk_design>& designs;
  std::vector<unsigned int> starts, ends;
};

}  // namespace

std::vector<Risk_record> replay_risk_sums(Model_state& m, unsigned int start, double closing,
                                          const std::vector<Risk_design>& designs) {
  const unsigned int to = m.n_changepoints;
  if (start > to) start = to;
  // The history is replayed without a consumer; refresh_all then takes the resulting table as its
  // starting point.
  replay::build(m, 0, start);
  const Current_Stat& table = m.context.current;
  // With start = 3 the first intervals open at the time of change point 2, the last one replayed
  // as history.
  const double time0 = start == 0 ? 0.0 : m.changepoints.at(start - 1);
  std::vector<Risk_set_sums> sums;
  sums.reserve(designs.size());
  for (const Risk_design& d : designs) {
    sums.emplace_back(d, table);
    sums.back().refresh_all(table, time0);
  }
  bridge::Progress_bar bar(std::max(1u, to - start), m.display_progress);
  Risk_consumer consumer(sums, designs);
  replay::Driver(m, {&consumer}).replay(start, to, &bar);
  const double last = to > 0 ? m.changepoints[to - 1] : time0;
  std::vector<Risk_record> out;
  for (Risk_set_sums& s : sums) {
    s.finish(std::max(closing, last));
    out.push_back(s.record());
    Risk_record& r = out.back();
    // Row numbers are turned into actors here because the sums know rows alone.
    for (const unsigned int row : r.event_row) {
      r.event_sender.push_back(table.data.at(row, dyad_col::first_actor));
      r.event_receiver.push_back(table.data.at(row, dyad_col::second_actor));
    }
  }
  return out;
}
