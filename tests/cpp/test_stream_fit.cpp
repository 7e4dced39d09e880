// The streaming fit's pieces against brute force over every dyad: the
// factorised risk-set sums after random events and covariate changes
// (including rates that jump by e^30, the exact re-summation path), and the
// log-likelihood, score and information of one pass against a replay that
// sums over all dyads at every change point; cutting the stream into more
// change points leaves them unchanged.
#include "coded_column.h"
#include "dyad_index.h"
#include "factorised_sums.h"
#include "ongoing_sums.h"
#include "partner_lists.h"
#include "sparse_network.h"
#include "stream_checkpoint.h"
#include "stream_features.h"
#include "stream_likelihood.h"
#include "stream_model.h"
#include "stream_state.h"
#include "undirected_sums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

const unsigned int n_actors = 9;

Stream_column column(Column_side side, Column_source source, Transformation f = Transformation::identity) {
  Stream_column c;
  c.side = side;
  c.source = source;
  c.transformation = f;
  return c;
}

// Intercept, log out-degree of the sender, in-count of the receiver, inertia
// in window 1, log reciprocity, a sender attribute and a dyadic covariate
// (both measured twice).
Stream_model test_model() {
  Stream_model m;
  m.n_actors = n_actors;
  m.window_lengths = {3.0};
  m.columns.push_back(column(Column_side::sender, Column_source::constant));
  Stream_column c = column(Column_side::sender, Column_source::actor_history, Transformation::log);
  c.quantity = Actor_quantity::out_degree;
  m.columns.push_back(c);
  c = column(Column_side::receiver, Column_source::actor_history);
  c.quantity = Actor_quantity::in_count;
  m.columns.push_back(c);
  c = column(Column_side::dyad, Column_source::dyad_history);
  c.history = 1;
  m.columns.push_back(c);
  c = column(Column_side::dyad, Column_source::dyad_history, Transformation::recip);
  c.reverse = true;
  m.columns.push_back(c);
  std::mt19937 rng(4);
  std::normal_distribution<double> z;
  Covariate_spec attribute, dyadic;
  attribute.times = dyadic.times = {0.0, 5.0};
  for (int k = 0; k < 2; ++k) {
    arma::Mat<double> a(n_actors, n_actors), d(n_actors, n_actors, arma::fill::zeros);
    for (unsigned int s = 0; s < n_actors; ++s) {
      const double v = z(rng);
      a.row(s).fill(v);
      for (unsigned int r = 0; r < n_actors; ++r)
        if (rng() % 3 == 0) d(s, r) = z(rng);
    }
    attribute.values.push_back(a);
    dyadic.values.push_back(d);
  }
  m.covariates = {attribute, dyadic};
  c = column(Column_side::sender, Column_source::covariate);
  c.covariate = 0;
  m.columns.push_back(c);
  c = column(Column_side::dyad, Column_source::covariate);
  c.covariate = 1;
  m.columns.push_back(c);
  return m;
}

struct Moments {
  long double s0 = 0;
  std::vector<long double> s1, s2;
};

// Every dyad (default) or those the predicate puts at risk.
template <typename At_risk>
Moments brute(const Stream_features& f, const arma::Col<double>& beta, At_risk at_risk);

Moments brute(const Stream_features& f, const arma::Col<double>& beta) {
  return brute(f, beta, [](unsigned int, unsigned int) { return true; });
}

// Calls visit(s, r, w, x) for every dyad (s, r) at risk with its rate w = exp(b'x).
template <typename At_risk, typename Visit>
void each_dyad(const Stream_features& f, const arma::Col<double>& beta, At_risk at_risk, Visit visit) {
  const std::size_t p = f.n_columns(), q = f.dyad_columns().size();
  std::vector<double> A(p), B(p), D(q), x(p), unused(p);
  for (unsigned int s = 0; s < n_actors; ++s)
    for (unsigned int r = 0; r < n_actors; ++r) {
      if (s == r || !at_risk(s, r)) continue;
      f.actor(s, A.data(), unused.data());
      f.actor(r, unused.data(), B.data());
      f.dyad(s, r, D.data());
      for (std::size_t j = 0; j < p; ++j) x[j] = A[j] + B[j];
      for (std::size_t k = 0; k < q; ++k) x[f.dyad_columns()[k]] += D[k];
      long double eta = 0;
      for (std::size_t j = 0; j < p; ++j) eta += beta[j] * x[j];
      visit(s, r, std::exp(eta), x);
    }
}

template <typename At_risk>
Moments brute(const Stream_features& f, const arma::Col<double>& beta, At_risk at_risk) {
  const std::size_t p = f.n_columns();
  Moments b;
  b.s1.assign(p, 0);
  b.s2.assign(p * p, 0);
  each_dyad(f, beta, at_risk, [&](unsigned int, unsigned int, long double w, const std::vector<double>& x) {
    b.s0 += w;
    for (std::size_t i = 0; i < p; ++i) {
      b.s1[i] += w * x[i];
      for (std::size_t j = 0; j < p; ++j) b.s2[i + j * p] += w * x[i] * x[j];
    }
  });
  return b;
}

// Random events among the actors, with their window expiries (kind 11) and a
// cut (kind 3) now and then; ascending times with ties.
arma::Mat<double> random_events(unsigned int count, unsigned int seed, double window) {
  std::mt19937 rng(seed);
  std::vector<std::array<double, 4>> rows;
  double t = 0;
  for (unsigned int k = 0; k < count; ++k) {
    if (rng() % 4) t += (rng() % 100) / 100.0;
    const unsigned int s = 1 + rng() % n_actors;
    unsigned int r = 1 + rng() % (n_actors - 1);
    if (r >= s) ++r;
    rows.push_back({t, double(s), double(r), 1});
    rows.push_back({t + window, double(s), double(r), 11});
    if (rng() % 10 == 0) rows.push_back({t + 0.5, 1, 2, 3});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const std::array<double, 4>& a, const std::array<double, 4>& b) {
    if (a[0] != b[0]) return a[0] < b[0];
    return (a[3] == 1 ? 0 : a[3] >= 10 ? 1 : 2) < (b[3] == 1 ? 0 : b[3] >= 10 ? 1 : 2);
  });
  arma::Mat<double> ev(rows.size(), 4);
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (int j = 0; j < 4; ++j) ev(i, j) = rows[i][j];
  return ev;
}

void expect_moments(const Stream_sums& sums, const Moments& b, double tol) {
  double S0;
  arma::Col<double> S1;
  arma::Mat<double> S2;
  sums.moments(S0, S1, S2);
  const std::size_t p = S1.n_elem;
  ASSERT_NEAR(S0, static_cast<double>(b.s0), tol * static_cast<double>(b.s0));
  for (std::size_t i = 0; i < p; ++i) {
    EXPECT_NEAR(S1[i], static_cast<double>(b.s1[i]), tol * static_cast<double>(b.s0) * 10);
    for (std::size_t j = 0; j < p; ++j)
      EXPECT_NEAR(S2(i, j), static_cast<double>(b.s2[i + j * p]), tol * static_cast<double>(b.s0) * 100);
  }
}

// The model as a durational one, with the in-degree of the receiver's
// interactions in progress added: its start and end rates.
void durational_rates(Stream_model model, bool ignore_availability, Stream_model& start, Stream_model& end) {
  model.durational = true;
  model.ignore_availability = ignore_availability;
  Stream_column ongoing = column(Column_side::receiver, Column_source::actor_history);
  ongoing.quantity = Actor_quantity::in_degree;
  ongoing.history = model.ongoing_history();
  model.columns.push_back(ongoing);
  start = end = model;
  start.risk = Stream_risk::start;
  end.risk = Stream_risk::end;
}

