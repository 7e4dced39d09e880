// dyadix/term_function.h: the signature every term function of another
// package has, and the declaration of how the engine treats such a term.
#ifndef DYADIX_TERM_FUNCTION_H
#define DYADIX_TERM_FUNCTION_H

#include "dyadix/arma.h"

#include <string>

// The data context handed to every term function (dyad state table,
// histories, time grid); extension packages reach it through dyadix.h.
class Data_DEM;

// Data context, the term's parameter matrix, sender, receiver and time index
// (1-based actors, 0 in a time call), the term's column in the dyad state
// table, transformation name and event kind. Returns the 0-based dyad rows
// whose value it changed.
typedef arma::Col<unsigned int> (*term_function)(Data_DEM& data, arma::Mat<double>& param,
                                                 unsigned int& sender, unsigned int& receiver,
                                                 unsigned int& time_index, unsigned int column,
                                                 std::string transformation, unsigned int kind);

// What the engine needs to know about a term besides its function, declared
// when the term is registered (dyadix_register_term_declared_C). The engine
// reads these fields and never the term's name.
//
// history: the history a raw value is recomputed from: the events so far
//   (DYADIX_HISTORY_EVENTS; a model term with a "_wt<length>" suffix reads
//   that window instead) or the interactions in progress (DYADIX_HISTORY_ONGOING).
// raw_rule: how the raw (untransformed) value of a dyad (s, r) is recomputed
//   from that history, which the "bin" transformation needs when a value falls;
//   DYADIX_RAW_STORED reads the stored value itself, and so do the
//   participation shifts (DYADIX_RAW_SHIFT_*), which say what the indicator
//   written is, so that the streaming fit can keep it without a table.
// shared_kind: the kind of shared partner of DYADIX_RAW_COMMON_PARTNER and
//   DYADIX_RAW_TRIANGLE (directed networks; undirected ones count common neighbours).
// transformed: non-zero when the model term's transformation applies; zero
//   when the term writes its values as they are (indicators): the term
//   function is then called with "identity".
// elapsed_time: non-zero when the value changes as time passes (the term
//   function reacts to time calls, sender and receiver 0); the durational
//   model makes time calls only when some term declares this.
enum {
  DYADIX_HISTORY_EVENTS = 0,
  DYADIX_HISTORY_ONGOING = 1
};
enum {
  DYADIX_RAW_STORED = 0,
  DYADIX_RAW_COUNT,               // events s->r
  DYADIX_RAW_REVERSE_COUNT,       // events r->s
  DYADIX_RAW_DEGREE_OUT_SENDER,   // distinct receivers of s
  DYADIX_RAW_DEGREE_OUT_RECEIVER, // distinct receivers of r
  DYADIX_RAW_DEGREE_IN_SENDER,    // distinct senders to s
  DYADIX_RAW_DEGREE_IN_RECEIVER,  // distinct senders to r
  DYADIX_RAW_DEGREE_SUM,          // degrees of s and r (directed: out plus in)
  DYADIX_RAW_DEGREE_ABSDIFF,      // |out-degree of s - out-degree of r|
  DYADIX_RAW_COUNT_OUT_SENDER,    // the same six with events counted
  DYADIX_RAW_COUNT_OUT_RECEIVER,
  DYADIX_RAW_COUNT_IN_SENDER,
  DYADIX_RAW_COUNT_IN_RECEIVER,
  DYADIX_RAW_COUNT_SUM,
  DYADIX_RAW_COUNT_ABSDIFF,
  DYADIX_RAW_COMMON_PARTNER,      // shared partners of s and r of kind shared_kind
  DYADIX_RAW_TRIANGLE,            // the same when s and r are tied, else 0
  // Participation shifts: 0/1 indicators of the dyad (s, r) against the last
  // event A->B (a start or occurrence; none before the first), stored as written.
  DYADIX_RAW_SHIFT_BA,            // s = B and r = A
  DYADIX_RAW_SHIFT_BY,            // s = B, r != A
  DYADIX_RAW_SHIFT_AY,            // s = A, r != B
  DYADIX_RAW_SHIFT_XA,            // r = A, s != B
  DYADIX_RAW_SHIFT_XB,            // r = B, s != A
  DYADIX_RAW_SHIFT_XY,            // neither s nor r is A or B
  DYADIX_RAW_RULES                // number of rules
};
enum {
  DYADIX_SHARED_OSP = 0,
  DYADIX_SHARED_ISP,
  DYADIX_SHARED_OTP,
  DYADIX_SHARED_ITP
};

typedef struct {
  int history;
  int raw_rule;
  int shared_kind;
  int transformed;
  int elapsed_time;
} dyadix_term_declaration;

#endif
