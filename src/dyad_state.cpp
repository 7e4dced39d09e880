// dyad_state: construction, lookups, per-dyad state and intensities of the dyad table.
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

const unsigned int fixed_columns = dyad_col::n_fixed;
const double baseline_tolerance = 1e-15;

// An event's rows lie scattered over the whole table (one per sender block),
// so with 4 KB pages nearly every access also misses the TLB. Where the
// system offers it, ask for huge pages before the memory is first touched.
// Size a per-dyad vector or matrix without touching its memory yet.
template <typename T>
void allocate(T& m, arma::uword n_rows, arma::uword n_cols = 1) {
  m.set_size(n_rows, n_cols);
  prefer_huge_pages(m.memptr(), m.n_elem * sizeof(*m.memptr()));
}

unsigned int term_count(const Current_Stat& t) { return t.data.n_cols - fixed_columns; }

bool is_actor_square(const arma::Mat<double>& m, unsigned int n) { return m.n_rows == n && m.n_cols == n; }

// ---- checks (all O(1) or O(rows listed)) ----

void check_table_size(unsigned int n_actors, unsigned int n_terms, bool directed) {
  if (n_actors < 2)
    bridge::fail("A network needs at least two actors to have dyads, got n_actors = " + std::to_string(n_actors));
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

void check_rows(const Current_Stat& t, const arma::Col<unsigned int>& rows) {
  const unsigned int n_rows = t.data.n_rows;
  for (unsigned int r : rows)
    if (r >= n_rows) fail_row(t, r);
}

void check_actor(const Current_Stat& t, unsigned int a) {
  if (a == 0 || a > t.n_actors) bridge::fail("Node index must be between 1 and n_nodes");
}

// Empty (no term effect), or one coefficient per term column; with no term
// columns a non-empty vector contributes its first element to every row.
void check_coefficients(const Current_Stat& t, const arma::Col<double>& beta, const char* name) {
  const unsigned int n_terms = term_count(t);
  if (beta.is_empty() || n_terms == 0 || beta.n_elem == n_terms) return;
  bridge::fail(std::string(name) + " must hold one coefficient per term (" + std::to_string(n_terms) + "), got " +
               std::to_string(beta.n_elem));
}

// Empty, one value for all actors, or the per-actor layout: directed n sender
// effects followed by n receiver effects, undirected n effects.
void check_actor_effects(const Current_Stat& t, const arma::Col<double>& v, const char* name) {
  const unsigned int per_actor = t.directed ? 2 * t.n_actors : t.n_actors;
  if (v.n_elem <= 1 || v.n_elem == per_actor) return;
  bridge::fail(std::string(name) + " must be empty, a single value or " +
               (t.directed ? "2 * n_actors = " + std::to_string(per_actor) + " values (sender effects, then receiver effects)"
                           : "n_actors = " + std::to_string(per_actor) + " values") +
               ", got " + std::to_string(v.n_elem));
}

void check_initialised(const Current_Stat& t) {
  if (t.combined_intensity.n_elem != t.data.n_rows)
    bridge::fail("The intensities are not initialised: call initialize_intensities first");
}

// ---- table contents ----

// Column 7 + k := m(first actor, second actor) on every row (m is n x n).
void write_covariate_column(Current_Stat& t, std::size_t k, const arma::Mat<double>& m) {
  double* col = t.data.colptr(fixed_columns + k);
  for (arma::uword r = 0; r < t.data.n_rows; ++r) col[r] = m.at(t.first_actor[r], t.second_actor[r]);
}

void write_covariate_columns(Current_Stat& t) {
  const unsigned int n_terms = term_count(t);
  for (std::size_t k = 0; k < t.exogenous.size() && k < n_terms; ++k)
    if (is_actor_square(t.exogenous[k], t.n_actors)) write_covariate_column(t, k, t.exogenous[k]);
}

// Start or end offset: actor effects of the row's two actors plus the baseline.
arma::Col<double> actor_offsets(const Current_Stat& t, const arma::Col<double>& v, double baseline) {
  const arma::uword n_rows = t.data.n_rows;
  arma::Col<double> out;
  allocate(out, n_rows);
  if (v.n_elem <= 1) {
    out.fill(v.is_empty() ? baseline : 2 * v[0] + baseline);
    return out;
  }
  const unsigned int receiver_shift = t.directed ? t.n_actors : 0;
  for (arma::uword r = 0; r < n_rows; ++r) out[r] = v[t.first_actor[r]] + v[receiver_shift + t.second_actor[r]] + baseline;
  return out;
}

// A dyad whose actors interact can only end; an unavailable actor blocks a start.
inline void refresh_row(Current_Stat& t, arma::uword r) {
  double value;
  if (t.row_status(r) != 0) {
    value = t.end_intensity[r];
  } else if (t.ignore_availability) {
    value = t.start_intensity[r];
  } else {
    value = t.start_intensity[r] * t.data.at(r, dyad_col::first_available) * t.data.at(r, dyad_col::second_available);
  }
  t.combined_intensity[r] = value;
}

// Rows are recomputed in blocks: within a block the terms are added column by
// column into a small accumulator, which keeps the reads of each term column
// sequential for consecutive rows and lets the scattered reads of a row list
// overlap. A row listed twice simply gets the same value twice. Every row gets
// the same operations in the same order however it is reached, so an update of
// a few rows agrees exactly with a recomputation of the whole table.
const arma::uword block_rows = 64;

template <typename Row_at>
void predict_block(const Current_Stat& t, Row_at row_at, arma::uword lo, arma::uword hi,
                   const arma::Col<double>& beta, const arma::Col<double>& offset, arma::Col<double>& eta,
                   arma::Col<double>& intensity) {
  double acc[block_rows];
  const arma::uword count = hi - lo;
  const double* o = offset.memptr();
  for (arma::uword i = 0; i < count; ++i) acc[i] = o[row_at(lo + i)];
  const unsigned int n_terms = term_count(t);
  if (!beta.is_empty() && n_terms == 0) {
    const double b = beta[0];
    for (arma::uword i = 0; i < count; ++i) acc[i] += b;
  } else if (!beta.is_empty()) {
    for (unsigned int k = 0; k < n_terms; ++k) {
      const double* col = t.data.colptr(fixed_columns + k);
      const double b = beta[k];
      for (arma::uword i = 0; i < count; ++i) acc[i] += col[row_at(lo + i)] * b;
    }
  }
  double* e = eta.memptr();
  double* y = intensity.memptr();
  for (arma::uword i = 0; i < count; ++i) {
    const arma::uword r = row_at(lo + i);
    e[r] = acc[i];
    y[r] = std::exp(acc[i]);
  }
}

template <typename Row_at>
void recompute_rows(Current_Stat& t, arma::uword count, Row_at row_at, const arma::Col<double>& beta_start,
                    const arma::Col<double>& beta_end, bool end_side = true) {
  for (arma::uword lo = 0; lo < count; lo += block_rows) {
    const arma::uword hi = std::min(count, lo + block_rows);
    predict_block(t, row_at, lo, hi, beta_start, t.start_offset, t.eta_start, t.start_intensity);
    if (end_side) predict_block(t, row_at, lo, hi, beta_end, t.end_offset, t.eta_end, t.end_intensity);
    for (arma::uword i = lo; i < hi; ++i) refresh_row(t, row_at(i));
  }
}

void recompute_all_rows(Current_Stat& t, const arma::Col<double>& beta_start, const arma::Col<double>& beta_end) {
  recompute_rows(t, t.data.n_rows, [](arma::uword i) { return i; }, beta_start, beta_end);
}

arma::Col<unsigned int> set_availability(Current_Stat& t, unsigned int a, double value) {
  check_actor(t, a);
  const arma::Col<unsigned int>& from = t.rows_from[a - 1];
  const arma::Col<unsigned int>& to = t.rows_to[a - 1];
  for (unsigned int r : from) t.data.at(r, dyad_col::first_available) = value;
  for (unsigned int r : to) t.data.at(r, dyad_col::second_available) = value;
  if (!t.combined_intensity.is_empty()) {
    for (unsigned int r : from) refresh_row(t, r);
    for (unsigned int r : to) refresh_row(t, r);
  }
  return arma::join_cols(from, to);
}

}  // namespace

