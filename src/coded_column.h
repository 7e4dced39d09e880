// coded_column: a growing column of doubles kept as 2-byte codes into the
// distinct values seen, while there are at most 65,536 of them (counts,
// degrees and their logs mostly are), else as the values themselves. The
// codes go by the values' bits, so every value reads back exactly (-0, NaN
// and infinities included). In pages (paged_array), freed by a reader that
// consumes the column in order.
#ifndef DYADIX_CODED_COLUMN_H
#define DYADIX_CODED_COLUMN_H

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "paged_array.h"

class Coded_column {
public:
  std::size_t size() const { return coded ? codes.size() : values.size(); }
  bool is_coded() const { return coded; }
  void push_back(double x) {
    if (!coded) {
      values.push_back(x);
      return;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    auto it = code_of.find(bits);
    if (it == code_of.end()) {
      if (distinct.size() == max_codes) {
        // One value too many: the column holds the values from now on.
        for (std::size_t i = 0; i < codes.size(); ++i) values.push_back(distinct[codes[i]]);
        codes.clear();
        std::vector<double>().swap(distinct);
        std::unordered_map<std::uint64_t, std::uint16_t>().swap(code_of);
        coded = false;
        values.push_back(x);
        return;
      }
      it = code_of.emplace(bits, static_cast<std::uint16_t>(distinct.size())).first;
      distinct.push_back(x);
    }
    codes.push_back(it->second);
  }
  double operator[](std::size_t i) const { return coded ? distinct[codes[i]] : values[i]; }
  // Frees the pages wholly below element i (not to be read after).
  void release_below(std::size_t i) {
    codes.release_below(i);
    values.release_below(i);
  }

private:
  enum : std::size_t { max_codes = 65536 };
  bool coded = true;
  Paged_array<std::uint16_t> codes;
  std::vector<double> distinct;
  std::unordered_map<std::uint64_t, std::uint16_t> code_of;
  Paged_array<double> values;
};

#endif
