// dyad_index: the stored dyads' numbers by their 64-bit key (sender and
// receiver), in one open-addressing table with linear probing: 12 bytes per
// slot, at most 3/4 full, so about 16-32 bytes per dyad and one cache line per
// lookup, where a node-based hash map takes about 60 bytes and a pointer chase.
#ifndef DYADIX_DYAD_INDEX_H
#define DYADIX_DYAD_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

class Dyad_index {
public:
  // Enumerators, so that no definition outside the class is needed.
  enum : std::uint32_t { none = 0xffffffffu };

  // The value stored under key, or none.
  std::uint32_t find(std::uint64_t key) const {
    if (keys.empty()) return none;
    for (std::size_t i = slot_of(key);; i = (i + 1) & mask) {
      if (keys[i] == key) return values[i];
      if (keys[i] == empty) return none;
    }
  }
  // Stores value under key, which must not be stored yet.
  void insert(std::uint64_t key, std::uint32_t value);
  std::size_t size() const { return count; }

private:
  // Never a key: a dyad's key s * n + r is below n^2 <= 2^64 - 2^33 + 1.
  enum : std::uint64_t { empty = ~std::uint64_t{0} };
  std::size_t slot_of(std::uint64_t key) const {
    // The finaliser of splitmix64: every bit of the key moves the slot.
    key ^= key >> 30;
    key *= 0xbf58476d1ce4e5b9ull;
    key ^= key >> 27;
    key *= 0x94d049bb133111ebull;
    key ^= key >> 31;
    return static_cast<std::size_t>(key) & mask;
  }
  void place(std::uint64_t key, std::uint32_t value);
  void grow();

  std::vector<std::uint64_t> keys;
  std::vector<std::uint32_t> values;
  std::size_t count = 0, mask = 0;
};

#endif
