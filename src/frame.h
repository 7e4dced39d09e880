// frame: the call frame every registered routine runs in.
// It enters R's random-number scope, runs the body (argument conversion,
// library call, result conversion), leaves the scope, and turns failures into
// R signals: an interrupt becomes an R interrupt, a carried R error resumes,
// a C++ exception becomes an R condition (message, call, cppstack) whose class
// vector is the demangled exception type, "C++Error", "error", "condition".
// The frame follows Rcpp's BEGIN_RCPP/END_RCPP, but records as the condition's
// call the R call that invoked the routine (Rcpp's lookup yields NULL here).
#ifndef DYADIX_FRAME_H
#define DYADIX_FRAME_H

#include <Rcpp.h>

#include <exception>
#include <string>
#include <typeinfo>

namespace frame {

// The call of the R function whose body evaluated .Call; NULL at top level.
inline SEXP calling_call() {
  static SEXP sys_call = Rf_install("sys.call");
  Rcpp::Shield<SEXP> expr(Rf_lang1(sys_call));
  int failed = 0;
  SEXP call = R_tryEvalSilent(expr, R_GetCurrentEnv(), &failed);
  return failed ? R_NilValue : call;
}

template <typename Exception>
SEXP condition_from(const Exception& ex) {
  Rcpp::Shelter<SEXP> shelter;
  SEXP call = shelter(calling_call());
  SEXP cppstack = shelter(rcpp_get_stack_trace());
  SEXP classes = shelter(get_exception_classes(demangle(typeid(ex).name())));
  SEXP condition = shelter(make_condition(ex.what(), call, cppstack, classes));
  rcpp_set_stack_trace(R_NilValue);
  return condition;
}

template <typename Body>
SEXP run(Body body) {
  static SEXP stop_sym = Rf_install("stop");
  enum { ok, interrupted, failed, long_jump } outcome = ok;
  SEXP condition = R_NilValue;
  int nprot = 0;
  try {
    Rcpp::RObject result;
    {
      Rcpp::RNGScope rng_scope;
      result = body();
    }
    return result;
  } catch (Rcpp::internal::InterruptedException&) {
    outcome = interrupted;
  } catch (Rcpp::LongjumpException& ex) {
    outcome = long_jump;
    condition = ex.token;
  } catch (Rcpp::exception& ex) {
    outcome = failed;
    ex.copy_stack_trace_to_r();
    condition = PROTECT(ex.include_call() ? condition_from(ex) : rcpp_exception_to_r_condition(ex));
    ++nprot;
  } catch (std::exception& ex) {
    outcome = failed;
    condition = PROTECT(condition_from(ex));
    ++nprot;
  } catch (...) {
    outcome = failed;
    condition = PROTECT(string_to_try_error("c++ exception (unknown reason)"));
    ++nprot;
  }
  if (outcome == interrupted) Rf_onintr();
  if (outcome == long_jump) Rcpp::internal::resumeJump(condition);
  SEXP expr = PROTECT(Rf_lang2(stop_sym, condition));
  ++nprot;
  Rf_eval(expr, R_BaseEnv);
  UNPROTECT(nprot);
  return R_NilValue;
}

}  // namespace frame

#endif