arma::Col<double> durational_beta() { return {-1, 0.4, 0.05, 0.5, -0.3, 0.2, 0.6, 0.7}; }

// One random start or end of an interaction (an end with probability
// ends_in_10 / 10 when one is open), moving the network; false when the
// drawn dyad already interacts.
bool interaction_step(std::mt19937& rng, std::vector<std::pair<unsigned int, unsigned int>>& open,
                      Sparse_network& net, const Stream_model& model, const Stream_features& fs, unsigned int ends_in_10,
                      unsigned int& s, unsigned int& r) {
  const bool finish = !open.empty() && rng() % 10 < ends_in_10;
  if (finish) {
    const std::size_t k = rng() % open.size();
    s = open[k].first;
    r = open[k].second;
    open.erase(open.begin() + static_cast<long>(k));
    net.move(model.ended_history(), s, r, 1);
    net.move(model.ongoing_history(), s, r, -1);
    return true;
  }
  s = rng() % n_actors;
  r = (s + 1 + rng() % (n_actors - 1)) % n_actors;
  if (fs.interacting(s, r)) return false;
  open.emplace_back(s, r);
  net.move(0, s, r, 1);
  net.move(1, s, r, 1);
  net.move(model.ongoing_history(), s, r, 1);
  return true;
}

// Row i of random_events() applied to the network (and the covariates'
// measurement at time 5, once): the actors and dyads it changed.
void apply_event(const arma::Mat<double>& ev, arma::uword i, Sparse_network& net, Stream_features& f, bool& measured,
                 std::vector<unsigned int>& actors, std::vector<std::uint32_t>& dyads) {
  actors.clear();
  dyads.clear();
  const unsigned int s = static_cast<unsigned int>(ev(i, 1)) - 1, r = static_cast<unsigned int>(ev(i, 2)) - 1;
  if (ev(i, 3) == 1) {
    net.move(0, s, r, 1);
    net.move(1, s, r, 1);
  } else if (ev(i, 3) == 11) {
    net.move(1, s, r, -1);
  }
  if (ev(i, 3) != 3) {
    actors = {s, r};
    dyads = {net.find(s, r), net.ensure(r, s)};
  }
  if (!measured && ev(i, 0) >= 5) {
    measured = true;
    std::vector<unsigned int> changed_actors;
    std::vector<std::pair<unsigned int, unsigned int>> pairs;
    ASSERT_TRUE(f.measure(ev(i, 0), changed_actors, pairs));
    EXPECT_FALSE(changed_actors.empty());
    actors.insert(actors.end(), changed_actors.begin(), changed_actors.end());
    for (const auto& pair : pairs) dyads.push_back(net.ensure(pair.first, pair.second));
  }
}

}  // namespace

TEST(FactorisedSums, FollowTheBruteForceSumsThroughEventsExpiriesAndMeasurements) {
  const Stream_model model = test_model();
  for (const double scale : {0.3, 90.0}) {
    // scale 90: the rates of dyads with many events jump by e^30 and more, so
    // that the running sums are summed again exactly.
    const arma::Col<double> beta = scale * arma::Col<double>{-1, 0.4, 0.05, 0.5, -0.3, 0.2, 0.6} / 3;
    Sparse_network net(n_actors, model.n_histories());
    Stream_features f(model, net);
    for (const auto& pair : f.covariate_dyads()) net.ensure(pair.first, pair.second);
    Factorised_sums sums(f, net, beta);
    expect_moments(sums, brute(f, beta), 1e-12);
    const arma::Mat<double> ev = random_events(150, 9, 3.0);
    std::vector<unsigned int> actors;
    std::vector<std::uint32_t> dyads;
    bool measured = false;
    for (arma::uword i = 0; i < ev.n_rows; ++i) {
      actors.clear();
      dyads.clear();
      apply_event(ev, i, net, f, measured, actors, dyads);
      sums.refresh(actors, dyads);
      expect_moments(sums, brute(f, beta), 1e-10);
    }
    EXPECT_TRUE(measured);
    if (scale > 1) EXPECT_GT(sums.rebuilds(), 1u);
  }
}

TEST(FactorisedSums, DoNotDriftOverAMillionEvents) {
  // A million events and their window exits, each moving the sums (the
  // receiver's count grows without bound); at checkpoints the running sums
  // against sums over every dyad in extended precision. The exact
  // re-summation bounds the error by about 1e4 x 2^-53 of the mass summed.
  const Stream_model model = test_model();
  const arma::Col<double> beta{-1, 0.4, 1e-5, 0.5, -0.3, 0.2, 0.6};
  Stream_state state(model);
  Factorised_sums sums(state.features(), state.network(), beta);
  const std::vector<double> measured = state.features().measurement_times();
  std::size_t next_measure = 0;
  std::mt19937 rng(11);
  std::deque<std::array<double, 3>> exits;  // time, sender, receiver
  const double window = model.window_lengths[0];
  // The factorised sums hold each entry as sender x receiver sums plus
  // corrections over stored dyads: their rounding is relative to the mass of
  // those parts, sum over all pairs of u v |phi(A + B)| plus, over stored
  // dyads, u v (e |phi(x)| + |phi(A + B)|), not to the entry itself (which
  // may cancel down from it).
  const std::size_t p = beta.n_elem;
  auto masses = [&]() {
    const Stream_features& f = state.features();
    std::vector<long double> mass(1 + p + p * p, 0);
    std::vector<double> A(p), B(p), D(f.dyad_columns().size()), y(p), x(p), unused(p);
    auto add = [&](long double w, const std::vector<double>& z) {
      mass[0] += w;
      for (std::size_t i = 0; i < p; ++i) {
        mass[1 + i] += w * std::fabs(z[i]);
        for (std::size_t j = 0; j < p; ++j) mass[1 + p + i + j * p] += w * std::fabs(z[i] * z[j]);
      }
    };
    for (unsigned int a = 0; a < n_actors; ++a)
      for (unsigned int b = 0; b < n_actors; ++b) {
        if (a == b) continue;
        f.actor(a, A.data(), unused.data());
        f.actor(b, unused.data(), B.data());
        long double eta = 0;
        for (std::size_t j = 0; j < p; ++j) {
          y[j] = A[j] + B[j];
          eta += beta[j] * y[j];
        }
        const long double uv = std::exp(eta);
        add(uv, y);
        if (state.network().find(a, b) == Sparse_network::none) continue;
        x = y;
        f.dyad(a, b, D.data());
        long double dyadic = 0;
        for (std::size_t k = 0; k < D.size(); ++k) {
          x[f.dyad_columns()[k]] += D[k];
          dyadic += beta[f.dyad_columns()[k]] * D[k];
        }
        add(uv * std::exp(dyadic), x);
        add(uv, y);
      }
    return mass;
  };
  auto check = [&](long events) {
    const Moments b = brute(state.features(), beta);
    const std::vector<long double> mass = masses();
    double S0;
    arma::Col<double> S1;
    arma::Mat<double> S2;
    sums.moments(S0, S1, S2);
    // The re-summation watches the moved rate mass, so S0 keeps the bound
    // (seen: 3e-15); an entry of S1 or S2 of a column whose values keep
    // growing (the receiver's count here) moves more than the rate mass
    // between re-summations and keeps less (seen: up to 1e-10).
    SCOPED_TRACE(testing::Message() << events << " events");
    EXPECT_NEAR(S0, static_cast<double>(b.s0), 1e-12 * static_cast<double>(mass[0]));
    for (std::size_t i = 0; i < p; ++i) {
      EXPECT_NEAR(S1[i], static_cast<double>(b.s1[i]), 1e-9 * static_cast<double>(mass[1 + i]));
      for (std::size_t j = 0; j < p; ++j)
        EXPECT_NEAR(S2(i, j), static_cast<double>(b.s2[i + j * p]), 1e-9 * static_cast<double>(mass[1 + p + i + j * p]));
    }
  };
  const long total = 1000000;
  double t = 0;
  for (long k = 1; k <= total; ++k) {
    t += 0.01;
    state.clear_changes();
    while (!exits.empty() && exits.front()[0] <= t) {
      state.apply(stream_kind::window + 1, static_cast<unsigned int>(exits.front()[1]),
                  static_cast<unsigned int>(exits.front()[2]));
      exits.pop_front();
    }
    if (next_measure < measured.size() && measured[next_measure] <= t) state.measure(measured[next_measure++]);
    const unsigned int s = rng() % n_actors, r = (s + 1 + rng() % (n_actors - 1)) % n_actors;
    state.apply(stream_kind::event, s, r);
    exits.push_back({t + window, double(s), double(r)});
    sums.refresh(state.changed_actors(), state.changed_dyads());
    if (k % 100000 == 0) check(k);
  }
  EXPECT_EQ(next_measure, measured.size());
}

