// aggregation: the interval table reduced to one row per distinct key while
// the events are replayed. The key is the vector of term values (bit-equal
// after the transformation, -0 equal to 0), plus the risk type in the
// durational model (at risk of a start or of an end) and the sender and/or
// receiver when actor effects are fitted. Each key carries the summed length
// (exposure), the number of events and the number of intervals merged into it.
// A Poisson fit with offset log(exposure) on these rows has the likelihood,
// gradient and information of the fit on the full table, up to a constant, and
// memory grows with the number of distinct keys, not with the intervals.
#ifndef DYADIX_AGGREGATION_H
#define DYADIX_AGGREGATION_H

#include "dyadix/arma.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model_state.h"

// Which parts besides the term values make up a key.
struct Key_parts {
  bool status = false;    // durational model: at risk of a start (0) or an end (1)
  bool sender = false;    // first actor of the dyad
  bool receiver = false;  // second actor of the dyad
};

// Accumulates intervals by key: a hash table over the keys' 64-bit words.
class Interval_groups {
public:
  static const std::uint32_t none = 0xFFFFFFFFu;

  Interval_groups(std::vector<std::string> term_names, Key_parts parts);

  // The group of a key: term k's value is values[k * stride]. A NaN value
  // fails with a message naming the term (and the time, when given).
  std::uint32_t group_of(const double* values, std::size_t stride, unsigned int status, unsigned int sender,
                         unsigned int receiver, double time = NAN);

  // The same in steps, for many keys at once: key_width() words per key,
  // filled by set_term_word / set_parts_word, then hash, prefetch and
  // find_or_add, so that the memory reads of many keys overlap.
  std::size_t key_width() const { return width; }
  void set_term_word(std::uint64_t* words, std::size_t k, double value, double time) const;
  void set_parts_word(std::uint64_t* words, unsigned int status, unsigned int sender, unsigned int receiver) const;
  static std::uint64_t hash(const std::uint64_t* words, std::size_t n);
  void prefetch(std::uint64_t h) const;
  std::uint32_t find_or_add(const std::uint64_t* words, std::uint64_t h);

  // Adds an interval of the given length, ending with `events` events; it
  // counts as `count` intervals (0 for the rest of one already counted).
  void add(std::uint32_t group, double length, double events, double count = 1);

  // Room for at least n keys, so that adding up to n keys neither moves the
  // stored keys nor rehashes.
  void reserve(std::size_t n);

  std::size_t n_groups() const { return exposure.size(); }
  // Groups that received at least one interval (or the rest of one), and the
  // intervals added.
  std::size_t n_used_groups() const;
  double n_intervals() const { return intervals_added; }
  // Bytes held by the keys, their sums and the hash table.
  std::size_t bytes() const;

  // One row per group with intervals, in order of first appearance: the term
  // values, then (when in the key) "status", "sender", "receiver", then
  // "exposure", "events", "intervals".
  arma::Mat<double> table() const;
  std::vector<std::string> column_names() const;
  // The same rows written into column-major storage of n_used_groups() rows
  // and column_names().size() columns (e.g. an R matrix, without a copy).
  void write_table(double* out) const;

private:
  std::vector<std::string> term_names;
  Key_parts parts;
  std::size_t width;  // words per key: term values, then one packed word
  std::vector<std::uint64_t> keys;
  std::vector<double> exposure, compensation, events, intervals;
  std::vector<std::uint64_t> slots;  // hash tag (high 32 bits) | group (low 32 bits)
  std::uint64_t slot_mask;
  double intervals_added;
  std::vector<std::uint64_t> key;  // scratch: the key being looked up

  void grow();
  // Rebuilds the slots at the given size (a power of two).
  void rehash(std::size_t size);
  // Whether the group received an interval or the rest of one.
  bool added(std::size_t group) const { return intervals[group] > 0 || exposure[group] > 0; }
};

// The result of an aggregated replay: the groups (one row per key with
// intervals: Interval_groups::table, column_names, write_table), the
// intervals of dyads not at risk (left out) and their events, the bytes held
// (accumulator and per-dyad state), the closing time and the interval log
// terms: for intervals at risk of a start (or an occurrence) and of an end,
// the sum of y log(length) - log(y!) over the intervals, with which the full
// table's log-likelihood is recovered from the aggregated one.
struct Aggregation {
  Interval_groups groups;
  double unavailable_intervals = 0, unavailable_events = 0;
  std::size_t bytes = 0;
  double closing_time = NAN;
  std::array<double, 2> interval_log_terms{{0, 0}};
};

// The aggregated replay of a freshly built model (change points up to
// `start` only build history), closed at end_time (raised to the last change
// point; NaN means exactly that).
// With `shard`, the replay is one time shard of a longer one (start the
// shard's start, end_time its end, on change points): an interval in
// progress at the start continues one that the previous shard counted, so it
// adds its exposure but no interval, and its log term uses its whole length.
// The shards' sums by key then add up to those of the whole replay.
Aggregation aggregated(Model_state& m, unsigned int start, double end_time, Key_parts parts, bool shard);

// The result of a replay without events: no rows, the columns of `terms`,
// closing time NaN.
Aggregation no_events(const std::vector<std::string>& terms, Key_parts parts);

// An aggregated table to add up, read in place: n_rows rows and n_cols
// columns in column-major storage (n_cols 0 for a table that is not a
// numeric matrix).
struct Table_view {
  const double* values;
  std::size_t n_rows, n_cols;
};

// Adds up aggregated tables: their columns are the key columns (named by
// key_names, compared as the replay compares keys), then exposure, events
// and intervals; a table with other columns fails naming it. Returns the
// groups: one per distinct key, in order of first appearance, with the three
// sums.
Interval_groups added_rows(const std::vector<Table_view>& tables, const std::vector<std::string>& key_names);

#endif
