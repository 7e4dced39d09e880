// term_record: what a model needs to know about each of its terms, resolved
// once from the term's description when the data context is built, so that
// per-event code reads these records and never parses a name. The behaviour
// comes from the declaration registered with the term's function.
#ifndef DYADIX_TERM_RECORD_H
#define DYADIX_TERM_RECORD_H

#include <map>
#include <string>
#include <vector>

#include "model_description.h"
#include "registry.h"

// Which history a term's raw value is recomputed from.
enum class Term_history : unsigned char { full, window, ongoing };

struct Term_record {
  std::string name;           // the term's label
  std::string resolved_name;  // the registered family it runs
  Term_call function;
  unsigned int column;        // its column in the dyad state table
  Window_given window_given;
  double window_length;       // when window_given is `length`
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
  // Window expiries reach only terms given a window.
  bool reached_by_expiries() const { return window_given != Window_given::none; }
};

// Records of the terms in order; term k owns column 7 + k. Each family is
// looked up in the registry (an unregistered one fails) and a term's window
// against the window lengths (lowest window id whose length matches within
// 1e-6; none matching: the full history).
std::vector<Term_record> resolve_term_records(const std::vector<Term_spec>& terms, const Window_lengths& window_lengths);

#endif
