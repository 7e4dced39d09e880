// data_context: everything a term function reads or changes while events are
// processed: the dyad state table, the event histories, the time grid and flags.
#ifndef DYADIX_DATA_CONTEXT_H
#define DYADIX_DATA_CONTEXT_H

#include "dyadix/arma.h"

#include <map>
#include <string>
#include <vector>

#include "dyad_state.h"
#include "event_history.h"
#include "model_description.h"
#include "term_record.h"

class Data_DEM {
public:
  Window_lengths window_lengths;
  unsigned int n_actors;
  bool directed;
  Current_Stat current;
  Hist_Events ongoing_history;  // interactions in progress
  Hist_Events full_history;     // every start or occurrence so far
  std::map<int, Hist_Events> window_histories;  // window id -> events inside that window
  std::vector<double> changepoints;  // time grid, ascending; index = time index
  std::vector<std::string> term_names;  // labels; term k owns column 7 + k of current
  unsigned int n_terms;
  std::vector<Term_record> terms;  // term k resolved once: function, history, window, rules
  bool has_current_interaction;  // some term declares that it moves as time passes (current_interaction)
  bool durational;               // set by the durational model
  unsigned int last_sender;      // of the latest start or occurrence, 0 when none
  unsigned int last_receiver;

  // One empty window history per window of `windows`.
  Data_DEM(unsigned int n_actors, bool directed, const std::vector<Term_spec>& terms,
           std::vector<arma::Mat<double>> term_covariates, Window_lengths windows);
  // Terms given by name (the name grammar of term_names.h).
  Data_DEM(unsigned int n_actors, unsigned int n_terms, bool directed, const std::vector<std::string>& term_names,
           std::vector<arma::Mat<double>> term_covariates, Window_lengths windows);

  void set_changepoints(std::vector<double> times);
  void initialize_changepoints();
  void add_changepoints(double t);
  // Empty every history and reset the dyad states for a new pass over the
  // events; term values, windows, time grid and flags stay.
  void reinitialize();
  // The transformation of every term (one name per term, or fewer: the rest stay "identity").
  void set_transformations(const std::vector<std::string>& names);
};

#endif
