// sparse_simulation: the sparse sampler and its event loop.
#include "sparse_simulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <queue>
#include <stdexcept>

#include "arguments.h"
#include "factorised_sums.h"
#include "input_checks.h"
#include "ongoing_sums.h"
#include "r_bridge.h"
#include "simulation.h"
#include "stream_state.h"
#include "sum_tree.h"

namespace {

const double infinity = std::numeric_limits<double>::infinity();
const double min_total = 1e-15;

std::size_t power_of_two(std::size_t n) {
  std::size_t leaves = 1;
  while (leaves < n) leaves *= 2;
  return leaves;
}

// A tree over senders holding pairs (a, b) whose weight is V a + b for a V
// read at draw time: subtree sums stay linear in V, so one descent draws a
// sender for the current V. Inner nodes are recomputed from their children.
class Pair_tree {
public:
  void assign(std::size_t n) {
    leaves = power_of_two(n);
    a.assign(2 * leaves, 0.0);
    b.assign(2 * leaves, 0.0);
  }
  void set_leaf(std::size_t i, double ai, double bi) {
    a[leaves + i] = ai;
    b[leaves + i] = bi;
  }
  void resum() {
    for (std::size_t k = leaves - 1; k >= 1; --k) pull(k);
  }
  void update(std::size_t i, double ai, double bi) {
    set_leaf(i, ai, bi);
    for (std::size_t k = (leaves + i) / 2; k >= 1; k /= 2) pull(k);
  }
  double weight(std::size_t k, double V) const { return std::max(0.0, V * a[k] + b[k]); }
  double total(double V) const { return weight(1, V); }
  // The leaf whose cumulative weight first reaches x (x in [0, total)).
  std::size_t find(double x, double V) const {
    std::size_t k = 1;
    while (k < leaves) {
      const double left = weight(2 * k, V);
      if (x < left || !(weight(2 * k + 1, V) > 0)) {
        k = 2 * k;
      } else {
        x -= left;
        k = 2 * k + 1;
      }
    }
    return k - leaves;
  }

private:
  void pull(std::size_t k) {
    a[k] = a[2 * k] + a[2 * k + 1];
    b[k] = b[2 * k] + b[2 * k + 1];
  }
  std::size_t leaves = 1;
  std::vector<double> a, b;
};

// Draws a dyad of the factorised rate: the sender s with weight
// u_s (V - v_s + M0_s) from a pair tree, then the receiver with weight
// v_r e_sr among the sender's stored dyads and v_r among the others (from a
// tree over v, rejecting the sender and its stored receivers; an enumeration
// when rejection keeps failing).
class Factorised_draw {
public:
  Factorised_draw(const Factorised_sums& s, const Sparse_network& net)
      : sums(s), network(net), n(net.n_actors()), marked(n, 0) {
    resync();
  }

  // Brings the trees up to date with the sums after a refresh.
  void sync() {
    if (sums.rebuilds() != seen_rebuilds) {
      resync();
      return;
    }
    for (const unsigned int a : sums.moved_actors()) {
      receivers.update(a, sums.receiver_factor(a));
      senders_of(a);
    }
    for (const unsigned int s : sums.moved_senders()) senders_of(s);
  }

  // The total rate (0 when no dyad is at risk).
  double total() const {
    if (sums.total() == 0) return 0;
    return senders.total(receivers.total());
  }

  void draw(Sample_rng& rng, unsigned int& s, unsigned int& r) {
    const double V = receivers.total();
    s = static_cast<unsigned int>(senders.find(rng.uniform() * senders.total(V), V));
    const double within = std::max(0.0, V - sums.receiver_factor(s) + sums.correction_total(s));
    const double x = rng.uniform() * within;
    // The sender's stored dyads first: weight v_r e_sr.
    ++stamp;
    marked[s] = stamp;
    double acc = 0, stored_v = 0;
    unsigned int last_positive = n;
    for (const std::uint32_t d : network.sent(s)) {
      const unsigned int to = network.receiver(d);
      marked[to] = stamp;
      const double w = sums.receiver_factor(to) * sums.dyad_factor(d);
      stored_v += sums.receiver_factor(to);
      if (w > 0) {
        acc += w;
        last_positive = to;
        if (x < acc) {
          r = to;
          return;
        }
      }
    }
    // The rest: weight v_r over the receivers without a stored dyad.
    const double rest = V - sums.receiver_factor(s) - stored_v;
    if (rest > 0 && V > 0) {
      for (int attempt = 0; attempt < 64; ++attempt) {
        const std::size_t to = receivers.find(rng.uniform() * V);
        if (to < n && marked[to] != stamp) {
          r = static_cast<unsigned int>(to);
          return;
        }
      }
      // Rejection keeps failing (the sender reaches most receivers): enumerate.
      const double y = rng.uniform() * rest;
      double sum = 0;
      unsigned int last = n;
      for (unsigned int to = 0; to < n; ++to) {
        if (marked[to] == stamp || !(receivers.value(to) > 0)) continue;
        last = to;
        sum += receivers.value(to);
        if (y < sum) break;
      }
      if (last < n) {
        r = last;
        return;
      }
    }
    // Rounding left the draw past every weight: the last positive one.
    r = last_positive < n ? last_positive : (s + 1) % n;
  }

private:
  void senders_of(unsigned int s) {
    const double u = sums.sender_factor(s);
    senders.update(s, u, u * (sums.correction_total(s) - sums.receiver_factor(s)));
  }
  void resync() {
    seen_rebuilds = sums.rebuilds();
    std::vector<double> v(n);
    senders.assign(n);
    for (unsigned int a = 0; a < n; ++a) {
      v[a] = sums.receiver_factor(a);
      const double u = sums.sender_factor(a);
      senders.set_leaf(a, u, u * (sums.correction_total(a) - v[a]));
    }
    senders.resum();
    receivers.assign(v.data(), n);
  }

