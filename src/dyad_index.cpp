// dyad_index: insertion and growth of the open-addressing table.
#include "dyad_index.h"

#include <stdexcept>

void Dyad_index::place(std::uint64_t hash, std::uint32_t number) {
  std::size_t i = hash & mask;
  while (slots[i] != 0) i = (i + 1) & mask;
  slots[i] = (hash >> 32 << 32) | (static_cast<std::uint64_t>(number) + 1);
}

void Dyad_index::grow() {
  const std::size_t capacity = slots.empty() ? 16 : 2 * slots.size();
  if (capacity > (std::size_t{1} << 40)) throw std::length_error("more dyads than the dyad index can hold");
  // The table is rebuilt from the keys, so the old one goes first: growth
  // never holds two tables.
  std::vector<std::uint64_t>().swap(slots);
  slots.assign(capacity, 0);
  mask = capacity - 1;
  for (std::size_t d = 0; d < keys.size(); ++d) place(mix(keys[d]), static_cast<std::uint32_t>(d));
}

std::uint32_t Dyad_index::insert(std::uint64_t key, bool& added) {
  added = false;
  if (4 * (keys.size() + 1) > 3 * slots.size()) grow();
  const std::uint64_t h = mix(key), tag = h >> 32;
  std::size_t i = h & mask;
  for (; slots[i] != 0; i = (i + 1) & mask)
    if ((slots[i] >> 32) == tag && keys[number_in(slots[i])] == key) return number_in(slots[i]);
  if (keys.size() >= none - 1) throw std::length_error("more dyads than the dyad index can number");
  const std::uint32_t number = static_cast<std::uint32_t>(keys.size());
  slots[i] = (tag << 32) | (static_cast<std::uint64_t>(number) + 1);
  keys.push_back(key);
  added = true;
  return number;
}
