// dyads: dyad enumeration and row lookups (closed-form, no search).
#include "dyads.h"

#include <algorithm>
#include <string>

#include "matrix_size.h"
#include "r_bridge.h"

namespace {

// Lists all dyads of a network in a fixed order and computes, from actor numbers alone, the row
// where a dyad stands. The enumerations and the row formulas describe the same order, so a change
// to one requires the same change to the others. The cap on the number of actors keeps the 32-bit
// row arithmetic from wrapping, which is why it is checked before any row is computed.
void check_size(unsigned int n) {
  if (n > max_actors)
    bridge::fail("The number of actors n must be at most " + std::to_string(max_actors) + ", got " +
                 std::to_string(n));
}

void check_actor(unsigned int actor, unsigned int n) {
  check_size(n);
  if (actor == 0) bridge::fail("Actors are numbered from 1: actor 0 is not valid");
  if (n < actor) bridge::fail("The values that you want to find have to be below " + std::to_string(n));
}

// The n-actor dyad table of `dyads` rows must fit the matrix library's index.
void check_table(unsigned int n, std::uint64_t dyads) {
  arguments::check_matrix_size(dyads, 2, "The dyad table for n = " + std::to_string(n) + " actors");
}

}  // namespace

arma::Mat<double> combinations_directed(unsigned int n) {
  check_size(n);
  // Without this, n = 0 would wrap in n - 1.
  if (n < 2) return arma::Mat<double>(0, 2);
  check_table(n, static_cast<std::uint64_t>(n) * (n - 1));
  arma::Mat<double> out(static_cast<arma::uword>(n) * (n - 1), 2);
  arma::uword row = 0;
  for (unsigned int s = 1; s <= n; ++s)
    for (unsigned int r = 1; r <= n; ++r) {
      if (r == s) continue;
      out(row, 0) = s;
      out(row, 1) = r;
      ++row;
    }
  return out;
}

arma::Mat<double> combinations_undirected(unsigned int n) {
  check_size(n);
  if (n < 2) return arma::Mat<double>(0, 2);
  check_table(n, static_cast<std::uint64_t>(n) * (n - 1) / 2);
  arma::Mat<double> out(static_cast<arma::uword>(n) * (n - 1) / 2, 2);
  arma::uword row = 0;
  for (unsigned int s = 1; s < n; ++s)
    for (unsigned int r = s + 1; r <= n; ++r) {
      out(row, 0) = s;
      out(row, 1) = r;
      ++row;
    }
  return out;
}

arma::Col<unsigned int> find_from(unsigned int actor, bool directed, unsigned int n) {
  check_actor(actor, n);
  if (directed) {
    arma::Col<unsigned int> rows(n - 1);
    const unsigned int first = (actor - 1) * (n - 1);
    for (unsigned int k = 0; k + 1 < n; ++k) rows[k] = first + k;
    return rows;
  }
  arma::Col<unsigned int> rows(n - actor);
  // The senders before this one fill (n - 1) + (n - 2) + ... rows. For n = 4 and actor 2 that is 4
  // - 1 = 3, so its dyads (2, 3) and (2, 4) are rows 3 and 4. The last actor gets an empty list.
  const unsigned int first = (actor - 1) * n - actor * (actor - 1) / 2;
  for (unsigned int k = 0; k < n - actor; ++k) rows[k] = first + k;
  return rows;
}

arma::Col<unsigned int> find_to(unsigned int actor, bool directed, unsigned int n) {
  check_actor(actor, n);
  if (directed) {
    arma::Col<unsigned int> rows(n - 1);
    unsigned int k = 0;
    for (unsigned int s = 1; s <= n; ++s) {
      if (s == actor) continue;
      // Sender s's block skips s itself, so receivers above s move up one row. For n = 3 and actor
      // 2, sender 1 gives 0 + 2 - 2 = 0 and sender 3 gives 4 + 2 - 1 = 5.
      rows[k++] = (s - 1) * (n - 1) + actor - (s < actor ? 2 : 1);
    }
    return rows;
  }
  arma::Col<unsigned int> rows(actor - 1);
  for (unsigned int s = 1; s < actor; ++s)
    rows[s - 1] = (s - 1) * (n - 1) - s * (s - 1) / 2 + actor - 2;
  return rows;
}

unsigned int find_from_to(unsigned int from, unsigned int to, bool directed, unsigned int n) {
  if (from == to)
    bridge::fail("There are no self-loops allowed " + std::to_string(from) + " to " + std::to_string(from) +
                 " is thus not possible");
  // The larger actor is tested against n; the smaller one then only needs the test for 0.
  check_actor(std::max(from, to), n);
  if (std::min(from, to) == 0) bridge::fail("Actors are numbered from 1: actor 0 is not valid");
  if (directed) return (from - 1) * (n - 1) + to - 1 - (to > from ? 1 : 0);
  const unsigned int s = std::min(from, to), r = std::max(from, to);
  // For n = 4 the pair (4, 2) becomes s = 2, r = 4 and gives 4 + 4 - 2 - 1 - 1 = row 4.
  return r + n * (s - 1) - s - s * (s - 1) / 2 - 1;
}
