// sparse_network: counts and degrees moved by one event at a time.
#include "sparse_network.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "stream_checkpoint.h"

Sparse_network::Sparse_network(unsigned int n_actors, unsigned int n_histories, bool directed_network,
                               Network_readers readers)
    : n(n_actors), histories(n_histories), directed(directed_network), read_by(readers),
      actor_values(static_cast<std::size_t>(n_actors) * n_histories * 4, 0.0),
      out_dyads(readers == Network_readers::all_dyads ? n_actors : 0),
      in_dyads(readers == Network_readers::all_dyads ? n_actors : 0), kept_at(n_histories, std::uint32_t{none}) {}

unsigned int Sparse_network::keep_shared(const Shared_slot& slot) {
  if (slot.history >= histories) throw std::invalid_argument("no such history");
  const std::uint32_t found = shared_slot(slot);
  if (found != none) return found;
  if (kept_at[slot.history] == none) {
    kept_at[slot.history] = static_cast<std::uint32_t>(out_partners.size());
    out_partners.emplace_back(n);
    in_partners.emplace_back(n);
  }
  slots.push_back(slot);
  if (read_by == Network_readers::all_dyads) shared_counts.emplace_back(n_dyads(), 0.0);
  return static_cast<unsigned int>(slots.size() - 1);
}

std::uint32_t Sparse_network::shared_slot(const Shared_slot& slot) const {
  for (std::size_t k = 0; k < slots.size(); ++k)
    if (slots[k] == slot) return static_cast<std::uint32_t>(k);
  return none;
}

std::uint32_t Sparse_network::ensure(unsigned int s, unsigned int r) {
  bool added;
  const std::uint32_t d = index.insert(key(s, r), added);
  if (!added) return d;
  for (unsigned int h = 0; h < histories; ++h) dyad_counts.push_back(0);
  if (!out_dyads.empty()) {
    if (!directed && s > r) std::swap(s, r);
    out_dyads[s].push_back(d);
    in_dyads[r].push_back(d);
  }
  for (auto& counts : shared_counts) counts.push_back(0.0);
  return d;
}

namespace {

// The members of the sorted list a that are in the sorted list b, other than x and y:
// a merge of both, or, when a is much the shorter, a binary search for each
// of its members in what is left of b.
double common_members(const Partner_lists::View& a, const Partner_lists::View& b, unsigned int x, unsigned int y) {
  if (a.size > b.size) return common_members(b, a, x, y);
  double size = 0;
  auto i = a.begin();
  auto j = b.begin();
  const bool search = a.size * 16 < b.size;
  while (i != a.end() && j != b.end()) {
    if (search) j = std::lower_bound(j, b.end(), *i);
    if (j == b.end()) break;
    if (*i < *j) {
      ++i;
    } else if (*j < *i) {
      ++j;
    } else {
      size += *i != x && *i != y;
      ++i;
      ++j;
    }
  }
  return size;
}

}  // namespace

double Sparse_network::shared_size(std::size_t kept, Shared_kind kind, unsigned int s, unsigned int r) const {
  // X(s, r): OSP out(s) and out(r), ISP in(s) and in(r), OTP out(s) and in(r), ITP in(s) and out(r).
  const bool s_out = kind == Shared_kind::OSP || kind == Shared_kind::OTP;
  const bool r_out = kind == Shared_kind::OSP || kind == Shared_kind::ITP;
  return common_members(partners(kept, s, s_out), partners(kept, r, r_out), s, r);
}

double Sparse_network::shared(unsigned int k, unsigned int s, unsigned int r) const {
  if (read_by == Network_readers::all_dyads) {
    const std::uint32_t d = find(s, r);
    return d == none ? 0.0 : shared_counts[k][d];
  }
  const Shared_slot& slot = slots[k];
  // A triangle counts the shared partners of a tie only.
  if (slot.triangle && count(slot.history, s, r) == 0) return 0.0;
  return shared_size(kept_at[slot.history], slot.kind, s, r);
}

void Sparse_network::move_tie(unsigned int h, unsigned int s, unsigned int r, int step) {
  const std::size_t kept = kept_at[h];
  // The lists stay sorted: a lost tie leaves them before the walks (which
  // skip s and r anyway), a new one joins them after.
  auto place = [&](unsigned int actor, bool out, unsigned int a) {
    Partner_lists& lists = (out ? out_partners : in_partners)[kept];
    if (step > 0) lists.insert(actor, a);
    else lists.erase(actor, a);
  };
  if (step < 0) {
    place(s, true, r);
    place(r, false, s);
  }
  // Computed when asked, a slot keeps no counts to move.
  for (std::size_t k = 0; k < slots.size() && read_by == Network_readers::all_dyads; ++k) {
    const Shared_slot& slot = slots[k];
    if (slot.history != h) continue;
    std::vector<double>& counts = shared_counts[k];
    if (slot.triangle) {
      // The tie's own pair closes one triangle per shared partner.
      const double size = shared_size(kept, slot.kind, s, r);
      if (size > 0) {
        const std::uint32_t own = find(s, r);
        counts[own] += step * size;
        shared_changed.push_back(own);
      }
    }
    Shared_pair_rule rules[2];
    shared_pair_rules(slot.kind, s, r, rules);
    for (const Shared_pair_rule& rule : rules) {
      const Partner_lists::View walk = partners(kept, rule.actor, rule.out);
      for (std::size_t j = 0; j < walk.size; ++j) {
        const unsigned int d = walk.data[j];
        if (d == s || d == r) continue;
        const unsigned int a = rule.other_first ? rule.other : d, b = rule.other_first ? d : rule.other;
        std::uint32_t pair;
        if (slot.triangle) {
          // A pair's triangles move only while the pair is a tie (so stored).
          pair = find(a, b);
          if (pair == none || dyad_counts[static_cast<std::size_t>(pair) * histories + h] == 0) continue;
        } else {
          pair = ensure(a, b);
        }
        counts[pair] += step;
        shared_changed.push_back(pair);
      }
    }
  }
  if (step > 0) {
    place(s, true, r);
    place(r, false, s);
  }
}

