// dyad_index: insertion and growth of the open-addressing table.
#include "dyad_index.h"

#include <stdexcept>

void Dyad_index::place(std::uint64_t key, std::uint32_t value) {
  std::size_t i = slot_of(key);
  while (keys[i] != empty) i = (i + 1) & mask;
  keys[i] = key;
  values[i] = value;
}

void Dyad_index::grow() {
  const std::size_t capacity = keys.empty() ? 16 : 2 * keys.size();
  if (capacity > (std::size_t{1} << 40)) throw std::length_error("more dyads than the dyad index can hold");
  std::vector<std::uint64_t> old_keys(capacity, empty);
  std::vector<std::uint32_t> old_values(capacity);
  old_keys.swap(keys);
  old_values.swap(values);
  mask = capacity - 1;
  for (std::size_t i = 0; i < old_keys.size(); ++i)
    if (old_keys[i] != empty) place(old_keys[i], old_values[i]);
}

void Dyad_index::insert(std::uint64_t key, std::uint32_t value) {
  if (key == empty) throw std::invalid_argument("a dyad key out of range");
  if (4 * (count + 1) > 3 * keys.size()) grow();
  place(key, value);
  ++count;
}
