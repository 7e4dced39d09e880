// Benchmark of the held-out evaluation: seconds per test time of both
// routines against one pass over the scores (max plus log-sum-exp of every
// dyad's score), for n = 1000 directed actors (999,000 dyads), 5 terms,
// 10,000 training events and 1,000 test times with one event each, constant
// baseline. Relational stream; a durational one (availability ignored, starts
// and ends) in the same run. Each on the score board and on the sparse scorer
// (the durational stream without its markers, which it leaves to the board).
// Run with `make bench-evaluate`.
// The library header (RcppArmadillo) must come before RInside (Rcpp).
#include "evaluation.h"
#include "sparse_scoring.h"

#include "model_builder.h"
#include "model_replay.h"
#include "dem_model.h"
#include "rem_model.h"

#include <RInside.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> x) {
  std::sort(x.begin(), x.end());
  return x[x.size() / 2];
}

// Relational occurrences at times 1, 2, ... on random dyads.
arma::Mat<double> relational_stream(unsigned int n, unsigned int count, double t0, std::mt19937& rng) {
  std::uniform_int_distribution<unsigned int> actor(1, n);
  arma::Mat<double> ev(count, 4);
  for (unsigned int e = 0; e < count; ++e) {
    const unsigned int s = actor(rng);
    unsigned int r = actor(rng);
    while (r == s) r = actor(rng);
    ev(e, 0) = t0 + e;
    ev(e, 1) = s;
    ev(e, 2) = r;
    ev(e, 3) = 1;
  }
  return ev;
}

// Durational: each event ends one of the ongoing interactions (chance 1/2
// when some are ongoing) or starts one on a random dyad that is not ongoing.
arma::Mat<double> durational_stream(unsigned int n, unsigned int count, double t0, std::mt19937& rng,
                                    std::vector<std::pair<unsigned int, unsigned int>>& ongoing) {
  arma::Mat<double> ev = relational_stream(n, count, t0, rng);
  for (unsigned int e = 0; e < count; ++e) {
    if (!ongoing.empty() && rng() % 2 == 0) {
      const std::size_t k = rng() % ongoing.size();
      ev(e, 1) = ongoing[k].first;
      ev(e, 2) = ongoing[k].second;
      ev(e, 3) = 0;
      ongoing.erase(ongoing.begin() + k);
    } else {
      const auto pair = std::make_pair(static_cast<unsigned int>(ev(e, 1)), static_cast<unsigned int>(ev(e, 2)));
      if (std::find(ongoing.begin(), ongoing.end(), pair) != ongoing.end()) {
        ev(e, 3) = 2;  // a marker: the pair is already ongoing
        continue;
      }
      ongoing.push_back(pair);
    }
  }
  return ev;
}

struct Workload {
  std::vector<std::string> terms;
  std::vector<std::string> transformations;
  unsigned int n;
  arma::Col<double> beta_start, beta_end;
  arma::Mat<double> train, test;
  bool relational;
};

// Seconds of the test replay alone: the model is built once from the
// training events; each timed run replays the test events on a copy of it,
// less a run on a copy with no test events (the set-up: intensities of every
// dyad and the first scores). Best of two runs each.
template <class Model>
void report(const char* label, const Model& built, const Workload& w, double pass) {
  evaluation::Rates rates{w.beta_start, {}, w.beta_end, {}, arma::Col<double>(1, arma::fill::zeros),
                          arma::Col<double>(1, arma::fill::zeros)};
  const double resumed_at = built.changepoints.back();
  const arma::Mat<double> no_test(0, 4);
  auto best_of_two = [&](auto replay) {
    double best = 1e300;
    for (int rep = 0; rep < 2; ++rep) {
      Model m = built;
      const Clock::time_point start = Clock::now();
      replay(m);
      best = std::min(best, seconds_since(start));
    }
    return best;
  };
  const double likelihood_setup = best_of_two([&](Model& m) { evaluation::oos_likelihood(m, no_test, rates, resumed_at); });
  const double likelihood = best_of_two([&](Model& m) { evaluation::oos_likelihood(m, w.test, rates, resumed_at); });
  const double prediction_setup =
      best_of_two([&](Model& m) { evaluation::predictions(m, no_test, rates, 1, resumed_at); });
  const double prediction = best_of_two([&](Model& m) { evaluation::predictions(m, w.test, rates, 1, resumed_at); });
  const double per_likelihood = (likelihood - likelihood_setup) / w.test.n_rows;
  const double per_prediction = (prediction - prediction_setup) / w.test.n_rows;
  std::printf("%s: set-up %.3f s (likelihood), %.3f s (prediction)\n", label, likelihood_setup, prediction_setup);
  std::printf("%s: per test time: likelihood %.1f us (%.3f of a pass), prediction %.1f us (%.3f of a pass)\n",
              label, 1e6 * per_likelihood, per_likelihood / pass, 1e6 * per_prediction, per_prediction / pass);
}

