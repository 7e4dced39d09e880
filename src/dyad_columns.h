// dyad_columns: named column positions of the dyad state table, of the
// preprocessing snapshots (a time column, then a copy of a table row) and of
// the interval table. Every reader and writer of these layouts uses them.
#ifndef DYADIX_DYAD_COLUMNS_H
#define DYADIX_DYAD_COLUMNS_H

namespace dyad_col {

// Dyad state table: seven fixed columns, then one column per term.
const unsigned int dyad = 0;              // dyad number, 1-based
const unsigned int status = 1;            // 1 while the dyad's actors interact
const unsigned int event = 2;             // 1 while the dyad has an event at this time point
const unsigned int first_actor = 3;       // 1-based
const unsigned int second_actor = 4;      // 1-based
const unsigned int first_available = 5;   // 1 available, 0 not
const unsigned int second_available = 6;
const unsigned int n_fixed = 7;           // term k is column n_fixed + k
inline unsigned int term(unsigned int k) { return n_fixed + k; }

}  // namespace dyad_col

// A snapshot row: its time, then a copy of one dyad table row.
namespace snapshot_col {
const unsigned int time = 0;
inline unsigned int of(unsigned int table_column) { return table_column + 1; }
}  // namespace snapshot_col

// Interval table: end, start, then the snapshot's table row, except that the
// event flag is that of the dyad's next snapshot (the event ending the interval).
namespace interval_col {
const unsigned int end = 0;
const unsigned int start = 1;
inline unsigned int of(unsigned int table_column) { return table_column + 2; }
const unsigned int n_fixed = dyad_col::n_fixed + 2;  // term k is column n_fixed + k
}  // namespace interval_col

#endif
