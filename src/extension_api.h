// extension_api: the C-callables other packages use from their term functions
// (through inst/include/dyadix.h): dyad-row lookups, table access and the
// transformation update. No C++ exception leaves them; failures are reported
// by the return value.
#ifndef DYADIX_EXTENSION_API_H
#define DYADIX_EXTENSION_API_H

#include <vector>

class Data_DEM;

extern "C" {
unsigned int dyadix_n_actors(const Data_DEM* data);
int dyadix_directed(const Data_DEM* data);
// Row of the dyad (a, b); 0xFFFFFFFF when a == b or an actor is outside 1..n.
unsigned int dyadix_find_from_to(const Data_DEM* data, unsigned int a, unsigned int b);
// Rows of actor a (which: 0 as first actor, 1 as second, 2 either), ascending:
// their number, with *rows pointing at them; *rows null for a bad actor.
unsigned int dyadix_actor_rows(const Data_DEM* data, unsigned int a, int which, const unsigned int** rows);
// Column `column` of the dyad table and its length; null when outside.
double* dyadix_table_column(Data_DEM* data, unsigned int column, unsigned int* n_rows);
// apply_update with the transformation's name and scale (0: 1); 0 on
// success, non-zero when a row or the column is outside the table or the
// raw value cannot be read.
int dyadix_apply_update(Data_DEM* data, const unsigned int* rows, unsigned int n_rows, unsigned int column,
                        double delta, const char* transformation, double scale);
}

// A C-callable published for other packages under its name.
struct Extension_callable {
  const char* name;
  void (*function)(void);
};

// The callables above and the two registration entry points, in the order
// they are published when the library is loaded.
std::vector<Extension_callable> extension_callables();

#endif
