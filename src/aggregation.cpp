// aggregation: keys of intervals hashed as 64-bit words, with per-key sums.
#include "aggregation.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <algorithm>
#include <utility>

#include "dem_model.h"
#include "dyad_columns.h"
#include "model_replay.h"
#include "r_bridge.h"
#include "rem_model.h"

namespace {

const std::uint64_t empty_slot = ~std::uint64_t(0);

// The 64-bit pattern of a key value; -0 and 0 share one pattern.
inline std::uint64_t word_of(double x) {
  if (x == 0) x = 0.0;
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

inline double value_of(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

std::string time_text(double t) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", t);
  return text;
}

}  // namespace

Interval_groups::Interval_groups(std::vector<std::string> term_names, Key_parts parts)
    : term_names(std::move(term_names)),
      parts(parts),
      width(this->term_names.size() + (parts.status || parts.sender || parts.receiver ? 1 : 0)),
      slots(1024, empty_slot),
      slot_mask(1023),
      intervals_added(0),
      key(width) {}

std::uint64_t Interval_groups::hash(const std::uint64_t* words, std::size_t n) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  for (std::size_t i = 0; i < n; ++i) {
    h ^= words[i];
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

void Interval_groups::set_term_word(std::uint64_t* words, std::size_t k, double value, double time) const {
  if (std::isnan(value))
    bridge::fail("The value of term \"" + term_names[k] + "\" is NaN (not a number)" +
                 (std::isnan(time) ? std::string() : " at time " + time_text(time)) +
                 "; intervals cannot be grouped by it");
  words[k] = word_of(value);
}

void Interval_groups::set_parts_word(std::uint64_t* words, unsigned int status, unsigned int sender,
                                     unsigned int receiver) const {
  if (width > term_names.size())
    words[term_names.size()] = (parts.status ? std::uint64_t(status) : 0) |
                               (parts.sender ? std::uint64_t(sender) << 2 : 0) |
                               (parts.receiver ? std::uint64_t(receiver) << 33 : 0);
}

void Interval_groups::prefetch(std::uint64_t h) const {
#if defined(__GNUC__)
  __builtin_prefetch(&slots[h & slot_mask]);
#else
  (void)h;
#endif
}

std::uint32_t Interval_groups::group_of(const double* values, std::size_t stride, unsigned int status,
                                        unsigned int sender, unsigned int receiver, double time) {
  for (std::size_t k = 0; k < term_names.size(); ++k) set_term_word(key.data(), k, values[k * stride], time);
  set_parts_word(key.data(), status, sender, receiver);
  return find_or_add(key.data(), hash(key.data(), width));
}

std::uint32_t Interval_groups::find_or_add(const std::uint64_t* words, std::uint64_t h) {
  const std::uint64_t tag = h & 0xFFFFFFFF00000000ull;
  for (std::uint64_t at = h & slot_mask;; at = (at + 1) & slot_mask) {
    const std::uint64_t slot = slots[at];
    if (slot == empty_slot) {
      if (exposure.size() >= none - 1) bridge::fail("Too many distinct keys to aggregate (more than 2^32 - 2)");
      const std::uint32_t group = static_cast<std::uint32_t>(exposure.size());
      keys.insert(keys.end(), words, words + width);
      exposure.push_back(0);
      compensation.push_back(0);
      events.push_back(0);
      intervals.push_back(0);
      slots[at] = tag | group;
      if (2 * exposure.size() > slots.size()) grow();
      return group;
    }
    if ((slot & 0xFFFFFFFF00000000ull) == tag) {
      const std::uint32_t group = static_cast<std::uint32_t>(slot);
      if (std::equal(words, words + width, keys.data() + std::size_t(group) * width)) return group;
    }
  }
}

void Interval_groups::reserve(std::size_t n) {
  keys.reserve(n * width);
  for (auto* sums : {&exposure, &compensation, &events, &intervals}) sums->reserve(n);
  std::size_t size = slots.size();
  while (size < 2 * n + 2) size *= 2;
  if (size > slots.size()) rehash(size);
}

void Interval_groups::grow() { rehash(slots.size() * 2); }

void Interval_groups::rehash(std::size_t size) {
  std::vector<std::uint64_t>(size, empty_slot).swap(slots);
  slot_mask = slots.size() - 1;
  for (std::size_t group = 0; group < exposure.size(); ++group) {
    const std::uint64_t h = hash(keys.data() + group * width, width);
    std::uint64_t at = h & slot_mask;
    while (slots[at] != empty_slot) at = (at + 1) & slot_mask;
    slots[at] = (h & 0xFFFFFFFF00000000ull) | group;
  }
}

void Interval_groups::add(std::uint32_t group, double length, double n_events, double count) {
  // Compensated (Neumaier) sum, so that the exposure of a key does not depend
  // on how many intervals it took.
  const double sum = exposure[group] + length;
  compensation[group] += std::fabs(exposure[group]) >= std::fabs(length) ? (exposure[group] - sum) + length
                                                                          : (length - sum) + exposure[group];
  exposure[group] = sum;
  events[group] += n_events;
  intervals[group] += count;
  intervals_added += count;
}

std::size_t Interval_groups::n_used_groups() const {
  std::size_t used = 0;
  for (std::size_t group = 0; group < exposure.size(); ++group) used += added(group);
  return used;
}

std::size_t Interval_groups::bytes() const {
  return sizeof(std::uint64_t) * (keys.capacity() + slots.capacity()) +
         sizeof(double) * (exposure.capacity() + compensation.capacity() + events.capacity() + intervals.capacity());
}

std::vector<std::string> Interval_groups::column_names() const {
  std::vector<std::string> names = term_names;
  if (parts.status) names.push_back("status");
  if (parts.sender) names.push_back("sender");
  if (parts.receiver) names.push_back("receiver");
  for (const char* name : {"exposure", "events", "intervals"}) names.push_back(name);
  return names;
}

arma::Mat<double> Interval_groups::table() const {
  arma::Mat<double> out(n_used_groups(), column_names().size());
  write_table(out.memptr());
  return out;
}

void Interval_groups::write_table(double* out) const {
  const std::size_t n_terms = term_names.size(), rows = n_used_groups();
  // Column c of row i is out[c * rows + i].
  std::size_t i = 0;
  for (std::size_t group = 0; group < exposure.size(); ++group) {
    if (!added(group)) continue;
    const std::uint64_t* words = keys.data() + group * width;
    double* cell = out + i;
    for (std::size_t c = 0; c < n_terms; ++c, cell += rows) *cell = value_of(words[c]);
    if (parts.status) {
      *cell = static_cast<double>(words[n_terms] & 3u);
      cell += rows;
    }
    if (parts.sender) {
      *cell = static_cast<double>((words[n_terms] >> 2) & 0x7FFFFFFFu);
      cell += rows;
    }
    if (parts.receiver) {
      *cell = static_cast<double>(words[n_terms] >> 33);
      cell += rows;
    }
    cell[0] = exposure[group] + compensation[group];
    cell[rows] = events[group];
    cell[2 * rows] = intervals[group];
    ++i;
  }
}

namespace {

// The replay of the preprocessing that, instead of snapshots, keeps per dyad
// the interval in progress (its start and its group) and adds it to its group
// when the dyad's row changes or the replay closes.
class Aggregated_replay : public replay::Consumer {
public:
  Aggregated_replay(const Current_Stat& table, const std::vector<std::string>& term_names, Key_parts parts,
                    bool durational)
      : data(table.data),
        durational(durational),
        groups(term_names, parts),
        dyads(table.data.n_rows),
        unavailable_intervals(0),
        unavailable_events(0),
        log_terms{0, 0} {}

  // Ends the intervals of the listed rows (ascending) at time t and starts
  // new ones with the rows' current values. An available dyad is at risk of
  // a start; an interacting one of an end; a non-interacting dyad with an
  // unavailable actor is at risk of nothing. The keys are read column by
  // column and looked up in two passes, so that memory reads overlap.
  void cut_rows(const std::vector<unsigned int>& rows, double t) {
    const std::size_t n = rows.size(), width = groups.key_width(), n_terms = data.n_cols - dyad_col::n_fixed;
    words.resize(n * width);
    hashes.resize(n);
    for (std::size_t k = 0; k < n_terms; ++k) {
      const double* column = data.colptr(dyad_col::term(k));
      for (std::size_t i = 0; i < n; ++i) groups.set_term_word(words.data() + i * width, k, column[rows[i]], t);
    }
    const double* status = data.colptr(dyad_col::status);
    const double* first = data.colptr(dyad_col::first_actor);
    const double* second = data.colptr(dyad_col::second_actor);
    for (std::size_t i = 0; i < n; ++i) {
      groups.set_parts_word(words.data() + i * width, durational && status[rows[i]] != 0,
                            static_cast<unsigned int>(first[rows[i]]), static_cast<unsigned int>(second[rows[i]]));
      hashes[i] = Interval_groups::hash(words.data() + i * width, width);
      groups.prefetch(hashes[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned int row = rows[i];
      close_row(row, t);
      if (!began.empty()) began[row] = t;
      Open_interval& d = dyads[row];
      d.since = t;
      d.ending = durational && status[row] != 0;
      const bool no_risk = durational && !d.ending &&
                           (data(row, dyad_col::first_available) == 0 || data(row, dyad_col::second_available) == 0);
      d.group = no_risk ? Interval_groups::none : groups.find_or_add(words.data() + i * width, hashes[i]);
    }
  }

  // The change point's intervals: its events counted by row, then its
  // changed rows cut.
  void after_events(const replay::Step& step) override {
    count_events(step.events, step.state.context.current);
    cut_rows(step.rows, step.time);
    clear_counts();
  }

  // Counts the events of a change point by row: starts (occurrences in the
  // relational model) and, in the durational model, ends.
  void count_events(const std::vector<replay::Event_row>& events, const Current_Stat& table) {
    for (const replay::Event_row& e : events) {
      if (e.kind != kind_start && !(durational && e.kind == kind_end)) continue;
      const unsigned int row = table.find_from_to(e.sender, e.receiver);
      ++(e.kind == kind_start ? dyads[row].starts : dyads[row].ends);
      counted.push_back(row);
    }
  }

  // Ends the interval of `row` at time t with the events of its risk type
  // counted there; zero-length intervals are left out, as in the interval table.
  // In a shard, an interval that began before the shard's start was counted
  // there; its log term takes its whole length.
  void close_row(unsigned int row, double t) {
    const Open_interval& d = dyads[row];
    if (t == d.since) return;
    const double n_events = d.ending ? d.ends : d.starts;
    const double from = began.empty() ? d.since : began[row];
    const double count = from < d.since ? 0 : 1;
    if (d.group == Interval_groups::none) {
      unavailable_intervals += count;
      unavailable_events += n_events;
    } else {
      groups.add(d.group, t - d.since, n_events, count);
      if (n_events > 0) log_terms[d.ending] += n_events * std::log(t - from) - std::lgamma(n_events + 1);
    }
  }

  void clear_counts() {
    for (const unsigned int row : counted) dyads[row].starts = dyads[row].ends = 0;
    counted.clear();
  }

  std::size_t bytes() const {
    return groups.bytes() + dyads.capacity() * sizeof(Open_interval) +
           (words.capacity() + hashes.capacity()) * sizeof(std::uint64_t);
  }

  // A dyad's interval in progress, with the events counted at this change point.
  struct Open_interval {
    double since = 0;
    std::uint32_t group = Interval_groups::none;
    std::uint32_t starts = 0, ends = 0;
    std::uint32_t ending = 0;  // at risk of an end
  };

  const arma::Mat<double>& data;
  const bool durational;
  Interval_groups groups;
  std::vector<Open_interval> dyads;
  std::vector<unsigned int> counted;  // rows with counts to clear
  std::vector<std::uint64_t> words, hashes;  // keys of the rows being cut
  // In a shard: per row, when its interval in progress began in the whole
  // replay (before the shard's start for intervals it continues).
  std::vector<double> began;
  double unavailable_intervals, unavailable_events;
  // Per risk type, the sum over intervals of y log(length) - log(y!): the
  // part of the full table's Poisson log-likelihood that merging changes.
  double log_terms[2];
};

}  // namespace

// Replays every change point of a freshly built model (those up to `start`
// only build history) and returns the aggregated table.
Aggregation aggregated(Model_state& m, unsigned int start, double end_time, Key_parts parts, bool shard) {
  if (m.context.durational) m.context.reinitialize();
  unsigned int from = 0;
  std::vector<double> began;
  if (shard) began.assign(m.context.current.data.n_rows, 0.0);
  if (start != 0) {
    replay::build(m, 0, start, shard ? &began : nullptr);
    from = start;
  }
  const unsigned int to = m.n_changepoints;
  Current_Stat& table = m.context.current;
  Aggregated_replay aggregator(table, m.context.term_names, parts, m.context.durational);
  const double time0 = from == 0 ? 0.0 : m.changepoints.at(from - 1);
  std::vector<unsigned int> every_row(table.data.n_rows);
  for (unsigned int row = 0; row < table.data.n_rows; ++row) every_row[row] = row;
  for (auto& d : aggregator.dyads) d.since = time0;
  aggregator.cut_rows(every_row, time0);
  aggregator.began = std::move(began);
  std::vector<unsigned int>().swap(every_row);
  std::vector<std::uint64_t>().swap(aggregator.words);
  std::vector<std::uint64_t>().swap(aggregator.hashes);

  bridge::Progress_bar bar(std::max(1u, to - from), m.display_progress);
  replay::Driver(m, {&aggregator}).replay(from, to, &bar);
  const double t_last = to > from ? m.changepoints[to - 1] : time0;
  // The closing time is raised to the last change point (NaN means exactly that).
  const double closing = end_time > t_last ? end_time : t_last;
  for (unsigned int row = 0; row < table.data.n_rows; ++row) aggregator.close_row(row, closing);
  replay::warn_orphan_expiries(m);
  const std::size_t bytes = aggregator.bytes();
  Aggregation out{std::move(aggregator.groups)};
  out.unavailable_intervals = aggregator.unavailable_intervals;
  out.unavailable_events = aggregator.unavailable_events;
  out.bytes = bytes;
  out.closing_time = closing;
  out.interval_log_terms = {{aggregator.log_terms[0], aggregator.log_terms[1]}};
  return out;
}

Aggregation no_events(const std::vector<std::string>& terms, Key_parts parts) {
  Aggregation out{Interval_groups(terms, parts)};
  out.bytes = out.groups.bytes();
  return out;
}

Interval_groups added_rows(const std::vector<Table_view>& tables, const std::vector<std::string>& key_names) {
  const std::size_t n_keys = key_names.size();
  std::size_t total = 0;
  for (std::size_t t = 0; t < tables.size(); ++t) {
    if (tables[t].n_cols != n_keys + 3)
      bridge::fail("Table " + std::to_string(t + 1) + " to add up must be a numeric matrix of the " +
                   std::to_string(n_keys) + " key columns and exposure, events and intervals");
    total += tables[t].n_rows;
  }
  Interval_groups groups(key_names, Key_parts{});
  groups.reserve(total);
  // Keys are looked up in batches: all hashed and their slots prefetched
  // first, so that the memory reads of a batch overlap.
  const std::size_t batch = 64;
  std::vector<std::uint64_t> words(batch * n_keys), hashes(batch);
  for (const Table_view& table : tables) {
    const double* rows = table.values;
    const std::size_t n = table.n_rows;
    const double* sums = rows + n * n_keys;
    for (std::size_t from = 0; from < n; from += batch) {
      const std::size_t len = std::min(batch, n - from);
      std::uint64_t* key = words.data();  // key i at key + i * n_keys (no key columns: all empty)
      for (std::size_t k = 0; k < n_keys; ++k)
        for (std::size_t i = 0; i < len; ++i) groups.set_term_word(key + i * n_keys, k, rows[k * n + from + i], NAN);
      for (std::size_t i = 0; i < len; ++i) {
        hashes[i] = Interval_groups::hash(key + i * n_keys, n_keys);
        groups.prefetch(hashes[i]);
      }
      for (std::size_t i = 0; i < len; ++i) {
        const std::size_t row = from + i;
        groups.add(groups.find_or_add(key + i * n_keys, hashes[i]), sums[row], sums[n + row], sums[2 * n + row]);
      }
    }
  }
  return groups;
}
