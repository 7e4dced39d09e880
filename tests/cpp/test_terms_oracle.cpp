// Term oracle: seeded random event streams (relational and durational,
// directed and undirected, with windows, their expiries and markers) are
// replayed through the term engine the way the event loops drive it; after
// every event and time step every term column must equal its definition (or,
// for the few columns whose specified update rule differs from it, that rule),
// recomputed from the plain lists of past events and transformed, and every
// changed row must be among the rows the engine reports.
#include "data_context.h"
#include "term_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Event_row {
  double time;
  unsigned int s, r, kind;
};

struct Pair {
  unsigned int s, r;
};

bool same_pair(const Pair& p, unsigned int s, unsigned int r, bool directed) {
  return (p.s == s && p.r == r) || (!directed && p.s == r && p.r == s);
}

// Event counts between every two actors of a list of events; undirected
// events count in both directions.
struct Counts {
  unsigned int n;
  std::vector<unsigned int> c;

  Counts(unsigned int n, bool directed, const std::vector<Pair>& events) : n(n), c((n + 1) * (n + 1), 0) {
    for (const Pair& e : events) {
      ++at(e.s, e.r);
      if (!directed) ++at(e.r, e.s);
    }
  }
  unsigned int& at(unsigned int a, unsigned int b) { return c[a * (n + 1) + b]; }
  unsigned int operator()(unsigned int a, unsigned int b) const { return c[a * (n + 1) + b]; }
  bool tie(unsigned int a, unsigned int b) const { return (*this)(a, b) > 0; }
  double out_degree(unsigned int a) const {
    double d = 0;
    for (unsigned int b = 1; b <= n; ++b) d += tie(a, b);
    return d;
  }
  double in_degree(unsigned int a) const {
    double d = 0;
    for (unsigned int b = 1; b <= n; ++b) d += tie(b, a);
    return d;
  }
  double out_count(unsigned int a) const {
    double d = 0;
    for (unsigned int b = 1; b <= n; ++b) d += (*this)(a, b);
    return d;
  }
  double in_count(unsigned int a) const {
    double d = 0;
    for (unsigned int b = 1; b <= n; ++b) d += (*this)(b, a);
    return d;
  }
  // Members k of X(i, j): OSP i->k, j->k; ISP k->i, k->j; OTP i->k, k->j; ITP k->i, j->k.
  double shared(unsigned int i, unsigned int j, char type) const {
    double x = 0;
    for (unsigned int k = 1; k <= n; ++k) {
      switch (type) {
        case 'O': x += tie(i, k) && tie(j, k); break;
        case 'I': x += tie(k, i) && tie(k, j); break;
        case 'T': x += tie(i, k) && tie(k, j); break;
        default: x += tie(k, i) && tie(j, k);
      }
    }
    return x;
  }
};

// Which list of events a term's value is defined on.
enum Source { ongoing, full, window_1, window_2, ended };

enum Kind {
  from_history,  // a function of the counts of its source list
  absdiff_rule,  // directed absolute differences: the specified update rule, simulated
  indicator,     // participation shift indicator, untransformed
  duration,      // running time of the dyad's ongoing interaction
  covariate_value  // covariate value, never changed by events
};

struct Base_term {
  std::string name;
  Kind kind;
  Source source;
  std::function<double(const Counts&, unsigned int, unsigned int)> value;  // from_history
  bool degree;          // absdiff_rule: degree (true) or count
  std::string shift;    // indicator: BA, BY, AY, XA, XB, XY; covariate_value: "cov" for a covariate matrix
  std::vector<std::string> transformations;
};

typedef std::function<double(const Counts&, unsigned int, unsigned int)> Value;

struct Family {
  std::string name;
  Value value;
};

