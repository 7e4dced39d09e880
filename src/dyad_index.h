// dyad_index: the stored dyads, numbered 0, 1, ... in the order they were
// stored: each one's 64-bit key (sender and receiver) by number, and the
// number by key in an open-addressing table with linear probing. A slot holds
// the number and 32 bits of the key's hash (8 bytes, the table at most 3/4
// full), so a probe compares the key itself only where the hash bits agree,
// and the keys are kept once, in the order of their numbers (8 bytes per dyad,
// which also give each dyad's sender and receiver).
#ifndef DYADIX_DYAD_INDEX_H
#define DYADIX_DYAD_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "paged_array.h"

class Dyad_index {
public:
  // Enumerators, so that no definition outside the class is needed.
  enum : std::uint32_t { none = 0xffffffffu };

  // The number of key, or none.
  std::uint32_t find(std::uint64_t key) const {
    if (slots.empty()) return none;
    const std::uint64_t h = mix(key);
    const std::uint64_t tag = h >> 32;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const std::uint64_t e = slots[i];
      if (e == 0) return none;
      if ((e >> 32) == tag && keys[number_in(e)] == key) return number_in(e);
    }
  }
  // The number of key, stored under the next number if it was not; `added` tells which.
  std::uint32_t insert(std::uint64_t key, bool& added);
  std::uint64_t key(std::uint32_t number) const { return keys[number]; }
  std::size_t size() const { return keys.size(); }

private:
  // The finaliser of splitmix64: every bit of the key moves the slot and the tag.
  static std::uint64_t mix(std::uint64_t key) {
    key ^= key >> 30;
    key *= 0xbf58476d1ce4e5b9ull;
    key ^= key >> 27;
    key *= 0x94d049bb133111ebull;
    return key ^ (key >> 31);
  }
  // A slot: the hash's high 32 bits, then the number plus 1 (0: empty).
  static std::uint32_t number_in(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - 1; }
  void place(std::uint64_t hash, std::uint32_t number);
  void grow();

  Paged_array<std::uint64_t> keys;
  std::vector<std::uint64_t> slots;
  std::size_t mask = 0;
};

#endif
