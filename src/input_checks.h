// input_checks: checks of user data that would otherwise yield a silently
// wrong table: malformed event matrices, negative times, unknown
// transformation names. Each failure names the argument and the first
// offending entry. (The checks of R-typed inputs are in model_reader.)
#ifndef DYADIX_INPUT_CHECKS_H
#define DYADIX_INPUT_CHECKS_H

#include "dyadix/arma.h"

#include <cmath>
#include <string>
#include <vector>

#include "r_bridge.h"

// Event times (column 0) must not be negative: `name` is the argument.
void check_event_times(const arma::Mat<double>& events, const std::string& name);

// Every transformation name must be one of the five.
void check_transformation_names(const std::vector<std::string>& transformations);

// A finite whole number.
inline bool is_whole(double x) { return std::isfinite(x) && x == std::floor(x); }

// How the event-matrix checks name their matrix: `matrix` in the column
// message, `row` before a row number, `times` and `kinds` in the row messages.
struct Event_matrix_texts {
  const char* matrix;
  const char* row;
  const char* times;
  const char* kinds;
};

// Checks an event matrix (time, sender, receiver, kind, ...): at least 4
// columns, then per row a finite time, check_row(row, where) for what the
// caller requires of the row's time and actors (where: " (<row> i)"), and a
// non-negative whole event kind.
template <class Check_row>
void check_event_matrix(const arma::Mat<double>& events, const Event_matrix_texts& texts, Check_row check_row) {
  if (events.n_cols < 4)
    bridge::fail(std::string(texts.matrix) + " needs 4 columns (time, sender, receiver, event kind), got " +
                 std::to_string(events.n_cols));
  for (arma::uword e = 0; e < events.n_rows; ++e) {
    const std::string where = std::string(" (") + texts.row + " " + std::to_string(e + 1) + ")";
    if (!std::isfinite(events(e, 0))) bridge::fail(std::string(texts.times) + " must be finite numbers" + where);
    check_row(e, where);
    const double kind = events(e, 3);
    if (!is_whole(kind) || kind < 0 || kind > 4e9)
      bridge::fail(std::string(texts.kinds) + " must be non-negative whole numbers" + where);
  }
}

// Checks the event matrix of a model of n actors before any work: at least 4
// columns, finite times, actors that are whole numbers in 1..n, non-negative
// whole event kinds.
void check_events(const arma::Mat<double>& events, unsigned int n_actors);

// A time as printed in messages: six decimals.
std::string six_decimals(double x);

#endif
