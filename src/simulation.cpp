// simulation: the event loop shared by DEM::sample and REM::sample, and the
// four simulation routines that run it over covariate and baseline periods.
#include "simulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "arguments.h"
#include "dem_model.h"
#include "input_checks.h"
#include "model_builder.h"
#include "model_replay.h"
#include "model_state.h"
#include "rate_state.h"
#include "replay_driver.h"
#include "r_bridge.h"
#include "rem_model.h"
#include "sum_tree.h"
#include "term_engine.h"

Sample_rng::Sample_rng() {
  // One uniform of R's generator on [0, 2^32 - 1], truncated to 32 bits.
  const double u = 4294967295.0 * bridge::runif();
  gen.seed(static_cast<std::uint32_t>(u));
}

double Sample_rng::uniform() {
  const double x1 = static_cast<double>(gen());
  const double x2 = static_cast<double>(gen());
  const double u = (x1 + x2 * 4294967296.0) / 18446744073709551616.0;
  return u < 1.0 ? u : std::nextafter(1.0, 0.0);
}

void check_duration(double duration) {
  if (!std::isfinite(duration) || duration < 0)
    bridge::fail("duration must be a finite number >= 0 (0: no time limit), got " + six_decimals(duration));
}

void check_baseline_times(const arma::Col<double>& times) {
  for (arma::uword i = 0; i < times.n_elem; ++i) {
    if (!std::isfinite(times[i]) || times[i] < 0)
      bridge::fail("baseline change times must be finite and >= 0 (element " + std::to_string(i + 1) + ")");
    if (i > 0 && !(times[i] > times[i - 1]))
      bridge::fail("baseline change times must be strictly increasing (element " + std::to_string(i + 1) + ")");
  }
}

namespace {

const double infinity = std::numeric_limits<double>::infinity();
const double min_total = 1e-15;

// Orders the pending-expiry heap with the earliest time on top.
struct Expires_later {
  bool operator()(const Pending_expiry& a, const Pending_expiry& b) const { return a.time > b.time; }
};

// What the two models' loops differ in, fixed once per sampling call.
struct Loop_setup {
  bool durational;       // events start and end; results carry the event kind
  bool advance_time;     // time-dependent terms are advanced before each event
  arma::Col<double> beta_start, actor_start, beta_end, actor_end;
  const arma::Col<unsigned int>* excluded;  // rows never drawn (block dyads), or null
};

arma::Mat<double> rows_as_matrix(const std::vector<double>& flat, unsigned int n_columns) {
  const arma::uword n = flat.size() / n_columns;
  arma::Mat<double> out(n, n_columns);
  for (arma::uword i = 0; i < n; ++i)
    for (unsigned int c = 0; c < n_columns; ++c) out(i, c) = flat[i * n_columns + c];
  return out;
}

// The sampler's rates: the combined intensities of the rate state in a sum
// tree, excluded rows at 0, updated on the rows each event changes. Rows
// whose combined intensity is not finite are counted for the caution message.
class Sampler_rates : public replay::Consumer {
public:
  Sampler_rates(const Model_state& m, const Loop_setup& s)
      : rates(m.context.current,
              Rate_parameters{s.beta_start, s.actor_start, s.beta_end, s.actor_end, arma::Col<double>(1, arma::fill::zeros),
                              arma::Col<double>(1, arma::fill::zeros)},
              m.ignore_availability, m.context.durational) {
    const arma::uword n_rows = rates.combined_intensity.n_elem;
    excluded.assign(n_rows, 0);
    non_finite.assign(n_rows, 0);
    if (s.excluded != nullptr)
      for (const unsigned int r : *s.excluded) excluded[r] = 1;
    std::vector<double> initial(n_rows);
    for (arma::uword r = 0; r < n_rows; ++r) initial[r] = rate_of(static_cast<unsigned int>(r));
    tree.assign(initial.data(), n_rows);
  }

  void after_events(const replay::Step& step) override {
    rates.update_rows(step.rows);
    tree.update_sorted(step.rows.data(), step.rows.size(), [this](unsigned int r) { return rate_of(r); });
  }

  Sum_Tree tree;
  std::size_t n_non_finite = 0;

private:
  double rate_of(unsigned int r) {
    const double c = rates.combined_intensity[r];
    const std::uint8_t bad = std::isfinite(c) ? 0 : 1;
    n_non_finite += bad;
    n_non_finite -= non_finite[r];
    non_finite[r] = bad;
    return excluded[r] ? 0.0 : c;
  }

