// sparse_network: the past events of a network kept per actor and per dyad
// that ever had an event (or was added for a covariate), never per all n^2
// dyads. Each history (every past event, or the events inside one window)
// holds the actors' event counts and degrees (distinct partners) and the
// dyads' event counts. In an undirected network a pair is stored once, with
// the smaller actor first, and an event moves both actors' counts and degrees
// on both sides (out and in both mean "with any partner").
#ifndef DYADIX_SPARSE_NETWORK_H
#define DYADIX_SPARSE_NETWORK_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "stream_model.h"

class Sparse_network {
public:
  static const std::uint32_t none = 0xffffffffu;

  Sparse_network(unsigned int n_actors, unsigned int n_histories, bool directed = true);

  unsigned int n_actors() const { return n; }
  unsigned int n_histories() const { return histories; }

  // Event s -> r (0-based; undirected: between s and r) enters history h (step +1) or leaves it (-1).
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
  std::uint64_t key(unsigned int s, unsigned int r) const {
    if (!directed && s > r) return static_cast<std::uint64_t>(r) * n + s;
    return static_cast<std::uint64_t>(s) * n + r;
  }

  unsigned int n, histories;
  bool directed;
  std::vector<double> actor_values;  // per actor and history: out-degree, in-degree, out-count, in-count
  std::unordered_map<std::uint64_t, std::uint32_t> index;
  std::vector<unsigned int> senders, receivers;
  std::vector<double> dyad_counts;   // per dyad and history
  std::vector<std::vector<std::uint32_t>> out_dyads, in_dyads;
};

#endif