Current_Stat::Current_Stat(unsigned int n_actors, unsigned int n_terms, bool directed,
                           std::vector<arma::Mat<double>> exogenous)
    : n_actors(n_actors),
      directed(directed),
      exogenous(std::move(exogenous)),
      ignore_availability(false),
      start_baseline(0),
      end_baseline(0) {
  check_table_size(n_actors, n_terms, directed);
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
    first_actor[r] = static_cast<unsigned int>(pairs.at(r, 0)) - 1;
    second_actor[r] = static_cast<unsigned int>(pairs.at(r, 1)) - 1;
  }

  rows_from.resize(n_actors);
  rows_to.resize(n_actors);
  rows_involved.resize(n_actors);
  for (unsigned int a = 1; a <= n_actors; ++a) {
    rows_from[a - 1] = ::find_from(a, directed, n_actors);
    rows_to[a - 1] = ::find_to(a, directed, n_actors);
    const arma::Col<unsigned int>& from = rows_from[a - 1];
    const arma::Col<unsigned int>& to = rows_to[a - 1];
    arma::Col<unsigned int>& involved = rows_involved[a - 1];
    involved.set_size(from.n_elem + to.n_elem);
    std::merge(from.begin(), from.end(), to.begin(), to.end(), involved.begin());
  }
  write_covariate_columns(*this);
}

