// rate_state: checks, offsets and the blockwise recomputation of rows' rates.
#include "rate_state.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "dyad_columns.h"
#include "huge_pages.h"
#include "r_bridge.h"

namespace {

const double baseline_tolerance = 1e-15;

// Size a per-dyad vector without touching its memory yet (huge pages where
// the system offers them, as for the dyad table).
void allocate(arma::Col<double>& v, arma::uword n_rows) {
  v.set_size(n_rows);
  prefer_huge_pages(v.memptr(), v.n_elem * sizeof(double));
}

unsigned int term_count(const Current_Stat& t) { return t.data.n_cols - dyad_col::n_fixed; }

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

void check_baseline(const arma::Col<double>& b, const char* name) {
  if (b.is_empty()) bridge::fail(std::string(name) + " must hold at least one value (one per period)");
}

template <class Rows>
void check_rows(const Current_Stat& t, const Rows& rows) {
  const unsigned int n_rows = t.data.n_rows;
  for (unsigned int r : rows)
    if (r >= n_rows)
      bridge::fail("Dyad row " + std::to_string(r) + " is outside the dyad table of " + std::to_string(n_rows) +
                   " rows (rows are numbered from 0)");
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
inline void refresh_row(Rate_state& s, const Current_Stat& t, arma::uword r) {
  double value;
  if (t.row_status(r) != 0) {
    value = s.end_intensity[r];
  } else if (s.ignore_availability) {
    value = s.start_intensity[r];
  } else {
    value = s.start_intensity[r] * t.data.at(r, dyad_col::first_available) * t.data.at(r, dyad_col::second_available);
  }
  s.combined_intensity[r] = value;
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
      const double* col = t.data.colptr(dyad_col::n_fixed + k);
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
void recompute_rows(Rate_state& s, const Current_Stat& t, const Rate_parameters& p, arma::uword count,
                    Row_at row_at, bool end_side) {
  for (arma::uword lo = 0; lo < count; lo += block_rows) {
    const arma::uword hi = std::min(count, lo + block_rows);
    predict_block(t, row_at, lo, hi, p.beta_start, s.start_offset, s.eta_start, s.start_intensity);
    if (end_side) predict_block(t, row_at, lo, hi, p.beta_end, s.end_offset, s.eta_end, s.end_intensity);
    for (arma::uword i = lo; i < hi; ++i) refresh_row(s, t, row_at(i));
  }
}

// A whole recomputation always includes the end side.
void recompute_all_rows(Rate_state& s, const Current_Stat& t, const Rate_parameters& p) {
  recompute_rows(s, t, p, t.data.n_rows, [](arma::uword i) { return i; }, true);
}

}  // namespace

Rate_state::Rate_state(const Current_Stat& table, Rate_parameters parameters, bool ignore_availability,
                       bool end_side)
    : start_baseline(0),
      end_baseline(0),
      ignore_availability(ignore_availability),
      end_side(end_side),
      stat(&table),
      params(std::move(parameters)) {
  check_coefficients(table, params.beta_start, "beta_start");
  check_coefficients(table, params.beta_end, "beta_end");
  check_actor_effects(table, params.actor_start, "actor_start");
  check_actor_effects(table, params.actor_end, "actor_end");
  check_baseline(params.baseline_start, "baseline_start");
  check_baseline(params.baseline_end, "baseline_end");
  start_baseline = params.baseline_at(params.baseline_start, 0);
  end_baseline = params.baseline_at(params.baseline_end, 0);
  start_offset = actor_offsets(table, params.actor_start, start_baseline);
  end_offset = actor_offsets(table, params.actor_end, end_baseline);
  const arma::uword n_rows = table.data.n_rows;
  for (arma::Col<double>* v : {&eta_start, &eta_end, &start_intensity, &end_intensity, &combined_intensity})
    allocate(*v, n_rows);
  recompute_all_rows(*this, table, params);
}

void Rate_state::update_rows(const arma::Col<unsigned int>& rows) {
  if (rows.is_empty()) return;
  check_rows(*stat, rows);
  const unsigned int* listed = rows.memptr();
  recompute_rows(*this, *stat, params, rows.n_elem, [listed](arma::uword i) { return listed[i]; }, end_side);
}

void Rate_state::update_rows(const std::vector<unsigned int>& rows) {
  if (rows.empty()) return;
  check_rows(*stat, rows);
  const unsigned int* listed = rows.data();
  recompute_rows(*this, *stat, params, rows.size(), [listed](arma::uword i) { return listed[i]; }, end_side);
}

bool Rate_state::set_period(std::size_t i) {
  const double start = params.baseline_at(params.baseline_start, i);
  const double end = params.baseline_at(params.baseline_end, i);
  const double c = start - start_baseline;
  const double d = end - end_baseline;
  const bool move_start = std::abs(c) >= baseline_tolerance;
  const bool move_end = std::abs(d) >= baseline_tolerance;
  if (!move_start && !move_end) return false;
  if (move_start) {
    start_offset += c;
    start_baseline = start;
  }
  if (move_end) {
    end_offset += d;
    end_baseline = end;
  }
  recompute_all_rows(*this, *stat, params);
  return true;
}

void Rate_state::refresh_combined(const arma::Col<unsigned int>& rows) {
  if (rows.is_empty()) return;
  check_rows(*stat, rows);
  for (unsigned int r : rows) refresh_row(*this, *stat, r);
}
