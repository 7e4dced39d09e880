// term_record: what a model needs to know about each of its terms, resolved
// once from the term name when the data context is built, so that per-event
// code reads these records and never parses a name.
#ifndef DYADIX_TERM_RECORD_H
#define DYADIX_TERM_RECORD_H

#include <map>
#include <string>
#include <vector>

#include "registry.h"

// Value transformations of the stored term values. `none` stands for any
// other name: values stay raw and updates change nothing.
enum class Transformation : unsigned char { identity, log, bin, sig, recip, none };

Transformation transformation_from_name(const std::string& name);

// Which history a term's raw value is recomputed from.
enum class Term_history : unsigned char { full, window, ongoing };

// How the raw (untransformed) value of a term on a dyad (s, r) is recomputed
// from its history.
enum class Raw_rule : unsigned char {
  stored,              // the stored value itself (durations, covariates, unknown terms)
  count,               // events s->r
  reverse_count,       // events r->s
  degree_out_sender,
  degree_out_receiver,
  degree_in_sender,
  degree_in_receiver,
  degree_sum,
  degree_absdiff,
  count_out_sender,
  count_out_receiver,
  count_in_sender,
  count_in_receiver,
  count_sum,
  count_absdiff,
  common_partner,      // shared partners of kind `shared_kind`
  triangle             // the same, when s and r are tied
};

// Outcome of reading the window length after "_wt".
enum class Window_suffix : unsigned char { none, length, not_a_number, out_of_range };

struct Term_record {
  std::string name;           // as given
  std::string resolved_name;  // the registered name it resolves to
  term_function function;
  unsigned int column;        // its column in the dyad state table
  Window_suffix window_suffix;
  double window_length;       // after "_wt", when window_suffix is `length`
  int window_id;              // the window history it reads; -1: none
  // History, raw-value rule and shared-partner kind follow the resolved name,
  // so they agree with the function the term runs.
  Term_history history;
  Raw_rule raw_rule;
  const char* shared_kind;    // "OSP", "ISP", "OTP" or "ITP"
  Transformation transformation;
  // Participation shifts are 0/1 indicators written as they are: never
  // transformed, 0 before their first event whatever the transformation.
  bool transformed;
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
