// case_control: the one pass that draws the sampled risk sets of every replicate.
#include "case_control.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "coded_column.h"
#include "memory_release.h"
#include "paged_array.h"
#include "r_bridge.h"
#include "stream_state.h"

namespace {

// The seed of replicate k: splitmix64 of the user's seed and k, so that the
// replicates' streams are independent and fixed by the seed alone.
std::uint64_t replicate_seed(std::uint64_t seed, std::uint64_t k) {
  std::uint64_t z = seed + 0x9e3779b97f4a7c15ull * (k + 1);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

class Draws {
public:
  explicit Draws(std::uint64_t seed) : gen(seed) {}
  double uniform() { return static_cast<double>(gen() >> 11) * 0x1.0p-53; }
  // Uniform on 0..n-1.
  unsigned int below(std::size_t n) {
    return static_cast<unsigned int>(std::min<std::size_t>(static_cast<std::size_t>(uniform() * n), n - 1));
  }

private:
  std::mt19937_64 gen;
};

}  // namespace

// The rows drawn, kept compactly until they are written out: what a stratum's
// rows share (replicate, id, time, span, dyads at risk, and per sampling group
// the controls' weight and the set weight) once per stratum, and per row the
// dyad, its stratum, case and group flags and its statistics (as codes of
// their distinct values where these are few). In pages, so that neither
// growth nor the write holds them twice.
struct Case_control_run::Rows {
  struct Stratum {
    double id, time, span, at_risk, weight[2], set_weight[2];
    unsigned int replicate;
  };
  struct Row {
    std::uint32_t sender, receiver, stratum;  // the stratum's number, then the group (bit 30) and case (bit 31) flags
  };
  enum : std::uint32_t { group_flag = 1u << 30, case_flag = 1u << 31 };

  explicit Rows(std::size_t p) : p(p), values(p) {}
  std::size_t size() const { return rows.size(); }

  // A new stratum, whose rows follow; returns it to set its weights.
  Stratum& begin(unsigned int replicate, double id, double time, double span, double at_risk) {
    if (strata.size() >= group_flag) throw std::length_error("more sampled strata than a pass can hold");
    strata.push_back(Stratum{id, time, span, at_risk, {0, 0}, {0, 0}, replicate});
    return strata[strata.size() - 1];
  }
  // A row of the last stratum begun.
  void add(unsigned int s, unsigned int r, bool is_case, int group, const double* x) {
    rows.push_back(Row{s, r, static_cast<std::uint32_t>(strata.size() - 1) | (group ? group_flag : 0u) |
                                 (is_case ? case_flag : 0u)});
    for (std::size_t j = 0; j < p; ++j) values[j].push_back(x[j]);
  }

