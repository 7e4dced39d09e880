// partner_lists: many sorted lists of actor numbers (each actor's partners in
// one direction), kept in an arena of their own rather than one heap block
// per list. A list lives in a block of a size class (4, 6, 8, 12, 16, ...:
// each 1.5 or 4/3 times the one before) cut from pages (of 2^22 entries); a list
// that outgrows its block moves to one of the next class and leaves the old
// block to that class's free list, which the next list to grow into the class
// takes. So the lists' growth neither fragments the process's heap (where a
// freed block between live ones cannot be returned) nor pays an allocator's
// header per list: 12 bytes per list and the blocks' slack. Where the lists
// grow together, few later lists take the blocks of the small classes left
// behind; so when a new page is wanted while more than a quarter of the pages
// lies in free blocks, the lists are slid together first (in the order of
// their places, each to the lowest place that holds it) and the pages freed.
// A list longer than a page gets a vector of its own.
#ifndef DYADIX_PARTNER_LISTS_H
#define DYADIX_PARTNER_LISTS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Partner_lists {
public:
  // A list's members in ascending order.
  struct View {
    const unsigned int* data;
    std::size_t size;
    const unsigned int* begin() const { return data; }
    const unsigned int* end() const { return data + size; }
  };

  // Pages of 2^page_bits entries (smaller ones serve the tests).
  explicit Partner_lists(std::size_t n_lists, unsigned int page_bits = 22)
      : page_bits(page_bits), page_size(std::size_t{1} << page_bits), used(page_size), where(n_lists, empty),
        sizes(n_lists, 0) {}

  View list(std::size_t k) const { return View{block(k), sizes[k]}; }
  // a joins list k (it must not be there yet) / leaves it (it must be there).
  void insert(std::size_t k, unsigned int a);
  void erase(std::size_t k, unsigned int a);
  // Entries in the arena's pages, and in the blocks of lists (their capacity).
  std::size_t reserved() const { return pages.size() * page_size; }
  std::size_t held() const { return reserved() - free_entries - (page_size - used); }

private:
  // A list's place: its class in the high byte, then its page and offset
  // (a block in the arena) or its number among the long lists.
  // Enumerators, so that no definition outside the class is needed.
  enum : std::uint64_t { empty = ~std::uint64_t{0} };
  enum : unsigned int { long_class = 0xff };
  static std::size_t capacity(unsigned int c) { return (c % 2 ? 6 : 4) * (std::size_t{1} << (c / 2)); }
  static unsigned int class_of(std::uint64_t w) { return static_cast<unsigned int>(w >> 56); }
  static std::uint64_t place_of(std::uint64_t w) { return w & ((std::uint64_t{1} << 56) - 1); }

  const unsigned int* block(std::size_t k) const;
  unsigned int* block(std::size_t k) { return const_cast<unsigned int*>(static_cast<const Partner_lists*>(this)->block(k)); }
  // A free block of class c (its place in the arena).
  std::uint64_t take(unsigned int c);
  unsigned int* at(std::uint64_t place) const { return pages[place >> page_bits].get() + (place & (page_size - 1)); }
  void give_back(unsigned int c, std::uint64_t place);
  // Slides the lists in the arena together and frees the pages left empty.
  void compact();

  unsigned int page_bits;
  std::size_t page_size;
  std::size_t used;  // entries used in the last page (none yet: full)
  std::size_t free_entries = 0;  // in the free blocks
  std::vector<std::uint64_t> where;
  std::vector<std::uint32_t> sizes;
  std::vector<std::unique_ptr<unsigned int[]>> pages;
  std::vector<std::vector<std::uint64_t>> free_blocks;  // per class
  std::vector<std::vector<unsigned int>> long_lists;
};

#endif