  Rate_state rates;
  std::vector<std::uint8_t> excluded, non_finite;
};

// Draws events from the model's combined intensities until `n_events` events
// (0: no count limit, then `cap` limits them), or until `duration` has passed
// (0: no time limit), or until the process dies out. The rates are kept in a
// sum tree updated on the rows an event changes, so a pass costs
// O(changed rows * log dyads) rather than a pass over every dyad. A drawn
// event or a window expiry is one change point of the replay driver.
arma::Mat<double> sample_loop(Model_state& m, const Loop_setup& s, unsigned int n_events, double duration,
                              unsigned int cap) {
  Data_DEM& context = m.context;
  const Current_Stat& table = context.current;
  const unsigned int n_columns = s.durational ? 4 : 3;
  // A count the event table cannot hold fails now, not after hours of drawing.
  if (n_events != 0)
    arguments::check_matrix_size(n_events, n_columns,
                                 "The simulated event table for n_events = " + std::to_string(n_events));
  std::vector<double> out;
  // Room for the expected rows up front (bounded; the buffer grows geometrically beyond).
  out.reserve(static_cast<std::size_t>(std::min(n_events != 0 ? n_events : cap, 1000000u)) * n_columns);
  const double end_time = m.current_time + duration;
  bridge::Progress_bar bar(n_events != 0 ? n_events : 1, m.display_progress);
  // The call's time grid starts at the last processed time, so every time
  // step adds exactly the time since the previous processed time.
  context.initialize_changepoints();
  context.add_changepoints(m.last_processed_time);
  Sample_rng rng;
  Sampler_rates sampler(m, s);
  const unsigned int limit = n_events != 0 ? n_events : cap;
  if (limit == 0) return arma::Mat<double>(0, n_columns);
  const arma::uword n_rows = table.data.n_rows;
  Sum_Tree& rates = sampler.tree;

  std::vector<Pending_expiry>& expiries = m.pending_expiries;
  replay::Driver driver(m, {&sampler}, s.advance_time, replay::Measurements::never);
  std::vector<replay::Event_row> drawn(1);
  unsigned int count = 0;
  while (count < limit) {
    if (n_events == 0 && m.current_time >= end_time) break;
    bridge::check_interrupt();
    if (m.display_progress && n_events != 0) bar.tick();
    if (sampler.n_non_finite > 0 && m.display_progress)
      bridge::print_out("Caution! Some sufficient statistics were infinite ... \n");
    const double gap = expiries.empty() ? infinity : expiries.front().time - m.current_time;
    const double total = rates.total();
    double wait = infinity;
    if (total < min_total) {
      if (expiries.empty()) {
        if (duration > 0) m.current_time = end_time;
        break;
      }
    } else {
      wait = -std::log(std::max(min_total, rng.uniform())) / total;
      if (!(wait >= 0)) wait = 0;  // NaN rates: no meaningful waiting time
    }
    const bool model_event = gap > wait;  // an expiry at the drawn time comes first
    const double t = m.current_time + (model_event ? wait : gap);
    if (duration > 0 && t > end_time) {
      m.current_time = end_time;
      break;
    }
    // The dyad is drawn from the rates in force before the time step: the
    // first positive rate whose cumulative sum reaches u2 * total.
    if (model_event) {
      std::size_t i = rates.find(rng.uniform() * total);
      if (i >= n_rows || !(rates.value(i) > 0)) i = rates.argmax();  // non-finite rates
      const unsigned int row = static_cast<unsigned int>(i);
      const unsigned int sender = table.first_actor[row] + 1, receiver = table.second_actor[row] + 1;
      const unsigned int kind = s.durational && table.row_status(row) != 0 ? kind_end : kind_start;
      drawn[0] = {sender, receiver, kind};
      out.push_back(t);
      out.push_back(sender);
      out.push_back(receiver);
      if (s.durational) out.push_back(kind);
      ++count;
      if (kind == kind_start)
        for (const auto& window : context.window_histories) {
          expiries.push_back({t + context.window_lengths[window.first], sender, receiver,
                              static_cast<unsigned int>(kind_window + window.first)});
          std::push_heap(expiries.begin(), expiries.end(), Expires_later());
        }
    } else {
      std::pop_heap(expiries.begin(), expiries.end(), Expires_later());
      const Pending_expiry e = expiries.back();
      expiries.pop_back();
      drawn[0] = {e.sender, e.receiver, e.kind};
    }
    context.add_changepoints(t);
    m.current_time = t;
    m.last_processed_time = t;
    driver.step(static_cast<unsigned int>(context.changepoints.size() - 1), t, drawn);
  }
  return rows_as_matrix(out, n_columns);
}

// ---- routines ----

void reseed(unsigned int seed) {
  if (seed != 0) bridge::set_seed(seed);
}

bool has_time_indexed_covariate(const Model_spec& spec) {
  for (const Covariate_spec& c : spec.covariates)
    if (c.time_varying()) return true;
  return false;
}

// Measurement times of the time-indexed covariates in (1e-10, bound).
void add_covariate_times(const Model_spec& spec, double bound, std::set<double>& changepoints) {
  for (const Covariate_spec& c : spec.covariates)
    for (const double t : c.times)
      if (t > 1e-10 && t < bound) changepoints.insert(t);
}

// Runs the model once, or, with time-indexed covariates, once per covariate
// period: period i spans c(i)..c(i+1) (the last one up to the duration, or
// open when there is none), under the covariates measured at c(i).
// sample(n, length) runs one period.
template <class Sample>
arma::Mat<double> sample_covariate_periods(Model_state& m, const Model_spec& spec, unsigned int n_events,
                                           double duration, unsigned int cap, unsigned int n_columns,
                                           Sample sample) {
  if (!has_time_indexed_covariate(spec)) return sample(n_events, duration);
  arma::Mat<double> result(0, n_columns);
  if (n_events == 0 && cap == 0) return result;
  std::set<double> changepoints{0.0};
  add_covariate_times(spec, infinity, changepoints);
  const std::vector<double> c(changepoints.begin(), changepoints.end());
  for (std::size_t i = 0; i < c.size(); ++i) {
    const bool last = i + 1 == c.size();
    double end = last ? infinity : c[i + 1];
    if (duration > 0) {
      if (!(duration > m.current_time)) break;
      end = std::min(end, duration);
    }
    m.update_covariates(c[i]);
    const double length = std::isfinite(end) ? end - m.current_time : 0;
    const unsigned int n = n_events != 0 ? n_events - static_cast<unsigned int>(result.n_rows) : 0;
    const arma::Mat<double> piece = sample(n, length);
    if (piece.n_rows > 0) result = arma::join_cols(result, piece);
    const bool done = (duration > 0 && end >= duration) || (n_events != 0 && result.n_rows >= n_events) ||
                      (n_events == 0 && result.n_rows >= cap);
    if (done || last) break;
  }
  return result;
}

// Baseline periods: T with 0 in front when it does not start at 0.
std::vector<double> baseline_table(const arma::Col<double>& times) {
  std::vector<double> T(times.begin(), times.end());
  if (T.empty() || T[0] > 1e-10) T.insert(T.begin(), 0.0);
  return T;
}

// Values per baseline period: 0 in front when there are fewer values than periods.
std::vector<double> baseline_values(const arma::Col<double>& values, std::size_t n_periods) {
  std::vector<double> v(values.begin(), values.end());
  if (v.size() < n_periods) v.insert(v.begin(), 0.0);
  return v;
}

double value_in_period(const std::vector<double>& values, std::size_t k) {
  return values[std::min(k, values.size() - 1)];
}

// beta with b added to its first coefficient, or (b) when beta is empty.
arma::Col<double> with_baseline(const arma::Col<double>& beta, double b) {
  if (beta.is_empty()) return arma::Col<double>{b};
  arma::Col<double> out = beta;
  out[0] += b;
  return out;
}

// Change points of a time-varying run: 0, the baseline change times and the
// covariate times below the duration, and the duration itself.
std::set<double> timevarying_changepoints(const arma::Col<double>& baseline_times, const Model_spec& spec,
                                          double duration) {
  const double bound = duration > 0 ? duration : infinity;
  std::set<double> c{0.0};
  for (const double t : baseline_times)
    if (t < bound) c.insert(t);
  add_covariate_times(spec, bound, c);
  if (duration > 0) c.insert(duration);
  return c;
}

// Runs the model once per period between consecutive change points and files
// each period's events under the baseline period in force at its start.
// sample(k, n, length) runs one period under baseline period k.
template <class Sample>
void sample_baseline_periods(Model_state& m, const std::set<double>& changepoints, const std::vector<double>& T,
                             unsigned int n_events, unsigned int cap, double duration,
                             std::vector<arma::Mat<double>>& filed, Sample sample) {
  const unsigned int limit = n_events != 0 ? n_events : (cap != 0 ? cap : 400000u);
  unsigned int generated = 0;
  const std::vector<double> c(changepoints.begin(), changepoints.end());
  for (std::size_t i = 0; i < c.size(); ++i) {
    const bool last = i + 1 == c.size();
    if (last && !(n_events != 0 && duration == 0)) break;
    m.update_covariates(c[i]);
    std::size_t k = 0;
    while (k + 1 < T.size() && T[k + 1] <= c[i] + 1e-10) ++k;
    const double length = last ? 0 : c[i + 1] - m.current_time;
    const unsigned int n = n_events != 0 ? limit - generated : 0;
    const arma::Mat<double> piece = sample(k, n, length);
    if (piece.n_rows > 0) {
      filed.at(k) = arma::join_cols(filed.at(k), piece);
      generated += piece.n_rows;
    }
    if (generated >= limit) break;
  }
}

const arma::Mat<double> no_events(0, 4);

// Actor effects that carry a baseline too, for the sampling call: the
// baseline as one effect of half its value (which adds its value to every
// dyad) without actor effects, otherwise added to the sender effects (to
// every effect at half its value in an undirected network).
arma::Col<double> with_offset(const arma::Col<double>& actor, double baseline, bool directed) {
  if (baseline == 0) return actor;
  if (actor.is_empty()) return arma::Col<double>{baseline / 2};
  arma::Col<double> out = actor;
  if (directed) out.head(std::min<arma::uword>(out.n_elem, out.n_elem / 2)) += baseline;
  else out += baseline / 2;
  return out;
}

double first_value(const arma::Col<double>& b) { return b.is_empty() ? 0.0 : b[0]; }

}  // namespace