  const Factorised_sums& sums;
  const Sparse_network& network;
  const unsigned int n;
  Pair_tree senders;
  Sum_Tree receivers;
  unsigned long seen_rebuilds = 0;
  std::vector<unsigned long> marked;
  unsigned long stamp = 0;
};

// Draws an interaction in progress to end, with weight its end rate, from a
// tree over the stored dyads (its capacity doubled as dyads are stored).
class Ongoing_draw {
public:
  Ongoing_draw(const Ongoing_sums& s, const Sparse_network& net) : sums(s), network(net) { resync(); }

  void sync() {
    if (sums.rebuilds() != seen_rebuilds || network.n_dyads() > tree.n) {
      resync();
      return;
    }
    for (const std::uint32_t d : sums.updated_dyads()) tree.update(d, sums.rate_of(d));
  }
  double total() const { return tree.total(); }
  void draw(Sample_rng& rng, unsigned int& s, unsigned int& r) {
    std::size_t d = tree.find(rng.uniform() * tree.total());
    if (d >= tree.n) d = tree.argmax();
    s = network.sender(static_cast<std::uint32_t>(d));
    r = network.receiver(static_cast<std::uint32_t>(d));
  }

private:
  void resync() {
    seen_rebuilds = sums.rebuilds();
    const std::size_t stored = network.n_dyads();
    std::vector<double> w(std::max<std::size_t>(1024, power_of_two(2 * stored)), 0.0);
    for (std::uint32_t d = 0; d < stored; ++d) w[d] = sums.rate_of(d);
    tree.assign(w.data(), w.size());
  }
  const Ongoing_sums& sums;
  const Sparse_network& network;
  Sum_Tree tree;
  unsigned long seen_rebuilds = 0;
};

struct Pending {
  double time;
  unsigned int sender, receiver, kind;
  bool operator>(const Pending& o) const { return time > o.time; }
};

}  // namespace

struct Sparse_sampler::Parts {
  explicit Parts(const Sparse_plan& plan)
      : durational(plan.model.durational), state(plan.model),
        start_sums(state.features(), state.network(), plan.beta_start), start_draw(start_sums, state.network()) {
    if (durational) {
      end_sums.reset(new Ongoing_sums(state.features(), state.network(), plan.beta_end));
      end_draw.reset(new Ongoing_draw(*end_sums, state.network()));
    }
  }
  void refresh() {
    start_sums.refresh(state.changed_actors(), state.changed_dyads());
    start_draw.sync();
    if (durational) {
      end_sums->refresh(state.changed_actors(), state.changed_dyads());
      end_draw->sync();
    }
    state.clear_changes();
  }
  const bool durational;
  Stream_state state;
  Factorised_sums start_sums;
  Factorised_draw start_draw;
  std::unique_ptr<Ongoing_sums> end_sums;
  std::unique_ptr<Ongoing_draw> end_draw;
};

Sparse_sampler::Sparse_sampler(const Sparse_plan& plan) : parts(new Parts(plan)) {}
Sparse_sampler::~Sparse_sampler() = default;

double Sparse_sampler::total() const {
  return parts->start_draw.total() + (parts->durational ? parts->end_draw->total() : 0.0);
}

void Sparse_sampler::draw(Sample_rng& rng, unsigned int& s, unsigned int& r, unsigned int& kind) {
  const double start_total = parts->start_draw.total();
  if (parts->durational && rng.uniform() * (start_total + parts->end_draw->total()) >= start_total) {
    kind = stream_kind::end;
    parts->end_draw->draw(rng, s, r);
  } else {
    kind = stream_kind::event;
    parts->start_draw.draw(rng, s, r);
  }
}

void Sparse_sampler::apply(unsigned int kind, unsigned int s, unsigned int r) {
  parts->state.apply(kind, s, r);
  parts->refresh();
}

void Sparse_sampler::measure(double t) {
  parts->state.measure(t);
  parts->refresh();
}

std::vector<double> Sparse_sampler::measurement_times() const { return parts->state.features().measurement_times(); }