  // The rows column by column into out (size() x (11 + p), column-major), a
  // case weighing 1/sample_events. The rows are read once, in order, and
  // their pages freed as they are read, so that the rows are not held twice.
  void write(double* out, double sample_events) {
    const std::size_t n = rows.size();
    namespace col = case_control_column;
    for (std::size_t i = 0; i < n; ++i) {
      const Row& row = rows[i];
      const std::uint32_t stratum = row.stratum & (group_flag - 1);
      const Stratum& at = strata[stratum];
      const bool is_case = row.stratum & case_flag;
      const int g = row.stratum & group_flag ? 1 : 0;
      double* o = out + i;
      o[col::replicate * n] = at.replicate + 1.0;
      o[col::stratum * n] = at.id;
      o[col::time * n] = at.time;
      o[col::sender * n] = row.sender + 1.0;
      o[col::receiver * n] = row.receiver + 1.0;
      o[col::is_case * n] = is_case ? 1.0 : 0.0;
      o[col::weight * n] = is_case ? 1.0 / sample_events : at.weight[g];
      o[col::span * n] = at.span;
      o[col::at_risk * n] = at.at_risk;
      o[col::group * n] = g;
      o[col::set_weight * n] = at.set_weight[g];
      for (std::size_t j = 0; j < p; ++j) o[(col::statistics + j) * n] = values[j][i];
      if ((i + 1) % Paged_array<Row>::page_size == 0) {
        rows.release_below(i + 1);
        for (Coded_column& v : values) v.release_below(i + 1);
        strata.release_below(stratum);
        // Every 2^22 rows the freed pages go back to the system.
        if ((i + 1) % (std::size_t{1} << 22) == 0) release_free_memory();
      }
    }
    rows.clear();
    strata.clear();
    std::vector<Coded_column>().swap(values);
    release_free_memory();
  }

private:
  const std::size_t p;
  Paged_array<Stratum> strata;
  Paged_array<Row> rows;
  std::vector<Coded_column> values;  // per statistic
};

namespace {

class Sampler {
public:
  using Rows = Case_control_run::Rows;
  Sampler(const Stream_model& model, const Stream_state& state, const Case_control_settings& settings, Rows& rows)
      : model(model), state(state), features(state.features()), settings(settings), x(model.columns.size()),
        rows(rows) {
    for (unsigned int k = 0; k < settings.replicates; ++k) draws.emplace_back(replicate_seed(settings.seed, k));
  }

  bool at_risk(unsigned int s, unsigned int r) const {
    if (s == r) return false;
    if (model.risk != Stream_risk::start) return true;
    return !features.interacting(s, r) && (model.ignore_availability || (features.available(s) && features.available(r)));
  }
  // The sampling stratum of a dyad: 1 with a past event s -> r, 0 without.
  int group(unsigned int s, unsigned int r) const { return state.network().count(0, s, r) > 0 ? 1 : 0; }
  bool member(unsigned int s, unsigned int r, int g) const { return at_risk(s, r) && (g < 0 || group(s, r) == g); }

  // Before the rows [from, to) apply: the dyads that get their first event.
  void count_new_dyads(const arma::Mat<double>& events, arma::uword from, arma::uword to) {
    if (!settings.stratified) return;
    fresh.clear();
    const unsigned int n = model.n_actors;
    for (arma::uword k = from; k < to; ++k) {
      if (events(k, 3) != stream_kind::event) continue;
      const unsigned int s = static_cast<unsigned int>(events(k, 1)) - 1, r = static_cast<unsigned int>(events(k, 2)) - 1;
      if (group(s, r) == 0) fresh.push_back(static_cast<std::uint64_t>(s) * n + r);
    }
    std::sort(fresh.begin(), fresh.end());
    past += static_cast<double>(std::unique(fresh.begin(), fresh.end()) - fresh.begin());
  }

