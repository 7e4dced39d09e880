// term_record: what a model needs to know about each of its terms, resolved
// once from the term name when the data context is built, so that per-event
// code reads these records and never parses a name. The behaviour comes from
// the declaration registered with the term's function.
#ifndef DYADIX_TERM_RECORD_H
#define DYADIX_TERM_RECORD_H

#include <map>
#include <string>
#include <vector>

#include "registry.h"

// Which history a term's raw value is recomputed from.
enum class Term_history : unsigned char { full, window, ongoing };

// Outcome of reading the window length after "_wt".
enum class Window_suffix : unsigned char { none, length, not_a_number, out_of_range };

struct Term_record {
  std::string name;           // as given
  std::string resolved_name;  // the registered name it resolves to
  Term_call function;
  unsigned int column;        // its column in the dyad state table
  Window_suffix window_suffix;
  double window_length;       // after "_wt", when window_suffix is `length`
  int window_id;              // the window history it reads; -1: none
  // History (the declared one, or this term's window), raw-value rule and
  // shared-partner kind, as declared with the function the term runs.
  Term_history history;
  Raw_rule raw_rule;
  const char* shared_kind;    // "OSP", "ISP", "OTP" or "ITP"
  // The transformation the model gives the term, and the one its function is
  // called with: identity when the term declares values written as they are
  // (indicators, 0 before their first event whatever the transformation).
  Transformation transformation;
  bool transformed;
  bool elapsed_time;          // declared time-dependent: reacts to time calls
  Transformation applied_transformation() const { return transformed ? transformation : Transformation::identity; }
  // Window expiries reach only terms whose names carry "_wt".
  bool reached_by_expiries() const { return window_suffix != Window_suffix::none; }
};

// Records of the terms in order; term k owns column 7 + k. Each name is
// resolved against the registry (the longest registered name occurring in it,
// "Intercept" for an empty name, "dyadic_cov" when none occurs) and its window
// suffix against the window lengths (lowest window id whose length matches).
std::vector<Term_record> resolve_term_records(const std::vector<std::string>& names,
                                              const std::map<int, double>& window_lengths);

#endif
