// sparse_network: counts and degrees moved by one event at a time.
#include "sparse_network.h"

#include <stdexcept>

#include "stream_checkpoint.h"

Sparse_network::Sparse_network(unsigned int n_actors, unsigned int n_histories)
    : n(n_actors), histories(n_histories), actor_values(static_cast<std::size_t>(n_actors) * n_histories * 4, 0.0),
      out_dyads(n_actors), in_dyads(n_actors) {}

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
  value(s, Actor_quantity::out_count) += step;
  value(r, Actor_quantity::in_count) += step;
  // A degree counts partners: it moves when the dyad gains its first event or loses its last.
  if ((before == 0) != (c == 0)) {
    value(s, Actor_quantity::out_degree) += step;
    value(r, Actor_quantity::in_degree) += step;
  }
}

void Sparse_network::save(Checkpoint_writer& out) const {
  out.put(static_cast<double>(senders.size()));
  for (std::size_t d = 0; d < senders.size(); ++d) {
    out.put(senders[d]);
    out.put(receivers[d]);
    for (unsigned int h = 0; h < histories; ++h) out.put(dyad_counts[d * histories + h]);
  }
}

void Sparse_network::load(Checkpoint_reader& in) {
  const double stored = in.get_count("number of stored dyads");
  if (stored < static_cast<double>(senders.size()) || stored * (2.0 + histories) > static_cast<double>(in.remaining()))
    throw std::invalid_argument("checkpoint: its number of stored dyads does not fit its length or the model");
  for (std::size_t k = 0; k < static_cast<std::size_t>(stored); ++k) {
    const unsigned int s = in.get_index(n, "sender of a stored dyad"), r = in.get_index(n, "receiver of a stored dyad");
    if (s == r || ensure(s, r) != k)
      throw std::invalid_argument("checkpoint: stored dyad " + std::to_string(k + 1) +
                                  " is a loop, repeated or out of the model's order");
    for (unsigned int h = 0; h < histories; ++h) {
      const double c = in.get_count("count of a stored dyad");
      dyad_counts[k * histories + h] = c;
      auto value = [&](unsigned int actor, Actor_quantity q) -> double& {
        return actor_values[(static_cast<std::size_t>(actor) * histories + h) * 4 + static_cast<unsigned int>(q)];
      };
      value(s, Actor_quantity::out_count) += c;
      value(r, Actor_quantity::in_count) += c;
      value(s, Actor_quantity::out_degree) += c > 0;
      value(r, Actor_quantity::in_degree) += c > 0;
    }
  }
}