std::vector<Family> degree_families(bool directed) {
  auto both = [directed](const Counts& h, unsigned int x, bool degree) {
    if (degree) return h.out_degree(x) + (directed ? h.in_degree(x) : 0);
    return h.out_count(x) + (directed ? h.in_count(x) : 0);
  };
  std::vector<Family> f = {
      {"degree_out_sender", [](const Counts& h, unsigned int i, unsigned int) { return h.out_degree(i); }},
      {"degree_out_receiver", [](const Counts& h, unsigned int, unsigned int j) { return h.out_degree(j); }},
      {"degree_in_sender", [](const Counts& h, unsigned int i, unsigned int) { return h.in_degree(i); }},
      {"degree_in_receiver", [](const Counts& h, unsigned int, unsigned int j) { return h.in_degree(j); }},
      {"count_out_sender", [](const Counts& h, unsigned int i, unsigned int) { return h.out_count(i); }},
      {"count_out_receiver", [](const Counts& h, unsigned int, unsigned int j) { return h.out_count(j); }},
      {"count_in_sender", [](const Counts& h, unsigned int i, unsigned int) { return h.in_count(i); }},
      {"count_in_receiver", [](const Counts& h, unsigned int, unsigned int j) { return h.in_count(j); }},
      {"degree_sum", [both](const Counts& h, unsigned int i, unsigned int j) { return both(h, i, true) + both(h, j, true); }},
      {"count_sum", [both](const Counts& h, unsigned int i, unsigned int j) { return both(h, i, false) + both(h, j, false); }},
  };
  if (!directed) {
    f.push_back({"degree_absdiff", [](const Counts& h, unsigned int i, unsigned int j) {
                   return std::fabs(h.out_degree(i) - h.out_degree(j));
                 }});
    f.push_back({"count_absdiff", [](const Counts& h, unsigned int i, unsigned int j) {
                   return std::fabs(h.out_count(i) - h.out_count(j));
                 }});
  }
  return f;
}

// In an undirected network every variant counts common neighbours; the plain
// variants are defined for undirected networks only.
std::vector<Family> closure_families(bool directed) {
  std::vector<Family> f;
  const std::vector<std::string> variants =
      directed ? std::vector<std::string>{"_OSP", "_ISP", "_OTP", "_ITP"}
               : std::vector<std::string>{"", "_OSP", "_ISP", "_OTP", "_ITP"};
  for (const std::string& v : variants) {
    const std::string name = directed ? v.substr(1) : "OSP";
    const char type = name == "OSP" ? 'O' : name == "ISP" ? 'I' : name == "OTP" ? 'T' : 'Y';
    f.push_back({"common_partner" + v,
                 [type](const Counts& h, unsigned int i, unsigned int j) { return h.shared(i, j, type); }});
    f.push_back({"triangle" + v, [type](const Counts& h, unsigned int i, unsigned int j) {
                   return h.tie(i, j) ? h.shared(i, j, type) : 0.0;
                 }});
  }
  return f;
}

struct Setting {
  const char* label;
  bool durational, directed, overlapping, with_duration_term;
  unsigned int n, steps;
};

const std::vector<std::string> all_transformations = {"identity", "log", "bin", "sig", "recip"};
const double sig_scale = 2;
// Window ids and lengths; term names carry the lengths.
const std::map<int, double> windows = {{1, 3}, {2, 7.5}};