TEST(FactorisedSums, DurationalRiskSetsFollowTheBruteForceSums) {
  // Starts and ends of overlapping interactions: the start rate's dyads at
  // risk (not interacting; both actors free unless availability is ignored)
  // and the end rate's (interacting), against sums over those dyads.
  for (const bool ignore : {false, true}) {
    Stream_model start, end;
    durational_rates(test_model(), ignore, start, end);
    const arma::Col<double> beta = durational_beta();
    Sparse_network net(n_actors, start.n_histories());
    Stream_features fs(start, net), fe(end, net);
    for (const auto& pair : fs.covariate_dyads()) net.ensure(pair.first, pair.second);
    Factorised_sums starts(fs, net, beta);
    Ongoing_sums ends(fe, net, beta);
    std::mt19937 rng(ignore ? 5 : 6);
    std::vector<std::pair<unsigned int, unsigned int>> open;
    for (int step = 0; step < 300; ++step) {
      unsigned int s, r;
      if (!interaction_step(rng, open, net, start, fs, 5, s, r)) continue;
      const std::vector<unsigned int> actors{s, r};
      const std::vector<std::uint32_t> dyads{net.find(s, r), net.ensure(r, s)};
      starts.refresh(actors, dyads);
      ends.refresh(actors, dyads);
      SCOPED_TRACE(testing::Message() << "step " << step << (ignore ? ", availability ignored" : ""));
      expect_moments(starts, brute(fs, beta, [&](unsigned int a, unsigned int b) {
        return !fs.interacting(a, b) && (ignore || (fs.available(a) && fs.available(b)));
      }), 1e-10);
      expect_moments(ends, brute(fe, beta, [&](unsigned int a, unsigned int b) { return fe.interacting(a, b); }),
                     1e-10);
    }
  }
}

TEST(FactorisedSums, ShiftsAndSumsFollowTheirDefinitions) {
  // The six participation shifts, the degree sum over every past event and
  // the count sum inside window 1, computed here from the rows themselves
  // (the last event, the partners and the events in the window), against
  // the values the state reads, the parts A(s) + B(r) + D(s, r) the sums
  // hold, and sums over every dyad of the rates of those values.
  Stream_model model;
  model.n_actors = n_actors;
  model.window_lengths = {3.0};
  model.columns.push_back(column(Column_side::sender, Column_source::constant));
  const Shift shifts[] = {Shift::BA, Shift::BY, Shift::AY, Shift::XA, Shift::XB, Shift::XY};
  for (const Shift shift : shifts) {
    Stream_column c = column(Column_side::dyad, Column_source::last_event);
    c.shift = shift;
    model.columns.push_back(c);
  }
  Stream_column c = column(Column_side::both, Column_source::actor_history);
  c.quantity = Actor_quantity::out_degree;
  c.out_and_in = true;
  model.columns.push_back(c);
  c.quantity = Actor_quantity::out_count;
  c.history = 1;
  model.columns.push_back(c);
  c = column(Column_side::receiver, Column_source::actor_history);
  c.quantity = Actor_quantity::in_count;
  model.columns.push_back(c);
  const std::size_t p = model.columns.size();
  const arma::Col<double> beta{-2, 1.1, -0.4, 0.3, -0.7, 0.5, 0.9, 0.08, -0.05, 0.03};
  Stream_state state(model);
  Factorised_sums sums(state.features(), state.network(), beta);
  const arma::Mat<double> ev = random_events(120, 17, 3.0);
  std::vector<std::vector<int>> events(n_actors, std::vector<int>(n_actors, 0)), in_window = events;
  int A = -1, B = -1;
  std::vector<double> expected(p), x(p), via_parts(p);
  for (arma::uword i = 0; i < ev.n_rows; ++i) {
    const unsigned int kind = static_cast<unsigned int>(ev(i, 3));
    const int s = static_cast<int>(ev(i, 1)) - 1, r = static_cast<int>(ev(i, 2)) - 1;
    state.clear_changes();
    state.apply(kind, static_cast<unsigned int>(s), static_cast<unsigned int>(r));
    sums.refresh(state.changed_actors(), state.changed_dyads());
    if (kind == stream_kind::event) {
      ++events[s][r];
      ++in_window[s][r];
      A = s;
      B = r;
    } else if (kind == stream_kind::window + 1) {
      --in_window[s][r];
    }
    if (i % 3 && i + 1 < ev.n_rows) continue;
    auto degree = [&](int a) {
      int d = 0;
      for (unsigned int o = 0; o < n_actors; ++o) d += (events[a][o] > 0) + (events[o][a] > 0);
      return d;
    };
    auto in_window_count = [&](int a) {
      int k = 0;
      for (unsigned int o = 0; o < n_actors; ++o) k += in_window[a][o] + in_window[o][a];
      return k;
    };
    Moments b;
    b.s1.assign(p, 0);
    b.s2.assign(p * p, 0);
    for (int a = 0; a < static_cast<int>(n_actors); ++a)
      for (int o = 0; o < static_cast<int>(n_actors); ++o) {
        if (a == o) continue;
        const bool last = A >= 0;
        int in_count = 0;
        for (int from = 0; from < static_cast<int>(n_actors); ++from) in_count += events[from][o];
        expected = {1,
                    double(last && a == B && o == A),
                    double(last && a == B && o != A),
                    double(last && a == A && o != B),
                    double(last && o == A && a != B),
                    double(last && o == B && a != A),
                    double(last && a != A && a != B && o != A && o != B),
                    double(degree(a) + degree(o)),
                    double(in_window_count(a) + in_window_count(o)),
                    double(in_count)};
        state.features().values(a, o, x.data());
        const double eta = sums.covariates_of(a, o, via_parts.data());
        long double eta_expected = 0;
        for (std::size_t j = 0; j < p; ++j) {
          ASSERT_EQ(x[j], expected[j]) << "row " << i << ", dyad " << a << "->" << o << ", column " << j;
          ASSERT_NEAR(via_parts[j], expected[j], 1e-12) << "row " << i << ", dyad " << a << "->" << o << ", column " << j;
          eta_expected += beta[j] * expected[j];
        }
        EXPECT_NEAR(eta, static_cast<double>(eta_expected), 1e-12);
        const long double w = std::exp(eta_expected);
        b.s0 += w;
        for (std::size_t j = 0; j < p; ++j) {
          b.s1[j] += w * expected[j];
          for (std::size_t k = 0; k < p; ++k) b.s2[j + k * p] += w * expected[j] * expected[k];
        }
      }
    SCOPED_TRACE(testing::Message() << "row " << i);
    expect_moments(sums, b, 1e-10);
  }
}

