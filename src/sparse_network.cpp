// sparse_network: counts and degrees moved by one event at a time.
#include "sparse_network.h"

#include <stdexcept>
#include <utility>

Sparse_network::Sparse_network(unsigned int n_actors, unsigned int n_histories,
                               bool directed_network)
    : n(n_actors), histories(n_histories), directed(directed_network),
      actor_values(static_cast<std::size_t>(n_actors) * n_histories * 4, 0.0), out_dyads(n_actors), in_dyads(n_actors) {}

std::uint32_t Sparse_network::ensure(unsigned int s, unsigned int r) {
  const auto found = index.find(key(s, r));
  if (found != index.end()) return found->second;
  if (senders.size() >= none) throw std::length_error("more dyads with events than the stream state can hold");
  const std::uint32_t d = static_cast<std::uint32_t>(senders.size());
  if (!directed && s > r) std::swap(s, r);
  index.emplace(key(s, r), d);
  senders.push_back(s);
  receivers.push_back(r);
  dyad_counts.resize(dyad_counts.size() + histories, 0.0);
  out_dyads[s].push_back(d);
  in_dyads[r].push_back(d);
  return d;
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
  // A degree counts partners: it moves when the dyad gains its first event or loses its last.
  const bool partners = (before == 0) != (c == 0);
  value(s, Actor_quantity::out_count) += step;
  value(r, Actor_quantity::in_count) += step;
  if (partners) {
    value(s, Actor_quantity::out_degree) += step;
    value(r, Actor_quantity::in_degree) += step;
  }
  if (directed) return;
  value(s, Actor_quantity::in_count) += step;
  value(r, Actor_quantity::out_count) += step;
  if (partners) {
    value(s, Actor_quantity::in_degree) += step;
    value(r, Actor_quantity::out_degree) += step;
  }
}
