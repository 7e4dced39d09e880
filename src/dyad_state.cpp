// dyad_state: construction, lookups and per-dyad state of the dyad table.
#include "dyad_state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "dyad_columns.h"
#include "dyads.h"
#include "huge_pages.h"
#include "r_bridge.h"

namespace {

// Builds and updates a table with one row per dyad, in which actor numbers lead to rows without a
// search. The constructor checks the sizes, enumerates the pairs, fills the fixed columns and
// stores row lists per actor, which the later lookups and availability changes reuse. Event and
// status setters find their row through find_from_to and write one cell; set_status also keeps the
// set of interacting rows in step with the status column. Covariate matrices are kept beside the
// table and copied into their term columns, at construction, on replacement and on clear().
const unsigned int fixed_columns = dyad_col::n_fixed;

// An event's rows lie scattered over the whole table (one per sender block),
// so with 4 KB pages nearly every access also misses the TLB. Where the
// system offers it, ask for huge pages before the memory is first touched.
// Size a per-dyad vector or matrix without touching its memory yet.
template <typename T>
void allocate(T& m, arma::uword n_rows, arma::uword n_cols = 1) {
  // The elements are left uninitialised, so the constructor has to fill all of them afterwards:
  // data through zeros(), the two actor vectors in the loop over pairs.
  m.set_size(n_rows, n_cols);
  prefer_huge_pages(m.memptr(), m.n_elem * sizeof(*m.memptr()));
}

unsigned int term_count(const Current_Stat& t) { return t.data.n_cols - fixed_columns; }

bool is_actor_square(const arma::Mat<double>& m, unsigned int n) { return m.n_rows == n && m.n_cols == n; }

// ---- checks (all O(1) or O(rows listed)) ----

void check_table_size(unsigned int n_actors, unsigned int n_terms, bool directed) {
  if (n_actors < 2)
    bridge::fail("A network needs at least two actors to have dyads, got n_actors = " + std::to_string(n_actors));
  // Widened before multiplying, because 32 bits cannot hold the cell count of a large table. Three
  // directed actors with 2 terms need 6 dyads x 9 columns = 54 cells; 65536 directed actors
  // already make 4294901760 dyads before the columns are counted.
  const std::uint64_t n = n_actors;
  const std::uint64_t dyads = directed ? n * (n - 1) : n * (n - 1) / 2;
  const std::uint64_t cells = dyads * (static_cast<std::uint64_t>(n_terms) + fixed_columns);
  const std::uint64_t limit = std::numeric_limits<arma::uword>::max();
  if (cells > limit)
    bridge::fail("The dyad table for " + std::to_string(n_actors) + " actors and " + std::to_string(n_terms) +
                 " terms would hold " + std::to_string(cells) + " cells (" + std::to_string(dyads) + " dyads x " +
                 std::to_string(n_terms + static_cast<std::uint64_t>(fixed_columns)) +
                 " columns), more than the " + std::to_string(limit) + " the matrix library can index");
}

// An n x n covariate matrix fills column 7 + k, so it needs a term k; with no
// terms at all no matrix is applied.
void check_covariates(const std::vector<arma::Mat<double>>& all, unsigned int n_actors, unsigned int n_terms) {
  if (n_terms == 0) return;
  // Only an n x n matrix beyond the last term fails. Matrices of other shapes are not written to a
  // column, so they may stand at any position.
  for (std::size_t k = n_terms; k < all.size(); ++k)
    if (is_actor_square(all[k], n_actors))
      bridge::fail("Covariate matrix " + std::to_string(k + 1) + " is " + std::to_string(n_actors) + " x " +
                   std::to_string(n_actors) + " but there are only " + std::to_string(n_terms) + " terms");
}

void check_column(const Current_Stat& t, unsigned int col) {
  if (col >= t.data.n_cols)
    bridge::fail("Column " + std::to_string(col) + " is outside the dyad table of " + std::to_string(t.data.n_cols) +
                 " columns (columns are numbered from 0)");
}

void fail_row(const Current_Stat& t, unsigned int row) {
  bridge::fail("Dyad row " + std::to_string(row) + " is outside the dyad table of " +
               std::to_string(t.data.n_rows) + " rows (rows are numbered from 0)");
}

// Callers check the whole list before their first write, so a bad row leaves the column unchanged.
void check_rows(const Current_Stat& t, const arma::Col<unsigned int>& rows) {
  const unsigned int n_rows = t.data.n_rows;
  for (unsigned int r : rows)
    if (r >= n_rows) fail_row(t, r);
}

// Actor 0 must be refused before a row list is read: a - 1 on an unsigned 0 wraps to a huge index.
void check_actor(const Current_Stat& t, unsigned int a) {
  if (a == 0 || a > t.n_actors) bridge::fail("Node index must be between 1 and n_nodes");
}

// ---- table contents ----

// Column 7 + k := m(first actor, second actor) on every row (m is n x n).
void write_covariate_column(Current_Stat& t, std::size_t k, const arma::Mat<double>& m) {
  double* col = t.data.colptr(fixed_columns + k);
  // The actor vectors are 0-based and index m directly. In an undirected table the first actor is
  // the smaller one, so only entries above the diagonal are read: dyad (1, 3) takes m(0, 2), not
  // m(2, 0).
  for (arma::uword r = 0; r < t.data.n_rows; ++r) col[r] = m.at(t.first_actor[r], t.second_actor[r]);
}

void write_covariate_columns(Current_Stat& t) {
  const unsigned int n_terms = term_count(t);
  // Both bounds are needed: there may be fewer matrices than terms, and terms without an n x n
  // matrix keep their current values.
  for (std::size_t k = 0; k < t.exogenous.size() && k < n_terms; ++k)
    if (is_actor_square(t.exogenous[k], t.n_actors)) write_covariate_column(t, k, t.exogenous[k]);
}

arma::Col<unsigned int> set_availability(Current_Stat& t, unsigned int a, double value) {
  check_actor(t, a);
  const arma::Col<unsigned int>& from = t.rows_from[a - 1];
  const arma::Col<unsigned int>& to = t.rows_to[a - 1];
  for (unsigned int r : from) t.data.at(r, dyad_col::first_available) = value;
  for (unsigned int r : to) t.data.at(r, dyad_col::second_available) = value;
  // No dyad pairs an actor with itself, so the two lists share no row and the joined list has no
  // duplicates.
  return arma::join_cols(from, to);
}

}  // namespace