std::vector<Base_term> all_oracle_terms(const Setting& st) {
  std::vector<Base_term> terms;
  auto add = [&terms](std::string name, Source source, Value value) {
    terms.push_back({name, from_history, source, value, false, "", all_transformations});
  };
  const std::vector<std::pair<std::string, Source>> general_suffixes = {
      {"", full}, {"_wt3", window_1}, {"_wt7.5", window_2}};

  std::vector<Family> families = degree_families(st.directed);
  for (const Family& f : closure_families(st.directed)) families.push_back(f);
  for (const Family& f : families) {
    for (const auto& suffix : general_suffixes) add("general_" + f.name + suffix.first, suffix.second, f.value);
    if (f.name.compare(0, 7, "degree_") == 0) add(f.name, full, f.value);  // the aliases without prefix
    // Current closure terms are defined for non-overlapping interactions only.
    const bool closure = f.name.find("common_partner") == 0 || f.name.find("triangle") == 0;
    if (st.durational && !(closure && st.overlapping)) add("current_" + f.name, ongoing, f.value);
  }
  // Names whose window length matches no window, and an alias with a window.
  const std::vector<Family> degree = degree_families(st.directed);
  add("degree_sum_wt3", window_1, degree[8].value);
  add("general_count_in_receiver_wt99", full, degree[7].value);
  if (st.durational) {
    // Current terms carrying a window suffix still read the ongoing interactions.
    add("current_degree_sum_wt3", ongoing, degree[8].value);
    add("current_count_out_sender_wt7.5", ongoing, degree[4].value);
  }
  if (st.directed) {
    for (const char* q : {"degree", "count"}) {
      const bool is_degree = std::string(q) == "degree";
      for (const auto& suffix : general_suffixes)
        terms.push_back({"general_" + std::string(q) + "_absdiff" + suffix.first, absdiff_rule, suffix.second,
                         nullptr, is_degree, "", {"identity"}});
      if (st.durational)
        terms.push_back({"current_" + std::string(q) + "_absdiff", absdiff_rule, ongoing, nullptr, is_degree, "",
                         {"identity"}});
    }
    terms.push_back({"degree_absdiff", absdiff_rule, full, nullptr, true, "", {"identity"}});
    terms.push_back({"degree_absdiff_wt3", absdiff_rule, window_1, nullptr, true, "", {"identity"}});
  }

  // Inertia and reciprocity: without a window the durational model counts
  // interactions when they end.
  Value inertia = [](const Counts& h, unsigned int i, unsigned int j) { return static_cast<double>(h(i, j)); };
  Value reciprocity = [](const Counts& h, unsigned int i, unsigned int j) { return static_cast<double>(h(j, i)); };
  const Source unwindowed = st.durational ? ended : full;
  add("inertia", unwindowed, inertia);
  add("number_interaction_wt3", window_1, inertia);
  add("inertia_wt7.5", window_2, inertia);
  add("reciprocity", unwindowed, reciprocity);
  add("reciprocity_wt7.5", window_2, reciprocity);

  for (const char* s : {"BA", "BY", "AY", "XA", "XB", "XY"})
    terms.push_back({std::string("psAB") + s, indicator, full, nullptr, false, s, {"identity", "log"}});
  if (st.with_duration_term) terms.push_back({"current_interaction", duration, ongoing, nullptr, false, "", all_transformations});
  for (const char* name : {"age_difference", "Intercept", "intercept", ""})
    terms.push_back({name, covariate_value, full, nullptr, false, name[0] == 'a' ? "cov" : "", {"identity"}});
  return terms;
}

// The terms whose columns follow their specified update rule rather than a
// definition: absolute differences in a directed network (the rule moves both
// actors' values, though an event moves only the sender's out-quantity), and
// psABBA in an undirected one (it marks the pair of the last event, whichever
// of its actors is the smaller).
bool follows_update_rule(const Base_term& term, const Setting& st) {
  return term.kind == absdiff_rule || (!st.directed && term.shift == "BA");
}

std::vector<Base_term> oracle_terms(const Setting& st, bool update_rules) {
  std::vector<Base_term> chosen;
  for (const Base_term& term : all_oracle_terms(st))
    if (follows_update_rule(term, st) == update_rules) chosen.push_back(term);
  return chosen;
}

// The stored value f(s) of a raw value s.
std::function<double(double)> transformation(const std::string& name) {
  if (name == "log") return [](double s) { return std::log1p(s); };
  if (name == "bin") return [](double s) { return s > 0 ? 1.0 : 0.0; };
  if (name == "sig") return [](double s) { return s / (s + sig_scale); };
  if (name == "recip") return [](double s) { return 1 / (1 + s); };
  return [](double s) { return s; };
}

