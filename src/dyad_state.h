// dyad_state: the per-dyad table of status, event flags, availability, term
// values and intensities, with per-actor row lists so an event touches only its rows.
#ifndef DYADIX_DYAD_STATE_H
#define DYADIX_DYAD_STATE_H

#include "dyadix/arma.h"

#include <cstdint>
#include <set>
#include <vector>

#include "dyad_columns.h"

// Columns of `data`: 0 dyad number (1-based), 1 status, 2 event flag, 3 first
// actor, 4 second actor (1-based), 5 and 6 availability of first and second
// actor, 7 + k value of term k.
class Current_Stat {
public:
  arma::Mat<double> data;
  unsigned int n_actors;
  bool directed;
  std::set<unsigned int> interacting;         // rows with non-zero status, so time
                                              // steps need not scan every dyad
  std::vector<arma::Mat<double>> exogenous;   // covariate matrix of each term
  arma::Col<double> eta_start, eta_end;
  arma::Col<double> start_intensity, end_intensity;
  arma::Col<double> start_offset, end_offset;  // baseline + actor effects
  arma::Col<double> combined_intensity;        // empty until initialize_intensities
  bool ignore_availability;
  // Row updates keep the end-side intensities current. The relational model
  // never reads them (no dyad is ever interacting) and turns this off.
  bool end_side = true;
  double start_baseline, end_baseline;
  arma::Col<unsigned int> first_actor, second_actor;  // 0-based, per row
  std::vector<arma::Col<unsigned int>> rows_from;      // [a-1]: rows with first actor a
  std::vector<arma::Col<unsigned int>> rows_to;        // [a-1]: rows with second actor a
  std::vector<arma::Col<unsigned int>> rows_involved;  // [a-1]: rows with a on either side

  Current_Stat(unsigned int n_actors, unsigned int n_terms, bool directed,
               std::vector<arma::Mat<double>> exogenous);

  // Replace term k's covariate matrix; true when it changed and, being n x n,
  // now stands in column 7 + k.
  bool update_exogenous(unsigned int k, const arma::Mat<double>& M);
  void update_exogenous(const std::vector<arma::Mat<double>>& all);
  // Statuses, event flags and availability back to their start; covariate
  // columns rewritten. Other term values, intensities and baselines stay.
  void clear();
  arma::Mat<double> return_data() const;

  // Actors 1-based, rows 0-based.
  arma::Col<unsigned int> find_from(unsigned int a) const;
  arma::Col<unsigned int> find_to(unsigned int a) const;
  arma::Col<unsigned int> find_involved(unsigned int a) const;
  unsigned int find_from_to(unsigned int a, unsigned int b) const;
  arma::Col<unsigned int> find_from_tos(const arma::Col<unsigned int>& froms,
                                        const arma::Col<unsigned int>& tos) const;
  arma::Col<unsigned int> get_currently_interacting() const;

  void set_status(unsigned int a, unsigned int b, unsigned int s);
  unsigned int get_status(unsigned int a, unsigned int b) const;
  // Status of a row (0-based), as its status column holds it.
  unsigned int row_status(arma::uword row) const {
    return static_cast<unsigned int>(data.at(row, dyad_col::status));
  }
  void set_event(unsigned int a, unsigned int b);
  void reset_event(unsigned int a, unsigned int b);
  // Mark actor a (un)available; returns its from-rows followed by its to-rows.
  arma::Col<unsigned int> now_avail(unsigned int a);
  arma::Col<unsigned int> not_avail(unsigned int a);

  void set_stat(unsigned int row, unsigned int col, double v);
  void add_stats_to_col(const arma::Col<unsigned int>& rows, unsigned int col, double x);
  void set_stats_in_col(const arma::Col<unsigned int>& rows, unsigned int col, double v);

  // beta_*: one coefficient per term (or empty); actor_*: empty, one value, or
  // per-actor effects (directed: n sender then n receiver effects; undirected: n).
  void initialize_intensities(const arma::Col<double>& beta_start, const arma::Col<double>& actor_start,
                              const arma::Col<double>& beta_end, const arma::Col<double>& actor_end,
                              bool ignore_availability, double start_baseline, double end_baseline);
  void update_intensities_at_indices(const arma::Col<unsigned int>& rows, const arma::Col<double>& beta_start,
                                     const arma::Col<double>& beta_end);
  void update_baseline(double start_baseline, double end_baseline, const arma::Col<double>& beta_start,
                       const arma::Col<double>& beta_end);
  void refresh_combined_intensity(const arma::Col<unsigned int>& rows);
};

#endif
