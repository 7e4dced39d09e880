// sparse_network: the past events of a network kept per actor and per dyad
// that ever had an event (or was added for a covariate), never per all n^2
// dyads. Each history (every past event, or the events inside one window)
// holds the actors' event counts and degrees (distinct partners) and the
// dyads' event counts. In an undirected network a pair is stored once, with
// the smaller actor first, and an event moves both actors' counts and degrees
// on both sides (out and in both mean "with any partner").
// What else it keeps depends on who reads it. Sums over all stored dyads
// (the exact fits) need each actor's stored dyads listed and a count per
// stored pair for each shared-partner slot (a kind of shared partner, counted
// as such or as triangles of a tie): a tie s -> r that appears or goes walks
// the partners of s and r that the kind lists and moves the count of one pair
// per partner, so a shared-partner slot stores every pair with a shared
// partner (the pairs kept grow like the sum of the squared degrees), while a
// triangle slot moves only pairs that are ties (stored already) and the tie's
// own pair, by the size of its shared-partner set (an intersection of two
// partner lists). A reader of a few dyads per event (the sampled risk sets)
// needs neither: a tie moves one entry of two sorted partner lists, and the
// value of a pair is that intersection, computed when asked. A history whose
// shared partners are asked for keeps each actor's out- and in-partners.
#ifndef DYADIX_SPARSE_NETWORK_H
#define DYADIX_SPARSE_NETWORK_H

#include <cstdint>
#include <utility>
#include <vector>

#include "dyad_index.h"
#include "paged_array.h"
#include "partner_lists.h"
#include "stream_model.h"
#include "term_declaration.h"

class Checkpoint_writer;
class Checkpoint_reader;

// Who reads the network (see above): sums over all stored dyads, or a few dyads per event.
enum class Network_readers : unsigned char { all_dyads, few_dyads };

class Sparse_network {
public:
  static const std::uint32_t none = 0xffffffffu;

  Sparse_network(unsigned int n_actors, unsigned int n_histories, bool directed = true,
                 Network_readers readers = Network_readers::all_dyads);

  unsigned int n_actors() const { return n; }
  unsigned int n_histories() const { return histories; }

  // What a slot counts: on pair (a, b), the size of X(a, b) of `kind` in
  // history h, or if `triangle` that when a -> b is a tie, else 0.
  struct Shared_slot {
    unsigned int history;
    Shared_kind kind;
    bool triangle;
    bool operator==(const Shared_slot& o) const {
      return history == o.history && kind == o.kind && triangle == o.triangle;
    }
  };
  // Keeps a slot from now on (before any event of its history); returns its
  // number, the same for the same slot.
  unsigned int keep_shared(const Shared_slot& slot);
  // The number of a slot kept, or none.
  std::uint32_t shared_slot(const Shared_slot& slot) const;
  // The value of slot k on the pair s -> r (counted per pair: 0 for a pair never stored).
  double shared(unsigned int k, unsigned int s, unsigned int r) const;
  // The stored dyads whose shared partners moved since the last take_shared_changes()
  // (none when they are computed when asked).
  void take_shared_changes(std::vector<std::uint32_t>& into) {
    into.insert(into.end(), shared_changed.begin(), shared_changed.end());
    shared_changed.clear();
  }

  // Event s -> r (0-based; undirected: between s and r) enters history h (step +1) or leaves it (-1).
  void move(unsigned int h, unsigned int s, unsigned int r, int step);

  double actor_value(unsigned int h, unsigned int actor, Actor_quantity q) const {
    return actor_values[(static_cast<std::size_t>(actor) * histories + h) * 4 + static_cast<unsigned int>(q)];
  }
  // Events s -> r in history h (0 for a dyad never stored).
  double count(unsigned int h, unsigned int s, unsigned int r) const { return count_at(h, find(s, r)); }
  // Events in history h on stored dyad d (0 for none).
  double count_at(unsigned int h, std::uint32_t d) const {
    return d == none ? 0.0 : static_cast<double>(dyad_counts[static_cast<std::size_t>(d) * histories + h]);
  }

  std::uint32_t find(unsigned int s, unsigned int r) const {
    return index.find(key(s, r));
  }
  // The dyad s -> r, stored now if it was not.
  std::uint32_t ensure(unsigned int s, unsigned int r);

  // The last event (a start or occurrence), which participation shifts read;
  // none before the first.
  void set_last(unsigned int s, unsigned int r) {
    last_s = s;
    last_r = r;
  }
  bool has_last() const { return last_s != no_actor; }
  unsigned int last_sender() const { return last_s; }
  unsigned int last_receiver() const { return last_r; }

  std::size_t n_dyads() const { return index.size(); }
  unsigned int sender(std::uint32_t d) const { return static_cast<unsigned int>(index.key(d) >> 32); }
  unsigned int receiver(std::uint32_t d) const { return static_cast<unsigned int>(index.key(d)); }
  // An actor's stored dyads in the order they were stored (kept for readers of all dyads).
  const std::vector<std::uint32_t>& sent(unsigned int actor) const { return out_dyads[actor]; }
  const std::vector<std::uint32_t>& received(unsigned int actor) const { return in_dyads[actor]; }

  // Checkpoint section: the stored dyads in order with their counts per
  // history (the actors' degrees and counts, the partners and the shared-
  // partner counts follow from them), then the last event. load() takes a
  // network as constructed (only the dyads stored then, without events).
  void save(Checkpoint_writer& out) const;
  void load(Checkpoint_reader& in);

private:
  // Sender in the high half, receiver in the low one.
  std::uint64_t key(unsigned int s, unsigned int r) const {
    if (!directed && s > r) std::swap(s, r);
    return static_cast<std::uint64_t>(s) << 32 | r;
  }
  // The counts and degrees of s and r in history h by `step` events; `partners`:
  // the dyad gained its first event (step > 0) or lost its last.
  void add_event(unsigned int h, unsigned int s, unsigned int r, double step, bool partners);
  // The tie s -> r of history h appeared (step +1) or went (-1).
  void move_tie(unsigned int h, unsigned int s, unsigned int r, int step);
  // The size of X(s, r) of `kind` in the history kept at `kept`.
  double shared_size(std::size_t kept, Shared_kind kind, unsigned int s, unsigned int r) const;
  Partner_lists::View partners(std::size_t kept, unsigned int actor, bool out) const {
    return (out ? out_partners : in_partners)[kept].list(actor);
  }

  static const unsigned int no_actor = 0xffffffffu;
  unsigned int n, histories;
  unsigned int last_s = no_actor, last_r = no_actor;
  bool directed;
  Network_readers read_by;
  std::vector<double> actor_values;  // per actor and history: out-degree, in-degree, out-count, in-count
  Dyad_index index;                        // the stored dyads' keys and numbers
  Paged_array<std::uint32_t> dyad_counts;  // per dyad and history
  std::vector<std::vector<std::uint32_t>> out_dyads, in_dyads;  // readers of all dyads only
  // Shared partners: per history kept (kept_at[h], or none) the actors'
  // partners in ascending order; per slot what it counts and, for readers of
  // all dyads, its counts per stored dyad.
  std::vector<std::uint32_t> kept_at;
  std::vector<Partner_lists> out_partners, in_partners;
  std::vector<Shared_slot> slots;
  std::vector<std::vector<double>> shared_counts;
  std::vector<std::uint32_t> shared_changed;
};

#endif