std::vector<Event_row> make_stream(const Setting& st, std::mt19937& rng) {
  std::uniform_int_distribution<unsigned int> actor(1, st.n);
  std::uniform_real_distribution<double> u(0, 1);
  const std::vector<double> gaps = {0, 0.5, 1, 1, 2.5};
  auto draw_pair = [&]() {
    Pair p{actor(rng), 0};
    do p.r = actor(rng);
    while (p.r == p.s);
    return p;
  };
  std::vector<Event_row> rows;
  std::vector<Pair> open;  // ongoing interactions
  double t = 0;
  for (unsigned int step = 0; step < st.steps; ++step) {
    t += gaps[rng() % gaps.size()];
    const double x = u(rng);
    if (!st.durational) {
      const Pair p = draw_pair();
      rows.push_back({t, p.s, p.r, x < 0.1 ? (x < 0.05 ? 0u : 2u) : 1u});
      continue;
    }
    if (x < 0.07) {
      const Pair p = draw_pair();
      rows.push_back({t, p.s, p.r, x < 0.035 ? 2u : 5u});
    } else if (!open.empty() && (x < 0.45 || open.size() > 12)) {
      const std::size_t i = rng() % open.size();
      Pair p = open[i];
      open.erase(open.begin() + i);
      if (!st.directed && rng() % 2) std::swap(p.s, p.r);  // an undirected end may name the actors either way
      rows.push_back({t, p.s, p.r, 0});
    } else {
      Pair p = draw_pair();
      for (int tries = 0; !st.overlapping && tries < 20; ++tries) {
        if (std::none_of(open.begin(), open.end(), [&](const Pair& o) { return same_pair(o, p.s, p.r, st.directed); }))
          break;
        p = draw_pair();
      }
      if (!st.overlapping &&
          std::any_of(open.begin(), open.end(), [&](const Pair& o) { return same_pair(o, p.s, p.r, st.directed); }))
        continue;
      open.push_back(p);
      rows.push_back({t, p.s, p.r, 1});
    }
  }
  // Every start or occurrence leaves each window after the window's length;
  // at equal times the expiries come after the events.
  const std::size_t n_primary = rows.size();
  for (std::size_t i = 0; i < n_primary; ++i)
    if (rows[i].kind == 1)
      for (const auto& w : windows) rows.push_back({rows[i].time + w.second, rows[i].s, rows[i].r, 10u + w.first});
  std::stable_sort(rows.begin(), rows.end(), [](const Event_row& a, const Event_row& b) { return a.time < b.time; });
  return rows;
}

// The reference: plain lists of events and what the definitions need besides.
struct Reference {
  const Setting& st;
  const std::vector<Base_term>& terms;
  const arma::Mat<double>& table;  // the engine's dyad table, for the dyads' actors only
  std::vector<Pair> full_list, ongoing_list, ended_list;
  std::map<int, std::vector<Pair>> window_lists;
  std::vector<std::vector<double>> rule_values;  // per term (absdiff_rule): per row
  std::vector<int> status;                       // per row: interacting after its last start/end
  std::vector<double> last_change;               // per row: time of its last start/end
  double now = 0;
  unsigned int A = 0, B = 0;
  bool shifts_set = false;  // a start or occurrence has happened: the indicators of (A, B) are in force

  Reference(const Setting& st, const std::vector<Base_term>& terms, const arma::Mat<double>& table)
      : st(st), terms(terms), table(table), rule_values(terms.size(), std::vector<double>(table.n_rows, 0)),
        status(table.n_rows, 0), last_change(table.n_rows, 0) {
    for (const auto& w : windows) window_lists[w.first];
  }

  unsigned int first(unsigned int row) const { return static_cast<unsigned int>(table(row, 3)); }
  unsigned int second(unsigned int row) const { return static_cast<unsigned int>(table(row, 4)); }
  unsigned int row_of(unsigned int s, unsigned int r) const {
    for (unsigned int row = 0; row < table.n_rows; ++row)
      if ((first(row) == s && second(row) == r) || (!st.directed && first(row) == r && second(row) == s)) return row;
    return table.n_rows;
  }

  const std::vector<Pair>& list(Source source) const {
    switch (source) {
      case ongoing: return ongoing_list;
      case window_1: return window_lists.at(1);
      case window_2: return window_lists.at(2);
      case ended: return ended_list;
      default: return full_list;
    }
  }

  void time_step(double t) { now = t; }