// The test model on an undirected network: the pairs s < r, the sender side
// read off the smaller actor; the dyadic covariate symmetric. The smaller
// actor's degree counts the partners inside the window, so that actor parts
// rise and fall.
Stream_model undirected_model() {
  Stream_model m = test_model();
  m.directed = false;
  m.columns[1].history = 1;
  for (arma::Mat<double>& d : m.covariates[1].values) d = arma::symmatu(d);
  return m;
}

TEST(UndirectedSums, FollowTheBruteForceSumsOverEveryPairThroughEventsExpiriesAndMeasurements) {
  // Events given in either order of the two actors; at every row the sums
  // against sums over every pair s < r.
  const Stream_model model = undirected_model();
  for (const double scale : {0.3, 90.0}) {
    const arma::Col<double> beta = scale * arma::Col<double>{-1, 1.2, 0.05, 0.5, -0.3, 0.2, 0.6} / 3;
    Stream_state state(model);
    const Stream_features& f = state.features();
    Undirected_sums sums(f, state.network(), beta);
    auto pairs = [](unsigned int a, unsigned int b) { return a < b; };
    expect_moments(sums, brute(f, beta, pairs), 1e-12);
    const arma::Mat<double> ev = random_events(150, 9, 3.0);
    bool measured = false;
    for (arma::uword i = 0; i < ev.n_rows; ++i) {
      state.clear_changes();
      state.apply(static_cast<unsigned int>(ev(i, 3)), static_cast<unsigned int>(ev(i, 1)) - 1,
                  static_cast<unsigned int>(ev(i, 2)) - 1);
      if (!measured && ev(i, 0) >= 5) {
        measured = true;
        state.measure(ev(i, 0));
      }
      sums.refresh(state.changed_actors(), state.changed_dyads());
      SCOPED_TRACE(testing::Message() << "row " << i << ", scale " << scale);
      expect_moments(sums, brute(f, beta, pairs), 1e-10);
      // An actor's degree counts its partners in both directions.
      const unsigned int s = static_cast<unsigned int>(ev(i, 1)) - 1;
      double partners = 0;
      for (unsigned int b = 0; b < n_actors; ++b) partners += b != s && state.network().count(0, s, b) > 0;
      EXPECT_EQ(state.network().actor_value(0, s, Actor_quantity::out_degree), partners);
      EXPECT_EQ(state.network().actor_value(0, s, Actor_quantity::in_degree), partners);
    }
    EXPECT_EQ(state.pairs_at_risk(), n_actors * (n_actors - 1) / 2.0);
    // An event's covariates read the pair with its smaller actor first, in either order.
    std::vector<double> x(beta.n_elem), y(beta.n_elem), A(beta.n_elem), B(beta.n_elem), unused(beta.n_elem);
    const double eta = sums.covariates_of(7, 2, x.data());
    EXPECT_EQ(sums.covariates_of(2, 7, y.data()), eta);
    EXPECT_EQ(x, y);
    f.actor(2, A.data(), unused.data());
    f.actor(7, unused.data(), B.data());
    EXPECT_EQ(x[1], A[1]);  // the smaller actor's log out-degree
    EXPECT_EQ(x[2], B[2]);  // the larger actor's in-count
    if (scale > 1) {
      EXPECT_GT(sums.rebuilds(), 1u);
    }
  }
}

TEST(UndirectedSums, DurationalRiskSetsFollowTheBruteForceSumsOverEveryPair) {
  // Starts and ends of overlapping interactions, given in either order of the
  // actors. The run first makes every actor but one busy: no pair may start.
  for (const bool ignore : {false, true}) {
    Stream_model start, end;
    durational_rates(undirected_model(), ignore, start, end);
    const arma::Col<double> beta = durational_beta();
    Stream_state state(start);
    const Stream_features& fs = state.features();
    Stream_features fe(end, state.network());
    Undirected_sums starts(fs, state.network(), beta);
    Ongoing_sums ends(fe, state.network(), beta);
    std::mt19937 rng(ignore ? 5 : 6);
    std::vector<std::pair<unsigned int, unsigned int>> open;
    const std::vector<std::pair<unsigned int, unsigned int>> all_busy{{1, 0}, {2, 3}, {5, 4}, {6, 7}};
    for (int step = 0; step < 300; ++step) {
      unsigned int s, r;
      const bool finish = step >= 5 && !open.empty() && rng() % 2 == 0;
      if (finish) {
        const std::size_t k = rng() % open.size();
        s = open[k].first;
        r = open[k].second;
        open.erase(open.begin() + static_cast<long>(k));
      } else if (step < 4) {
        s = all_busy[step].first;
        r = all_busy[step].second;
      } else {
        s = rng() % n_actors;
        r = (s + 1 + rng() % (n_actors - 1)) % n_actors;
        if (fs.interacting(s, r) || (!ignore && (!fs.available(s) || !fs.available(r)))) continue;
      }
      if (!finish) open.emplace_back(r, s);  // the end names the pair the other way round
      state.clear_changes();
      state.apply(finish ? stream_kind::end : stream_kind::event, s, r);
      starts.refresh(state.changed_actors(), state.changed_dyads());
      ends.refresh(state.changed_actors(), state.changed_dyads());
      SCOPED_TRACE(testing::Message() << "step " << step << (ignore ? ", availability ignored" : ""));
      auto start_risk = [&](unsigned int a, unsigned int b) {
        return a < b && !fs.interacting(a, b) && (ignore || (fs.available(a) && fs.available(b)));
      };
      const Moments b = brute(fs, beta, start_risk);
      if (step == 3 && !ignore) {
        double S0;
        arma::Col<double> S1;
        arma::Mat<double> S2;
        starts.moments(S0, S1, S2);
        EXPECT_EQ(S0, 0.0);
        EXPECT_EQ(state.pairs_at_risk(), 0.0);
      } else {
        expect_moments(starts, b, 1e-10);
      }
      double at_risk = 0;
      for (unsigned int a = 0; a < n_actors; ++a)
        for (unsigned int c = 0; c < n_actors; ++c) at_risk += a != c && start_risk(a, c);
      EXPECT_EQ(state.pairs_at_risk(), at_risk);
      auto end_risk = [&](unsigned int a, unsigned int c) { return a < c && fe.interacting(a, c); };
      expect_moments(ends, brute(fe, beta, end_risk), 1e-10);
    }
  }
}