// The sparse scorer on the same workload: each run replays the training
// events on the sparse state and then the test events; the set-up is a run
// without test events. Best of two runs each.
void report_sparse(const char* label, const Model_spec& spec, const Workload& w, double pass) {
  evaluation::Rates rates{w.beta_start, {}, w.beta_end, {}, arma::Col<double>(1, arma::fill::zeros),
                          arma::Col<double>(1, arma::fill::zeros)};
  rates = evaluation::scored_rates(rates, w.relational);
  const arma::Mat<double> no_test(0, 4);
  auto best_of_two = [&](auto run) {
    double best = 1e300;
    for (int rep = 0; rep < 2; ++rep) {
      const Clock::time_point start = Clock::now();
      if (!run()) {
        std::printf("%s: the sparse scorer does not take this workload\n", label);
        return 0.0;
      }
      best = std::min(best, seconds_since(start));
    }
    return best;
  };
  arma::Col<double> loglik;
  std::vector<evaluation::Ranking> rankings;
  const double likelihood_setup =
      best_of_two([&] { return evaluation::sparse_oos_likelihood(spec, w.train, no_test, rates, loglik); });
  const double likelihood =
      best_of_two([&] { return evaluation::sparse_oos_likelihood(spec, w.train, w.test, rates, loglik); });
  const double prediction_setup =
      best_of_two([&] { return evaluation::sparse_predictions(spec, w.train, no_test, rates, 1, rankings); });
  const double prediction =
      best_of_two([&] { return evaluation::sparse_predictions(spec, w.train, w.test, rates, 1, rankings); });
  const double per_likelihood = (likelihood - likelihood_setup) / w.test.n_rows;
  const double per_prediction = (prediction - prediction_setup) / w.test.n_rows;
  std::printf("%s, sparse: set-up %.3f s (likelihood), %.3f s (prediction)\n", label, likelihood_setup,
              prediction_setup);
  std::printf("%s, sparse: per test time: likelihood %.1f us (%.4f of a pass), prediction %.1f us (%.4f of a pass)\n",
              label, 1e6 * per_likelihood, per_likelihood / pass, 1e6 * per_prediction, per_prediction / pass);
}

// Rows without markers (kind 2).
arma::Mat<double> without_markers(const arma::Mat<double>& ev) { return ev.rows(arma::find(ev.col(3) != 2)); }

// The workload's model, without covariates.
Model_spec spec_of(const Workload& w) {
  return named_model(w.terms, w.transformations, w.n, true, !w.relational, true, Window_lengths());
}

}  // namespace

int main(int argc, char** argv) {
  RInside embedded_r(argc, argv);
  const unsigned int n = 1000, n_train = 10000, n_test = 1000;
  std::mt19937 rng(1);

  Workload rem;
  rem.terms = {"inertia", "reciprocity", "general_degree_out_sender", "general_degree_in_receiver",
               "general_count_out_receiver"};
  rem.transformations.assign(rem.terms.size(), "identity");
  rem.n = n;
  rem.beta_start = {0.5, 0.8, 0.05, 0.04, -0.02};
  rem.train = relational_stream(n, n_train, 1, rng);
  rem.test = relational_stream(n, n_test, n_train + 1, rng);
  rem.relational = true;

  // One pass over the scores: max, then log-sum-exp of 999,000 doubles.
  std::vector<double> scores(static_cast<std::size_t>(n) * (n - 1));
  std::normal_distribution<double> normal(0, 1);
  for (double& s : scores) s = normal(rng);
  std::vector<double> passes;
  volatile double sink = 0;
  for (int rep = 0; rep < 21; ++rep) {
    const Clock::time_point start = Clock::now();
    double m = -INFINITY;
    for (const double s : scores) m = std::max(m, s);
    double total = 0;
    for (const double s : scores) total += std::exp(s - m);
    sink = sink + m + std::log(total);
    passes.push_back(seconds_since(start));
  }
  const double pass = median(passes);
  std::printf("one pass over %zu scores (max + log-sum-exp): %.2f ms; target per test time <= %.1f us\n",
              scores.size(), 1e3 * pass, 1e6 * pass / 20);

  {
    REM model = build_rem(spec_of(rem), rem.train);
    replay::build(model.state, 0, model.state.n_changepoints);
    report("relational", model.state, rem, pass);
  }
  report_sparse("relational", spec_of(rem), rem, pass);

  Workload dem = rem;
  std::vector<std::pair<unsigned int, unsigned int>> ongoing;
  dem.terms = {"inertia", "reciprocity", "current_degree_out_sender", "current_degree_in_receiver",
               "general_count_out_receiver"};
  dem.beta_end = {-0.2, 0.1, 0.03, 0.03, 0.01};
  dem.train = durational_stream(n, n_train, 1, rng, ongoing);
  dem.test = durational_stream(n, n_test, n_train + 1, rng, ongoing);
  dem.relational = false;
  DEM model = build_dem(spec_of(dem), dem.train);
  replay::build(model.state, 0, model.state.n_changepoints);
  report("durational", model.state, dem, pass);
  Workload unmarked = dem;
  unmarked.train = without_markers(dem.train);
  unmarked.test = without_markers(dem.test);
  report_sparse("durational", spec_of(dem), unmarked, pass);
  return 0;
}
