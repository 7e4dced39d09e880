// event_history: per-actor ordered partner maps with event counts.
#include "event_history.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A pair of zeros means there is no pair to report, which is unambiguous because actors are
// numbered from 1. For add_event(2, 9) on a directed history of 5 actors the text reads "Event
// history lookup of actor 9 as receiver of the event (2, 9): actors are numbered 1 to 5".
[[noreturn]] void fail_lookup(unsigned int a, const Hist_Events& h, const char* role, unsigned int x, unsigned int y) {
  std::string what = role;
  if (x != 0 || y != 0) what += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  throw std::out_of_range("Event history lookup of actor " + std::to_string(a) + " as " + what +
                          ": actors are numbered 1 to " + std::to_string(h.n_actors));
}

// The partner map of actor a in `m`; an actor without an entry raises
// std::out_of_range saying which actor was looked up as what (role and the
// pair (x, y) it belongs to; no pair when both are 0). Text is built only then.
template <typename Map>
auto entry(Map& m, unsigned int a, const Hist_Events& h, const char* role, unsigned int x = 0, unsigned int y = 0)
    -> decltype(m.at(a)) {
  // find() rather than operator[], which would insert an empty map for an unknown actor and so
  // hide the bad number from later lookups.
  auto it = m.find(a);
  if (it == m.end()) fail_lookup(a, h, role, x, y);
  return it->second;
}

// Decrement partner p in m, dropping it when its count reaches 0.
void decrement(Hist_Events::Partner_counts& m, unsigned int p) {
  auto it = m.find(p);
  // Leaving here keeps a missing partner from being created at 0 and its unsigned count from
  // wrapping round to a huge number.
  if (it == m.end()) return;
  // A partner left at 0 would still be counted by get_degree() through the map's size and listed
  // by copy_keys(), since neither looks at the count.
  if (--it->second == 0) m.erase(it);
}

template <typename Out>
void copy_keys(const Hist_Events::Partner_counts& m, Out out) {
  for (const auto& entry : m) *out++ = entry.first;
}

// Partner keys present in both maps, ascending (linear merge).
std::vector<unsigned int> shared_keys(const Hist_Events::Partner_counts& x,
                                      const Hist_Events::Partner_counts& y) {
  // Both maps iterate in ascending order, so the smaller key can be passed over: it cannot turn up
  // later in the other map. With keys {2, 5, 7} and {3, 5, 7, 9}, 2 and 3 are skipped, 5 and 7 are
  // kept, and the loop ends with the first map, never reaching 9.
  std::vector<unsigned int> out;
  auto i = x.begin();
  auto j = y.begin();
  while (i != x.end() && j != y.end()) {
    if (i->first < j->first) {
      ++i;
    } else if (j->first < i->first) {
      ++j;
    } else {
      out.push_back(i->first);
      ++i;
      ++j;
    }
  }
  return out;
}

}  // namespace

Hist_Events::Hist_Events(unsigned int n_actors, bool directed) : n_actors(n_actors), directed(directed) {
  out_partners.reserve(n_actors);
  // An undirected history leaves in_partners empty, so code that picks a side must test `directed`
  // first, as partners_of() and exclude_event() do.
  if (directed) in_partners.reserve(n_actors);
  for (unsigned int a = 1; a <= n_actors; ++a) {
    // The bare operator[] creates the empty partner map. Without it an actor that has had no
    // events would raise an error in entry() instead of reading as having no partners.
    out_partners[a];
    if (directed) in_partners[a];
  }
}

const Hist_Events::Partner_counts& Hist_Events::partners_of(unsigned int a, bool out) const {
  return (out || !directed) ? entry(out_partners, a, *this, "the actor whose partners are read")
                            : entry(in_partners, a, *this, "the actor whose partners are read");
}