TEST(StreamLikelihood, OnePassEqualsASumOverAllDyadsAndIgnoresExtraCuts) {
  const Stream_model model = test_model();
  const arma::Col<double> beta{-1.5, 0.4, 0.05, 0.5, -0.3, 0.2, 0.6};
  const arma::Mat<double> ev = random_events(400, 21, 3.0);
  const double end_time = ev(ev.n_rows - 1, 0) + 1, history_end = 4.0;
  for (const bool ordinal : {false, true}) {
    // Brute force: the state's own replay, summing over every dyad.
    Sparse_network net(n_actors, model.n_histories());
    Stream_features f(model, net);
    const std::size_t p = model.columns.size();
    long double ll = 0;
    std::vector<long double> score(p, 0), info(p * p, 0);
    std::vector<double> A(p), B(p), D(f.dyad_columns().size()), x(p), unused(p);
    std::vector<unsigned int> a;
    std::vector<std::pair<unsigned int, unsigned int>> pairs;
    double t_prev = 0;
    bool measured = false;
    arma::uword i = 0;
    auto at_risk = [&](double weight) {
      const Moments b = brute(f, beta);
      ll -= weight * (ordinal ? std::log(b.s0) : b.s0);
      for (std::size_t j = 0; j < p; ++j) score[j] -= weight * (ordinal ? b.s1[j] / b.s0 : b.s1[j]);
      for (std::size_t j = 0; j < p * p; ++j)
        info[j] += weight * (ordinal ? b.s2[j] / b.s0 - b.s1[j % p] * b.s1[j / p] / (b.s0 * b.s0) : b.s2[j]);
    };
    while (i < ev.n_rows) {
      const double t = !measured && ev(i, 0) > 5 ? 5.0 : ev(i, 0);
      if (!ordinal && t > history_end) at_risk(t - std::max(t_prev, history_end));
      double k = 0;
      arma::uword last = i;
      while (last < ev.n_rows && ev(last, 0) == t) {
        if (ev(last, 3) == 1 && t > history_end) {
          const unsigned int s = ev(last, 1) - 1, r = ev(last, 2) - 1;
          f.actor(s, A.data(), unused.data());
          f.actor(r, unused.data(), B.data());
          f.dyad(s, r, D.data());
          for (std::size_t j = 0; j < p; ++j) x[j] = A[j] + B[j];
          for (std::size_t j = 0; j < D.size(); ++j) x[f.dyad_columns()[j]] += D[j];
          for (std::size_t j = 0; j < p; ++j) {
            ll += beta[j] * x[j];
            score[j] += x[j];
          }
          ++k;
        }
        ++last;
      }
      if (ordinal && k > 0) at_risk(k);
      for (arma::uword j = i; j < last; ++j) {
        const unsigned int s = ev(j, 1) - 1, r = ev(j, 2) - 1;
        if (ev(j, 3) == 1) {
          net.move(0, s, r, 1);
          net.move(1, s, r, 1);
        } else if (ev(j, 3) == 11) {
          net.move(1, s, r, -1);
        }
      }
      if (t == 5.0 && !measured) {
        measured = true;
        f.measure(t, a, pairs);
      }
      i = last;
      t_prev = t;
    }
    if (!ordinal) at_risk(end_time - t_prev);

    const Stream_totals pass = stream_likelihood(model, ev, history_end, end_time, beta, ordinal, false);
    EXPECT_NEAR(pass.loglik, static_cast<double>(ll), 1e-11 * std::fabs(static_cast<double>(ll)));
    for (std::size_t j = 0; j < p; ++j)
      EXPECT_NEAR(pass.score[j], static_cast<double>(score[j]), 1e-10 * (1 + std::fabs(static_cast<double>(score[j]))));
    for (std::size_t j = 0; j < p * p; ++j)
      EXPECT_NEAR(pass.information[j], static_cast<double>(info[j]), 1e-10 * (1 + std::fabs(static_cast<double>(info[j]))));

    // The same stream cut at many more change points.
    arma::Mat<double> cut = ev;
    for (double t = 0.25; t < end_time; t += 0.7) {
      arma::uword at = 0;
      while (at < cut.n_rows && cut(at, 0) <= t) ++at;
      cut.insert_rows(at, arma::Row<double>{t, 1, 2, 3});
    }
    const Stream_totals finer = stream_likelihood(model, cut, history_end, end_time, beta, ordinal, false);
    EXPECT_NEAR(finer.loglik, pass.loglik, 1e-11 * std::fabs(pass.loglik));
    EXPECT_LT(arma::abs(finer.score - pass.score).max(), 1e-9 * (1 + arma::abs(pass.score).max()));
  }
}

// A replay started from a checkpoint (window expiries still ahead, the
// covariates measured at 5 in force or not yet) gives the totals of the
// replay of every event before it; a checkpoint of another model is refused.
TEST(StreamCheckpoint, AReplayFromACheckpointEqualsTheReplayOfTheWholeHistory) {
  const Stream_model model = test_model();
  const arma::Col<double> beta{-1.5, 0.4, 0.05, 0.5, -0.3, 0.2, 0.6};
  const arma::Mat<double> ev = random_events(300, 5, 3.0);
  const double end_time = ev(ev.n_rows - 1, 0) + 1;
  const std::vector<double> times{2.5, 5.0, 9.25};
  const std::vector<std::vector<double>> checkpoints = stream_checkpoints(model, ev, times);
  ASSERT_EQ(checkpoints.size(), times.size());
  for (std::size_t k = 0; k < times.size(); ++k) {
    const arma::uvec later = arma::find(ev.col(0) > times[k]);
    const arma::Mat<double> rest = ev.rows(later);
    for (const bool ordinal : {false, true}) {
      const Stream_totals whole = stream_likelihood(model, ev, times[k], end_time, beta, ordinal, false);
      const Stream_totals from = stream_likelihood(model, rest, times[k], end_time, beta, ordinal, false, {},
                                                   checkpoints[k]);
      EXPECT_NEAR(from.loglik, whole.loglik, 1e-10 * std::fabs(whole.loglik));
      EXPECT_LT(arma::abs(from.score - whole.score).max(), 1e-9 * (1 + arma::abs(whole.score).max()));
      EXPECT_LT(arma::abs(from.information - whole.information).max(),
                1e-9 * (1 + arma::abs(whole.information).max()));
      EXPECT_EQ(from.events, whole.events);
      EXPECT_EQ(from.stored_dyads, whole.stored_dyads);
    }
    EXPECT_THROW(stream_likelihood(model, rest, times[k] + 1, end_time, beta, false, false, {}, checkpoints[k]),
                 std::invalid_argument);
  }
  Stream_model other = test_model();
  other.window_lengths.push_back(7.0);
  EXPECT_THROW(stream_likelihood(other, ev, times[0], end_time, arma::Col<double>(beta), false, false, {},
                                 checkpoints[0]),
               std::invalid_argument);
}

