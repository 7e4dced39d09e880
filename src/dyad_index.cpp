// dyad_index: insertion and growth of the open-addressing table.
#include "dyad_index.h"

#include <algorithm>
#include <stdexcept>

void Dyad_index::place(std::uint64_t hash, std::uint32_t number) {
  std::size_t i = home(hash);
  while (entry(i) != 0) i = next(i);
  set(i, hash, number);
}

void Dyad_index::grow() {
  const std::size_t wanted = std::max<std::size_t>(16, 2 * (keys.size() + 1));
  if (wanted > (std::size_t{1} << 40)) throw std::length_error("more dyads than the dyad index can hold");
  // The table is rebuilt from the keys, so the old one goes first: growth
  // never holds two tables.
  slots.reset();
  slots.reset(new unsigned char[slot_bytes * wanted]());
  capacity = wanted;
  // The slots of the keys a few ahead are fetched while these are placed
  // (the table is far larger than the caches).
  const std::size_t n = keys.size(), ahead = 16;
  for (std::size_t d = 0; d < n; ++d) {
#if defined(__GNUC__)
    if (d + ahead < n) __builtin_prefetch(slots.get() + slot_bytes * home(mix(keys[d + ahead])), 1);
#endif
    place(mix(keys[d]), static_cast<std::uint32_t>(d));
  }
}

std::uint32_t Dyad_index::insert(std::uint64_t key, bool& added) {
  added = false;
  if (5 * (keys.size() + 1) > 4 * capacity) grow();
  const std::uint64_t h = mix(key);
  std::size_t i;
  const std::uint32_t found = probe(key, h, i);
  if (found != none) return found;
  if (keys.size() >= none - 1) throw std::length_error("more dyads than the dyad index can number");
  const std::uint32_t number = static_cast<std::uint32_t>(keys.size());
  set(i, h, number);
  keys.push_back(key);
  added = true;
  return number;
}