  // The directed absolute-difference rule: the event moves the compared value
  // of both actors by the step; each other dyad of an actor rises when the
  // gap to its other actor grows, else falls.
  void absdiff_step(std::size_t k, const Event_row& e) {
    const Base_term& term = terms[k];
    const Counts h(st.n, st.directed, list(term.source));
    const bool current = term.source == ongoing;
    const int own_window = term.source == window_1 ? 1 : term.source == window_2 ? 2 : -1;
    double delta = 0;
    if (e.kind == 1) delta = term.degree && h.tie(e.s, e.r) ? 0 : 1;
    if (current && e.kind == 0) delta = !term.degree || h(e.s, e.r) == 1 ? -1 : 0;
    if (!current && own_window > 0 && e.kind == 10u + own_window) delta = !term.degree || h(e.s, e.r) == 1 ? -1 : 0;
    if (delta == 0) return;
    auto v = [&](unsigned int x) { return term.degree ? h.out_degree(x) : h.out_count(x); };
    const unsigned int own = row_of(e.s, e.r);
    for (unsigned int row = 0; row < table.n_rows; ++row) {
      if (row == own) continue;
      for (unsigned int x : {e.s, e.r}) {
        if (first(row) != x && second(row) != x) continue;
        const unsigned int other = first(row) == x ? second(row) : first(row);
        const bool rises = delta > 0 ? !(v(x) < v(other)) : v(x) <= v(other);
        rule_values[k][row] += rises ? 1 : -1;
      }
    }
  }

  void remove_one(std::vector<Pair>& events, unsigned int s, unsigned int r) {
    for (auto it = events.begin(); it != events.end(); ++it)
      if (same_pair(*it, s, r, st.directed)) {
        events.erase(it);
        return;
      }
  }

  void apply(const Event_row& e) {
    for (std::size_t k = 0; k < terms.size(); ++k)
      if (terms[k].kind == absdiff_rule) absdiff_step(k, e);
    const unsigned int row = row_of(e.s, e.r);
    if (e.kind == 1) {
      A = e.s;
      B = e.r;
      shifts_set = true;
      full_list.push_back({e.s, e.r});
      for (auto& w : window_lists) w.second.push_back({e.s, e.r});
      if (st.durational) {
        ongoing_list.push_back({e.s, e.r});
        status[row] = 1;
        last_change[row] = e.time;
      }
    } else if (e.kind == 0 && st.durational) {
      remove_one(ongoing_list, e.s, e.r);
      ended_list.push_back({e.s, e.r});
      status[row] = 0;
      last_change[row] = e.time;
    } else if (e.kind >= 10) {
      remove_one(window_lists.at(e.kind - 10), e.s, e.r);
    }
  }

  double shift_value(const std::string& shift, unsigned int i, unsigned int j) const {
    if (!shifts_set) return 0;
    if (shift == "BA") return st.directed ? (i == B && j == A) : (std::min(A, B) == i && std::max(A, B) == j);
    if (shift == "BY") return i == B && j != A;
    if (shift == "AY") return i == A && j != B;
    if (shift == "XA") return j == A && i != B;
    if (shift == "XB") return j == B && i != A;
    return i != A && i != B && j != A && j != B;
  }

  // Raw value of every base term on every row.
  std::vector<std::vector<double>> raw_values(const arma::Mat<double>& covariate) const {
    std::map<Source, Counts> counts;
    for (Source s : {ongoing, full, window_1, window_2, ended}) counts.emplace(s, Counts(st.n, st.directed, list(s)));
    std::vector<std::vector<double>> raw(terms.size(), std::vector<double>(table.n_rows));
    for (std::size_t k = 0; k < terms.size(); ++k) {
      const Base_term& term = terms[k];
      for (unsigned int row = 0; row < table.n_rows; ++row) {
        const unsigned int i = first(row), j = second(row);
        double x = 0;
        switch (term.kind) {
          case from_history: x = term.value(counts.at(term.source), i, j); break;
          case absdiff_rule: x = rule_values[k][row]; break;
          case indicator: x = shift_value(term.shift, i, j); break;
          case duration: x = status[row] ? now - last_change[row] : 0; break;
          case covariate_value: x = term.shift == "cov" ? covariate(i - 1, j - 1) : 1; break;
        }
        raw[k][row] = x;
      }
    }
    return raw;
  }
};

