// partner_lists: insertion into and removal from lists in the arena.
#include "partner_lists.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

const unsigned int* Partner_lists::block(std::size_t k) const {
  const std::uint64_t w = where[k];
  if (w == empty) return nullptr;
  if (class_of(w) == long_class) return long_lists[place_of(w)].data();
  return at(place_of(w));
}

std::uint64_t Partner_lists::take(unsigned int c) {
  if (c < free_blocks.size() && !free_blocks[c].empty()) {
    const std::uint64_t place = free_blocks[c].back();
    free_blocks[c].pop_back();
    return place;
  }
  const std::size_t need = capacity(c);
  if (used + need > page_size) {
    // The rest of the last page goes to the free lists of the classes that fit it.
    for (unsigned int d = c; d-- > 0;) {
      while (used + capacity(d) <= page_size) {
        if (d >= free_blocks.size()) free_blocks.resize(d + 1);
        free_blocks[d].push_back((static_cast<std::uint64_t>(pages.size() - 1) << page_bits) + used);
        used += capacity(d);
      }
    }
    pages.emplace_back(new unsigned int[page_size]);
    used = 0;
  }
  const std::uint64_t place = (static_cast<std::uint64_t>(pages.size() - 1) << page_bits) + used;
  used += need;
  return place;
}

void Partner_lists::insert(std::size_t k, unsigned int a) {
  const std::uint64_t w = where[k];
  const std::size_t n = sizes[k];
  if (n == 0xffffffffu) throw std::length_error("more partners of one actor than the network can hold");
  unsigned int* data = block(k);
  const std::size_t pos = static_cast<std::size_t>(std::lower_bound(data, data + n, a) - data);
  if (w != empty && class_of(w) == long_class) {
    std::vector<unsigned int>& v = long_lists[place_of(w)];
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(pos), a);
  } else if (w != empty && n < capacity(class_of(w))) {
    std::memmove(data + pos + 1, data + pos, (n - pos) * sizeof(unsigned int));
    data[pos] = a;
  } else {
    // Full (or none yet): the list moves to a block of the next class, or to a vector of its own.
    const unsigned int c = w == empty ? 0 : class_of(w) + 1;
    unsigned int* to;
    std::uint64_t moved;
    if (capacity(c) > page_size) {
      long_lists.emplace_back(n + 1);
      to = long_lists.back().data();
      moved = static_cast<std::uint64_t>(long_class) << 56 | (long_lists.size() - 1);
    } else {
      const std::uint64_t place = take(c);
      to = at(place);
      moved = static_cast<std::uint64_t>(c) << 56 | place;
    }
    if (n) {
      std::memcpy(to, data, pos * sizeof(unsigned int));
      std::memcpy(to + pos + 1, data + pos, (n - pos) * sizeof(unsigned int));
    }
    to[pos] = a;
    if (w != empty) {
      if (class_of(w) >= free_blocks.size()) free_blocks.resize(class_of(w) + 1);
      free_blocks[class_of(w)].push_back(place_of(w));
    }
    where[k] = moved;
  }
  sizes[k] = static_cast<std::uint32_t>(n + 1);
}

void Partner_lists::erase(std::size_t k, unsigned int a) {
  const std::size_t n = sizes[k];
  unsigned int* data = block(k);
  unsigned int* hit = std::lower_bound(data, data + n, a);
  if (hit == data + n || *hit != a) throw std::logic_error("a partner left a list it is not in");
  const std::uint64_t w = where[k];
  if (class_of(w) == long_class) {
    std::vector<unsigned int>& v = long_lists[place_of(w)];
    v.erase(v.begin() + (hit - data));
  } else {
    std::memmove(hit, hit + 1, static_cast<std::size_t>(data + n - hit - 1) * sizeof(unsigned int));
  }
  sizes[k] = static_cast<std::uint32_t>(n - 1);
}
