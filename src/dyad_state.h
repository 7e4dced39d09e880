// dyad_state: the per-dyad table of status, event flags, availability and term
// values, with per-actor row lists so an event touches only its rows. The
// rates of a model on the table are kept apart (rate_state.h).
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
  // columns rewritten. Other term values stay.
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

};

#endif
