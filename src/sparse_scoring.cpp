// sparse_scoring: the sparse scorer, its eligibility and the two replays.
#include "sparse_scoring.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <queue>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "factorised_sums.h"
#include "ongoing_sums.h"
#include "r_bridge.h"
#include "stream_model.h"
#include "stream_state.h"

namespace evaluation {

namespace {

const double minus_inf = -std::numeric_limits<double>::infinity();

// How the streaming model reads a covariate: as the sender's attribute when
// every measurement is constant along each row off the diagonal, as the
// receiver's when constant down each column, else as a dyadic value. Values
// are read at (s, r) either way; the side only decides how the risk-set sums
// factorise.
std::string covariate_role(const Covariate_spec& c) {
  bool rows = true, columns = true;
  for (const arma::Mat<double>& m : c.values) {
    const arma::uword n = m.n_rows;
    if (n < 2) continue;
    for (arma::uword a = 0; a < n && (rows || columns); ++a) {
      const arma::uword other = (a + 1) % n;
      for (arma::uword b = 0; b < n; ++b) {
        if (b == a) continue;
        rows = rows && m(a, b) == m(a, other);
        columns = columns && m(b, a) == m(other, a);
      }
    }
  }
  return rows ? "sender" : columns ? "receiver" : "dyad";
}

// log(exp(a) + exp(b)), minus infinity when both are.
double log_sum(double a, double b) {
  const double hi = std::max(a, b), lo = std::min(a, b);
  if (hi == minus_inf) return minus_inf;
  return lo == minus_inf ? hi : hi + std::log1p(std::exp(lo - hi));
}

// A coefficient vector as the score board reads it: empty means no term effect.
arma::Col<double> coefficients(const arma::Col<double>& beta, std::size_t p) {
  return beta.is_empty() ? arma::Col<double>(p, arma::fill::zeros) : beta;
}

bool coefficients_fit(const arma::Col<double>& beta, std::size_t n_terms) {
  return beta.is_empty() || beta.n_elem == n_terms;
}

// The event kinds the sparse replay takes: events, ends (durational), cuts
// and expiries of a window; in a durational model an end only of an
// interaction in progress and, unless availability is ignored, a start only
// between available actors. Self-loops are left to the score board's message.
bool stream_rows_fit(const Model_spec& spec, const arma::Mat<double>& train, const arma::Mat<double>& test) {
  const unsigned int n_windows = static_cast<unsigned int>(spec.windows.size());
  std::unordered_map<std::uint64_t, unsigned int> ongoing;
  std::vector<unsigned int> busy(spec.n_actors + 1, 0);
  const Test_times order(test);
  auto fits = [&](double kind_value, double s_value, double r_value) {
    const unsigned int kind = static_cast<unsigned int>(kind_value);
    const unsigned int s = static_cast<unsigned int>(s_value), r = static_cast<unsigned int>(r_value);
    if (s == r) return false;
    if (kind == stream_kind::cut) return true;
    if (kind > stream_kind::window) return kind - stream_kind::window <= n_windows;
    if (kind == stream_kind::event) {
      if (!spec.durational) return true;
      if (!spec.ignore_availability && (busy[s] > 0 || busy[r] > 0)) return false;
      ++ongoing[static_cast<std::uint64_t>(s) * (spec.n_actors + 1) + r];
      ++busy[s];
      ++busy[r];
      return true;
    }
    if (kind != stream_kind::end || !spec.durational) return false;
    auto it = ongoing.find(static_cast<std::uint64_t>(s) * (spec.n_actors + 1) + r);
    if (it == ongoing.end() || it->second == 0) return false;
    --it->second;
    --busy[s];
    --busy[r];
    return true;
  };
  for (arma::uword i = 0; i < train.n_rows; ++i)
    if (!fits(train(i, 3), train(i, 1), train(i, 2))) return false;
  for (const arma::uword j : order.rows)
    if (!fits(test(j, 3), test(j, 1), test(j, 2))) return false;
  return true;
}

// The covariates' measurements at distinct ascending times, one in force at
// the last training time (as the model builder requires).
bool measurements_fit(const Model_spec& spec, double last_training) {
  for (const Covariate_spec& c : spec.covariates) {
    if (!c.time_varying()) continue;
    if (c.times.size() != c.values.size() || c.times[0] > last_training + 1e-10) return false;
    for (std::size_t j = 1; j < c.times.size(); ++j)
      if (!(c.times[j] > c.times[j - 1])) return false;
  }
  return true;
}

// The roles of the terms' covariates, or false when the sparse scorer cannot
// take the model.
bool sparse_roles(const Model_spec& spec, const Rates& rates, const arma::Mat<double>& train,
                  const arma::Mat<double>& test, double last_training, std::vector<std::string>& roles) {
  const std::size_t n_terms = spec.terms.size();
  // A model without terms scores every dyad alike: the board's single pass is all it needs.
  if (n_terms == 0 || !spec.directed || spec.n_actors < 2 || !rates.actor_start.is_empty() || !coefficients_fit(rates.beta_start, n_terms))
    return false;
  if (spec.durational && (!rates.actor_end.is_empty() || !coefficients_fit(rates.beta_end, n_terms))) return false;
  for (const Term_spec& term : spec.terms) {
    if (term.window_given != Window_given::none && term.window_given != Window_given::length) return false;
    // The interval table takes the scale of an unscaled "sig" covariate from its matrix's first entry.
    if (term.covariate >= 0 && term.transformation == "sig" && !term.has_scale()) return false;
  }
  if (!measurements_fit(spec, last_training) || !stream_rows_fit(spec, train, test)) return false;
  roles.clear();
  for (const Term_spec& term : spec.terms)
    roles.push_back(term.covariate < 0 ? "statistic" : covariate_role(spec.covariates.at(term.covariate)));
  std::vector<unsigned int> columns(n_terms);
  for (std::size_t k = 0; k < n_terms; ++k) columns[k] = static_cast<unsigned int>(k);
  try {
    stream_model(spec, columns, roles, false, spec.durational ? Stream_risk::start : Stream_risk::every);
  } catch (const std::invalid_argument&) {
    return false;
  }
  return true;
}

// A baseline kept as the score board keeps it: the offset moves by the
// difference when the period's value differs by more than rounding.
struct Offset {
  double baseline = 0, value = 0;
  void set(const Rates& rates, const arma::Col<double>& b, std::size_t period) {
    const double now = rates.baseline_at(b, period);
    const double c = now - baseline;
    if (std::abs(c) < 1e-15) return;
    value += c;
    baseline = now;
  }
};

// The scored model on the sparse state. The start (or relational) rate of a
// dyad is exp(offset + a(s) + c(r) + d(s, r)) up to rounding, with a = b'A,
// c = b'B, d = b'D (zero off the stored dyads); the search uses these parts,
// the values it hands out are computed as the score board computes them.
class Sparse_scorer {
public:
  Sparse_scorer(const Model_spec& spec, const Rates& rates, const std::vector<std::string>& roles);
  Sparse_scorer(const Sparse_scorer&) = delete;
  Sparse_scorer& operator=(const Sparse_scorer&) = delete;