namespace {

// A model of every kind of shared partner and triangle over the histories
// `histories` (shared partners on the log scale).
Stream_model shared_model(const std::vector<unsigned int>& histories, bool durational) {
  Stream_model model;
  model.n_actors = n_actors;
  model.durational = durational;
  model.ignore_availability = durational;
  model.risk = durational ? Stream_risk::start : Stream_risk::every;
  model.window_lengths = {3.0};
  model.columns.push_back(column(Column_side::sender, Column_source::constant));
  for (const unsigned int h : histories)
    for (const Shared_kind kind : {Shared_kind::OSP, Shared_kind::ISP, Shared_kind::OTP, Shared_kind::ITP})
      for (const bool triangle : {false, true}) {
        Stream_column c = column(Column_side::dyad, Column_source::shared_partners,
                                 triangle ? Transformation::identity : Transformation::log);
        c.history = h;
        c.shared_kind = kind;
        c.triangle = triangle;
        model.columns.push_back(c);
      }
  return model;
}

// The size of X(a, b) of `kind` among n actors, counted from tie(u, v): is u -> v a tie.
template <typename Tie>
double shared_count(Shared_kind kind, unsigned int a, unsigned int b, unsigned int n, Tie tie) {
  double size = 0;
  for (unsigned int k = 0; k < n; ++k) {
    if (k == a || k == b) continue;
    switch (kind) {
      case Shared_kind::OSP: size += tie(a, k) && tie(b, k); break;
      case Shared_kind::ISP: size += tie(k, a) && tie(k, b); break;
      case Shared_kind::OTP: size += tie(a, k) && tie(k, b); break;
      case Shared_kind::ITP: size += tie(k, a) && tie(b, k); break;
    }
  }
  return size;
}

// Applies the rows (kind, sender, receiver; 0-based) one by one. After each:
// the column values on every dyad against the sizes of X(s, r) counted from
// the ties of each history (`ties` applies a row to the event counts per
// history), both as the counts kept per pair give them and as the partner
// lists give them on demand; every pair with a shared partner is stored (on
// demand: only the dyads with events); and the risk-set sums, which see only
// the dyads the state reports changed, equal sums over the dyads at risk.
template <typename Ties, typename At_risk>
void check_shared(const Stream_model& model, const std::vector<std::array<unsigned int, 3>>& rows, Ties ties,
                  At_risk at_risk) {
  const std::size_t p = model.columns.size();
  arma::Col<double> beta(p);
  for (std::size_t j = 0; j < p; ++j) beta[j] = j == 0 ? -2.0 : 0.04 * (static_cast<double>(j % 5) - 2);
  Stream_state state(model), lazy(model, Network_readers::few_dyads);
  const Stream_features& f = state.features();
  Factorised_sums sums(f, state.network(), beta);
  std::vector<std::vector<int>> counts(model.n_histories(), std::vector<int>(n_actors * n_actors, 0));
  std::vector<double> x(p), y(p);
  std::vector<char> had_event(n_actors * n_actors, 0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const unsigned int kind = rows[i][0], s = rows[i][1], r = rows[i][2];
    state.apply(kind, s, r);
    lazy.apply(kind, s, r);
    // On demand, a row changes its own dyad alone (a cut: nothing).
    for (const std::uint32_t d : lazy.changed_dyads()) ASSERT_EQ(d, lazy.network().find(s, r));
    lazy.clear_changes();
    had_event[s * n_actors + r] |= kind != stream_kind::cut;
    ASSERT_EQ(lazy.network().n_dyads(), static_cast<std::size_t>(std::count(had_event.begin(), had_event.end(), 1)));
    ties(counts, kind, s * n_actors + r);
    auto tie = [&](unsigned int h, unsigned int a, unsigned int b) { return counts[h][a * n_actors + b] > 0; };
    for (unsigned int a = 0; a < n_actors; ++a)
      for (unsigned int b = 0; b < n_actors; ++b) {
        if (a == b) continue;
        f.values(a, b, x.data());
        lazy.features().values(a, b, y.data());
        bool shared = false;
        for (std::size_t j = 1; j < p; ++j) {
          const Stream_column& c = model.columns[j];
          const unsigned int h = c.history;
          const double size = shared_count(c.shared_kind, a, b, n_actors,
                                           [&](unsigned int u, unsigned int v) { return tie(h, u, v); });
          shared = shared || size > 0;
          const double expected = c.triangle ? (tie(h, a, b) ? size : 0.0) : std::log1p(size);
          ASSERT_EQ(x[j], expected) << "row " << i << ", dyad " << a << "->" << b << ", column " << j;
          ASSERT_EQ(y[j], expected) << "on demand: row " << i << ", dyad " << a << "->" << b << ", column " << j;
        }
        if (shared) {
          ASSERT_TRUE(state.network().find(a, b) != Sparse_network::none) << "row " << i;
        }
      }
    sums.refresh(state.changed_actors(), state.changed_dyads());
    state.clear_changes();
    SCOPED_TRACE(testing::Message() << "row " << i);
    expect_moments(sums, brute(f, beta, [&](unsigned int a, unsigned int b) { return at_risk(f, a, b); }), 1e-10);
  }
}

}  // namespace

TEST(SharedPartners, EqualACountOverTheHistoryAtEveryEventAndReachTheSums) {
  // Every past event and window 1, through events and window expiries.
  const Stream_model model = shared_model({0, 1}, false);
  const arma::Mat<double> ev = random_events(120, 17, 3.0);
  std::vector<std::array<unsigned int, 3>> rows;
  for (arma::uword i = 0; i < ev.n_rows; ++i)
    rows.push_back({static_cast<unsigned int>(ev(i, 3)), static_cast<unsigned int>(ev(i, 1)) - 1,
                    static_cast<unsigned int>(ev(i, 2)) - 1});
  check_shared(model, rows, [](std::vector<std::vector<int>>& counts, unsigned int kind, unsigned int d) {
    if (kind == 1) ++counts[0][d], ++counts[1][d];
    if (kind == 11) --counts[1][d];
  }, [](const Stream_features&, unsigned int, unsigned int) { return true; });
}

TEST(SharedPartners, OfInteractionsInProgressFollowEveryStartAndEnd) {
  // Starts and ends of interactions that overlap (an actor in several at
  // once, a dyad in one at a time); the start rate with availability ignored.
  const Stream_model model = shared_model({0, shared_model({}, true).ongoing_history()}, true);
  std::mt19937 rng(8);
  std::vector<std::array<unsigned int, 3>> rows;
  std::vector<std::pair<unsigned int, unsigned int>> open;
  std::vector<char> busy(n_actors * n_actors, 0);
  while (rows.size() < 240) {
    if (!open.empty() && rng() % 5 < 2) {
      const std::size_t k = rng() % open.size();
      rows.push_back({stream_kind::end, open[k].first, open[k].second});
      busy[open[k].first * n_actors + open[k].second] = 0;
      open.erase(open.begin() + static_cast<long>(k));
    } else {
      const unsigned int s = rng() % n_actors, r = (s + 1 + rng() % (n_actors - 1)) % n_actors;
      if (busy[s * n_actors + r]) continue;
      busy[s * n_actors + r] = 1;
      open.emplace_back(s, r);
      rows.push_back({stream_kind::event, s, r});
    }
  }
  const unsigned int ongoing = model.ongoing_history();
  check_shared(model, rows, [ongoing](std::vector<std::vector<int>>& counts, unsigned int kind, unsigned int d) {
    if (kind == stream_kind::event) ++counts[0][d], ++counts[ongoing][d];
    if (kind == stream_kind::end) --counts[ongoing][d];
  }, [](const Stream_features& f, unsigned int a, unsigned int b) { return !f.interacting(a, b); });
}

// The partner lists against sets of the same members, in pages of 64
// entries: blocks move up through the classes, the free blocks of a class
// are taken again, page tails are cut into smaller blocks, and lists longer
// than a page get vectors of their own; members come and go.
TEST(PartnerLists, HoldTheSortedMembersThroughGrowthRemovalAndLongLists) {
  const std::size_t n_lists = 300;
  Partner_lists lists(n_lists, 6);
  std::vector<std::set<unsigned int>> reference(n_lists);
  std::mt19937 rng(4);
  for (int step = 0; step < 40000; ++step) {
    // A few long lists (past a page), most short.
    const std::size_t k = step % 7 == 0 ? rng() % 3 : rng() % n_lists;
    const unsigned int a = rng() % (k < 3 ? 500 : 40);
    const bool in = reference[k].count(a) > 0;
    if (in && rng() % 3 == 0) {
      lists.erase(k, a);
      reference[k].erase(a);
    } else if (!in) {
      lists.insert(k, a);
      reference[k].insert(a);
    }
    if (step % 997 == 0 || step == 39999)
      for (std::size_t j = 0; j < n_lists; ++j) {
        const Partner_lists::View v = lists.list(j);
        ASSERT_EQ(std::vector<unsigned int>(v.begin(), v.end()),
                  std::vector<unsigned int>(reference[j].begin(), reference[j].end()));
      }
  }
  EXPECT_GT(lists.list(0).size, 64u);
  EXPECT_THROW(lists.erase(5, 1000), std::logic_error);
}

