// matrix_size: the matrix-size check.
#include "matrix_size.h"

#include <limits>

#include "dyadix/arma.h"
#include "r_bridge.h"

// Rejects a table whose cell count exceeds the maximum of arma::uword, dividing the limit instead
// of multiplying the sizes so that 64-bit wraparound cannot hide an excess.
void arguments::check_matrix_size(std::uint64_t rows, std::uint64_t cols, const std::string& what) {
  const std::uint64_t limit = std::numeric_limits<arma::uword>::max();
  const bool too_many = (rows > limit || cols > limit) || (cols != 0 && rows > limit / cols);
  if (too_many)
    bridge::fail(what + " is too large: " + std::to_string(rows) + " x " + std::to_string(cols) +
                 " values exceed the matrix limit of " + std::to_string(limit));
}
