// paged_array: a growing array kept in fixed pages of 2^16 elements. Growth
// neither copies what is stored nor holds old and new storage at once, where a
// doubling std::vector holds both while it moves and up to twice what it needs
// after; the price is one more load (of a page pointer, mostly cached) per access.
#ifndef DYADIX_PAGED_ARRAY_H
#define DYADIX_PAGED_ARRAY_H

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

template <class T>
class Paged_array {
public:
  // Enumerators, so that no definition outside the class is needed.
  enum : std::size_t { page_bits = 16, page_size = std::size_t{1} << page_bits, offset_mask = page_size - 1 };

  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  T& operator[](std::size_t i) { return pages[i >> page_bits][i & offset_mask]; }
  const T& operator[](std::size_t i) const { return pages[i >> page_bits][i & offset_mask]; }
  void push_back(const T& value) {
    if ((count >> page_bits) == pages.size()) pages.emplace_back(new T[page_size]);
    (*this)[count++] = value;
  }
  // Frees the pages wholly below element i, for a reader that consumes the
  // array in order; those elements must not be read after.
  void release_below(std::size_t i) {
    for (std::size_t k = released; k < (i >> page_bits) && k < pages.size(); ++k) pages[k].reset();
    released = std::max(released, std::min(i >> page_bits, pages.size()));
  }
  void clear() {
    released = 0;
    pages.clear();
    count = 0;
  }

private:
  std::vector<std::unique_ptr<T[]>> pages;
  std::size_t count = 0, released = 0;
};

#endif