bool Current_Stat::update_exogenous(unsigned int k, const arma::Mat<double>& M) {
  if (k >= exogenous.size()) return false;
  arma::Mat<double>& stored = exogenous[k];
  const bool same_shape = stored.n_rows == M.n_rows && stored.n_cols == M.n_cols;
  if (same_shape && std::equal(M.begin(), M.end(), stored.begin())) return false;
  if (stored.is_empty() && M.is_empty()) return false;
  stored = M;
  if (!is_actor_square(M, n_actors)) return false;
  if (k < term_count(*this)) write_covariate_column(*this, k, M);
  return true;
}

void Current_Stat::update_exogenous(const std::vector<arma::Mat<double>>& all) {
  check_covariates(all, n_actors, term_count(*this));
  exogenous = all;
  write_covariate_columns(*this);
}

void Current_Stat::clear() {
  data.col(dyad_col::status).zeros();
  data.col(dyad_col::event).zeros();
  data.cols(dyad_col::first_available, dyad_col::second_available).ones();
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
  for (arma::uword i = 0; i < froms.n_elem; ++i) out[i] = find_from_to(froms[i], tos[i]);
  return out;
}

arma::Col<unsigned int> Current_Stat::get_currently_interacting() const {
  return arma::Col<unsigned int>(std::vector<unsigned int>(interacting.begin(), interacting.end()));
}

void Current_Stat::set_status(unsigned int a, unsigned int b, unsigned int s) {
  const unsigned int r = find_from_to(a, b);
  data.at(r, dyad_col::status) = s;
  if (s != 0)
    interacting.insert(r);
  else
    interacting.erase(r);
  if (!combined_intensity.is_empty()) refresh_row(*this, r);
}

unsigned int Current_Stat::get_status(unsigned int a, unsigned int b) const { return row_status(find_from_to(a, b)); }

void Current_Stat::set_event(unsigned int a, unsigned int b) { data.at(find_from_to(a, b), dyad_col::event) = 1; }

void Current_Stat::reset_event(unsigned int a, unsigned int b) { data.at(find_from_to(a, b), dyad_col::event) = 0; }

