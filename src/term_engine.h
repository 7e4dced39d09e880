// term_engine: resolution of term names to term functions, the drivers that
// run every term after an event or a time step, and the closed-form updates of
// transformed term values shared by all term functions.
#ifndef DYADIX_TERM_ENGINE_H
#define DYADIX_TERM_ENGINE_H

#include "dyadix/arma.h"

#include <string>
#include <vector>

#include "registry.h"
#include "term_record.h"

class Data_DEM;
class Hist_Events;

// The parameter list of every built-in term function (Term_fn), for defining them.
#define TERM_PARAMS                                                                                 \
  Data_DEM &data, arma::Mat<double> &param, unsigned int &sender, unsigned int &receiver,           \
      unsigned int &time_index, unsigned int column, Transformation transformation, unsigned int kind

// Event kinds: 1 start or occurrence, 0 end, 3 cut of every dyad, 10 + j an
// event leaving window j; anything else marks a dyad without an event.
const unsigned int kind_end = 0;
const unsigned int kind_start = 1;
const unsigned int kind_cut = 3;
const unsigned int kind_window = 10;

// Registers the 63 built-in term names in catalogue order, each with its
// function and declared behaviour (done once at load); a name already
// present is kept and reported on R's error console.
void register_builtin_terms();

// Sorts dyad rows ascending and drops repetitions, in time proportional to
// their number.
void sort_distinct_rows(std::vector<unsigned int>& rows);

// Function of every term name: the longest registered name occurring in it,
// "Intercept" for an empty name, "dyadic_cov" when none occurs.
std::vector<Term_call> change_statistics_generate(std::vector<std::string> term_names);

// The transformation each term function is called with: the model's
// transformation of term k, or identity for a term declared untransformed;
// names beyond the terms are ignored, missing ones are identity.
std::vector<Transformation> term_transformations(const Data_DEM& data, const std::vector<std::string>& names);

// Applies one event to every term (term k called with transformations[k]);
// returns the changed rows, ascending, once each.
arma::Col<unsigned int> compute_changes(unsigned int sender, unsigned int receiver, unsigned int time_index,
                                        unsigned int event_kind, Data_DEM& data,
                                        std::vector<arma::Mat<double>>& parameter_matrices,
                                        const std::vector<Transformation>& transformations,
                                        const std::vector<Term_call>& functions, bool skip_involved);

// Lets time pass up to grid point time_index for the time-dependent terms.
arma::Col<unsigned int> advance_delta_time(Data_DEM& data, unsigned int time_index,
                                           std::vector<arma::Mat<double>>& parameter_matrices,
                                           const std::vector<Transformation>& transformations,
                                           const std::vector<Term_call>& functions);

// Adds delta to the raw value of `column` on every listed row, keeping the
// stored value on the transformation's scale.
void apply_update(Data_DEM& data, const arma::Col<unsigned int>& rows, unsigned int column, double delta,
                  std::string transformation_name, arma::Mat<double>& parameter_matrix);
void apply_update(Data_DEM& data, const arma::Col<unsigned int>& rows, unsigned int column, double delta,
                  Transformation transformation, const arma::Mat<double>& parameter_matrix);

// Adds to each listed row its step, where each row is listed once with the
// whole change the event makes to it, so that a transformation sees that
// change in one apply_update. Rows with equal steps share one call.
void apply_net_updates(Data_DEM& data, const std::vector<std::pair<unsigned int, double>>& steps,
                       unsigned int column, Transformation transformation, const arma::Mat<double>& parameter_matrix);

// Stored value f(s) of a raw value s (scale: that of "sig", 0 for 1); `none`
// and identity leave it as it is.
double transform_value(double s, Transformation transformation, double scale);

// Transforms every element of raw except (0,0), which carries the scale.
arma::Mat<double> apply_transformation(const arma::Mat<double>& raw, const std::string& transformation_name,
                                       double scale);

// The history a general term reads: its window's when its name carries "_wt"
// and a known window length, else the full history.
Hist_Events& select_history(Data_DEM& data, unsigned int column, bool& windowed, int& window_id);

// Raw (untransformed) value of a term on a row, recomputed from the histories.
double get_raw_statistic_value(Data_DEM& data, unsigned int row, unsigned int column);

// +1 when an event enters a general term's history, -1 when it leaves the
// term's window, else 0.
double get_stat_move(unsigned int event_kind, bool windowed, int window_id);

// The history an event-driven term reads and the step the event makes on it.
struct Term_step {
  Hist_Events* history;
  double delta;  // +1, -1 or 0 (no change)
};

// current: the term reads the ongoing interactions and moves up at a start
// and down at an end; markers, cuts and window expiries leave it alone, and
// in the relational model (nothing ongoing) it never moves.
// general: the term reads the full or window history; it moves up at a start
// and down when an event leaves its own window.
// tie_rule: the step happens only when the pair s->r gains its first event
// (start) or loses its last one (end, expiry) in that history.
Term_step term_step(Data_DEM& data, unsigned int column, unsigned int sender, unsigned int receiver,
                    unsigned int kind, bool current, bool tie_rule);

#endif