  // The strata of one time point in every replicate: the events (sender,
  // receiver, stratum id) at t, or, without events, one stretch of length span.
  void sample(double t, double span, const std::vector<unsigned int>& cases, double stretch_id) {
    const double K = state.pairs_at_risk();
    const std::size_t n_cases = cases.size() / 3;
    // Dyads at risk per sampling stratum (with and without a past event);
    // unstratified, all of them in one.
    const double n_group[2] = {settings.stratified ? K - past : K, past};
    const unsigned int wanted[2] = {settings.controls, settings.controls_past};
    const int first = settings.stratified ? 0 : -1, last = settings.stratified ? 1 : -1;
    for (unsigned int k = 0; k < settings.replicates; ++k) {
      Draws& rng = draws[k];
      if (n_cases == 0) {
        if (rng.uniform() >= settings.sample_events || K <= 0) continue;
        Rows::Stratum& at = rows.begin(k, stretch_id, t, span, K);
        for (int g = first; g <= last; ++g) {
          const int j = std::max(g, 0);
          const double n_g = n_group[j];
          const unsigned int m = static_cast<unsigned int>(std::min<double>(wanted[j], n_g));
          if (m == 0) continue;
          at.set_weight[j] = n_g / m;
          at.weight[j] = n_g / m / settings.sample_events;
          controls(rng, g, n_g, m);
        }
        continue;
      }
      for (std::size_t c = 0; c < n_cases; ++c) {
        if (rng.uniform() >= settings.sample_events) continue;
        const unsigned int s = cases[3 * c], r = cases[3 * c + 1];
        Rows::Stratum& at =
            rows.begin(k, static_cast<double>(cases[3 * c + 2]), t, span / static_cast<double>(n_cases), K);
        // The case counts as one of its sampling stratum's draws: that
        // stratum gets one control fewer, drawn from the others.
        const int l = settings.stratified ? group(s, r) : -1;
        double others[2];
        unsigned int m[2];
        for (int g = first; g <= last; ++g) {
          const int j = std::max(g, 0), own = g == l ? 1 : 0;
          others[j] = n_group[j] - own;
          m[j] = static_cast<unsigned int>(std::min<double>(std::max(0, static_cast<int>(wanted[j]) - own), others[j]));
          at.set_weight[j] = m[j] + own > 0 ? n_group[j] / (m[j] + own) : 0;
        }
        if (!settings.stratified) m[0] = static_cast<unsigned int>(std::min<double>(wanted[0], K - 1));
        if (!settings.stratified) at.set_weight[0] = K / (m[0] + 1.0);
        for (int g = first; g <= last; ++g) {
          const int j = std::max(g, 0);
          if (m[j] > 0) at.weight[j] = others[j] / m[j] / settings.sample_events;
        }
        row(s, r, true, std::max(l, 0));
        for (int g = first; g <= last; ++g) controls(rng, g, others[std::max(g, 0)], m[std::max(g, 0)], s, r);
      }
    }
  }

private:
  // A row of the stratum begun last, with the dyad's statistics now.
  void row(unsigned int s, unsigned int r, bool is_case, int g) {
    features.values(s, r, x.data());
    rows.add(s, r, is_case, g, x.data());
  }

  // m controls without replacement among the `others` members of sampling
  // stratum g (-1: every dyad at risk) other than the case (s0, r0): by
  // rejection of uniform ordered pairs (of stored dyads, for the dyads with
  // a past event) while they are few against those at risk, else by a
  // partial shuffle of all of them.
  void controls(Draws& rng, int g, double others, unsigned int m, unsigned int s0 = Sparse_network::none,
                unsigned int r0 = Sparse_network::none) {
    if (m == 0) return;
    const int shown = std::max(g, 0);
    const unsigned int n = model.n_actors;
    const Sparse_network& net = state.network();
    if (2.0 * m > others) {
      // Few members: all of them, then a partial shuffle. Dyads with a past
      // event are stored dyads; other members are pairs of the actors that
      // can be at risk (the available ones while others are busy), so the
      // list costs what it holds, never all n^2 pairs of a large network.
      pool.clear();
      auto add = [&](unsigned int s, unsigned int r) {
        if (member(s, r, g) && !(s == s0 && r == r0)) pool.emplace_back(s, r);
      };
      if (g == 1) {
        for (std::uint32_t d = 0; d < net.n_dyads(); ++d) add(net.sender(d), net.receiver(d));
      } else {
        free_actors.clear();
        const bool busy = model.risk == Stream_risk::start && !model.ignore_availability;
        for (unsigned int a = 0; a < n; ++a)
          if (!busy || features.available(a)) free_actors.push_back(a);
        for (const unsigned int s : free_actors)
          for (const unsigned int r : free_actors) add(s, r);
      }
      for (unsigned int j = 0; j < m; ++j) {
        std::swap(pool[j], pool[j + rng.below(pool.size() - j)]);
        row(pool[j].first, pool[j].second, false, shown);
      }
      return;
    }
    drawn.clear();
    unsigned int got = 0;
    while (got < m) {
      unsigned int s, r;
      if (g == 1) {
        const std::uint32_t d = rng.below(net.n_dyads());
        s = net.sender(d);
        r = net.receiver(d);
      } else {
        s = rng.below(n);
        r = rng.below(n - 1);
        if (r >= s) ++r;
      }
      if (!member(s, r, g) || (s == s0 && r == r0)) continue;
      if (!drawn.insert(static_cast<std::uint64_t>(s) * n + r).second) continue;
      row(s, r, false, shown);
      ++got;
      if (got % 4096 == 0) bridge::check_interrupt();
    }
  }