  // Rows (time, sender, receiver, kind; 1-based actors) from..to-1 applied.
  void apply_rows(const arma::Mat<double>& events, const std::vector<arma::uword>& rows);
  // The training events replayed and the covariates in force at the last training time.
  void train(const arma::Mat<double>& events, double last_training);
  // Before the events of test time t (baseline period `period`): the
  // covariates in force at t, the sums and the search's parts up to date.
  void advance(double t, std::size_t period);

  // The log of the sum of the rates over the dyads at risk (minus infinity without any).
  double log_normaliser() const;
  // The score of dyad (s, r) (0-based) as the score board gives it.
  double score(unsigned int s, unsigned int r) const;
  // The k highest-scoring dyads (0-based sender and receiver), highest
  // first, equal scores by ascending row.
  std::vector<std::pair<unsigned int, unsigned int>> top(std::size_t k);
  // The number of dyads scored above x and equal to x (minus infinity for
  // the dyads that cannot have an event now).
  void count(double x, double& above, double& tied) const;
  // The dyads at start (or relational) risk, and the interacting ones.
  double start_pairs() const { return state->pairs_at_risk(); }
  double interacting_pairs() const;
  double all_pairs() const { return static_cast<double>(n) * (n - 1); }
  bool interacting(unsigned int s, unsigned int r) const { return durational && state->features().interacting(s, r); }

private:
  struct Candidate {
    double key;          // offset + a(s) + c(r) + d(s, r), or an upper bound of a sender's next
    unsigned int s, r;   // r = n: the bound of sender s
    bool end_side;
  };
  // The next unlisted dyad of a sender in descending order of c(r) + d(s, r).
  struct Sender_walk {
    std::vector<std::pair<double, unsigned int>> stored;  // (c + d, r), descending, ties by r
    std::size_t next_stored = 0, next_free = 0;
  };

