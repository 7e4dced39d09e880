// rate_state: the rates of one model on a dyad table: per row the linear
// predictors and intensities of the start and end rates, their offsets
// (baseline plus actor effects) and the combined intensity (the rate of the
// event that can happen next on the dyad). The table keeps statistics, status
// and availability only; several Rate_states (a fitted model and a reference)
// may read one table. A row's rates are recomputed when the row is handed to
// update_rows: whoever changes the table hands its changed rows on.
#ifndef DYADIX_RATE_STATE_H
#define DYADIX_RATE_STATE_H

#include "dyadix/arma.h"

#include <cstddef>
#include <vector>

#include "dyad_state.h"
#include "rate_parameters.h"

class Rate_state {
public:
  // beta_*: one coefficient per term column (or empty; with no term columns a
  // non-empty vector adds its first element to every row); actor_*: empty, one
  // value, or per-actor effects (directed: n sender then n receiver effects;
  // undirected: n). Every row is computed at the baselines of period 0. With
  // end_side false, row updates leave the end-side rates alone (the relational
  // model never has an interacting dyad).
  Rate_state(const Current_Stat& table, Rate_parameters parameters, bool ignore_availability, bool end_side = true);

  // The listed rows (0-based, repeats allowed) recomputed from the table.
  void update_rows(const arma::Col<unsigned int>& rows);
  void update_rows(const std::vector<unsigned int>& rows);
  // Baselines of period i; when one of them moves (by more than rounding),
  // every row is recomputed and the result is true.
  bool set_period(std::size_t i);
  // Only the combined intensity of the listed rows, after a change of status
  // or availability alone.
  void refresh_combined(const arma::Col<unsigned int>& rows);

  const Current_Stat& table() const { return *stat; }
  const Rate_parameters& parameters() const { return params; }

  arma::Col<double> eta_start, eta_end;
  arma::Col<double> start_intensity, end_intensity;
  arma::Col<double> start_offset, end_offset;  // baseline + actor effects
  arma::Col<double> combined_intensity;
  double start_baseline, end_baseline;
  bool ignore_availability;
  bool end_side;

private:
  const Current_Stat* stat;
  Rate_parameters params;
  void set_baselines(double start, double end);
};

#endif
