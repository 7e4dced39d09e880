// Benchmark of relational simulation: a directed model with inertia,
// reciprocity, two degree terms and a dyadic covariate, simulated for 20,000
// events among n = 100, 300 and 1000 actors. Reports events per second of
// REM::sample, the share of its time spent outside compute_changes and the
// intensity updates (measured by replaying the simulated stream through those
// two calls alone), and events per second of a reference loop that copies,
// sums and cumulatively sums the whole rate vector for every event. Run with
// `make bench-simulate`; build/bench/bench_simulate N runs only n = N.
// The library header (RcppArmadillo) must come before RInside (Rcpp).
#include "model_builder.h"
#include "rate_state.h"
#include "rem_model.h"
#include "simulation.h"
#include "term_engine.h"

#include <RInside.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

const std::vector<std::string> terms = {"inertia", "reciprocity", "degree_out_sender", "degree_in_receiver", "cov"};
const std::vector<std::string> transformations = {"bin", "bin", "log", "log", "identity"};
const arma::Col<double> beta = {0.8, 0.6, 0.2, 0.2, 0.5};

// The covariate of the term "cov".
arma::Mat<double> covariates(unsigned int n) {
  std::mt19937 gen(n);
  std::normal_distribution<double> normal(0, 1);
  arma::Mat<double> x(n, n);
  for (double& v : x) v = normal(gen);
  return x;
}

REM make_model(unsigned int n, const arma::Mat<double>& covs) {
  Model_spec spec = named_model(terms, transformations, n, true, false, true, Window_lengths());
  add_positional_covariate(spec, 4, Covariate_spec{{}, {covs}});
  return build_rem(spec, arma::Mat<double>(0, 4));
}

// Seconds spent in compute_changes and Rate_state::update_rows when the
// stream is replayed on a fresh model, histories recorded as the loop does.
double engine_seconds(unsigned int n, const arma::Mat<double>& covs, const arma::Mat<double>& stream) {
  REM m = make_model(n, covs);
  Data_DEM& context = m.state.context;
  Current_Stat& table = context.current;
  Rate_state rates(table, Rate_parameters{beta, {}, {}, {}, {0}, {0}}, true, false);
  context.initialize_changepoints();
  double seconds = 0;
  for (arma::uword e = 0; e < stream.n_rows; ++e) {
    const unsigned int s = stream(e, 1), r = stream(e, 2);
    context.add_changepoints(stream(e, 0));
    const unsigned int k = context.changepoints.size() - 1;
    const Clock::time_point start = Clock::now();
    const arma::Col<unsigned int> changed = m.state.compute_changes(s, r, k, kind_start);
    rates.update_rows(changed);
    seconds += seconds_since(start);
    context.full_history.add_event(s, r);
  }
  return seconds;
}

// The per-pass O(dyads) loop: copy, sum and cumulatively sum the rate vector,
// then the same engine calls. Returns events per second over n_events events.
double reference_rate(unsigned int n, const arma::Mat<double>& covs, unsigned int n_events) {
  REM m = make_model(n, covs);
  Data_DEM& context = m.state.context;
  Current_Stat& table = context.current;
  Rate_state rates(table, Rate_parameters{beta, {}, {}, {}, {0}, {0}}, true, false);
  context.initialize_changepoints();
  Sample_rng rng(12345);
  double now = 0;
  std::vector<double> cumulative;
  const Clock::time_point start = Clock::now();
  for (unsigned int e = 0; e < n_events; ++e) {
    const arma::Col<double> snapshot = rates.combined_intensity;
    const double total = arma::accu(snapshot);
    now += -std::log(std::max(1e-15, rng.uniform())) / total;
    const arma::Col<double> p = snapshot / total;
    cumulative.resize(p.n_elem);
    std::partial_sum(p.begin(), p.end(), cumulative.begin());
    const double u2 = rng.uniform();
    std::size_t i = std::lower_bound(cumulative.begin(), cumulative.end(), u2) - cumulative.begin();
    if (i == cumulative.size()) i = cumulative.size() - 1;
    const unsigned int s = table.first_actor[i] + 1, r = table.second_actor[i] + 1;
    context.add_changepoints(now);
    const arma::Col<unsigned int> changed = m.state.compute_changes(s, r, e + 1, kind_start);
    rates.update_rows(changed);
    context.full_history.add_event(s, r);
  }
  return n_events / seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  RInside embedded_r(argc, argv);
  const unsigned int only = argc > 1 ? std::atoi(argv[1]) : 0;
  const unsigned int n_events = 20000;
  std::printf("%6s %10s %12s %14s %12s %16s %8s\n", "n", "dyads", "sample s", "events/s", "outside %",
              "reference ev/s", "speedup");
  for (const unsigned int n : {100u, 300u, 1000u}) {
    if (only != 0 && n != only) continue;
    const arma::Mat<double> covs = covariates(n);
    REM m = make_model(n, covs);
    Rcpp::Environment base = Rcpp::Environment::base_env();
    Rcpp::Function set_seed = base["set.seed"];
    set_seed(1);
    Rcpp::RNGScope scope;
    const Clock::time_point start = Clock::now();
    const arma::Mat<double> stream = m.sample(n_events, 0, beta, arma::Col<double>(), 0);
    const double total = seconds_since(start);
    const double engine = engine_seconds(n, covs, stream);
    // The reference loop costs O(dyads) per event: fewer events at large n.
    const unsigned int reference_events = n >= 1000 ? 1000 : (n >= 300 ? 5000 : n_events);
    const double reference = reference_rate(n, covs, reference_events);
    const double rate = stream.n_rows / total;
    std::printf("%6u %10u %12.3f %14.0f %11.1f%% %16.0f %8.1f\n", n, n * (n - 1), total, rate,
                100 * std::max(0.0, total - engine) / total, reference, rate / reference);
  }
  return 0;
}