  unsigned int row_of(unsigned int s, unsigned int r) const { return s * (n - 1) + r - (r > s ? 1 : 0); }
  bool available(unsigned int a) const { return !blocks || state->features().available(a); }
  bool at_start_risk(unsigned int s, unsigned int r) const {
    return !state->features().interacting(s, r) && available(s) && available(r);
  }
  void apply_row(unsigned int kind, unsigned int s, unsigned int r);
  void measure(double t);
  // Sums and parts brought up to date with what changed since the last call.
  void refresh();
  void refresh_all();
  void cache_actor(unsigned int a);
  void cache_dyad(std::uint32_t d);
  void cache_best(unsigned int s);
  void place(unsigned int a);
  // The next dyad of sender s's walk (false when it has none left).
  bool next_of(unsigned int s, Sender_walk& walk, unsigned int& r, double& value) const;
  std::vector<std::pair<unsigned int, unsigned int>> top_by_scan(std::size_t k) const;
  double eta(double offset, const arma::Col<double>& beta, unsigned int s, unsigned int r) const;

  unsigned int n;
  bool durational, blocks;
  Rates rates;
  Stream_model start_model, end_model;
  std::unique_ptr<Stream_state> state;
  std::unique_ptr<Stream_features> end_features;
  std::unique_ptr<Factorised_sums> start_sums;
  std::unique_ptr<Ongoing_sums> end_sums;
  arma::Col<double> beta_start, beta_end;
  std::size_t p;
  Offset start_offset, end_offset;

