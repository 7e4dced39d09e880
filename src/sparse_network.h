// sparse_network: the past events of a network kept per actor and per dyad
// that ever had an event (or was added for a covariate), never per all n^2
// dyads. Each history (every past event, or the events inside one window)
// holds the actors' event counts and degrees (distinct partners) and the
// dyads' event counts. A history whose shared partners are asked for also
// keeps each actor's out- and in-partners and, per shared-partner kind, the
// size of X(s, r) for every pair with a member (each such pair is stored): a
// new or lost tie s -> r walks the partners of s and r that the kind lists
// and moves the count of one pair per partner, so the pairs kept grow like
// the sum of the squared degrees.
#ifndef DYADIX_SPARSE_NETWORK_H
#define DYADIX_SPARSE_NETWORK_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "stream_model.h"
#include "term_declaration.h"

class Sparse_network {
public:
  static const std::uint32_t none = 0xffffffffu;

  Sparse_network(unsigned int n_actors, unsigned int n_histories);

  unsigned int n_actors() const { return n; }
  unsigned int n_histories() const { return histories; }

  // Keeps the shared partners of `kind` in history h from now on (before any
  // event of h); returns their slot, the same for the same h and kind.
  unsigned int keep_shared(unsigned int h, Shared_kind kind);
  // The slot of the shared partners of `kind` in history h, or none.
  std::uint32_t shared_slot(unsigned int h, Shared_kind kind) const;
  // Size of X(s, r) of a slot's kind and history (0 for a pair never stored).
  double shared(unsigned int slot, unsigned int s, unsigned int r) const {
    const std::uint32_t d = find(s, r);
    return d == none ? 0.0 : shared_counts[slot][d];
  }
  // The stored dyads whose shared partners moved since the last take_shared_changes().
  void take_shared_changes(std::vector<std::uint32_t>& into) {
    into.insert(into.end(), shared_changed.begin(), shared_changed.end());
    shared_changed.clear();
  }

  // Event s -> r (0-based) enters history h (step +1) or leaves it (-1).
  void move(unsigned int h, unsigned int s, unsigned int r, int step);

  double actor_value(unsigned int h, unsigned int actor, Actor_quantity q) const {
    return actor_values[(static_cast<std::size_t>(actor) * histories + h) * 4 + static_cast<unsigned int>(q)];
  }
  // Events s -> r in history h (0 for a dyad never stored).
  double count(unsigned int h, unsigned int s, unsigned int r) const {
    const std::uint32_t d = find(s, r);
    return d == none ? 0.0 : dyad_counts[static_cast<std::size_t>(d) * histories + h];
  }

  std::uint32_t find(unsigned int s, unsigned int r) const {
    const auto it = index.find(key(s, r));
    return it == index.end() ? none : it->second;
  }
  // The dyad s -> r, stored now if it was not.
  std::uint32_t ensure(unsigned int s, unsigned int r);

  std::size_t n_dyads() const { return senders.size(); }
  unsigned int sender(std::uint32_t d) const { return senders[d]; }
  unsigned int receiver(std::uint32_t d) const { return receivers[d]; }
  const std::vector<std::uint32_t>& sent(unsigned int actor) const { return out_dyads[actor]; }
  const std::vector<std::uint32_t>& received(unsigned int actor) const { return in_dyads[actor]; }

private:
  std::uint64_t key(unsigned int s, unsigned int r) const { return static_cast<std::uint64_t>(s) * n + r; }
  // The tie s -> r of history h appeared (step +1) or went (-1).
  void move_tie(unsigned int h, unsigned int s, unsigned int r, int step);
  std::vector<unsigned int>& partners(std::size_t kept, unsigned int actor, bool out) {
    return (out ? out_partners : in_partners)[kept][actor];
  }

  unsigned int n, histories;
  std::vector<double> actor_values;  // per actor and history: out-degree, in-degree, out-count, in-count
  std::unordered_map<std::uint64_t, std::uint32_t> index;
  std::vector<unsigned int> senders, receivers;
  std::vector<double> dyad_counts;   // per dyad and history
  std::vector<std::vector<std::uint32_t>> out_dyads, in_dyads;
  // Shared partners: per history kept (kept_at[h], or none) the actors'
  // partners; per slot its history and kind and the counts per stored dyad.
  std::vector<std::uint32_t> kept_at;
  std::vector<std::vector<std::vector<unsigned int>>> out_partners, in_partners;
  std::vector<unsigned int> slot_history;
  std::vector<Shared_kind> slot_kind;
  std::vector<std::vector<double>> shared_counts;
  std::vector<std::uint32_t> shared_changed;
};

#endif
