// extension_api: C-callables for term functions of other packages.
#include "extension_api.h"

#include "data_context.h"
#include "registry.h"
#include "term_engine.h"

namespace {

// Callers must compare a returned row with this value before using it as an index.
const unsigned int no_row = 0xFFFFFFFFu;

// Actor numbers come from other packages, so they are tested here before they reach a lookup or
// the `a - 1` indexing, where actor 0 would wrap round.
bool is_actor(const Data_DEM& data, unsigned int a) { return a >= 1 && a <= data.n_actors; }

template <typename F>
Extension_callable callable(const char* name, F fn) {
  // The cast erases the signature so that all callables fit one table; the function must be cast
  // back to its exact type before it is called.
  return {name, reinterpret_cast<void (*)(void)>(fn)};
}

}  // namespace

extern "C" unsigned int dyadix_n_actors(const Data_DEM* data) { return data->n_actors; }

extern "C" int dyadix_directed(const Data_DEM* data) { return data->directed ? 1 : 0; }

extern "C" unsigned int dyadix_find_from_to(const Data_DEM* data, unsigned int a, unsigned int b) {
  if (a == b || !is_actor(*data, a) || !is_actor(*data, b)) return no_row;
  return data->current.find_from_to(a, b);
}

extern "C" unsigned int dyadix_actor_rows(const Data_DEM* data, unsigned int a, int which, const unsigned int** rows) {
  *rows = nullptr;
  if (!is_actor(*data, a) || which < 0 || which > 2) return 0;
  const Current_Stat& table = data->current;
  const arma::Col<unsigned int>& list =
      which == 0 ? table.rows_from[a - 1] : which == 1 ? table.rows_to[a - 1] : table.rows_involved[a - 1];
  // An actor without rows gets a non-null pointer and a count of 0, which keeps null as the mark
  // of a bad argument. It is static so that the address outlives the call, and must not be read as
  // a row.
  static const unsigned int none = 0;
  *rows = list.is_empty() ? &none : list.memptr();
  return list.n_elem;
}

extern "C" double* dyadix_table_column(Data_DEM* data, unsigned int column, unsigned int* n_rows) {
  arma::Mat<double>& table = data->current.data;
  *n_rows = 0;
  if (column >= table.n_cols) return nullptr;
  *n_rows = table.n_rows;
  // Armadillo stores columns contiguously, so the pointer covers n_rows values, and writing
  // through it changes the table itself.
  return table.colptr(column);
}

extern "C" int dyadix_apply_update(Data_DEM* data, const unsigned int* rows, unsigned int n_rows, unsigned int column,
                                   double delta, const char* transformation, double scale) {
  // Tested before the pointers, so an empty update succeeds even with null arguments.
  if (n_rows == 0) return 0;
  if (rows == nullptr || transformation == nullptr) return 1;
  // An exception must not cross into a C caller, so anything thrown while copying the rows,
  // resolving the name or updating becomes the return value 1.
  try {
    // This constructor copies the caller's array, so the update does not read the caller's memory
    // while it changes the table.
    const arma::Col<unsigned int> listed(rows, n_rows);
    const arma::Mat<double> parameter(1, 1, arma::fill::value(scale));
    apply_update(*data, listed, column, delta, transformation_from_name(transformation), parameter);
    return 0;
  } catch (...) {
    return 1;
  }
}

std::vector<Extension_callable> extension_callables() {
  return {callable("dyadix_n_actors", dyadix_n_actors),
          callable("dyadix_directed", dyadix_directed),
          callable("dyadix_find_from_to", dyadix_find_from_to),
          callable("dyadix_actor_rows", dyadix_actor_rows),
          callable("dyadix_table_column", dyadix_table_column),
          callable("dyadix_apply_update", dyadix_apply_update),
          callable("dyadix_register_term_C", dyadix_register_term_C),
          callable("dyadix_register_term_declared_C", dyadix_register_term_declared_C)};
}