  std::vector<double> a_part, c_part;  // per actor
  std::vector<double> d_part;          // per stored dyad
  std::vector<double> best_stored;     // per sender: max of c(r) + d(s, r) over its stored dyads at start risk
  std::vector<unsigned int> receivers; // available receivers by c descending, then index
  std::vector<unsigned long> sender_stamp;
  unsigned long stamp = 0;
  mutable std::vector<double> work_x, work_a, work_b;
  std::vector<unsigned int> scratch_actors;
  std::vector<std::pair<unsigned int, unsigned int>> scratch_pairs;
};

Sparse_scorer::Sparse_scorer(const Model_spec& spec, const Rates& r, const std::vector<std::string>& roles)
    : n(spec.n_actors), durational(spec.durational), blocks(spec.durational && !spec.ignore_availability), rates(r) {
  std::vector<unsigned int> columns(spec.terms.size());
  for (std::size_t k = 0; k < columns.size(); ++k) columns[k] = static_cast<unsigned int>(k);
  start_model = stream_model(spec, columns, roles, false, durational ? Stream_risk::start : Stream_risk::every);
  p = start_model.columns.size();
  beta_start = coefficients(rates.beta_start, p);
  state.reset(new Stream_state(start_model));
  start_sums.reset(new Factorised_sums(state->features(), state->network(), beta_start));
  if (durational) {
    end_model = stream_model(spec, columns, roles, false, Stream_risk::end);
    beta_end = coefficients(rates.beta_end, p);
    end_features.reset(new Stream_features(end_model, state->network()));
    end_sums.reset(new Ongoing_sums(*end_features, state->network(), beta_end));
  }
  start_offset.baseline = start_offset.value = rates.baseline_at(rates.baseline_start, 0);
  end_offset.baseline = end_offset.value = rates.baseline_at(rates.baseline_end, 0);
  a_part.assign(n, 0);
  c_part.assign(n, 0);
  best_stored.assign(n, minus_inf);
  sender_stamp.assign(n, 0);
  work_x.resize(p);
  work_a.resize(p);
  work_b.resize(p);
}

void Sparse_scorer::apply_row(unsigned int kind, unsigned int s, unsigned int r) {
  if (kind > stream_kind::window) {
    // An expiry whose pair has no event left in that window changes nothing.
    if (state->network().count(kind - stream_kind::window, s, r) <= 0) return;
  } else if (kind != stream_kind::event && kind != stream_kind::end) {
    return;
  }
  state->apply(kind, s, r);
}

void Sparse_scorer::apply_rows(const arma::Mat<double>& events, const std::vector<arma::uword>& rows) {
  for (const arma::uword i : rows)
    apply_row(static_cast<unsigned int>(events(i, 3)), static_cast<unsigned int>(events(i, 1)) - 1,
              static_cast<unsigned int>(events(i, 2)) - 1);
}

void Sparse_scorer::measure(double t) {
  // Both rates read the same columns: the end side's changes are the start side's.
  state->measure(t + 1e-10);
  if (end_features) end_features->measure(t + 1e-10, scratch_actors, scratch_pairs);
}

void Sparse_scorer::train(const arma::Mat<double>& events, double last_training) {
  for (arma::uword i = 0; i < events.n_rows; ++i) {
    if (i % 4096 == 4095) bridge::check_interrupt();
    apply_row(static_cast<unsigned int>(events(i, 3)), static_cast<unsigned int>(events(i, 1)) - 1,
              static_cast<unsigned int>(events(i, 2)) - 1);
  }
  measure(last_training);
  state->clear_changes();
  start_sums->rebuild();
  if (end_sums) end_sums->rebuild();
  refresh_all();
}

double Sparse_scorer::eta(double offset, const arma::Col<double>& beta, unsigned int s, unsigned int r) const {
  state->features().values(s, r, work_x.data());
  double acc = offset;
  for (std::size_t j = 0; j < p; ++j) acc += work_x[j] * beta[j];
  return acc;
}

double Sparse_scorer::score(unsigned int s, unsigned int r) const {
  if (durational && state->features().interacting(s, r)) return eta(end_offset.value, beta_end, s, r);
  if (!available(s) || !available(r)) return minus_inf;
  return eta(start_offset.value, beta_start, s, r);
}

void Sparse_scorer::cache_actor(unsigned int a) {
  state->features().actor(a, work_a.data(), work_b.data());
  double ea = 0, eb = 0;
  for (std::size_t j = 0; j < p; ++j) {
    ea += beta_start[j] * work_a[j];
    eb += beta_start[j] * work_b[j];
  }
  a_part[a] = ea;
  c_part[a] = eb;
}

void Sparse_scorer::cache_dyad(std::uint32_t d) {
  const Stream_features& f = state->features();
  const std::vector<unsigned int>& cols = f.dyad_columns();
  f.dyad(state->network().sender(d), state->network().receiver(d), work_x.data());
  double e = 0;
  for (std::size_t k = 0; k < cols.size(); ++k) e += beta_start[cols[k]] * work_x[k];
  d_part[d] = e;
}

void Sparse_scorer::cache_best(unsigned int s) {
  const Sparse_network& net = state->network();
  double best = minus_inf;
  for (const std::uint32_t d : net.sent(s)) {
    const unsigned int r = net.receiver(d);
    if (durational && !at_start_risk(s, r)) continue;
    best = std::max(best, c_part[r] + d_part[d]);
  }
  best_stored[s] = best;
}

// Receivers by c descending, then index; busy receivers (when they block) left out.
void Sparse_scorer::place(unsigned int a) {
  const auto at = std::find(receivers.begin(), receivers.end(), a);
  if (at != receivers.end()) receivers.erase(at);
  if (!available(a)) return;
  const auto before = [this](unsigned int x, unsigned int y) {
    return c_part[x] > c_part[y] || (c_part[x] == c_part[y] && x < y);
  };
  receivers.insert(std::lower_bound(receivers.begin(), receivers.end(), a, before), a);
}

void Sparse_scorer::refresh_all() {
  d_part.assign(state->network().n_dyads(), 0);
  for (unsigned int a = 0; a < n; ++a) cache_actor(a);
  for (std::uint32_t d = 0; d < d_part.size(); ++d) cache_dyad(d);
  for (unsigned int s = 0; s < n; ++s) cache_best(s);
  receivers.clear();
  for (unsigned int a = 0; a < n; ++a)
    if (available(a)) receivers.push_back(a);
  std::sort(receivers.begin(), receivers.end(), [this](unsigned int x, unsigned int y) {
    return c_part[x] > c_part[y] || (c_part[x] == c_part[y] && x < y);
  });
}

void Sparse_scorer::refresh() {
  const std::vector<unsigned int>& actors = state->changed_actors();
  const std::vector<std::uint32_t>& dyads = state->changed_dyads();
  if (actors.empty() && dyads.empty()) return;
  start_sums->refresh(actors, dyads);
  if (end_sums) end_sums->refresh(actors, dyads);
  const Sparse_network& net = state->network();
  if (d_part.size() < net.n_dyads()) d_part.resize(net.n_dyads(), 0);
  for (const unsigned int a : actors) {
    cache_actor(a);
    place(a);
  }
  for (const std::uint32_t d : dyads) cache_dyad(d);
  // Senders whose best stored dyad may have moved: those of the changed
  // dyads, the changed actors, and the senders of dyads a changed actor receives.
  ++stamp;
  auto touch = [this](unsigned int s) {
    if (sender_stamp[s] == stamp) return;
    sender_stamp[s] = stamp;
    cache_best(s);
  };
  for (const std::uint32_t d : dyads) touch(net.sender(d));
  for (const unsigned int a : actors) {
    touch(a);
    for (const std::uint32_t d : net.received(a)) touch(net.sender(d));
  }
  state->clear_changes();
}

void Sparse_scorer::advance(double t, std::size_t period) {
  measure(t);
  refresh();
  start_offset.set(rates, rates.baseline_start, period);
  end_offset.set(rates, rates.baseline_end, period);
}

double Sparse_scorer::log_normaliser() const {
  const double start = start_sums->total(), end = end_sums ? end_sums->total() : 0;
  return log_sum(start > 0 ? start_offset.value + std::log(start) : minus_inf,
                 end > 0 ? end_offset.value + std::log(end) : minus_inf);
}

bool Sparse_scorer::next_of(unsigned int s, Sender_walk& walk, unsigned int& r, double& value) const {
  const Sparse_network& net = state->network();
  // Receivers without a stored dyad from s, in c order.
  while (walk.next_free < receivers.size() &&
         (receivers[walk.next_free] == s || net.find(s, receivers[walk.next_free]) != Sparse_network::none))
    ++walk.next_free;
  const bool free_left = walk.next_free < receivers.size();
  const bool stored_left = walk.next_stored < walk.stored.size();
  if (!free_left && !stored_left) return false;
  const double free_value = free_left ? c_part[receivers[walk.next_free]] : minus_inf;
  const unsigned int free_r = free_left ? receivers[walk.next_free] : n;
  const bool take_stored = stored_left && (walk.stored[walk.next_stored].first > free_value ||
                                           (walk.stored[walk.next_stored].first == free_value &&
                                            walk.stored[walk.next_stored].second < free_r));
  if (take_stored) {
    value = walk.stored[walk.next_stored].first;
    r = walk.stored[walk.next_stored].second;
    ++walk.next_stored;
  } else {
    value = free_value;
    r = free_r;
    ++walk.next_free;
  }
  return true;
}

std::vector<std::pair<unsigned int, unsigned int>> Sparse_scorer::top_by_scan(std::size_t k) const {
  std::vector<std::pair<double, unsigned int>> all;
  all.reserve(static_cast<std::size_t>(n) * (n - 1));
  for (unsigned int s = 0; s < n; ++s)
    for (unsigned int r = 0; r < n; ++r)
      if (r != s) all.emplace_back(score(s, r), row_of(s, r));
  k = std::min(k, all.size());
  const auto before = [](const std::pair<double, unsigned int>& x, const std::pair<double, unsigned int>& y) {
    return x.first > y.first || (x.first == y.first && x.second < y.second);
  };
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(k), all.end(), before);
  std::vector<std::pair<unsigned int, unsigned int>> out;
  for (std::size_t i = 0; i < k; ++i) {
    const unsigned int row = all[i].second, s = row / (n - 1), rest = row % (n - 1);
    out.emplace_back(s, rest >= s ? rest + 1 : rest);
  }
  return out;
}

std::vector<std::pair<unsigned int, unsigned int>> Sparse_scorer::top(std::size_t k) {
  std::vector<std::pair<unsigned int, unsigned int>> out;
  if (k == 0) return out;
  // Best first by key, equal keys by row (bounds before their sender's dyads).
  const auto after = [this](const Candidate& x, const Candidate& y) {
    if (x.key != y.key) return x.key < y.key;
    if (x.s != y.s) return x.s > y.s;
    const long xr = x.r == n ? -1 : static_cast<long>(x.r), yr = y.r == n ? -1 : static_cast<long>(y.r);
    return xr > yr;
  };
  std::priority_queue<Candidate, std::vector<Candidate>, decltype(after)> queue(after);
  for (unsigned int s = 0; s < n; ++s) {
    if (!available(s)) continue;
    std::size_t first = 0;
    while (first < receivers.size() && receivers[first] == s) ++first;
    const double free_bound = first < receivers.size() ? c_part[receivers[first]] : minus_inf;
    const double bound = std::max(free_bound, best_stored[s]);
    if (bound == minus_inf) continue;
    queue.push({start_offset.value + (a_part[s] + bound), s, n, false});
  }
  if (end_sums) {
    const Sparse_network& net = state->network();
    for (unsigned int a = 0; a < n; ++a)
      for (const std::uint32_t d : end_sums->interactions_of(a)) {
        if (net.sender(d) != a) continue;
        const unsigned int r = net.receiver(d);
        const double w = end_sums->rate_of(d);
        const double key = w > 0 && std::isfinite(w) ? end_offset.value + std::log(w) : score(a, r);
        queue.push({key, a, r, true});
      }
  }
  // Keys differ from the exact scores by rounding only: every dyad whose
  // score can reach the k-th is within `slack` of the k-th key. The
  // candidates are then ordered by their exact scores.
  std::unordered_map<unsigned int, Sender_walk> walks;
  std::vector<Candidate> taken;
  const std::size_t budget = k + 4 * static_cast<std::size_t>(n) + 64;
  double kth = 0;
  while (!queue.empty()) {
    const Candidate top = queue.top();
    if (taken.size() >= k && top.key < kth - 1e-8 * (1 + std::fabs(kth))) break;
    queue.pop();
    if (!top.end_side) {
      Sender_walk& walk = walks[top.s];
      if (top.r == n) {
        // First visit of the sender: its stored dyads at risk, ordered.
        const Sparse_network& net = state->network();
        for (const std::uint32_t d : net.sent(top.s)) {
          const unsigned int r = net.receiver(d);
          if (!durational || at_start_risk(top.s, r)) walk.stored.emplace_back(c_part[r] + d_part[d], r);
        }
        std::sort(walk.stored.begin(), walk.stored.end(),
                  [](const std::pair<double, unsigned int>& x, const std::pair<double, unsigned int>& y) {
                    return x.first > y.first || (x.first == y.first && x.second < y.second);
                  });
      }
      unsigned int r;
      double value;
      if (next_of(top.s, walk, r, value)) queue.push({start_offset.value + (a_part[top.s] + value), top.s, r, false});
      if (top.r == n) continue;
    }
    taken.push_back(top);
    if (taken.size() == k) kth = top.key;
    if (taken.size() > budget) return top_by_scan(k);
  }
  // Fewer dyads at risk than k: the rest rank with minus infinity, by row.
  if (taken.size() < k) return top_by_scan(k);
  std::vector<std::pair<double, unsigned int>> exact;
  exact.reserve(taken.size());
  for (const Candidate& c : taken) exact.emplace_back(score(c.s, c.r), row_of(c.s, c.r));
  const auto before = [](const std::pair<double, unsigned int>& x, const std::pair<double, unsigned int>& y) {
    return x.first > y.first || (x.first == y.first && x.second < y.second);
  };
  std::partial_sort(exact.begin(), exact.begin() + static_cast<std::ptrdiff_t>(k), exact.end(), before);
  for (std::size_t i = 0; i < k; ++i) {
    const unsigned int row = exact[i].second, s = row / (n - 1), rest = row % (n - 1);
    out.emplace_back(s, rest >= s ? rest + 1 : rest);
  }
  return out;
}

double Sparse_scorer::interacting_pairs() const {
  if (!end_sums) return 0;
  double total = 0;
  for (unsigned int a = 0; a < n; ++a) total += static_cast<double>(end_sums->interactions_of(a).size());
  return total / 2;
}

void Sparse_scorer::count(double x, double& above, double& tied) const {
  if (x == minus_inf) {
    above = start_pairs() + interacting_pairs();
    tied = all_pairs() - above;
    return;
  }
  above = tied = 0;
  // Parts within `slack` of x are compared by their exact score.
  const double slack = 1e-8 * (1 + std::fabs(x));
  const Sparse_network& net = state->network();
  const auto exact = [&](unsigned int s, unsigned int r) {
    const double y = score(s, r);
    above += y > x;
    tied += y == x;
  };
  const auto higher = [this](double threshold) {
    // Receivers whose c is above the threshold: a prefix of the order.
    return static_cast<std::size_t>(
        std::partition_point(receivers.begin(), receivers.end(),
                             [&](unsigned int r) { return c_part[r] > threshold; }) -
        receivers.begin());
  };
  for (unsigned int s = 0; s < n; ++s) {
    if (!available(s)) continue;
    const double t = x - start_offset.value - a_part[s];
    // Dyads without events: c(r) above t + slack are above x, below t - slack below it.
    const std::size_t sure = higher(t + slack), band = higher(t - slack);
    // Less s itself and the receivers of its dyads with events, counted apart.
    double free_above = static_cast<double>(sure) - (c_part[s] > t + slack ? 1 : 0);
    for (const std::uint32_t d : net.sent(s)) {
      const unsigned int r = net.receiver(d);
      if (available(r) && c_part[r] > t + slack) --free_above;
    }
    above += free_above;
    for (std::size_t i = sure; i < band; ++i) {
      const unsigned int r = receivers[i];
      if (r != s && net.find(s, r) == Sparse_network::none) exact(s, r);
    }
    // Dyads with events at start risk.
    for (const std::uint32_t d : net.sent(s)) {
      const unsigned int r = net.receiver(d);
      if (durational && !at_start_risk(s, r)) continue;
      const double v = c_part[r] + d_part[d];
      if (v > t + slack)
        ++above;
      else if (v >= t - slack)
        exact(s, r);
    }
  }
  if (end_sums)
    for (unsigned int a = 0; a < n; ++a)
      for (const std::uint32_t d : end_sums->interactions_of(a))
        if (net.sender(d) == a) exact(a, net.receiver(d));
}

// The scorer after the training replay, or null when the model needs the score board.
std::unique_ptr<Sparse_scorer> trained_scorer(const Model_spec& spec, arma::Mat<double>& train,
                                              const arma::Mat<double>& test, const Rates& rates) {
  const double last_training = prepare_training(spec, train, test);
  std::vector<std::string> roles;
  if (!sparse_roles(spec, rates, train, test, last_training, roles)) return nullptr;
  std::unique_ptr<Sparse_scorer> scorer(new Sparse_scorer(spec, rates, roles));
  scorer->train(train, last_training);
  return scorer;
}

std::vector<arma::uword> rows_at(const Test_times& times, std::size_t i) {
  return std::vector<arma::uword>(times.rows.begin() + static_cast<std::ptrdiff_t>(times.first_row[i]),
                                  times.rows.begin() + static_cast<std::ptrdiff_t>(times.first_row[i + 1]));
}

}  // namespace

