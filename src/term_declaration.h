// term_declaration: what each term family declares about itself when it is
// registered (built in or by another package): the history its raw value is
// recomputed from, the raw-value rule, the shared-partner kind, whether the
// model term's transformation applies and whether it reacts to elapsed time.
// The engine reads these declarations and never a term's name.
#ifndef DYADIX_TERM_DECLARATION_H
#define DYADIX_TERM_DECLARATION_H

#include <string>

#include "dyadix/term_function.h"

// Value transformations of the stored term values. `none` stands for any
// other name: values stay raw and updates change nothing.
enum class Transformation : unsigned char { identity, log, bin, sig, recip, none };

Transformation transformation_from_name(const std::string& name);
// The name a transformation was given by ("none" for `none`).
const std::string& transformation_name(Transformation transformation);

// How the raw (untransformed) value of a term on a dyad (s, r) is recomputed
// from its history; the values are those of the DYADIX_RAW_* constants.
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
  common_partner,      // shared partners of the declared kind
  triangle,            // the same, when s and r are tied
  // Indicators against the last event A->B (none before the first event):
  shift_BA,            // s = B, r = A
  shift_BY,            // s = B, r != A
  shift_AY,            // s = A, r != B
  shift_XA,            // r = A, s != B
  shift_XB,            // r = B, s != A
  shift_XY             // s and r both outside {A, B}
};

// Kind of shared partner (the values of the DYADIX_SHARED_* constants).
enum class Shared_kind : unsigned char { OSP, ISP, OTP, ITP };

// The history key get_common_partners understands.
const char* shared_kind_name(Shared_kind kind);

// One family of pairs whose shared-partner set of `kind` a new tie s -> r
// gains a member of (a lost tie: loses one): for every partner d of `actor`
// (its out-partners if `out`, else its in-partners) other than s and r, the
// pair (other, d) if `other_first`, else (d, other).
struct Shared_pair_rule {
  unsigned int actor;
  bool out;
  unsigned int other;
  bool other_first;
};

// The two families of pairs of a tie s -> r in a directed network.
void shared_pair_rules(Shared_kind kind, unsigned int s, unsigned int r, Shared_pair_rule rules[2]);

struct Term_declaration {
  bool ongoing;             // raw value from the interactions in progress, else from the events so far
  Raw_rule raw_rule;
  Shared_kind shared_kind;
  bool transformed;         // false: values written as they are, the term is called with "identity"
  bool elapsed_time;        // the value moves as time passes (time calls)
};

bool operator==(const Term_declaration& a, const Term_declaration& b);

// The behaviour of a term registered by name alone (dyadix_register_term_C):
// read from the registered name as the engine always did for such terms:
// "current_" at the start reads the ongoing history, the first of the
// family texts ("duration", "inertia", "reciprocity", "degree_sum", ...,
// "psABBA", ...) found in it picks the raw-value rule, "_ISP"/"_OTP"/"_ITP" the
// shared-partner kind, "current_interaction" makes it time-dependent; it is
// always transformed.
Term_declaration declaration_from_name(const std::string& name);

// A declaration given through the C interface; throws std::invalid_argument
// naming the field and value when a field is out of range.
Term_declaration declaration_from_c(const dyadix_term_declaration& declared);

#endif