void Sparse_network::move(unsigned int h, unsigned int s, unsigned int r, int step) {
  const std::uint32_t d = ensure(s, r);
  std::uint32_t& c = dyad_counts[static_cast<std::size_t>(d) * histories + h];
  const std::uint32_t before = c;
  const std::int64_t after = static_cast<std::int64_t>(c) + step;
  if (after < 0) throw std::logic_error("an event left a history it never entered");
  if (after > 0xffffffffll) throw std::length_error("more events on one dyad than the stream state can count");
  c = static_cast<std::uint32_t>(after);
  // A degree counts partners: it moves when the dyad gains its first event or loses its last.
  const bool partners = (before == 0) != (c == 0);
  add_event(h, s, r, step, partners);
  if (partners && kept_at[h] != none) move_tie(h, s, r, step);
}

void Sparse_network::add_event(unsigned int h, unsigned int s, unsigned int r, double step, bool partners) {
  auto value = [&](unsigned int actor, Actor_quantity q) -> double& {
    return actor_values[(static_cast<std::size_t>(actor) * histories + h) * 4 + static_cast<unsigned int>(q)];
  };
  value(s, Actor_quantity::out_count) += step;
  value(r, Actor_quantity::in_count) += step;
  if (partners) {
    value(s, Actor_quantity::out_degree) += step > 0 ? 1 : -1;
    value(r, Actor_quantity::in_degree) += step > 0 ? 1 : -1;
  }
  if (directed) return;
  // Undirected: out and in both mean "with any partner".
  value(s, Actor_quantity::in_count) += step;
  value(r, Actor_quantity::out_count) += step;
  if (partners) {
    value(s, Actor_quantity::in_degree) += step > 0 ? 1 : -1;
    value(r, Actor_quantity::out_degree) += step > 0 ? 1 : -1;
  }
}

void Sparse_network::save(Checkpoint_writer& out) const {
  out.put(static_cast<double>(n_dyads()));
  for (std::size_t d = 0; d < n_dyads(); ++d) {
    out.put(sender(static_cast<std::uint32_t>(d)));
    out.put(receiver(static_cast<std::uint32_t>(d)));
    for (unsigned int h = 0; h < histories; ++h) out.put(static_cast<double>(dyad_counts[d * histories + h]));
  }
  // The last event, which participation shifts read (-1: none yet).
  out.put(has_last() ? static_cast<double>(last_s) : -1.0);
  out.put(has_last() ? static_cast<double>(last_r) : -1.0);
}

void Sparse_network::load(Checkpoint_reader& in) {
  const double stored = in.get_count("number of stored dyads");
  if (stored < static_cast<double>(n_dyads()) || stored * (2.0 + histories) + 2 > static_cast<double>(in.remaining()))
    throw std::invalid_argument("checkpoint: its number of stored dyads does not fit its length or the model");
  const std::size_t n_stored = static_cast<std::size_t>(stored);
  std::vector<double> counts(n_stored * histories);
  for (std::size_t k = 0; k < n_stored; ++k) {
    const unsigned int s = in.get_index(n, "sender of a stored dyad"), r = in.get_index(n, "receiver of a stored dyad");
    if (s == r || (!directed && s > r) || ensure(s, r) != k)
      throw std::invalid_argument("checkpoint: stored dyad " + std::to_string(k + 1) +
                                  " is a loop, repeated or out of the model's order");
    for (unsigned int h = 0; h < histories; ++h) counts[k * histories + h] = in.get_count("count of a stored dyad");
  }
  // Every dyad is stored before the ties enter one by one, so that the shared
  // partners follow the ties of the dyads before each (the pairs they move
  // have shared partners at the checkpoint's time too, so are stored).
  for (std::size_t k = 0; k < n_stored; ++k)
    for (unsigned int h = 0; h < histories; ++h) {
      const double c = counts[k * histories + h];
      if (c == 0) continue;
      if (c > 0xffffffffu) throw std::invalid_argument("checkpoint: a stored dyad's count is too large to hold");
      dyad_counts[k * histories + h] = static_cast<std::uint32_t>(c);
      const unsigned int s = sender(static_cast<std::uint32_t>(k)), r = receiver(static_cast<std::uint32_t>(k));
      add_event(h, s, r, c, true);
      if (kept_at[h] != none) move_tie(h, s, r, 1);
    }
  if (n_dyads() != n_stored)
    throw std::invalid_argument("checkpoint: its shared partners need dyads it does not store");
  shared_changed.clear();
  const double s = in.get("sender of the last event"), r = in.get("receiver of the last event");
  if (s == -1 && r == -1) return;
  if (!(s >= 0 && s < n && r >= 0 && r < n && s == std::floor(s) && r == std::floor(r) && s != r))
    throw std::invalid_argument("checkpoint: its last event is not a pair of the model's actors");
  set_last(static_cast<unsigned int>(s), static_cast<unsigned int>(r));
}