arma::Mat<double> DEM::sample(unsigned int n_events, double duration, arma::Col<double> beta_start,
                              arma::Col<double> beta_end, arma::Col<double> actor_start,
                              arma::Col<double> actor_end, unsigned int cap) {
  const Loop_setup setup{true,
                         state.context.has_current_interaction,
                         std::move(beta_start),
                         std::move(actor_start),
                         std::move(beta_end),
                         std::move(actor_end),
                         nullptr};
  return sample_loop(state, setup, n_events, duration, cap);
}

arma::Mat<double> REM::sample(unsigned int n_events, double duration, arma::Col<double> beta,
                              arma::Col<double> actor_effects, unsigned int cap) {
  const Loop_setup setup{false,
                         false,
                         std::move(beta),
                         std::move(actor_effects),
                         arma::Col<double>(),
                         arma::Col<double>(),
                         blocked && !block_dyads.is_empty() ? &block_dyads : nullptr};
  return sample_loop(state, setup, n_events, duration, cap);
}

arma::Mat<double> simulate_model(const Model_spec& spec, unsigned int n_events, double duration, unsigned int cap,
                                 unsigned int seed) {
  check_duration(duration);
  reseed(seed);
  const Rate_parameters& r = spec.rates;
  if (spec.durational) {
    DEM model = build_dem(spec, no_events);
    const arma::Col<double> actor_start = with_offset(r.actor_start, first_value(r.baseline_start), spec.directed);
    const arma::Col<double> actor_end = with_offset(r.actor_end, first_value(r.baseline_end), spec.directed);
    return sample_covariate_periods(model.state, spec, n_events, duration, cap, 4,
                                    [&](unsigned int n, double length) {
                                      return model.sample(n, length, r.beta_start, r.beta_end, actor_start,
                                                          actor_end, cap);
                                    });
  }
  REM model = build_rem(spec, no_events);
  const arma::Col<double> actor = with_offset(r.actor_start, first_value(r.baseline_start), spec.directed);
  return sample_covariate_periods(model.state, spec, n_events, duration, cap, 3, [&](unsigned int n, double length) {
    return model.sample(n, length, r.beta_start, actor, cap);
  });
}

