// dyadixext: two term functions registered with dyadix by name when this
// library is loaded. They write into the data context's dyad table through
// inline access only (no call into dyadix's own compiled code).
#include <RcppArmadillo.h>
#include <R_ext/Rdynload.h>

#include "data_context.h"
#include "registry.h"

namespace {

// Row of the dyad (a, b) in dyadix's dyad enumeration.
unsigned int dyad_row(const Data_DEM& data, unsigned int a, unsigned int b) {
  const unsigned int n = data.n_actors;
  if (data.directed) return (a - 1) * (n - 1) + b - 1 - (b > a ? 1 : 0);
  const unsigned int s = a < b ? a : b, r = a < b ? b : a;
  return r + n * (s - 1) - s - s * (s - 1) / 2 - 1;
}

// Adds `weight` to the dyad (from, to) at every occurrence or start.
arma::Col<unsigned int> add_on_event(Data_DEM& data, unsigned int from, unsigned int to, unsigned int column,
                                     unsigned int kind, double weight) {
  if (from == 0 || to == 0 || kind != 1) return arma::Col<unsigned int>();
  const unsigned int row = dyad_row(data, from, to);
  data.current.data(row, column) += weight;
  return arma::Col<unsigned int>{row};
}

// Number of events on the dyad itself.
arma::Col<unsigned int> ext_event_count(Data_DEM& data, arma::Mat<double>&, unsigned int& sender,
                                        unsigned int& receiver, unsigned int&, unsigned int column, std::string,
                                        unsigned int kind) {
  return add_on_event(data, sender, receiver, column, kind, 1.0);
}

// Twice the number of events in the opposite direction.
arma::Col<unsigned int> reciprocity_weighted(Data_DEM& data, arma::Mat<double>&, unsigned int& sender,
                                             unsigned int& receiver, unsigned int&, unsigned int column,
                                             std::string, unsigned int kind) {
  return add_on_event(data, receiver, sender, column, kind, 2.0);
}

}  // namespace

typedef void (*register_term)(const char*, term_function);

register_term registration_entry() {
  return reinterpret_cast<register_term>(R_GetCCallable("dyadix", "dyadix_register_term_C"));
}

// Registers with a null name ("name") or a null function ("function"), as a
// faulty extension would; dyadix must answer with an R error.
extern "C" SEXP dyadixext_register_null(SEXP what) {
  const bool null_name = std::string(CHAR(STRING_ELT(what, 0))) == "name";
  registration_entry()(null_name ? nullptr : "ext_null_function", null_name ? ext_event_count : nullptr);
  return R_NilValue;
}

extern "C" void R_init_dyadixext(DllInfo* dll) {
  const register_term add = registration_entry();
  add("ext_event_count", ext_event_count);
  add("reciprocity_weighted", reciprocity_weighted);
  // A built-in name: silently ignored, the built-in stays.
  add("reciprocity", reciprocity_weighted);
  static const R_CallMethodDef calls[] = {
      {"dyadixext_register_null", reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(dyadixext_register_null)), 1},
      {NULL, NULL, 0}};
  R_registerRoutines(dll, NULL, calls, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}
