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

void Partner_lists::give_back(unsigned int c, std::uint64_t place) {
  if (c >= free_blocks.size()) free_blocks.resize(c + 1);
  free_blocks[c].push_back(place);
  free_entries += capacity(c);
}

std::uint64_t Partner_lists::take(unsigned int c) {
  if (c < free_blocks.size() && !free_blocks[c].empty()) {
    const std::uint64_t place = free_blocks[c].back();
    free_blocks[c].pop_back();
    free_entries -= capacity(c);
    return place;
  }
  const std::size_t need = capacity(c);
  if (used + need > page_size && 4 * free_entries > reserved()) compact();
  if (used + need > page_size) {
    // The rest of the last page goes to the free lists of the classes that fit it.
    for (unsigned int d = c; d-- > 0;)
      while (used + capacity(d) <= page_size) {
        give_back(d, (static_cast<std::uint64_t>(pages.size() - 1) << page_bits) + used);
        used += capacity(d);
      }
    pages.emplace_back(new unsigned int[page_size]);
    used = 0;
  }
  const std::uint64_t place = (static_cast<std::uint64_t>(pages.size() - 1) << page_bits) + used;
  used += need;
  return place;
}

void Partner_lists::insert(std::size_t k, unsigned int a) {
  std::uint64_t w = where[k];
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
      // Taking a block may have slid the lists, this one's too.
      w = where[k];
      data = block(k);
    }
    if (n) {
      std::memcpy(to, data, pos * sizeof(unsigned int));
      std::memcpy(to + pos + 1, data + pos, (n - pos) * sizeof(unsigned int));
    }
    to[pos] = a;
    if (w != empty) give_back(class_of(w), place_of(w));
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

void Partner_lists::compact() {
  // The lists in the arena by page (a counting sort), then by offset within
  // each page: every list's block moves to the lowest place at or after the
  // end of the one before that holds it, which is never past its own place
  // (a block that fits where it is fits there too), so the moves never
  // overwrite a block yet to move.
  std::vector<std::size_t> first(pages.size() + 1, 0);
  for (std::size_t k = 0; k < where.size(); ++k)
    if (where[k] != empty && class_of(where[k]) != long_class) ++first[(place_of(where[k]) >> page_bits) + 1];
  for (std::size_t p = 0; p < pages.size(); ++p) first[p + 1] += first[p];
  std::vector<std::uint32_t> order(first.back());
  {
    std::vector<std::size_t> next(first.begin(), first.end() - 1);
    for (std::size_t k = 0; k < where.size(); ++k)
      if (where[k] != empty && class_of(where[k]) != long_class)
        order[next[place_of(where[k]) >> page_bits]++] = static_cast<std::uint32_t>(k);
  }
  std::vector<std::uint64_t> in_page;  // offset, then list
  std::size_t to_page = 0, to_used = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    in_page.clear();
    for (std::size_t j = first[p]; j < first[p + 1]; ++j)
      in_page.push_back((place_of(where[order[j]]) & (page_size - 1)) << 32 | order[j]);
    std::sort(in_page.begin(), in_page.end());
    for (const std::uint64_t e : in_page) {
      const std::uint32_t k = static_cast<std::uint32_t>(e);
      const unsigned int c = class_of(where[k]);
      if (to_used + capacity(c) > page_size) ++to_page, to_used = 0;
      const std::uint64_t to = (static_cast<std::uint64_t>(to_page) << page_bits) + to_used;
      std::memmove(at(to), at(place_of(where[k])), sizes[k] * sizeof(unsigned int));
      where[k] = static_cast<std::uint64_t>(c) << 56 | to;
      to_used += capacity(c);
    }
  }
  const std::size_t kept = first.back() == 0 ? 0 : to_page + 1;
  pages.resize(kept);
  used = kept == 0 ? page_size : to_used;
  for (std::vector<std::uint64_t>& f : free_blocks) std::vector<std::uint64_t>().swap(f);
  free_entries = 0;
}
