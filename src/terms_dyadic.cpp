// terms_dyadic: participation shifts, inertia, reciprocity, interaction
// duration, intercept and dyadic covariates.
#include "terms_dyadic.h"

#include <vector>

#include "data_context.h"

namespace {

enum Shift { AB_BA, AB_BY, AB_AY, AB_XA, AB_XB };

// Rows whose indicator an event x->y sets (and clears again at the next event):
// BA the reverse dyad; BY the dyads y->z, z != x; AY x->z, z != y;
// XA z->x, z != y; XB z->y, z != x.
std::vector<unsigned int> shift_rows(const Current_Stat& table, Shift shift, unsigned int x, unsigned int y) {
  if (shift == AB_BA) return {table.find_from_to(y, x)};
  const bool by_sender = shift == AB_BY || shift == AB_AY;
  const unsigned int actor = (shift == AB_BY || shift == AB_XB) ? y : x;
  const unsigned int excluded = actor == y ? x : y;
  const arma::Col<unsigned int> candidates = by_sender ? table.find_from(actor) : table.find_to(actor);
  std::vector<unsigned int> rows;
  rows.reserve(candidates.n_elem);
  for (const unsigned int row : candidates) {
    const unsigned int other = (by_sender ? table.second_actor[row] : table.first_actor[row]) + 1;
    if (other != excluded) rows.push_back(row);
  }
  return rows;
}

// Only starts and occurrences move the indicators: an end or a marker would set
// indicators for itself that no later call clears, since the last event stays
// the previous start; and a time call (no actors) must keep the last event's
// indicators, which hold until the next start or occurrence.
bool moves_shifts(unsigned int sender, unsigned int receiver, unsigned int kind) {
  return kind == kind_start && sender != 0 && receiver != 0;
}

arma::Col<unsigned int> participation_shift(TERM_PARAMS, Shift shift) {
  (void)param, (void)time_index, (void)transformation;
  if (!moves_shifts(sender, receiver, kind)) return {};
  Current_Stat& table = data.current;
  std::vector<unsigned int> written;
  if (data.last_sender != 0 && data.last_receiver != 0) {
    for (const unsigned int row : shift_rows(table, shift, data.last_sender, data.last_receiver)) {
      table.set_stat(row, column, 0);
      written.push_back(row);
    }
  }
  for (const unsigned int row : shift_rows(table, shift, sender, receiver)) {
    table.set_stat(row, column, 1);
    written.push_back(row);
  }
  return arma::Col<unsigned int>(written);
}

// Inertia (reverse = false) counts past events s->r, reciprocity (true) r->s.
// In the durational model an unwindowed count moves when an interaction ends.
arma::Col<unsigned int> past_interactions(TERM_PARAMS, bool reverse) {
  (void)time_index;
  if (sender == 0 || receiver == 0) return {};
  bool windowed;
  int window_id;
  select_history(data, column, windowed, window_id);
  const bool at_end = data.durational && !windowed;
  double delta = 0;
  if (kind == kind_start && !at_end) delta = 1;
  if (kind == kind_end && at_end) delta = 1;
  if (windowed && kind >= kind_window && static_cast<int>(kind) == window_id + 10) delta = -1;
  if (delta == 0) return {};
  const arma::Col<unsigned int> row{reverse ? data.current.find_from_to(receiver, sender)
                                            : data.current.find_from_to(sender, receiver)};
  apply_update(data, row, column, delta, transformation, param);
  return row;
}

}  // namespace

#define SHIFT_TERM(name, shift)                                                                         \
  arma::Col<unsigned int> name(TERM_PARAMS) {                                                           \
    return participation_shift(data, param, sender, receiver, time_index, column, transformation, kind, \
                               shift);                                                                  \
  }

SHIFT_TERM(stat_psABBA, AB_BA)
SHIFT_TERM(stat_psABBY, AB_BY)
SHIFT_TERM(stat_psABAY, AB_AY)
SHIFT_TERM(stat_psABXA, AB_XA)
SHIFT_TERM(stat_psABXB, AB_XB)

arma::Col<unsigned int> stat_psABXY(TERM_PARAMS) {
  (void)param, (void)time_index, (void)transformation;
  if (!moves_shifts(sender, receiver, kind)) return {};
  Current_Stat& table = data.current;
  std::vector<unsigned int> written;
  double* values = table.data.colptr(column);
  for (arma::uword row = 0; row < table.data.n_rows; ++row) {
    const unsigned int a = table.first_actor[row] + 1, b = table.second_actor[row] + 1;
    const double f = a != sender && a != receiver && b != sender && b != receiver ? 1 : 0;
    if (values[row] != f) {
      values[row] = f;
      written.push_back(static_cast<unsigned int>(row));
    }
  }
  return arma::Col<unsigned int>(written);
}

arma::Col<unsigned int> stat_number_interaction(TERM_PARAMS) {
  return past_interactions(data, param, sender, receiver, time_index, column, transformation, kind, false);
}

arma::Col<unsigned int> stat_reciprocity(TERM_PARAMS) {
  return past_interactions(data, param, sender, receiver, time_index, column, transformation, kind, true);
}

// Time since the dyad's last start or end, for the dyads interacting now. A
// start or end of the dyad restarts it at the transformed value of 0; a time
// call (sender 0) adds the step from the previous grid point to every
// interacting dyad.
arma::Col<unsigned int> stat_current_interaction(TERM_PARAMS) {
  Current_Stat& table = data.current;
  if (sender != 0 && receiver != 0) {
    // Markers and window expiries are not events of the dyad.
    if (kind != kind_start && kind != kind_end) return {};
    const unsigned int row = table.find_from_to(sender, receiver);
    table.set_stat(row, column, transformation == Transformation::recip ? 1.0 : 0.0);
    return {row};
  }
  if (sender != 0) return {};
  const arma::Col<unsigned int> rows = table.get_currently_interacting();
  const std::vector<double>& t = data.changepoints;
  if (time_index < t.size()) {
    const double step = time_index == 0 ? t[0] : t[time_index] - t[time_index - 1];
    if (step > 0 && !rows.is_empty()) apply_update(data, rows, column, step, transformation, param);
  }
  return rows;
}

arma::Col<unsigned int> stat_intercept(TERM_PARAMS) {
  (void)data, (void)param, (void)sender, (void)receiver, (void)time_index, (void)column, (void)transformation,
      (void)kind;
  return {};
}

arma::Col<unsigned int> stat_dyadic_cov(TERM_PARAMS) {
  (void)data, (void)param, (void)sender, (void)receiver, (void)time_index, (void)column, (void)transformation,
      (void)kind;
  return {};
}