bool sparse_oos_likelihood(const Model_spec& spec, arma::Mat<double> train, const arma::Mat<double>& test,
                           const Rates& rates, arma::Col<double>& out) {
  const std::unique_ptr<Sparse_scorer> scorer = trained_scorer(spec, train, test, rates);
  if (!scorer) return false;
  const Test_times times(test);
  out.zeros(test.n_rows);
  for (std::size_t i = 0; i < times.size(); ++i) {
    bridge::check_interrupt();
    scorer->advance(times.times[i], i);
    const double log_total = scorer->log_normaliser();
    const std::vector<arma::uword> rows = rows_at(times, i);
    for (const arma::uword j : rows) {
      // With no finite score anywhere every dyad has probability zero.
      out[j] = log_total == minus_inf ? minus_inf
                                      : scorer->score(static_cast<unsigned int>(test(j, 1)) - 1,
                                                      static_cast<unsigned int>(test(j, 2)) - 1) - log_total;
    }
    scorer->apply_rows(test, rows);
  }
  return true;
}

bool sparse_predictions(const Model_spec& spec, arma::Mat<double> train, const arma::Mat<double>& test,
                        const Rates& rates, unsigned int extra, std::vector<Ranking>& out) {
  const std::unique_ptr<Sparse_scorer> scorer = trained_scorer(spec, train, test, rates);
  if (!scorer) return false;
  const Test_times times(test);
  out.assign(times.size(), Ranking());
  bridge::Progress_bar bar(std::max<std::size_t>(1, times.size()), spec.display_progress);
  for (std::size_t i = 0; i < times.size(); ++i) {
    bar.tick();
    scorer->advance(times.times[i], i);
    const std::vector<arma::uword> rows = rows_at(times, i);
    const std::size_t u = rows.size();
    arma::Mat<double> observed(u, 2);
    for (std::size_t g = 0; g < u; ++g) {
      observed(g, 0) = test(rows[g], 1);
      observed(g, 1) = test(rows[g], 2);
    }
    const std::vector<std::pair<unsigned int, unsigned int>> top = scorer->top(u + extra - 1);
    arma::Mat<double> predicted(top.size(), 3);
    for (std::size_t k = 0; k < top.size(); ++k) {
      predicted(k, 0) = top[k].first + 1;
      predicted(k, 1) = top[k].second + 1;
      predicted(k, 2) = scorer->score(top[k].first, top[k].second);
    }
    out[i] = Ranking{std::move(observed), std::move(predicted)};
    scorer->apply_rows(test, rows);
  }
  return true;
}

