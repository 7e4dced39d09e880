// Simulation loop against a direct implementation of the draw procedure: a
// per-pass copy, sequential sum and cumulative sum of the whole rate vector,
// with the engine, history, status and availability calls written out one by
// one. With the same seed of the host's generator both must give the same
// stream, also across consecutive calls on one model, with windows, blocks and
// availability.
#include "dem_model.h"
#include "dyad_columns.h"
#include "model_builder.h"
#include "rate_state.h"
#include "r_bridge.h"
#include "rem_model.h"
#include "simulation.h"
#include "term_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "interrupt_host.h"

namespace {

// Zero rows of four columns: a model built from it starts with an empty history, so every event in
// its stream comes from sampling.
const arma::Mat<double> no_events(0, 4);
const arma::Col<double> none;

// The braced initialisers below fill these fields by position: both start vectors come first, then
// both end vectors. The durational model's sample call takes beta_end before actor_start, so the
// two orders must not be mixed up.
struct Reference_coefficients {
  arma::Col<double> beta_start, actor_start, beta_end, actor_end;
};

// The draw procedure written out on the model's public parts.
// Pending expiries are kept by time in `pending` (the tests avoid equal times).
template <class Model>
arma::Mat<double> reference_sample(Model& m, bool durational, bool ignore_availability,
                                   const arma::Col<unsigned int>& excluded, unsigned int n_events, double duration,
                                   const Reference_coefficients& c,
                                   std::multimap<double, Pending_expiry>& pending) {
  Data_DEM& context = m.context;
  Current_Stat& table = context.current;
  std::vector<std::vector<double>> out;
  // The limit counts from where the model's clock stands, so a second call carries on from the
  // first instead of restarting at zero.
  const double end_time = m.current_time + duration;
  context.initialize_changepoints();
  context.add_changepoints(m.last_processed_time);
  Sample_rng rng;
  Rate_state rates(table, Rate_parameters{c.beta_start, c.actor_start, c.beta_end, c.actor_end, {0}, {0}},
                   durational ? ignore_availability : true, durational);
  // Status and availability changes refresh the combined intensity of their rows at once.
  const auto set_status = [&](unsigned int s, unsigned int r, unsigned int status) {
    // The table is changed first because the refresh recomputes the row from the table's contents.
    table.set_status(s, r, status);
    rates.refresh_combined(arma::Col<unsigned int>{table.find_from_to(s, r)});
  };
  const auto set_available = [&](unsigned int a, bool available) {
    rates.refresh_combined(available ? table.now_avail(a) : table.not_avail(a));
  };
  unsigned int count = 0;
  while (count < n_events) {
    // The copy fixes the rates that held during the wait. Both the total and the later choice of a
    // row use it, although rates may already have been updated for elapsed time by then. Excluded
    // dyads are zeroed here without touching the kept rates.
    std::vector<double> snapshot(rates.combined_intensity.begin(), rates.combined_intensity.end());
    for (const unsigned int r : excluded) snapshot[r] = 0;
    const double gap = pending.empty() ? std::numeric_limits<double>::infinity() : pending.begin()->first - m.current_time;
    double total = 0;
    for (const double v : snapshot) total += v;
    double wait = std::numeric_limits<double>::infinity();
    // With practically no rate left, no event can be drawn: wait stays infinite and the next
    // expiry is processed, or, if none is pending, the clock jumps to the end of the run.
    if (total < 1e-15) {
      if (pending.empty()) {
        m.current_time = end_time;
        break;
      }
    } else {
      // Inverse-transform draw of an exponential waiting time: a uniform of 0.5 with total 2 gives
      // log(2) / 2, about 0.35. The floor of 1e-15 keeps the logarithm finite.
      wait = -std::log(std::max(1e-15, rng.uniform())) / total;
    }
    const double t = m.current_time + std::min(gap, wait);
    // The drawn wait is dropped, but an expiry beyond the limit stays in `pending` for the next
    // call.
    if (t > end_time) {
      m.current_time = end_time;
      break;
    }
    context.add_changepoints(t);
    m.current_time = t;
    m.last_processed_time = t;
    const unsigned int k = context.changepoints.size() - 1;
    if (durational && context.has_current_interaction)
      rates.update_rows(advance_delta_time(context, k, m.object_covariates, m.term_transformations, m.term_functions));
    arma::Col<unsigned int> changed;
    // On a tie the expiry goes first. The second uniform is consumed for events alone, and this
    // order of draws has to match the sampler's for equal seeds to give equal streams.
    if (gap > wait) {
      const double u2 = rng.uniform();
      double cumulative = 0;
      std::size_t i = 0;
      // Picks the first row whose cumulative share reaches u2. With rates 1, 0, 3 the shares are
      // 0.25, 0.25, 1, so u2 = 0.6 selects row 2.
      for (; i < snapshot.size(); ++i) {
        cumulative += snapshot[i] / total;
        if (cumulative >= u2) break;
      }
      // Rounding can leave the final cumulative share just below u2; the last row is then taken.
      if (i == snapshot.size()) i = snapshot.size() - 1;
      const unsigned int s = table.data(i, dyad_col::first_actor), r = table.data(i, dyad_col::second_actor);
      // A dyad with status 1 can only end (kind 0) and one with status 0 can only start (kind 1).
      // Relational events are always kind 1.
      const unsigned int kind = durational ? 1 - table.get_status(s, r) : 1;
      out.push_back({t, double(s), double(r), double(kind)});
      ++count;
      // Runs before the histories and statuses below are altered, so the changes are worked out
      // from the state just before the event.
      changed = compute_changes(s, r, k, kind, context, m.object_covariates, m.term_transformations, m.term_functions,
                                durational ? ignore_availability : true);
      if (kind == 0) {
        context.ongoing_history.exclude_event(s, r);
        set_status(s, r, 0);
        if (!ignore_availability) set_available(s, true), set_available(r, true);
      } else {
        if (durational) context.ongoing_history.add_event(s, r);
        context.full_history.add_event(s, r);
        // Each window schedules its own expiry, with its key coded in the kind. With windows 0
        // (length 2) and 3 (length 0.5), a start at time 4 expires at 6 as kind 10 and at 4.5 as
        // kind 13.
        for (auto& w : context.window_histories) {
          w.second.add_event(s, r);
          const double at = t + context.window_lengths[w.first];
          pending.emplace(at, Pending_expiry{at, s, r, static_cast<unsigned int>(10 + w.first)});
        }
        if (durational) {
          set_status(s, r, 1);
          if (!ignore_availability) set_available(s, false), set_available(r, false);
        }
      }
    } else {
      // Copied by value, because erasing the entry would invalidate a reference. An expiry adds no
      // output row and does not count towards n_events.
      const Pending_expiry e = pending.begin()->second;
      pending.erase(pending.begin());
      changed = compute_changes(e.sender, e.receiver, k, e.kind, context, m.object_covariates, m.term_transformations,
                                m.term_functions, durational ? ignore_availability : true);
      auto w = context.window_histories.find(static_cast<int>(e.kind) - 10);
      if (w != context.window_histories.end()) w->second.exclude_event(e.sender, e.receiver);
    }
    rates.update_rows(changed);
  }
  arma::Mat<double> result(out.size(), durational ? 4 : 3);
  for (std::size_t i = 0; i < out.size(); ++i)
    for (arma::uword j = 0; j < result.n_cols; ++j) result(i, j) = out[i][j];
  return result;
}

// Times may differ by rounding in the summed rates, while actors and kinds must match exactly. A
// failed ASSERT leaves this helper but not the calling test.
void expect_same_stream(const arma::Mat<double>& got, const arma::Mat<double>& want) {
  ASSERT_EQ(got.n_rows, want.n_rows);
  ASSERT_EQ(got.n_cols, want.n_cols);
  for (arma::uword i = 0; i < got.n_rows; ++i) {
    ASSERT_NEAR(got(i, 0), want(i, 0), 1e-9 * (1 + want(i, 0))) << "event " << i;
    for (arma::uword j = 1; j < got.n_cols; ++j) ASSERT_EQ(got(i, j), want(i, j)) << "event " << i;
  }
}

// The dyad tables agree but for the event-flag column, which carries no rate.
void expect_same_table(const Current_Stat& got, const Current_Stat& want) {
  arma::Mat<double> a = got.data, b = want.data;
  a.shed_col(dyad_col::event);
  b.shed_col(dyad_col::event);
  EXPECT_TRUE(arma::approx_equal(a, b, "absdiff", 1e-9));
}

}  // namespace