Current_Stat::Current_Stat(unsigned int n_actors, unsigned int n_terms, bool directed,
                           std::vector<arma::Mat<double>> exogenous)
    : n_actors(n_actors),
      directed(directed),
      exogenous(std::move(exogenous)) {
  check_table_size(n_actors, n_terms, directed);
  // The parameter of the same name has been moved from by now, so the member must be read through
  // this.
  check_covariates(this->exogenous, n_actors, n_terms);

  const arma::Mat<double> pairs = directed ? combinations_directed(n_actors) : combinations_undirected(n_actors);
  const arma::uword n_rows = pairs.n_rows;
  allocate(data, n_rows, n_terms + fixed_columns);
  data.zeros();
  data.col(dyad_col::dyad) = arma::regspace<arma::Col<double>>(1, n_rows);
  data.cols(dyad_col::first_actor, dyad_col::second_actor) = pairs;
  data.cols(dyad_col::first_available, dyad_col::second_available).ones();
  allocate(first_actor, n_rows);
  allocate(second_actor, n_rows);
  for (arma::uword r = 0; r < n_rows; ++r) {
    // The pairs hold 1-based actors as doubles; these integer copies are 0-based so that they can
    // index covariate matrices.
    first_actor[r] = static_cast<unsigned int>(pairs.at(r, 0)) - 1;
    second_actor[r] = static_cast<unsigned int>(pairs.at(r, 1)) - 1;
  }

  rows_from.resize(n_actors);
  rows_to.resize(n_actors);
  rows_involved.resize(n_actors);
  for (unsigned int a = 1; a <= n_actors; ++a) {
    // The leading :: selects the free functions, which the members of the same name would
    // otherwise hide. Their row arithmetic must follow the same order as the enumeration in pairs.
    rows_from[a - 1] = ::find_from(a, directed, n_actors);
    rows_to[a - 1] = ::find_to(a, directed, n_actors);
    const arma::Col<unsigned int>& from = rows_from[a - 1];
    const arma::Col<unsigned int>& to = rows_to[a - 1];
    arma::Col<unsigned int>& involved = rows_involved[a - 1];
    involved.set_size(from.n_elem + to.n_elem);
    // Merging needs both lists ascending, which the row functions deliver, and yields an ascending
    // list. With 3 directed actors, actor 2 has from-rows 2, 3 and to-rows 0, 5, giving 0, 2, 3,
    // 5.
    std::merge(from.begin(), from.end(), to.begin(), to.end(), involved.begin());
  }
  // Comes last because it reads the actor vectors filled above.
  write_covariate_columns(*this);
}

bool Current_Stat::update_exogenous(unsigned int k, const arma::Mat<double>& M) {
  if (k >= exogenous.size()) return false;
  arma::Mat<double>& stored = exogenous[k];
  const bool same_shape = stored.n_rows == M.n_rows && stored.n_cols == M.n_cols;
  // The shape is compared first so that std::equal cannot run past the stored matrix. NaN differs
  // from itself, so a matrix containing NaN counts as changed.
  if (same_shape && std::equal(M.begin(), M.end(), stored.begin())) return false;
  if (stored.is_empty() && M.is_empty()) return false;
  stored = M;
  // A matrix of another shape is stored but reaches no column, so the table did not change.
  if (!is_actor_square(M, n_actors)) return false;
  if (k < term_count(*this)) write_covariate_column(*this, k, M);
  return true;
}