// Lists that grow together (as receivers' lists do when receivers are
// drawn alike) leave blocks of every small class behind that no later list
// takes; the arena is slid together, so its pages stay within a third of
// what the lists' blocks hold (give or take a few pages), their members intact.
TEST(PartnerLists, StayCompactWhenAllListsGrowTogether) {
  const std::size_t n_lists = 2000;
  Partner_lists lists(n_lists, 10);
  std::vector<std::vector<unsigned int>> reference(n_lists);
  std::mt19937 rng(5);
  for (unsigned int round = 0; round < 60; ++round)
    for (std::size_t k = 0; k < n_lists; ++k) {
      if (rng() % 4 == 0) continue;
      const unsigned int a = static_cast<unsigned int>(rng() % 100000);
      if (std::find(reference[k].begin(), reference[k].end(), a) != reference[k].end()) continue;
      lists.insert(k, a);
      reference[k].push_back(a);
      // Free blocks over a quarter of the pages at a page's start, plus what a page's moves free.
      ASSERT_LE(3 * lists.reserved(), 4 * lists.held() + 12 * 1024);
    }
  EXPECT_GT(lists.reserved(), 50 * 1024u);
  for (std::size_t k = 0; k < n_lists; ++k) {
    std::sort(reference[k].begin(), reference[k].end());
    const Partner_lists::View v = lists.list(k);
    ASSERT_EQ(std::vector<unsigned int>(v.begin(), v.end()), reference[k]);
  }
}

// A column reads back every value bit for bit, coded while its distinct
// values are few and after it holds them as they are (past 65,536), with
// pages freed behind a reader.
TEST(CodedColumn, ReadsBackEveryValueBeforeAndAfterItStopsCoding) {
  std::vector<double> special = {0.0, -0.0, std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), std::nan("1"), std::nan("2"),
                                 std::log(3.0), 1e-300};
  std::vector<double> in;
  std::mt19937 rng(6);
  Coded_column column;
  const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (std::size_t i = 0; i < 200000; ++i) {
    // Few values first, then more distinct ones than a code can tell apart.
    const double x = i % 10 == 0 ? special[rng() % special.size()]
                     : i < 100000 ? std::log1p(static_cast<double>(rng() % 50))
                                  : static_cast<double>(i) / 7;
    in.push_back(x);
    column.push_back(x);
    if (i == 99999) {
      EXPECT_TRUE(column.is_coded());
      for (std::size_t j = 0; j <= i; ++j) ASSERT_TRUE(same(column[j], in[j]));
    }
  }
  EXPECT_FALSE(column.is_coded());
  ASSERT_EQ(column.size(), in.size());
  for (std::size_t j = 0; j < in.size(); ++j) {
    ASSERT_TRUE(same(column[j], in[j])) << j;
    column.release_below(j);
  }
}

TEST(SharedPartners, OnDemandEqualTheCountsWithHubsOfLongPartnerLists) {
  // Two hubs among 60 actors: actor 0 sends to most others and actor 1
  // receives from most, so that a hub's partner list is many times longer
  // than another actor's (the intersection then searches the long list) and
  // not (a merge); ties come and go. Every slot on every pair against the
  // counts kept per pair and against the ties counted directly.
  const unsigned int n = 60;
  Sparse_network kept(n, 1), lazy(n, 1, true, Network_readers::few_dyads);
  std::vector<unsigned int> slots;
  for (const Shared_kind kind : {Shared_kind::OSP, Shared_kind::ISP, Shared_kind::OTP, Shared_kind::ITP})
    for (const bool triangle : {false, true}) {
      slots.push_back(kept.keep_shared({0, kind, triangle}));
      ASSERT_EQ(lazy.keep_shared({0, kind, triangle}), slots.back());
    }
  std::vector<int> ties(n * n, 0);
  std::mt19937 rng(12);
  unsigned int step = 0;
  while (step < 600) {
    unsigned int s = rng() % n, r = rng() % n;
    if (rng() % 3 == 0) s = 0;
    else if (rng() % 2 == 0) r = 1;
    if (s == r) continue;
    ++step;
    const int move = ties[s * n + r] > 0 && rng() % 4 == 0 ? -1 : 1;
    ties[s * n + r] += move;
    kept.move(0, s, r, move);
    lazy.move(0, s, r, move);
    if (step % 50 != 0) continue;
    auto tie = [&](unsigned int a, unsigned int b) { return ties[a * n + b] > 0; };
    for (unsigned int a = 0; a < n; ++a)
      for (unsigned int b = 0; b < n; ++b) {
        if (a == b) continue;
        for (std::size_t k = 0; k < slots.size(); ++k) {
          const Shared_kind kind = static_cast<Shared_kind>(k / 2);
          const double size = shared_count(kind, a, b, n, tie);
          const double expected = k % 2 == 1 && !tie(a, b) ? 0.0 : size;
          ASSERT_EQ(kept.shared(slots[k], a, b), expected) << "step " << step << ", " << a << "->" << b << ", slot " << k;
          ASSERT_EQ(lazy.shared(slots[k], a, b), expected) << "step " << step << ", " << a << "->" << b << ", slot " << k;
        }
      }
  }
  // The hubs' lists are long against the others'.
  EXPECT_GT(kept.actor_value(0, 0, Actor_quantity::out_degree), 40);
  EXPECT_GT(kept.actor_value(0, 1, Actor_quantity::in_degree), 40);
}

namespace {

// Per sender and per receiver, the integrals of the rate w exp(alpha_s + gamma_r)
// summed over its dyads at risk and of that rate times x, and per dyad that of
// its rate, added up stretch by stretch over every dyad.
struct Brute_integrals {
  std::size_t p;
  std::vector<double> alpha, gamma;
  std::vector<long double> s0, s1, r0, r1, c;
  Brute_integrals(std::size_t p_, std::vector<double> a, std::vector<double> g)
      : p(p_), alpha(std::move(a)), gamma(std::move(g)), s0(n_actors, 0), s1(n_actors * p_, 0), r0(n_actors, 0),
        r1(n_actors * p_, 0), c(n_actors * n_actors, 0) {}
  template <typename At_risk>
  void add(const Stream_features& f, const arma::Col<double>& beta, At_risk at_risk, double dt) {
    each_dyad(f, beta, at_risk, [&](unsigned int s, unsigned int r, long double w, const std::vector<double>& x) {
      const long double wt =
          w * std::exp(static_cast<long double>((alpha.empty() ? 0.0 : alpha[s]) + (gamma.empty() ? 0.0 : gamma[r]))) * dt;
      s0[s] += wt;
      r0[r] += wt;
      c[s * n_actors + r] += wt;
      for (std::size_t j = 0; j < p; ++j) {
        s1[s * p + j] += wt * x[j];
        r1[r * p + j] += wt * x[j];
      }
    });
  }
  void expect(Stream_sums& sums) const {
    arma::Col<double> got0;
    arma::Mat<double> got1, C;
    for (const bool sender : {true, false}) {
      if ((sender ? alpha : gamma).empty()) continue;
      if (sender) sums.sender_integrals(got0, got1);
      else sums.receiver_integrals(got0, got1);
      const std::vector<long double>& I0 = sender ? s0 : r0;
      const std::vector<long double>& I1 = sender ? s1 : r1;
      ASSERT_EQ(got0.n_elem, n_actors);
      ASSERT_EQ(got1.n_rows, n_actors);
      ASSERT_EQ(got1.n_cols, p);
      for (unsigned int a = 0; a < n_actors; ++a) {
        const double scale = static_cast<double>(I0[a]) + 1e-300;
        EXPECT_NEAR(got0[a], static_cast<double>(I0[a]), 1e-10 * scale) << (sender ? "sender " : "receiver ") << a;
        for (std::size_t j = 0; j < p; ++j)
          EXPECT_NEAR(got1(a, j), static_cast<double>(I1[a * p + j]), 1e-9 * scale)
              << (sender ? "sender " : "receiver ") << a << ", column " << j;
      }
    }
    sums.dyad_integrals(C);
    if (alpha.empty() || gamma.empty()) {
      EXPECT_EQ(C.n_elem, 0u);
      return;
    }
    ASSERT_EQ(C.n_rows, n_actors);
    ASSERT_EQ(C.n_cols, n_actors);
    for (unsigned int a = 0; a < n_actors; ++a)
      for (unsigned int b = 0; b < n_actors; ++b)
        EXPECT_NEAR(C(a, b), static_cast<double>(c[a * n_actors + b]), 1e-10 * (static_cast<double>(s0[a]) + 1e-300))
            << "dyad " << a << " -> " << b;
  }
};

}  // namespace