arma::Col<unsigned int> Current_Stat::now_avail(unsigned int a) { return set_availability(*this, a, 1); }

arma::Col<unsigned int> Current_Stat::not_avail(unsigned int a) { return set_availability(*this, a, 0); }

void Current_Stat::set_stat(unsigned int row, unsigned int col, double v) {
  check_column(*this, col);
  if (row >= data.n_rows) fail_row(*this, row);
  data.at(row, col) = v;
}

void Current_Stat::add_stats_to_col(const arma::Col<unsigned int>& rows, unsigned int col, double x) {
  if (rows.is_empty()) return;
  check_column(*this, col);
  check_rows(*this, rows);
  double* values = data.colptr(col);
  for (unsigned int r : rows) values[r] += x;
}

void Current_Stat::set_stats_in_col(const arma::Col<unsigned int>& rows, unsigned int col, double v) {
  if (rows.is_empty()) return;
  check_column(*this, col);
  check_rows(*this, rows);
  double* values = data.colptr(col);
  for (unsigned int r : rows) values[r] = v;
}

void Current_Stat::initialize_intensities(const arma::Col<double>& beta_start, const arma::Col<double>& actor_start,
                                          const arma::Col<double>& beta_end, const arma::Col<double>& actor_end,
                                          bool ignore_availability, double start_baseline, double end_baseline) {
  check_coefficients(*this, beta_start, "beta_start");
  check_coefficients(*this, beta_end, "beta_end");
  check_actor_effects(*this, actor_start, "actor_start");
  check_actor_effects(*this, actor_end, "actor_end");
  this->ignore_availability = ignore_availability;
  start_offset = actor_offsets(*this, actor_start, start_baseline);
  end_offset = actor_offsets(*this, actor_end, end_baseline);
  this->start_baseline = start_baseline;
  this->end_baseline = end_baseline;
  const arma::uword n_rows = data.n_rows;
  for (arma::Col<double>* v : {&eta_start, &eta_end, &start_intensity, &end_intensity, &combined_intensity})
    allocate(*v, n_rows);
  recompute_all_rows(*this, beta_start, beta_end);
}

void Current_Stat::update_intensities_at_indices(const arma::Col<unsigned int>& rows,
                                                 const arma::Col<double>& beta_start,
                                                 const arma::Col<double>& beta_end) {
  if (rows.is_empty()) return;
  check_initialised(*this);
  check_coefficients(*this, beta_start, "beta_start");
  check_coefficients(*this, beta_end, "beta_end");
  check_rows(*this, rows);
  const unsigned int* listed = rows.memptr();
  recompute_rows(*this, rows.n_elem, [listed](arma::uword i) { return listed[i]; }, beta_start, beta_end, end_side);
}

void Current_Stat::update_baseline(double start_baseline, double end_baseline, const arma::Col<double>& beta_start,
                                   const arma::Col<double>& beta_end) {
  check_coefficients(*this, beta_start, "beta_start");
  check_coefficients(*this, beta_end, "beta_end");
  const double c = start_baseline - this->start_baseline;
  const double d = end_baseline - this->end_baseline;
  if (std::abs(c) < baseline_tolerance && std::abs(d) < baseline_tolerance) return;
  const bool move_start = std::abs(c) >= baseline_tolerance;
  const bool move_end = std::abs(d) >= baseline_tolerance;
  check_initialised(*this);
  if (move_start) {
    start_offset += c;
    this->start_baseline = start_baseline;
  }
  if (move_end) {
    end_offset += d;
    this->end_baseline = end_baseline;
  }
  recompute_all_rows(*this, beta_start, beta_end);
}

void Current_Stat::refresh_combined_intensity(const arma::Col<unsigned int>& rows) {
  if (rows.is_empty() || combined_intensity.is_empty()) return;
  check_rows(*this, rows);
  for (unsigned int r : rows) refresh_row(*this, r);
}