namespace {

// A reference model without terms or actor effects scores by its baselines alone.
bool baseline_only(const Rates& r, bool durational) {
  return r.beta_start.is_empty() && r.actor_start.is_empty() &&
         (!durational || (r.beta_end.is_empty() && r.actor_end.is_empty()));
}

}  // namespace

bool sparse_held_out(const Model_spec& spec, arma::Mat<double> train, const arma::Mat<double>& test,
                     const Rates& rates, const Rates& reference, Held_out_scores& out) {
  if (!baseline_only(reference, spec.durational)) return false;
  const std::unique_ptr<Sparse_scorer> scorer = trained_scorer(spec, train, test, rates);
  if (!scorer) return false;
  const Test_times times(test);
  const arma::uword rows_n = test.n_rows;
  Row_scores model{arma::Col<double>(rows_n), arma::Col<double>(rows_n), arma::Col<double>(rows_n)};
  Row_scores ref{arma::Col<double>(rows_n, arma::fill::value(arma::datum::nan)),
                 arma::Col<double>(rows_n, arma::fill::value(arma::datum::nan)), arma::Col<double>(rows_n)};
  Offset ref_start, ref_end;
  ref_start.baseline = ref_start.value = reference.baseline_at(reference.baseline_start, 0);
  ref_end.baseline = ref_end.value = reference.baseline_at(reference.baseline_end, 0);
  bridge::Progress_bar bar(std::max<std::size_t>(1, times.size()), spec.display_progress);
  for (std::size_t i = 0; i < times.size(); ++i) {
    bar.tick();
    scorer->advance(times.times[i], i);
    ref_start.set(reference, reference.baseline_start, i);
    ref_end.set(reference, reference.baseline_end, i);
    const double log_total = scorer->log_normaliser();
    // The reference: every dyad at start risk scores its start baseline,
    // every interacting one its end baseline, the others minus infinity.
    const double n_start = scorer->start_pairs(), n_end = scorer->interacting_pairs();
    const double n_blocked = scorer->all_pairs() - n_start - n_end;
    const double ref_total = log_sum(n_start > 0 ? ref_start.value + std::log(n_start) : minus_inf,
                                     n_end > 0 ? ref_end.value + std::log(n_end) : minus_inf);
    const std::vector<arma::uword> rows = rows_at(times, i);
    for (const arma::uword j : rows) {
      const unsigned int s = static_cast<unsigned int>(test(j, 1)) - 1, r = static_cast<unsigned int>(test(j, 2)) - 1;
      const double x = scorer->score(s, r);
      model.loglik[j] = log_total == minus_inf ? minus_inf : x - log_total;
      scorer->count(x, model.above[j], model.tied[j]);
      // The class of the observed dyad: interacting, at start risk, or neither.
      const double y = x == minus_inf ? minus_inf : scorer->interacting(s, r) ? ref_end.value : ref_start.value;
      ref.loglik[j] = ref_total == minus_inf ? minus_inf : y - ref_total;
      if (test(j, 3) >= stream_kind::window) continue;
      const double values[3] = {ref_start.value, ref_end.value, minus_inf};
      const double counts[3] = {n_start, n_end, n_blocked};
      double above = 0, tied = 0;
      for (int c = 0; c < 3; ++c) {
        above += values[c] > y ? counts[c] : 0;
        tied += values[c] == y ? counts[c] : 0;
      }
      ref.above[j] = above;
      ref.tied[j] = tied;
    }
    scorer->apply_rows(test, rows);
  }
  out = Held_out_scores{std::move(model), std::move(ref)};
  return true;
}

}  // namespace evaluation