TEST(Simulation, RelationalStreamMatchesTheDirectProcedure) {
  const unsigned int n = 7;
  arma::Mat<double> x(n, n);
  for (arma::uword i = 0; i < x.n_elem; ++i) x[i] = std::sin(i + 1.0);
  const std::vector<std::string> terms = {"inertia_wt1", "reciprocity", "degree_in_receiver", "cov"};
  const std::vector<std::string> trans = {"identity", "bin", "log", "identity"};
  Model_spec spec = named_model(terms, trans, n, true, false, true, {{0, 1.0}, {1, 2.5}});
  // Position 3 is that of "cov" in the list of terms.
  add_positional_covariate(spec, 3, Covariate_spec{{}, {x}});
  spec.block_labels = {1, 1, 2, 2, 3, 3, 3};
  auto make = [&] { return build_rem(spec, no_events); };
  const arma::Col<double> beta = {0.4, 0.5, 0.3, 0.6};
  REM fast = make(), slow = make();
  // Declared outside the loop so that windows opened in the first call can still expire in the
  // second.
  std::multimap<double, Pending_expiry> pending;
  for (unsigned int call = 0; call < 2; ++call) {
    bridge::set_seed(10 + call);
    const arma::Mat<double> got = fast.sample(700, 1e6, beta, none, 0);
    bridge::set_seed(10 + call);
    const arma::Mat<double> want = reference_sample(slow.state, false, true, slow.block_dyads, 700, 1e6, {beta, none, none, none},
                                                      pending);
    expect_same_stream(got, want);
    EXPECT_NEAR(fast.state.current_time, slow.state.current_time, 1e-9 * slow.state.current_time);
  }
  expect_same_table(fast.state.context.current, slow.state.context.current);
}