TEST(ActorEffects, PerActorAndPerDyadIntegralsFollowSumsOverEveryDyad) {
  // Sender effects, receiver effects and both (one actor out in each role,
  // -Inf) through relational events, and through starts and ends of
  // interactions (busy actors, some stretches with nothing at risk, and
  // availability ignored): each actor's integral of its rate and
  // rate-weighted covariates in that role, and each dyad's rate integral,
  // against sums over every dyad at every change.
  const std::vector<double> alpha{0.3, -0.5, -INFINITY, 1.1, 0, -0.2, 0.4, -1.0, 0.8};
  const std::vector<double> gamma{-0.4, 0.2, 0.9, 0, -INFINITY, 0.5, -0.7, 0.1, 0.3};
  const std::vector<std::pair<std::vector<double>, std::vector<double>>> configs{
      {alpha, {}}, {{}, gamma}, {alpha, gamma}};
  for (const auto& config : configs) {
    SCOPED_TRACE(config.second.empty() ? "sender effects" : config.first.empty() ? "receiver effects" : "both");
    const Stream_model model = test_model();
    const std::size_t p = model.columns.size();
    const arma::Col<double> beta = arma::Col<double>{-1, 0.4, 0.05, 0.5, -0.3, 0.2, 0.6} / 3;
    Sparse_network net(n_actors, model.n_histories());
    Stream_features f(model, net);
    for (const auto& pair : f.covariate_dyads()) net.ensure(pair.first, pair.second);
    Factorised_sums sums(f, net, beta, config.first, config.second);
    const arma::Mat<double> ev = random_events(120, 3, 3.0);
    Brute_integrals brute_sums(p, config.first, config.second);
    auto all = [](unsigned int, unsigned int) { return true; };
    double last = 0;
    bool measured = false;
    for (arma::uword i = 0; i < ev.n_rows; ++i) {
      const double dt = ev(i, 0) - last;
      last = ev(i, 0);
      brute_sums.add(f, beta, all, dt);
      sums.advance(dt);
      std::vector<unsigned int> actors;
      std::vector<std::uint32_t> dyads;
      apply_event(ev, i, net, f, measured, actors, dyads);
      sums.refresh(actors, dyads);
      if (i % 40 == 0) {
        SCOPED_TRACE(testing::Message() << "event row " << i);
        brute_sums.expect(sums);
        double S0;
        arma::Col<double> S1;
        arma::Mat<double> S2;
        sums.moments(S0, S1, S2);
        Brute_integrals now(p, config.first, config.second);
        now.add(f, beta, all, 1.0);
        long double total = 0;
        for (const long double v : now.s0) total += v;
        EXPECT_NEAR(S0, static_cast<double>(total), 1e-10 * static_cast<double>(total));
      }
    }
    brute_sums.expect(sums);
    for (const bool ignore : {false, true}) {
      SCOPED_TRACE(ignore ? "availability ignored" : "busy actors");
      Stream_model durational = test_model();
      durational.durational = true;
      durational.ignore_availability = ignore;
      const arma::Col<double> b{-1, 0.4, 0.05, 0.5, -0.3, 0.2, 0.6};
      Stream_model start = durational, end = durational;
      start.risk = Stream_risk::start;
      end.risk = Stream_risk::end;
      Sparse_network dnet(n_actors, durational.n_histories());
      Stream_features fs(start, dnet), fe(end, dnet);
      for (const auto& pair : fs.covariate_dyads()) dnet.ensure(pair.first, pair.second);
      Factorised_sums starts(fs, dnet, b, config.first, config.second);
      Ongoing_sums ends(fe, dnet, b, config.first, config.second);
      Brute_integrals brute_starts(p, config.first, config.second), brute_ends(p, config.first, config.second);
      auto start_risk = [&](unsigned int a, unsigned int c) {
        return !fs.interacting(a, c) && (ignore || (fs.available(a) && fs.available(c)));
      };
      auto end_risk = [&](unsigned int a, unsigned int c) { return fe.interacting(a, c); };
      std::mt19937 rng(ignore ? 7 : 8);
      std::vector<std::pair<unsigned int, unsigned int>> open;
      for (int step = 0; step < 250; ++step) {
        const double dt = (rng() % 100) / 50.0;
        brute_starts.add(fs, b, start_risk, dt);
        brute_ends.add(fe, b, end_risk, dt);
        starts.advance(dt);
        ends.advance(dt);
        unsigned int s, r;
        // Mostly more interactions while few are open: stretches with every actor busy.
        if (!interaction_step(rng, open, dnet, durational, fs, open.size() > 3 ? 8 : 2, s, r)) continue;
        const std::vector<unsigned int> actors{s, r};
        const std::vector<std::uint32_t> dyads{dnet.find(s, r), dnet.ensure(r, s)};
        starts.refresh(actors, dyads);
        ends.refresh(actors, dyads);
        if (step % 50 == 0) {
          SCOPED_TRACE(testing::Message() << "step " << step);
          brute_starts.expect(starts);
          brute_ends.expect(ends);
        }
      }
      brute_starts.expect(starts);
      brute_ends.expect(ends);
    }
  }
}

// The dyad index against a hash map of the same keys, through many growths,
// keys clustered in a few senders' rows (as the dyads of busy actors are)
// and absent keys next to present ones.
TEST(DyadIndex, FindsWhatItHoldsAndNothingElseThroughGrowth) {
  const std::uint64_t n = 1000000;
  std::mt19937_64 rng(12);
  Dyad_index index;
  std::unordered_map<std::uint64_t, std::uint32_t> reference;
  for (int k = 0; k < 200000; ++k) {
    const std::uint64_t s = k % 3 == 0 ? rng() % 5 : rng() % n, key = s << 32 | rng() % n;
    bool added;
    const std::uint32_t d = index.insert(key, added);
    ASSERT_EQ(added, reference.count(key) == 0);
    if (added) {
      // Numbers in the order of storing.
      ASSERT_EQ(d, reference.size());
      reference.emplace(key, d);
    }
    ASSERT_EQ(d, reference.at(key));
  }
  ASSERT_EQ(index.size(), reference.size());
  for (const auto& kv : reference) {
    ASSERT_EQ(index.find(kv.first), kv.second);
    ASSERT_EQ(index.key(kv.second), kv.first);
    const std::uint64_t next = kv.first + 1;
    ASSERT_EQ(index.find(next), reference.count(next) ? reference.at(next) : static_cast<std::uint32_t>(Dyad_index::none));
  }
  EXPECT_EQ(Dyad_index().find(0), static_cast<std::uint32_t>(Dyad_index::none));
}