bool sparse_plan(const Model_spec& spec, const std::vector<std::string>& roles, Sparse_plan& plan) {
  const Rate_parameters& rates = spec.rates;
  if (!spec.directed || !spec.block_labels.is_empty() || !rates.actor_start.is_empty() ||
      !rates.actor_end.is_empty() || roles.size() != spec.terms.size())
    return false;
  const std::size_t n_terms = spec.terms.size();
  auto coefficient = [&](const arma::Col<double>& beta, std::size_t k) { return k < beta.n_elem ? beta[k] : 0.0; };
  auto first = [](const arma::Col<double>& b) { return b.is_empty() ? 0.0 : b[0]; };
  std::vector<unsigned int> all(n_terms), used;
  for (std::size_t k = 0; k < n_terms; ++k) {
    all[k] = static_cast<unsigned int>(k);
    if (coefficient(rates.beta_start, k) != 0 || (spec.durational && coefficient(rates.beta_end, k) != 0))
      used.push_back(static_cast<unsigned int>(k));
  }
  const Stream_risk risk = spec.durational ? Stream_risk::start : Stream_risk::every;
  try {
    // Every term must be one the streaming fit takes, whatever its coefficient.
    stream_model(spec, all, roles, true, risk);
    plan.model = stream_model(spec, used, roles, true, risk);
  } catch (const std::invalid_argument&) {
    return false;
  }
  const std::size_t p = used.size() + 1;
  plan.beta_start.zeros(p);
  plan.beta_end.zeros(p);
  plan.beta_start[0] = first(rates.baseline_start);
  plan.beta_end[0] = first(rates.baseline_end);
  for (std::size_t j = 0; j < used.size(); ++j) {
    plan.beta_start[j + 1] = coefficient(rates.beta_start, used[j]);
    plan.beta_end[j + 1] = coefficient(rates.beta_end, used[j]);
  }
  plan.display_progress = spec.display_progress;
  return true;
}

arma::Mat<double> simulate_sparse(const Sparse_plan& plan, unsigned int n_events, double duration, unsigned int cap,
                                  unsigned int seed) {
  check_duration(duration);
  if (seed != 0) bridge::set_seed(seed);
  const bool durational = plan.model.durational;
  const unsigned int n_columns = durational ? 4 : 3;
  if (n_events != 0)
    arguments::check_matrix_size(n_events, n_columns,
                                 "The simulated event table for n_events = " + std::to_string(n_events));
  const unsigned int limit = n_events != 0 ? n_events : cap;
  Sample_rng rng;
  if (limit == 0) return arma::Mat<double>(0, n_columns);

  Sparse_sampler sampler(plan);
  const std::vector<double> measured = sampler.measurement_times();
  std::size_t next_measure = 0;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> expiries;
  const std::vector<double>& windows = plan.model.window_lengths;

  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(std::min(limit, 1000000u)) * n_columns);
  const double end_time = duration > 0 ? duration : infinity;
  bridge::Progress_bar bar(n_events != 0 ? n_events : 1, plan.display_progress);
  double now = 0;
  unsigned int count = 0;
  while (count < limit && now < end_time) {
    if ((count & 1023u) == 0) bridge::check_interrupt();
    // The next change the model does not draw: a window exit or a covariate measurement.
    const double t_expiry = expiries.empty() ? infinity : expiries.top().time;
    const double t_measure = next_measure < measured.size() ? measured[next_measure] : infinity;
    const double t_change = std::min(t_expiry, t_measure);
    const double total = sampler.total();
    if (!std::isfinite(total))
      bridge::fail("the simulated rates overflowed at time " + six_decimals(now) +
                   ": the coefficients make some rate infinite");
    double wait = infinity;
    if (total >= min_total) wait = -std::log(std::max(min_total, rng.uniform())) / total;
    if (!std::isfinite(wait) && !std::isfinite(t_change)) break;  // nothing can happen any more
    const bool model_event = now + wait < t_change;  // a change at the drawn time comes first
    const double t = model_event ? now + wait : t_change;
    if (t > end_time) break;
    now = t;
    if (model_event) {
      unsigned int s = 0, r = 0, kind = stream_kind::event;
      sampler.draw(rng, s, r, kind);
      out.push_back(t);
      out.push_back(s + 1);
      out.push_back(r + 1);
      if (durational) out.push_back(kind);
      ++count;
      if (plan.display_progress && n_events != 0) bar.tick();
      sampler.apply(kind, s, r);
      if (kind == stream_kind::event)
        for (std::size_t k = 0; k < windows.size(); ++k)
          expiries.push({t + windows[k], s, r, static_cast<unsigned int>(stream_kind::window + k + 1)});
    } else if (t_expiry <= t_measure) {
      const Pending e = expiries.top();
      expiries.pop();
      sampler.apply(e.kind, e.sender, e.receiver);
    } else {
      ++next_measure;
      sampler.measure(t);
    }
  }
  // One row per event.
  return arma::Mat<double>(out.data(), n_columns, out.size() / n_columns).t();
}