// One model of all oracle terms, each under each of its transformations.
struct Model {
  std::vector<std::string> names, transformations;
  std::vector<std::size_t> base;  // base term of each column
  std::vector<arma::Mat<double>> parameters;
};

Model expand(const std::vector<Base_term>& terms, const arma::Mat<double>& covariate, unsigned int n) {
  Model m;
  for (std::size_t k = 0; k < terms.size(); ++k)
    for (const std::string& f : terms[k].transformations) {
      m.names.push_back(terms[k].name);
      m.transformations.push_back(f);
      m.base.push_back(k);
      if (terms[k].kind == covariate_value)
        m.parameters.push_back(terms[k].shift == "cov" ? covariate : arma::Mat<double>(n, n, arma::fill::ones));
      else if (f == "sig")
        m.parameters.push_back(arma::Mat<double>{sig_scale});
      else
        m.parameters.push_back(arma::Mat<double>());
    }
  return m;
}

class Replay {
public:
  Replay(const Setting& st, unsigned int seed, bool update_rules)
      : st(st), seed(seed), update_rules(update_rules) {}

  void run() {
    std::mt19937 rng(seed);
    const std::vector<Event_row> stream = make_stream(st, rng);
    arma::Mat<double> covariate(st.n, st.n);
    for (double& x : covariate) x = std::uniform_real_distribution<double>(-1, 1)(rng);
    const std::vector<Base_term> terms = oracle_terms(st, update_rules);
    Model m = expand(terms, covariate, st.n);

    const Window_lengths window_list = {{1, windows.at(1)}, {2, windows.at(2)}};
    Data_DEM data(st.n, m.names.size(), st.directed, m.names, m.parameters, window_list);
    data.durational = st.durational;
    std::vector<double> times;
    for (const Event_row& e : stream)
      if (times.empty() || e.time != times.back()) times.push_back(e.time);
    data.set_changepoints(times);
    // The model objects start "recip" columns at f(0) = 1; participation
    // shifts and covariates are written untransformed.
    for (std::size_t c = 0; c < m.names.size(); ++c)
      if (m.transformations[c] == "recip" && terms[m.base[c]].kind != indicator && terms[m.base[c]].kind != covariate_value)
        data.current.data.col(7 + c).fill(1);
    std::vector<Term_call> functions = change_statistics_generate(m.names);
    const std::vector<Transformation> applied = term_transformations(data, m.transformations);

    Reference ref(st, terms, data.current.data);
    const bool time_calls = !st.durational || data.has_current_interaction;
    std::size_t i = 0;
    for (unsigned int k = 0; k < times.size(); ++k) {
      if (time_calls) {
        const arma::Mat<double> before = data.current.data;
        const arma::Col<unsigned int> rows =
            advance_delta_time(data, k, m.parameters, applied, functions);
        ref.time_step(times[k]);
        if (!check(data, before, rows, ref, m, terms, covariate, "time step", times[k])) return;
      }
      for (; i < stream.size() && stream[i].time == times[k]; ++i) {
        const Event_row& e = stream[i];
        const arma::Mat<double> before = data.current.data;
        const bool skip_involved = !st.durational;
        const arma::Col<unsigned int> rows = compute_changes(e.s, e.r, k, e.kind, data, m.parameters,
                                                             applied, functions, skip_involved);
        record(data, e);
        ref.apply(e);
        std::ostringstream what;
        what << "event " << e.s << "->" << e.r << " kind " << e.kind;
        if (!check(data, before, rows, ref, m, terms, covariate, what.str(), e.time)) return;
        if (!skip_involved) {
          for (unsigned int a : {e.s, e.r})
            for (unsigned int row : data.current.rows_involved[a - 1])
              if (!std::binary_search(rows.begin(), rows.end(), row)) {
                ADD_FAILURE() << context(what.str(), e.time) << ": involved row " << row << " not reported";
                return;
              }
        }
      }
      for (unsigned int j = 0; j < i; ++j) data.current.reset_event(stream[j].s, stream[j].r);
    }
    EXPECT_EQ(i, stream.size());
    events_checked = stream.size();
  }