// Both entries are looked up before either is changed, so an invalid actor
// leaves the history as it was.
void Hist_Events::add_event(unsigned int a, unsigned int b) {
  if (directed) {
    Partner_counts& to_b = entry(in_partners, b, *this, "receiver of the event", a, b);
    Partner_counts& from_a = entry(out_partners, a, *this, "sender of the event", a, b);
    // operator[] starts a new partner at 0 before adding. The two maps mirror each other: after
    // 1->2 is added twice, in_partners[2] holds {1: 2} and out_partners[1] holds {2: 2}.
    to_b[a] += 1;
    from_a[b] += 1;
  } else {
    Partner_counts& of_b = entry(out_partners, b, *this, "second actor of the event", a, b);
    Partner_counts& of_a = entry(out_partners, a, *this, "first actor of the event", a, b);
    // Storing the pair under both actors makes get_count(a, b) and get_count(b, a) agree, and lets
    // either actor's partners be read from one map.
    of_b[a] += 1;
    of_a[b] += 1;
  }
}

void Hist_Events::exclude_event(unsigned int a, unsigned int b) {
  Partner_counts& of_b = entry(directed ? in_partners : out_partners, b, *this, "receiver of the removed event", a, b);
  Partner_counts& of_a = entry(out_partners, a, *this, "sender of the removed event", a, b);
  // Both mirrored entries drop together, as add_event() raised them together; otherwise degrees
  // seen from a and from b would disagree.
  decrement(of_b, a);
  decrement(of_a, b);
}

double Hist_Events::get_count(unsigned int a, unsigned int b) const {
  // Only a is checked: an out-of-range b is simply not found and gives 0, while an out-of-range a
  // raises an error.
  const Partner_counts& m = entry(out_partners, a, *this, "first actor of the counted pair", a, b);
  auto it = m.find(b);
  return it == m.end() ? 0.0 : static_cast<double>(it->second);
}

bool Hist_Events::have_interacted(unsigned int a, unsigned int b) const { return get_count(a, b) > 0; }

unsigned int Hist_Events::get_degree(unsigned int a, const std::string& kind, bool count_events) const {
  return get_degree(a, kind == "out" ? Side::out : Side::in, count_events);
}

unsigned int Hist_Events::get_degree(unsigned int a, Side side, bool count_events) const {
  const Partner_counts& m = partners_of(a, side == Side::out);
  // With partners {2: 3, 5: 1} this gives 2, and the sum below gives 4.
  if (!count_events) return static_cast<unsigned int>(m.size());
  unsigned int total = 0;
  for (const auto& entry : m) total += entry.second;
  return total;
}

arma::Col<unsigned int> Hist_Events::get_partners(unsigned int a, const std::string& kind) const {
  const Partner_counts& m = partners_of(a, kind == "out");
  // The vector needs its full length first, because copy_keys() writes through a plain iterator
  // that cannot grow it.
  arma::Col<unsigned int> out(m.size());
  copy_keys(m, out.begin());
  return out;
}

std::set<unsigned int> Hist_Events::get_partners_set(unsigned int a, const std::string& kind) const {
  std::set<unsigned int> out;
  copy_keys(partners_of(a, kind == "out"), std::inserter(out, out.end()));
  return out;
}

namespace {

std::vector<unsigned int> common_partners(const Hist_Events& h, unsigned int a, unsigned int b,
                                          const std::string& kind) {
  // Which side of a and of b the kind intersects: true = out.
  bool a_out = true, b_out = true;
  if (kind == "ISP") {
    a_out = b_out = false;
  } else if (kind == "OTP") {
    b_out = false;
  } else if (kind == "ITP") {
    a_out = false;
  }
  return shared_keys(h.partners_of(a, a_out), h.partners_of(b, b_out));
}

}  // namespace

arma::Col<unsigned int> Hist_Events::get_common_partners(unsigned int a, unsigned int b,
                                                         const std::string& kind) const {
  return arma::Col<unsigned int>(common_partners(*this, a, b, kind));
}

std::set<unsigned int> Hist_Events::get_common_partners_set(unsigned int a, unsigned int b,
                                                            const std::string& kind) const {
  const std::vector<unsigned int> shared = common_partners(*this, a, b, kind);
  return std::set<unsigned int>(shared.begin(), shared.end());
}