void Current_Stat::update_exogenous(const std::vector<arma::Mat<double>>& all) {
  // Checked before the assignment, so a rejected list leaves the stored matrices and the columns
  // as they were.
  check_covariates(all, n_actors, term_count(*this));
  exogenous = all;
  write_covariate_columns(*this);
}

void Current_Stat::clear() {
  data.col(dyad_col::status).zeros();
  data.col(dyad_col::event).zeros();
  data.cols(dyad_col::first_available, dyad_col::second_available).ones();
  // Must be emptied together with the status column, since the set mirrors its non-zero rows.
  interacting.clear();
  if (term_count(*this) > 0) write_covariate_columns(*this);
}

arma::Mat<double> Current_Stat::return_data() const { return data; }

arma::Col<unsigned int> Current_Stat::find_from(unsigned int a) const {
  check_actor(*this, a);
  return rows_from[a - 1];
}

arma::Col<unsigned int> Current_Stat::find_to(unsigned int a) const {
  check_actor(*this, a);
  return rows_to[a - 1];
}

arma::Col<unsigned int> Current_Stat::find_involved(unsigned int a) const {
  check_actor(*this, a);
  return rows_involved[a - 1];
}

unsigned int Current_Stat::find_from_to(unsigned int a, unsigned int b) const {
  if (a == b) bridge::fail("Self-loops are not allowed.");
  if (a == 0 || b == 0 || a > n_actors || b > n_actors) bridge::fail("Node index out of bounds.");
  return ::find_from_to(a, b, directed, n_actors);
}

arma::Col<unsigned int> Current_Stat::find_from_tos(const arma::Col<unsigned int>& froms,
                                                    const arma::Col<unsigned int>& tos) const {
  if (froms.n_elem != tos.n_elem) bridge::fail("froms and tos must have same length");
  arma::Col<unsigned int> out(froms.n_elem);
  // Pairs are taken position by position, and one invalid pair fails the whole call.
  for (arma::uword i = 0; i < froms.n_elem; ++i) out[i] = find_from_to(froms[i], tos[i]);
  return out;
}

arma::Col<unsigned int> Current_Stat::get_currently_interacting() const {
  // The set is ordered and free of duplicates, so the rows come out ascending.
  return arma::Col<unsigned int>(std::vector<unsigned int>(interacting.begin(), interacting.end()));
}

// Any non-zero status counts as interacting. Repeating the same status is harmless, as the set
// ignores a second insert and an erase of an absent row.
void Current_Stat::set_status(unsigned int a, unsigned int b, unsigned int s) {
  const unsigned int r = find_from_to(a, b);
  data.at(r, dyad_col::status) = s;
  if (s != 0)
    interacting.insert(r);
  else
    interacting.erase(r);
}

unsigned int Current_Stat::get_status(unsigned int a, unsigned int b) const { return row_status(find_from_to(a, b)); }

void Current_Stat::set_event(unsigned int a, unsigned int b) { data.at(find_from_to(a, b), dyad_col::event) = 1; }

void Current_Stat::reset_event(unsigned int a, unsigned int b) { data.at(find_from_to(a, b), dyad_col::event) = 0; }

arma::Col<unsigned int> Current_Stat::now_avail(unsigned int a) { return set_availability(*this, a, 1); }

arma::Col<unsigned int> Current_Stat::not_avail(unsigned int a) { return set_availability(*this, a, 0); }

void Current_Stat::set_stat(unsigned int row, unsigned int col, double v) {
  // Columns count over the whole table, so term k is column 7 + k. Changes of status belong in
  // set_status, because this write does not touch the interacting set.
  check_column(*this, col);
  if (row >= data.n_rows) fail_row(*this, row);
  data.at(row, col) = v;
}

void Current_Stat::add_stats_to_col(const arma::Col<unsigned int>& rows, unsigned int col, double x) {
  // An empty list returns before the column is checked, so it succeeds for any column number.
  if (rows.is_empty()) return;
  check_column(*this, col);
  check_rows(*this, rows);
  double* values = data.colptr(col);
  // A row listed twice is increased twice: rows 4, 4 with x = 1 add 2 to row 4.
  for (unsigned int r : rows) values[r] += x;
}

void Current_Stat::set_stats_in_col(const arma::Col<unsigned int>& rows, unsigned int col, double v) {
  if (rows.is_empty()) return;
  check_column(*this, col);
  check_rows(*this, rows);
  double* values = data.colptr(col);
  for (unsigned int r : rows) values[r] = v;
}
