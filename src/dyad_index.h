// dyad_index: the stored dyads, numbered 0, 1, ... in the order they were
// stored: each one's 64-bit key (sender and receiver) by number, and the
// number by key in an open-addressing table with linear probing. A slot is 5
// bytes, the number plus 1 (0: empty) and 8 bits of the key's hash, so a
// probe compares the key itself only where those bits agree (1 in 256 of the
// other keys); the keys are kept once, in the order of their numbers (8 bytes
// per dyad, which also give each dyad's sender and receiver). The table is
// rebuilt from the keys when it is 4/5 full, to half full: any size will do,
// since the home slot is the hash scaled to the size, so the slots cost 6 to 10
// bytes per dyad (a table of powers of two, at most 3/4 full, costs 6.7 to 13.3).
#ifndef DYADIX_DYAD_INDEX_H
#define DYADIX_DYAD_INDEX_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "paged_array.h"

class Dyad_index {
public:
  // Enumerators, so that no definition outside the class is needed.
  enum : std::uint32_t { none = 0xffffffffu };

  // The number of key, or none.
  std::uint32_t find(std::uint64_t key) const {
    if (capacity == 0) return none;
    std::size_t i;
    return probe(key, mix(key), i);
  }
  // The number of key, stored under the next number if it was not; `added` tells which.
  std::uint32_t insert(std::uint64_t key, bool& added);
  std::uint64_t key(std::uint32_t number) const { return keys[number]; }
  std::size_t size() const { return keys.size(); }

private:
  enum : std::size_t { slot_bytes = 5 };
  // The finaliser of splitmix64: every bit of the key moves the slot and the tag.
  static std::uint64_t mix(std::uint64_t key) {
    key ^= key >> 30;
    key *= 0xbf58476d1ce4e5b9ull;
    key ^= key >> 27;
    key *= 0x94d049bb133111ebull;
    return key ^ (key >> 31);
  }
  // The home slot: the hash scaled to the size (its high bits), where the
  // compiler has a 128-bit product, else the hash modulo the size.
  std::size_t home(std::uint64_t hash) const {
#ifdef __SIZEOF_INT128__
    __extension__ typedef unsigned __int128 wide;
    return static_cast<std::size_t>((static_cast<wide>(hash) * capacity) >> 64);
#else
    return hash % capacity;
#endif
  }
  // The low bits, which the home slot hardly depends on.
  static unsigned char tag_of(std::uint64_t hash) { return static_cast<unsigned char>(hash); }
  std::size_t next(std::size_t i) const { return i + 1 == capacity ? 0 : i + 1; }
  // Slot i's number plus 1 (0: empty).
  std::uint32_t entry(std::size_t i) const {
    std::uint32_t e;
    std::memcpy(&e, slots.get() + slot_bytes * i, 4);
    return e;
  }
  // The number of key (of hash h), or none with i the empty slot where it would go.
  std::uint32_t probe(std::uint64_t key, std::uint64_t h, std::size_t& i) const {
    const unsigned char tag = tag_of(h);
    for (i = home(h);; i = next(i)) {
      const std::uint32_t e = entry(i);
      if (e == 0) return none;
      if (slots[slot_bytes * i + 4] == tag && keys[e - 1] == key) return e - 1;
    }
  }
  // The first free slot from the hash's home on; number goes there.
  void place(std::uint64_t hash, std::uint32_t number);
  void set(std::size_t i, std::uint64_t hash, std::uint32_t number) {
    const std::uint32_t e = number + 1;
    std::memcpy(slots.get() + slot_bytes * i, &e, 4);
    slots[slot_bytes * i + 4] = tag_of(hash);
  }
  void grow();

  Paged_array<std::uint64_t> keys;
  std::unique_ptr<unsigned char[]> slots;
  std::size_t capacity = 0;
};

#endif
