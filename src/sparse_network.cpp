// sparse_network: counts and degrees moved by one event at a time.
#include "sparse_network.h"

#include <algorithm>
#include <stdexcept>

Sparse_network::Sparse_network(unsigned int n_actors, unsigned int n_histories)
    : n(n_actors), histories(n_histories), actor_values(static_cast<std::size_t>(n_actors) * n_histories * 4, 0.0),
      out_dyads(n_actors), in_dyads(n_actors), kept_at(n_histories, std::uint32_t{none}) {}

unsigned int Sparse_network::keep_shared(unsigned int h, Shared_kind kind) {
  if (h >= histories) throw std::invalid_argument("no such history");
  const std::uint32_t found = shared_slot(h, kind);
  if (found != none) return found;
  if (kept_at[h] == none) {
    kept_at[h] = static_cast<std::uint32_t>(out_partners.size());
    out_partners.emplace_back(n);
    in_partners.emplace_back(n);
  }
  slot_history.push_back(h);
  slot_kind.push_back(kind);
  shared_counts.emplace_back(senders.size(), 0.0);
  return static_cast<unsigned int>(slot_history.size() - 1);
}

std::uint32_t Sparse_network::shared_slot(unsigned int h, Shared_kind kind) const {
  for (std::size_t k = 0; k < slot_history.size(); ++k)
    if (slot_history[k] == h && slot_kind[k] == kind) return static_cast<std::uint32_t>(k);
  return none;
}

std::uint32_t Sparse_network::ensure(unsigned int s, unsigned int r) {
  const auto found = index.find(key(s, r));
  if (found != index.end()) return found->second;
  if (senders.size() >= none) throw std::length_error("more dyads with events than the stream state can hold");
  const std::uint32_t d = static_cast<std::uint32_t>(senders.size());
  index.emplace(key(s, r), d);
  senders.push_back(s);
  receivers.push_back(r);
  dyad_counts.resize(dyad_counts.size() + histories, 0.0);
  out_dyads[s].push_back(d);
  in_dyads[r].push_back(d);
  for (auto& counts : shared_counts) counts.push_back(0.0);
  return d;
}

void Sparse_network::move_tie(unsigned int h, unsigned int s, unsigned int r, int step) {
  const std::size_t kept = kept_at[h];
  if (step < 0) {
    // The lost tie leaves the partner lists first; the walks skip s and r anyway.
    auto drop = [](std::vector<unsigned int>& list, unsigned int a) {
      list.erase(std::find(list.begin(), list.end(), a));
    };
    drop(partners(kept, s, true), r);
    drop(partners(kept, r, false), s);
  }
  for (std::size_t slot = 0; slot < slot_history.size(); ++slot) {
    if (slot_history[slot] != h) continue;
    Shared_pair_rule rules[2];
    shared_pair_rules(slot_kind[slot], s, r, rules);
    for (const Shared_pair_rule& rule : rules) {
      const std::vector<unsigned int>& walk = partners(kept, rule.actor, rule.out);
      for (std::size_t k = 0; k < walk.size(); ++k) {
        const unsigned int d = walk[k];
        if (d == s || d == r) continue;
        const std::uint32_t pair = rule.other_first ? ensure(rule.other, d) : ensure(d, rule.other);
        shared_counts[slot][pair] += step;
        shared_changed.push_back(pair);
      }
    }
  }
  if (step > 0) {
    partners(kept, s, true).push_back(r);
    partners(kept, r, false).push_back(s);
  }
}

void Sparse_network::move(unsigned int h, unsigned int s, unsigned int r, int step) {
  const std::uint32_t d = ensure(s, r);
  double& c = dyad_counts[static_cast<std::size_t>(d) * histories + h];
  const double before = c;
  c += step;
  if (c < 0) throw std::logic_error("an event left a history it never entered");
  auto value = [&](unsigned int actor, Actor_quantity q) -> double& {
    return actor_values[(static_cast<std::size_t>(actor) * histories + h) * 4 + static_cast<unsigned int>(q)];
  };
  value(s, Actor_quantity::out_count) += step;
  value(r, Actor_quantity::in_count) += step;
  // A degree counts partners: it moves when the dyad gains its first event or loses its last.
  if ((before == 0) != (c == 0)) {
    value(s, Actor_quantity::out_degree) += step;
    value(r, Actor_quantity::in_degree) += step;
    if (kept_at[h] != none) move_tie(h, s, r, step);
  }
}
