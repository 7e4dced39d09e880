// dyadixext: term functions registered with dyadix when this library is
// loaded, by name alone or with a declaration of their behaviour. They are built against dyadix's installed headers only and reach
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

// Events in the opposite direction inside the term's window: up at each
// occurrence, down when it leaves the window (the model has one window).
arma::Col<unsigned int> reverse_in_window(Data_DEM& data, arma::Mat<double>& param, unsigned int& sender,
                                          unsigned int& receiver, unsigned int&, unsigned int column,
                                          std::string transformation, unsigned int kind) {
  if (sender == 0 || receiver == 0 || (kind != 1 && kind < 10)) return arma::Col<unsigned int>();
  const arma::Col<unsigned int> row{dyadix::find_from_to(data, receiver, sender)};
  dyadix::apply_update(data, row, column, kind == 1 ? 1.0 : -1.0, transformation, param);
  return row;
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
  // One function under two names: declared as counting reverse events (its
  // name suggests the dyad's own events), and registered by name alone, with
  // the behaviour its name suggests (the dyad's own events).
  dyadix_term_declaration reverse_count;
  reverse_count.history = DYADIX_HISTORY_EVENTS;
  reverse_count.raw_rule = DYADIX_RAW_REVERSE_COUNT;
  reverse_count.shared_kind = DYADIX_SHARED_OSP;
  reverse_count.transformed = 1;
  reverse_count.elapsed_time = 0;
  dyadix::register_term("ext_inertia_like", reverse_in_window, reverse_count);
  dyadix::register_term("ext_guessed_inertia_like", reverse_in_window);
  static const R_CallMethodDef calls[] = {
      {"dyadixext_register_null", reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(dyadixext_register_null)), 1},
      {NULL, NULL, 0}};
  R_registerRoutines(dll, NULL, calls, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}