Simulated_periods simulate_model_periods(const Model_spec& spec, unsigned int n_events, unsigned int cap,
                                         double duration, unsigned int seed) {
  check_duration(duration);
  const arma::Col<double> baseline_times(spec.baseline_times);
  check_baseline_times(baseline_times);
  const Rate_parameters& r = spec.rates;
  const std::set<double> changepoints = timevarying_changepoints(baseline_times, spec, duration);
  const std::vector<double> T = baseline_table(baseline_times);
  const std::vector<double> BS = baseline_values(r.baseline_start, T.size());
  Simulated_periods out;
  if (spec.durational) {
    reseed(seed);
    DEM model = build_dem(spec, no_events);
    const std::size_t n_periods = duration != 0 ? changepoints.size() - 1 : changepoints.size();
    out.filed.assign(n_periods, arma::Mat<double>(0, 4));
    const std::vector<double> BE = baseline_values(r.baseline_end, T.size());
    sample_baseline_periods(model.state, changepoints, T, n_events, cap, duration, out.filed,
                            [&](std::size_t k, unsigned int n, double length) {
                              return model.sample(n, length, with_baseline(r.beta_start, value_in_period(BS, k)),
                                                  with_baseline(r.beta_end, value_in_period(BE, k)), r.actor_start,
                                                  r.actor_end, cap);
                            });
    out.state = model.state.context.current.return_data();
    return out;
  }
  REM model = build_rem(spec, no_events);
  out.filed.assign(T.size(), arma::Mat<double>(0, 3));
  reseed(seed);
  sample_baseline_periods(model.state, changepoints, T, n_events, cap, duration, out.filed,
                          [&](std::size_t k, unsigned int n, double length) {
                            return model.sample(n, length, with_baseline(r.beta_start, value_in_period(BS, k)),
                                                r.actor_start, cap);
                          });
  out.state = model.state.context.current.return_data();
  return out;
}