TEST(Simulation, DurationalStreamMatchesTheDirectProcedure) {
  const unsigned int n = 6;
  const std::vector<std::string> terms = {"inertia_wt2", "current_interaction", "current_degree_sum"};
  const std::vector<std::string> trans = {"bin", "identity", "identity"};
  for (const bool ignore : {false, true}) {
    const Model_spec spec = named_model(terms, trans, n, false, true, ignore, {{0, 2.0}, {3, 0.5}});
    auto make = [&] { return build_dem(spec, no_events); };
    const Reference_coefficients c{{0.5, 0.2, -0.3}, {0.1}, {-0.4, 0.3, 0.2}, none};
    DEM fast = make(), slow = make();
    std::multimap<double, Pending_expiry> pending;
    // Two calls continue one process; the second is limited by time.
    for (unsigned int call = 0; call < 2; ++call) {
      // The first call is bounded by its 600 events, as its duration is huge; the second has a
      // count far too high to matter within 15 time units.
      const unsigned int n_events = call == 0 ? 600 : 100000;
      const double duration = call == 0 ? 1e6 : 15;
      bridge::set_seed(20 + call);
      const arma::Mat<double> got = fast.sample(n_events, duration, c.beta_start, c.beta_end, c.actor_start, none, 0);
      bridge::set_seed(20 + call);
      const arma::Mat<double> want = reference_sample(slow.state, true, ignore, {}, n_events, duration, c, pending);
      expect_same_stream(got, want);
    }
    expect_same_table(fast.state.context.current, slow.state.context.current);
  }
}

TEST(Simulation, UserInterruptEndsTheRunAndTheNextRunWorks) {
  const Interrupt_host host;
  Model_spec spec = named_model({"inertia"}, {"identity"}, 4, true, false, true, {});
  spec.rates.beta_start = {0.1};
  // One interrupt is queued: the first run must consume it and throw, leaving zero, so that the
  // same spec then yields all 50 events.
  interrupts_pending() = 1;
  EXPECT_THROW(simulate_model(spec, 50, 0, 0, 3), Interrupted);
  EXPECT_EQ(interrupts_pending(), 0);
  EXPECT_EQ(simulate_model(spec, 50, 0, 0, 3).n_rows, 50u);
}
