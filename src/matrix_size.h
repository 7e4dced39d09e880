// matrix_size: the check that a table fits the matrix library's index.
#ifndef DYADIX_MATRIX_SIZE_H
#define DYADIX_MATRIX_SIZE_H

#include <cstdint>
#include <string>

namespace arguments {

// Fails with a message saying that `what` (rows x cols values) is too large
// when the count does not fit the matrix library's index.
void check_matrix_size(std::uint64_t rows, std::uint64_t cols, const std::string& what);

}  // namespace arguments

#endif