  std::size_t events_checked = 0;

private:
  const Setting& st;
  unsigned int seed;
  bool update_rules;

  // What the event loops do after the terms have seen an event.
  void record(Data_DEM& data, const Event_row& e) {
    if (e.kind == 1) {
      if (st.durational) {
        data.ongoing_history.add_event(e.s, e.r);
        data.current.set_status(e.s, e.r, 1);
      }
      data.full_history.add_event(e.s, e.r);
      for (auto& w : data.window_histories) w.second.add_event(e.s, e.r);
    } else if (e.kind == 0 && st.durational) {
      data.ongoing_history.exclude_event(e.s, e.r);
      data.current.set_status(e.s, e.r, 0);
    } else if (e.kind >= 10) {
      data.window_histories.at(e.kind - 10).exclude_event(e.s, e.r);
    }
  }

  std::string context(const std::string& what, double t) const {
    std::ostringstream out;
    out << st.label << " seed " << seed << ", " << what << " at time " << t;
    return out.str();
  }

  bool check(const Data_DEM& data, const arma::Mat<double>& before, const arma::Col<unsigned int>& rows,
             const Reference& ref, const Model& m, const std::vector<Base_term>& terms,
             const arma::Mat<double>& covariate, const std::string& what, double t) {
    const arma::Mat<double>& table = data.current.data;
    for (arma::uword i = 1; i < rows.n_elem; ++i)
      if (rows[i] <= rows[i - 1]) {
        ADD_FAILURE() << context(what, t) << ": reported rows not strictly ascending";
        return false;
      }
    const std::vector<std::vector<double>> raw = ref.raw_values(covariate);
    for (std::size_t c = 0; c < m.names.size(); ++c) {
      const Base_term& term = terms[m.base[c]];
      const bool untransformed = term.kind == indicator || term.kind == covariate_value;
      const std::function<double(double)> f = transformation(untransformed ? "identity" : m.transformations[c]);
      for (unsigned int row = 0; row < table.n_rows; ++row) {
        const double expected = f(raw[m.base[c]][row]);
        const double got = table(row, 7 + c);
        if (!(std::fabs(got - expected) <= 1e-9 * (1 + std::fabs(expected)))) {
          ADD_FAILURE() << context(what, t) << ": term '" << m.names[c] << "' (" << m.transformations[c] << ") on dyad "
                        << ref.first(row) << "->" << ref.second(row) << " holds " << got << ", definition gives "
                        << expected << " (raw " << raw[m.base[c]][row] << ")";
          return false;
        }
        if (got != before(row, 7 + c) && !std::binary_search(rows.begin(), rows.end(), row)) {
          ADD_FAILURE() << context(what, t) << ": term '" << m.names[c] << "' changed on row " << row
                        << " but the row was not reported";
          return false;
        }
      }
    }
    return true;
  }
};

const std::vector<Setting> settings = {
    {"relational directed", false, true, false, false, 6, 160},
    {"relational undirected", false, false, false, false, 6, 160},
    {"durational directed, no overlaps", true, true, false, true, 6, 200},
    {"durational directed, overlapping", true, true, true, true, 5, 200},
    {"durational undirected, no overlaps, no time steps", true, false, false, false, 6, 200},
    {"durational undirected, overlapping", true, false, true, true, 5, 200},
};

void replay_all(bool update_rules) {
  for (const Setting& st : settings)
    for (unsigned int seed : {1u, 2u, 3u}) {
      Replay replay(st, seed, update_rules);
      replay.run();
      EXPECT_GT(replay.events_checked, 150u) << st.label;
    }
}

}  // namespace

TEST(TermOracle, EveryColumnEqualsItsDefinitionAfterEveryEvent) { replay_all(false); }

// Directed absolute differences and undirected psABBA, compared with their
// update rule simulated on the event lists (see follows_update_rule).
TEST(TermOracle, DirectedAbsdiffAndUndirectedPsABBAFollowTheirUpdateRule) { replay_all(true); }
