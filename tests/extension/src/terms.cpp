// dyadixext: term functions registered with dyadix by name when this library
// is loaded. They are built against dyadix's installed headers only and reach
// its dyad table through the C-callables declared there, so they honour the
// term's transformation like the built-in terms.
#include <R_ext/Rdynload.h>
#include <dyadix.h>

#include <string>

namespace {

// Adds `weight` events to the dyad (from, to) at every occurrence or start.
arma::Col<unsigned int> add_on_event(Data_DEM& data, const arma::Mat<double>& param, unsigned int from,
                                     unsigned int to, unsigned int column, const std::string& transformation,
                                     unsigned int kind, double weight) {
  if (from == 0 || to == 0 || kind != 1) return arma::Col<unsigned int>();
  const arma::Col<unsigned int> row{dyadix::find_from_to(data, from, to)};
  dyadix::apply_update(data, row, column, weight, transformation, param);
  return row;
}

// Number of events on the dyad itself.
arma::Col<unsigned int> ext_event_count(Data_DEM& data, arma::Mat<double>& param, unsigned int& sender,
                                        unsigned int& receiver, unsigned int&, unsigned int column,
                                        std::string transformation, unsigned int kind) {
  return add_on_event(data, param, sender, receiver, column, transformation, kind, 1.0);
}

// Twice the number of events in the opposite direction.
arma::Col<unsigned int> reciprocity_weighted(Data_DEM& data, arma::Mat<double>& param, unsigned int& sender,
                                             unsigned int& receiver, unsigned int&, unsigned int column,
                                             std::string transformation, unsigned int kind) {
  return add_on_event(data, param, receiver, sender, column, transformation, kind, 2.0);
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
  dyadix::register_term("ext_event_count", ext_event_count);
  dyadix::register_term("reciprocity_weighted", reciprocity_weighted);
  // A built-in name: silently ignored, the built-in stays.
  dyadix::register_term("reciprocity", reciprocity_weighted);
  static const R_CallMethodDef calls[] = {
      {"dyadixext_register_null", reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(dyadixext_register_null)), 1},
      {NULL, NULL, 0}};
  R_registerRoutines(dll, NULL, calls, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}