  const Stream_model& model;
  const Stream_state& state;
  const Stream_features& features;
  const Case_control_settings& settings;
  std::vector<double> x;
  Rows& rows;
  std::vector<Draws> draws;
  std::vector<std::pair<unsigned int, unsigned int>> pool;
  std::vector<unsigned int> free_actors;
  std::unordered_set<std::uint64_t> drawn;
  std::vector<std::uint64_t> fresh;
  double past = 0;  // dyads with a past event
};

}  // namespace

namespace {

// The stream's own rows (events, starts, ends) among rows [from, to), not window expiries or cuts.
unsigned long own_rows(const arma::Mat<double>& events, arma::uword from, arma::uword to) {
  unsigned long own = 0;
  for (arma::uword k = from; k < to; ++k) own += events(k, 3) == stream_kind::event || events(k, 3) == stream_kind::end;
  return own;
}

}  // namespace

struct Case_control_run::Pass {
  Pass(const Stream_model& model, const Case_control_settings& settings, Rows& rows, double total_rows)
      // The statistics are read for the sampled dyads alone: shared partners and
      // triangles from the partner lists at that instant, no counts per pair.
      : state(model, Network_readers::few_dyads),
        sampler(model, state, settings, rows),
        measured(state.features().measurement_times()),
        // Only a shown bar is made: a bar kept between the calls that feed the
        // pass must be the only one alive while it lives.
        bar(settings.progress ? new bridge::Progress_bar(static_cast<unsigned long>(std::max(total_rows, 0.0)), true)
                              : nullptr) {}
  Stream_state state;
  Sampler sampler;
  const std::vector<double> measured;
  std::size_t next_measure = 0;
  unsigned long points = 0;
  std::vector<unsigned int> cases;
  std::unique_ptr<bridge::Progress_bar> bar;
};

Case_control_run::Case_control_run(Stream_model model, double history_end, double end_time,
                                   const Case_control_settings& settings, double total_rows)
    : model_(std::move(model)), settings(settings), history_end(history_end), end(end_time) {
  if (model_.risk == Stream_risk::end)
    throw std::invalid_argument("sampled risk sets are drawn for events and starts, not for ends");
  // Controls are drawn as ordered pairs.
  if (!model_.directed) throw std::invalid_argument("sampled risk sets are drawn in directed networks only");
  if (!(settings.sample_events > 0 && settings.sample_events <= 1))
    throw std::invalid_argument("sample_events must be in (0, 1]");
  if (settings.controls + settings.controls_past < 1 || settings.replicates < 1)
    throw std::invalid_argument("controls and replicates must be at least 1");
  if (settings.stratified && model_.risk != Stream_risk::every)
    throw std::invalid_argument("controls stratified by past events are drawn for relational events only");
  rows.reset(new Rows(model_.columns.size()));
  pass.reset(new Pass(model_, this->settings, *rows, total_rows));
}

Case_control_run::~Case_control_run() = default;

void Case_control_run::step(const arma::Mat<double>& events, arma::uword i, arma::uword last, double t) {
  Pass& p = *pass;
  const bool measured = p.next_measure < p.measured.size() && p.measured[p.next_measure] == t;
  // The scored length of (from, to].
  auto scored = [&](double from, double to) { return std::max(0.0, std::min(to, end) - std::max(from, history_end)); };
  p.cases.clear();
  if (t > history_end)
    for (arma::uword k = i; k < last; ++k)
      if (events(k, 3) == stream_kind::event)
        p.cases.insert(p.cases.end(), {static_cast<unsigned int>(events(k, 1)) - 1,
                                       static_cast<unsigned int>(events(k, 2)) - 1,
                                       static_cast<unsigned int>(fed + k + 1)});
  const double span = scored(t_prev, t);
  if (!p.cases.empty() || (settings.gaps && span > 0))
    p.sampler.sample(t, span, p.cases, -static_cast<double>(p.points + 1));
  p.sampler.count_new_dyads(events, i, last);
  p.state.advance(events, i, last, t, measured);
  if (measured) ++p.next_measure;
  // The bar counts the stream's own rows (events, starts, ends), not window expiries or cuts.
  if (p.bar) {
    const unsigned long own = own_rows(events, i, last);
    if (own) p.bar->tick(own);
  }
  t_prev = std::max(t_prev, t);
  if (++p.points % 1024 == 0) bridge::check_interrupt();
}

void Case_control_run::feed(const arma::Mat<double>& events) {
  if (done) throw std::invalid_argument("the sampling pass is finished; it takes no more events");
  if (!events.n_rows) return;
  // A stratum's id is its row number, held as a 32-bit count.
  if (fed + static_cast<double>(events.n_rows) > 4294967295.0)
    throw std::invalid_argument("a sampling pass takes at most 4294967295 rows in all");
  if (!(events(0, 0) > t_last))
    throw std::invalid_argument("events row 1: at or before the time of the rows fed before (all rows of one time "
                                "go in one chunk)");
  try {
    Pass& p = *pass;
    arma::uword i = 0;
    while (i < events.n_rows) {
      const double t_event = events(i, 0);
      const double t_measure = p.next_measure < p.measured.size() ? p.measured[p.next_measure] : INFINITY;
      if (t_measure < t_event) {
        step(events, i, i, t_measure);
        continue;
      }
      arma::uword last = i;
      while (last < events.n_rows && events(last, 0) == t_event) ++last;
      step(events, i, last, t_event);
      i = last;
    }
  } catch (...) {
    // An interrupted or failed pass ends here: its bar goes now, not when R
    // collects the pass.
    done = true;
    pass.reset();
    throw;
  }
  t_last = events(events.n_rows - 1, 0);
  fed += static_cast<double>(events.n_rows);
}

void Case_control_run::finish() {
  if (done) throw std::invalid_argument("the sampling pass is finished already");
  done = true;
  Pass& p = *pass;
  const arma::Mat<double> none(0, 4);
  while (p.next_measure < p.measured.size() && p.measured[p.next_measure] <= end)
    step(none, 0, 0, p.measured[p.next_measure]);
  p.bar.reset();
  p.cases.clear();
  const double rest = std::max(0.0, end - std::max(t_prev, history_end));
  if (settings.gaps && rest > 0) p.sampler.sample(end, rest, p.cases, -static_cast<double>(p.points + 1));
  // The state goes before the rows are written out.
  pass.reset();
  release_free_memory();
}

std::size_t Case_control_run::rows_drawn() const { return rows ? rows->size() : 0; }

std::size_t Case_control_run::row_width() const { return case_control_column::statistics + model_.columns.size(); }

void Case_control_run::write_rows(double* out) {
  if (!done || pass) throw std::logic_error("the sampled rows are written once the pass is finished");
  if (!rows) throw std::logic_error("the sampled rows are written once");
  rows->write(out, settings.sample_events);
  rows.reset();
}

std::unique_ptr<Case_control_run> case_control_whole(const Stream_model& model, const arma::Mat<double>& events,
                                                    double history_end, double end_time,
                                                    const Case_control_settings& settings) {
  std::unique_ptr<Case_control_run> run(new Case_control_run(model, history_end, end_time, settings,
                                                             static_cast<double>(own_rows(events, 0, events.n_rows))));
  run->feed(events);
  run->finish();
  return run;
}
