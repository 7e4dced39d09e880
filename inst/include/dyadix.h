// dyadix.h: what another package needs to add term functions to dyadix.
// In its DESCRIPTION: Imports: dyadix (so dyadix is loaded first) and
// LinkingTo: dyadix, Rcpp, RcppArmadillo. Register terms from R_init_<pkg>
// with dyadix::register_term (preferably with a dyadix_term_declaration, see
// dyadix/term_function.h); inside a term function use the dyad-row
// lookups, the table access and dyadix::apply_update below. They reach
// dyadix's own code through R's C-callables, so an extension builds against
// these headers alone, and its terms honour every transformation exactly as
// the built-in terms do.
#ifndef DYADIX_H
#define DYADIX_H

#include <RcppArmadillo.h>
#include <R_ext/Rdynload.h>

#include <stdexcept>
#include <string>

#include "dyadix/term_function.h"

namespace dyadix {

// The C-callables dyadix publishes, looked up once (at the first
// register_term, i.e. while the extension is loaded).
struct Callables {
  void (*register_term)(const char*, term_function);
  void (*register_term_declared)(const char*, term_function, const dyadix_term_declaration*);
  unsigned int (*n_actors)(const Data_DEM*);
  int (*directed)(const Data_DEM*);
  unsigned int (*find_from_to)(const Data_DEM*, unsigned int, unsigned int);
  unsigned int (*actor_rows)(const Data_DEM*, unsigned int, int, const unsigned int**);
  double* (*table_column)(Data_DEM*, unsigned int, unsigned int*);
  int (*apply_update)(Data_DEM*, const unsigned int*, unsigned int, unsigned int, double, const char*, double);
};

inline const Callables& callables() {
  static const Callables c = [] {
    Callables out;
    auto get = [](const char* name) { return R_GetCCallable("dyadix", name); };
    out.register_term = reinterpret_cast<void (*)(const char*, term_function)>(get("dyadix_register_term_C"));
    out.register_term_declared = reinterpret_cast<void (*)(const char*, term_function, const dyadix_term_declaration*)>(
        get("dyadix_register_term_declared_C"));
    out.n_actors = reinterpret_cast<unsigned int (*)(const Data_DEM*)>(get("dyadix_n_actors"));
    out.directed = reinterpret_cast<int (*)(const Data_DEM*)>(get("dyadix_directed"));
    out.find_from_to =
        reinterpret_cast<unsigned int (*)(const Data_DEM*, unsigned int, unsigned int)>(get("dyadix_find_from_to"));
    out.actor_rows = reinterpret_cast<unsigned int (*)(const Data_DEM*, unsigned int, int, const unsigned int**)>(
        get("dyadix_actor_rows"));
    out.table_column = reinterpret_cast<double* (*)(Data_DEM*, unsigned int, unsigned int*)>(get("dyadix_table_column"));
    out.apply_update = reinterpret_cast<int (*)(Data_DEM*, const unsigned int*, unsigned int, unsigned int, double,
                                                const char*, double)>(get("dyadix_apply_update"));
    return out;
  }();
  return c;
}

// Registers fn under name: a model term whose name contains it (and no longer
// registered name) uses fn, with the behaviour the declaration gives it
// (history, raw-value rule, shared-partner kind, transformation, elapsed
// time). A name already registered is left as it is; a declaration field out
// of range is an R error naming the field.
inline void register_term(const char* name, term_function fn, const dyadix_term_declaration& declaration) {
  callables().register_term_declared(name, fn, &declaration);
}

// Registers fn without a declaration: its behaviour is read from the name as
// for dyadix's own families (a name starting "current_" reads the
// interactions in progress; one containing "inertia" counts the dyad's
// events for "bin", "reciprocity" the reverse ones, "degree_sum" ... picks that
// rule, "_ISP"/"_OTP"/"_ITP" the shared-partner kind, "current_interaction"
// makes it time-dependent; otherwise the stored value). Kept for packages
// written before declarations; prefer the declaring form above.
inline void register_term(const char* name, term_function fn) { callables().register_term(name, fn); }

inline unsigned int n_actors(const Data_DEM& data) { return callables().n_actors(&data); }
inline bool directed(const Data_DEM& data) { return callables().directed(&data) != 0; }

// 0-based row of the dyad (a, b) (actors 1-based; undirected: either order).
inline unsigned int find_from_to(const Data_DEM& data, unsigned int a, unsigned int b) {
  const unsigned int row = callables().find_from_to(&data, a, b);
  if (row == 0xFFFFFFFFu)
    throw std::invalid_argument("No dyad (" + std::to_string(a) + ", " + std::to_string(b) +
                                ") in the dyad table: actors must differ and lie in 1..n_actors");
  return row;
}

namespace detail {
inline arma::Col<unsigned int> actor_rows(const Data_DEM& data, unsigned int a, int which) {
  const unsigned int* rows = nullptr;
  const unsigned int n = callables().actor_rows(&data, a, which, &rows);
  if (rows == nullptr) throw std::invalid_argument("Actor " + std::to_string(a) + " is not in 1..n_actors");
  return arma::Col<unsigned int>(rows, n);
}
}  // namespace detail

// Rows whose first actor is a, whose second actor is a, or either; ascending.
inline arma::Col<unsigned int> find_from(const Data_DEM& data, unsigned int a) { return detail::actor_rows(data, a, 0); }
inline arma::Col<unsigned int> find_to(const Data_DEM& data, unsigned int a) { return detail::actor_rows(data, a, 1); }
inline arma::Col<unsigned int> find_involved(const Data_DEM& data, unsigned int a) {
  return detail::actor_rows(data, a, 2);
}

// Column `column` of the dyad state table (one value per dyad row), stored on
// the term's transformed scale.
inline double* table_column(Data_DEM& data, unsigned int column) {
  unsigned int n_rows = 0;
  double* values = callables().table_column(&data, column, &n_rows);
  if (values == nullptr) throw std::invalid_argument("Column " + std::to_string(column) + " is outside the dyad table");
  return values;
}

// Adds delta to the raw value of `column` on every listed row, keeping the
// stored value on the scale of the transformation the term function was given
// (param(0, 0) carries the scale of "sig").
inline void apply_update(Data_DEM& data, const arma::Col<unsigned int>& rows, unsigned int column, double delta,
                         const std::string& transformation, const arma::Mat<double>& param) {
  const double scale = param.is_empty() ? 0.0 : param(0, 0);
  if (callables().apply_update(&data, rows.memptr(), rows.n_elem, column, delta, transformation.c_str(), scale) != 0)
    throw std::invalid_argument("apply_update: a row or the column lies outside the dyad table");
}

}  // namespace dyadix

#endif
