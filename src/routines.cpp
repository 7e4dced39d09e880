// routines: the .Call entry points and their registration with R.
// Each wrapper converts its arguments, calls the library function of the same
// name and converts the result, all inside frame::run (RNG scope, failures as
// R conditions); those of the estimation, time and table units do so in
// fit_routines. The registration table lists them in their fixed order.
#include <RcppArmadillo.h>
#include <algorithm>
#include <R_ext/Rdynload.h>

#include "frame.h"

#include "aggregation.h"
#include "dem_model.h"
#include "diagnostics.h"
#include "dyads.h"
#include "evaluation.h"
#include "extension_api.h"
#include "fit_routines.h"
#include "model_routines.h"
#include "r_convert.h"
#include "registry.h"
#include "rem_model.h"
#include "simulation.h"
#include "stream_routines.h"

using Rcpp::traits::input_parameter;

using Rcpp::RObject;
using Rcpp::wrap;

// Dyad enumeration and lookup

extern "C" SEXP _dyadix_combinations_directed(SEXP nSEXP) {
  // The lambda returns an RObject, which keeps the result protected from R's garbage collector
  // while the C++ locals are destroyed. Raising errors inside the lambda, not outside it, is what
  // lets them become R conditions.
  return frame::run([&]() -> RObject {
    // Converted before anything is allocated, so a malformed n is reported under its own name and
    // not as a failed allocation.
    const unsigned int n = arguments::as_uint(nSEXP, "n");
    // The label is built before the callable runs, so it exists even when the table itself cannot
    // be allocated. For n = 500 it reads "The dyad table for n = 500 actors".
    return wrap(arguments::allocating("The dyad table for n = " + std::to_string(n) + " actors",
                                      [&] { return combinations_directed(n); }));
  });
}

// Same path as the directed table, with the library function swapped. The label text is identical
// in both, so a message carrying it does not tell which of the two was called.
extern "C" SEXP _dyadix_combinations_undirected(SEXP nSEXP) {
  return frame::run([&]() -> RObject {
    const unsigned int n = arguments::as_uint(nSEXP, "n");
    return wrap(arguments::allocating("The dyad table for n = " + std::to_string(n) + " actors",
                                      [&] { return combinations_undirected(n); }));
  });
}

// The argument order (actor, directed, n) is shared by R, this wrapper and find_to. Actor and n
// are both unsigned, so swapping them would compile without complaint.
extern "C" SEXP _dyadix_find_to(SEXP actorSEXP, SEXP directedSEXP, SEXP nSEXP) {
  return frame::run([&]() -> RObject {
    const unsigned int actor = arguments::as_uint(actorSEXP, "actor");
    const bool directed = arguments::as_bool(directedSEXP, "directed");
    const unsigned int n = arguments::as_uint(nSEXP, "n");
    // No allocation label here, unlike the two enumeration wrappers above: find_to is called
    // directly and its result wrapped.
    return wrap(find_to(actor, directed, n));
  });
}

// Counterpart of _dyadix_find_to with the same three arguments in the same order; keep the two in
// step when either signature changes.
extern "C" SEXP _dyadix_find_from(SEXP actorSEXP, SEXP directedSEXP, SEXP nSEXP) {
  return frame::run([&]() -> RObject {
    const unsigned int actor = arguments::as_uint(actorSEXP, "actor");
    const bool directed = arguments::as_bool(directedSEXP, "directed");
    const unsigned int n = arguments::as_uint(nSEXP, "n");
    return wrap(find_from(actor, directed, n));
  });
}

// Table assembly and ranking

extern "C" SEXP _dyadix_topk_indices(SEXP valuesSEXP, SEXP kSEXP) {
  // The SEXPs are handed on unconverted, because fit_routines does its own conversion. The frame
  // still has to be opened here, around both the conversion and the computation.
  return frame::run([&]() -> RObject { return fit_routines::topk_indices(valuesSEXP, kSEXP); });
}

// Argument order is snapshots, then closing. Both are plain SEXPs, so the compiler cannot notice a
// swap at this call.
extern "C" SEXP _dyadix_do_call_full_cpp(SEXP snapshotsSEXP, SEXP closingSEXP) {
  return frame::run([&]() -> RObject { return fit_routines::do_call_full_cpp(snapshotsSEXP, closingSEXP); });
}

// Preprocessing

namespace {

// A numeric matrix argument read in place when it holds doubles (R keeps it
// for the call), so that a long event stream is not copied once more.
arma::Mat<double> matrix_in_place(SEXP x) {
  // Armadillo's last two constructor flags mean "do not copy" and "strict": the matrix uses R's
  // own memory and cannot be resized. A write through it would change the caller's R object, so
  // callers hold it as const, and x must stay alive as long as the matrix is in use.
  if (TYPEOF(x) == REALSXP)
    return arma::Mat<double>(REAL(x), static_cast<arma::uword>(Rf_nrows(x)), static_cast<arma::uword>(Rf_ncols(x)),
                             false, true);
  // Other storage types, such as an integer matrix, cannot be viewed as doubles in place. They are
  // converted into fresh memory that the returned matrix owns, so here the result does not depend
  // on x.
  return Rcpp::as<arma::Mat<double>>(x);
}

// The arguments the stream routines share: the name of the risk set (one
// string; `message` otherwise) and the event matrix, read in place.
std::string risk_argument(SEXP x, const char* message) {
  // The order of the tests matters: STRING_ELT may be read once the type and the length are known,
  // and the short-circuit guarantees that. NA_STRING needs its own test because CHAR would
  // otherwise turn it into the ordinary text "NA". The text itself is not compared with the
  // allowed names here; they appear in the message alone.
  if (TYPEOF(x) != STRSXP || Rf_xlength(x) != 1 || STRING_ELT(x, 0) == NA_STRING) bridge::fail(message);
  // Copied into a std::string, so the result does not point into R's string memory.
  return CHAR(STRING_ELT(x, 0));
}
arma::Mat<double> events_argument(SEXP x) {
  // Rf_isMatrix asks for a dim attribute of length two, which Rf_nrows and Rf_ncols then read. A
  // data frame fails it. Rf_isNumeric accepts double, integer and logical storage but refuses a
  // factor. Both tests must come before the memory is viewed in place.
  if (!Rf_isMatrix(x) || !Rf_isNumeric(x)) bridge::fail("events must be a numeric matrix");
  return matrix_in_place(x);
}

// The arguments the four preprocessing routines share, read by one function:
// the scalars first (each named in its error), then the events, term names,
// covariate list, transformation names and windows.
struct Preprocess_args {
  // Also the number quoted in the allocation label, see preprocessing_size.
  unsigned int n_actors;
  // For the relational routines ignore_availability is false, set by the reader and not supplied
  // by R.
  bool progress, directed, ignore_availability;
  // The two times are read differently: closing_time may be NA, start_time goes through the plain
  // double reader.
  double start_time, closing_time;
  // An owned copy, not a view of R's memory, so that the wrappers can move it into the library
  // call. After that move its contents must not be read again.
  arma::Mat<double> events;
  std::vector<std::string> terms;
  // A handle on the R list. It keeps the list protected but does not duplicate the covariates
  // stored in it.
  Rcpp::List covariates;
  std::vector<std::string> transformations;
  // May hold R's NULL, so it has to be tested before it is used as a vector.
  Rcpp::Nullable<Rcpp::NumericVector> windows;
};

// ignore_availability is nullptr for the relational routines, which have none.
Preprocess_args read_preprocess_args(SEXP events, SEXP terms, SEXP covariates, SEXP transformations, SEXP n_actors,
                                     SEXP progress, SEXP directed, SEXP ignore_availability, SEXP windows,
                                     SEXP start_time, SEXP closing_time) {
  // The scalar members start out indeterminate, since the struct has no initialisers. A member
  // added to the struct therefore needs an assignment below as well, or it reaches the routines
  // with a random value.
  Preprocess_args a;
  // The sequence of these statements decides which argument is reported when several are wrong.
  // The cheap scalars also come ahead of the event matrix, so a bad flag fails before a long
  // stream is copied.
  a.n_actors = arguments::as_uint(n_actors, "n_actors");
  a.progress = arguments::as_bool(progress, "progress");
  a.directed = arguments::as_bool(directed, "directed");
  // The nullptr test must stand first: it is the C++ null pointer, which as_bool must not be
  // given. It differs from R's NULL, which is a real object; an R NULL passed for this argument
  // does go on to as_bool.
  a.ignore_availability =
      ignore_availability != nullptr && arguments::as_bool(ignore_availability, "ignore_availability");
  a.start_time = arguments::as_double(start_time, "start_time");
  a.closing_time = arguments::as_double_or_na(closing_time, "closing_time");
  // Deliberately not events_argument: Rcpp::as yields a matrix with its own memory, which the
  // library call can take over and alter without touching the caller's R object.
  a.events = Rcpp::as<arma::Mat<double>>(events);
  a.terms = Rcpp::as<std::vector<std::string>>(terms);
  a.covariates = Rcpp::List(covariates);
  a.transformations = Rcpp::as<std::vector<std::string>>(transformations);
  // Nullable stores the SEXP as it is. Neither its type nor its contents are checked here;
  // conversion to a numeric vector happens when the value is asked for.
  a.windows = Rcpp::Nullable<Rcpp::NumericVector>(windows);
  return a;
}

// Gives, for 200 actors, "Preprocessing with n_actors = 200". It reads a scalar and not the
// events, so it does not depend on whether they have been moved out.
std::string preprocessing_size(const Preprocess_args& a) {
  return "Preprocessing with n_actors = " + std::to_string(a.n_actors);
}

}  // namespace

extern "C" SEXP _dyadix_preprocess(SEXP eventsSEXP, SEXP termsSEXP, SEXP covariatesSEXP, SEXP transformationsSEXP,
                                   SEXP n_actorsSEXP, SEXP display_progressSEXP, SEXP directedSEXP,
                                   SEXP ignore_availabilitySEXP, SEXP windowsSEXP, SEXP start_timeSEXP,
                                   SEXP closing_timeSEXP) {
  // Arguments are read outside the allocating call and the replay runs inside it, so the size
  // label covers the computation and not a conversion error.
  return frame::run([&]() -> RObject {
    Preprocess_args a = read_preprocess_args(eventsSEXP, termsSEXP, covariatesSEXP, transformationsSEXP,
                                             n_actorsSEXP, display_progressSEXP, directedSEXP,
                                             ignore_availabilitySEXP, windowsSEXP, start_timeSEXP, closing_timeSEXP);
    return wrap(arguments::allocating(preprocessing_size(a), [&] {
      // Moving the events hands over the copy made by read_preprocess_args instead of making a
      // second one. It also means this callable is good for one run: a second would find the
      // matrix moved from. This is why `a` is not const.
      return preprocess(std::move(a.events), a.terms, a.covariates, a.transformations, a.n_actors, a.progress,
                        a.directed, a.ignore_availability, a.windows, a.start_time, a.closing_time);
    }));
  });
}

// Takes one argument fewer than _dyadix_preprocess: there is no ignore_availability between
// directed and windows, so the positions from windows onwards are shifted by one.
extern "C" SEXP _dyadix_preprocess_rem(SEXP eventsSEXP, SEXP termsSEXP, SEXP covariatesSEXP,
                                       SEXP transformationsSEXP, SEXP n_actorsSEXP, SEXP display_progressSEXP,
                                       SEXP directedSEXP, SEXP windowsSEXP, SEXP start_timeSEXP,
                                       SEXP closing_timeSEXP) {
  return frame::run([&]() -> RObject {
    // The nullptr stands in the ignore_availability position and makes the reader set that flag to
    // false.
    Preprocess_args a = read_preprocess_args(eventsSEXP, termsSEXP, covariatesSEXP, transformationsSEXP,
                                             n_actorsSEXP, display_progressSEXP, directedSEXP, nullptr, windowsSEXP,
                                             start_timeSEXP, closing_timeSEXP);
    return wrap(arguments::allocating(preprocessing_size(a), [&] {
      // The flag is not passed on, as preprocess_rem has no parameter for it. The remaining
      // arguments follow the same order as in the durational call.
      return preprocess_rem(std::move(a.events), a.terms, a.covariates, a.transformations, a.n_actors, a.progress,
                            a.directed, a.windows, a.start_time, a.closing_time);
    }));
  });
}

// Risk-set sums of fitted rate models (diagnostics)

extern "C" SEXP _dyadix_risk_set_sums(SEXP descriptionSEXP, SEXP eventsSEXP, SEXP start_timeSEXP,
                                      SEXP closing_timeSEXP, SEXP designsSEXP) {
  return frame::run([&]() -> RObject {
    // Both scalars and the type of designs are settled before the event matrix is copied, so a
    // wrong argument of that kind costs nothing.
    const double start_time = arguments::as_double(start_timeSEXP, "start_time");
    const double closing_time = arguments::as_double_or_na(closing_timeSEXP, "closing_time");
    // An explicit test is needed because the Rcpp::List constructor coerces: given an atomic
    // vector it would build a list from it instead of failing.
    if (TYPEOF(designsSEXP) != VECSXP) bridge::fail("designs must be a list of designs");
    arma::Mat<double> events = Rcpp::as<arma::Mat<double>>(eventsSEXP);
    // The description goes through as a raw SEXP, and the result comes back without wrap. The
    // events are not const because they are moved into the call.
    return risk_set_sums(descriptionSEXP, std::move(events), start_time, closing_time, Rcpp::List(designsSEXP));
  });
}

// Time utilities

extern "C" SEXP _dyadix_get_data_time_alt(SEXP slice_fromSEXP, SEXP slice_toSEXP, SEXP t_fromSEXP,
                                          SEXP t_toSEXP, SEXP weightSEXP, SEXP countSEXP, SEXP n_slicesSEXP,
                                          SEXP eSEXP, SEXP include_firstSEXP) {
  // Nine SEXPs are passed on in the order received. Since they share one type, a changed order in
  // fit_routines or in the R code has to be matched here by hand.
  return frame::run([&]() -> RObject {
    return fit_routines::get_data_time_alt(slice_fromSEXP, slice_toSEXP, t_fromSEXP, t_toSEXP, weightSEXP, countSEXP,
                                           n_slicesSEXP, eSEXP, include_firstSEXP);
  });
}

extern "C" SEXP _dyadix_integrate_step_function(SEXP bSEXP, SEXP vSEXP, SEXP t_fromSEXP, SEXP t_toSEXP,
                                                SEXP piece_fromSEXP, SEXP piece_toSEXP) {
  return frame::run([&]() -> RObject {
    // The step function (b, v) comes first here and the pieces last. _dyadix_get_time_offset
    // groups the same six arguments differently, so a call cannot be copied from one to the other.
    return fit_routines::integrate_step_function(bSEXP, vSEXP, t_fromSEXP, t_toSEXP, piece_fromSEXP, piece_toSEXP);
  });
}

extern "C" SEXP _dyadix_get_time_offset(SEXP piece_fromSEXP, SEXP piece_toSEXP, SEXP t_fromSEXP,
                                        SEXP t_toSEXP, SEXP vSEXP, SEXP bSEXP) {
  return frame::run([&]() -> RObject {
    // Order is pieces, then times, then v before b, whereas _dyadix_integrate_step_function starts
    // with b before v. With six SEXPs a mix-up would compile and give wrong numbers.
    return fit_routines::get_time_offset(piece_fromSEXP, piece_toSEXP, t_fromSEXP, t_toSEXP, vSEXP, bSEXP);
  });
}

extern "C" SEXP _dyadix_get_union_bounds(SEXP pair_idSEXP, SEXP startSEXP, SEXP endSEXP) {
  // The three arguments are parallel by position in the signature: identifier, start, end. Start
  // and end are both SEXPs, so their order is not checked by the compiler.
  return frame::run([&]() -> RObject { return fit_routines::get_union_bounds(pair_idSEXP, startSEXP, endSEXP); });
}

// Estimation: likelihoods and gradient ascent

extern "C" SEXP _dyadix_calc_llh_scaled(SEXP hazardSEXP, SEXP rateSEXP, SEXP is_eventSEXP, SEXP blockSEXP) {
  return frame::run([&]() -> RObject {
    // Hazard comes before rate, then the event indicator and the block, exactly as received;
    // conversion is left to the called function.
    return fit_routines::calc_llh_scaled(hazardSEXP, rateSEXP, is_eventSEXP, blockSEXP);
  });
}

extern "C" SEXP _dyadix_eval_llh_pois(SEXP ySEXP, SEXP lambdaSEXP, SEXP weightsSEXP) {
  // Takes lambda as its second argument, where the _log variant takes eta. The signatures are
  // otherwise identical, so passing one scale to the other routine raises no error at this level.
  return frame::run([&]() -> RObject { return fit_routines::eval_llh_pois(ySEXP, lambdaSEXP, weightsSEXP); });
}

extern "C" SEXP _dyadix_eval_llh_pois_log(SEXP ySEXP, SEXP etaSEXP, SEXP weightsSEXP) {
  // The second argument is eta, not lambda; see the routine above for the pair.
  return frame::run([&]() -> RObject { return fit_routines::eval_llh_pois_log(ySEXP, etaSEXP, weightsSEXP); });
}

extern "C" SEXP _dyadix_gd_step_halfing(SEXP XSEXP, SEXP ySEXP, SEXP betaSEXP, SEXP offsetSEXP, SEXP cSEXP) {
  return frame::run([&]() -> RObject {
    // Shares its first four arguments with gd_estimation below.
    return fit_routines::gd_step_halfing(XSEXP, ySEXP, betaSEXP, offsetSEXP, cSEXP);
  });
}

extern "C" SEXP _dyadix_gd_estimation(SEXP XSEXP, SEXP ySEXP, SEXP betaSEXP, SEXP offsetSEXP, SEXP max_iterSEXP,
                                      SEXP step_sizeSEXP, SEXP tolSEXP, SEXP cSEXP) {
  return frame::run([&]() -> RObject {
    // The iteration limit, step size and tolerance sit between offset and the last argument, so
    // the tail of this call does not line up with that of gd_step_halfing.
    return fit_routines::gd_estimation(XSEXP, ySEXP, betaSEXP, offsetSEXP, max_iterSEXP, step_sizeSEXP, tolSEXP,
                                       cSEXP);
  });
}

// Held-out evaluation

// The inputs the held-out routines share, converted in argument order.
struct Held_out_inputs {
  std::vector<std::string> terms;
  Rcpp::List covariates;
  std::vector<std::string> transformations;
  unsigned int n_actors;
  bool display_progress, directed;
  // Coefficients come as start and end vectors, one pair for the terms and one for the actors. The
  // relational flag is not stored here; the wrappers read it separately.
  arma::Col<double> beta_start, beta_end, actor_start, actor_end;
  bool ignore_availability;
  // Owned copies, in contrast to the in-place events of the stream routines. The wrappers hold the
  // struct as const and do not move them out.
  arma::Mat<double> train, test;
};

Held_out_inputs held_out_inputs(SEXP termsSEXP, SEXP covariatesSEXP, SEXP transformationsSEXP, SEXP n_actorsSEXP,
                                SEXP display_progressSEXP, SEXP directedSEXP, SEXP beta_startSEXP,
                                SEXP beta_endSEXP, SEXP actor_startSEXP, SEXP actor_endSEXP,
                                SEXP ignore_availabilitySEXP, SEXP trainSEXP, SEXP testSEXP) {
  // Scalars are indeterminate until assigned, as in read_preprocess_args, so a new member must be
  // given its conversion here.
  Held_out_inputs in;
  // Conversion is immediate, unlike with the input_parameter objects used in the wrappers below.
  // The first bad argument in this sequence is therefore the one reported.
  in.terms = Rcpp::as<std::vector<std::string>>(termsSEXP);
  in.covariates = Rcpp::as<Rcpp::List>(covariatesSEXP);
  in.transformations = Rcpp::as<std::vector<std::string>>(transformationsSEXP);
  in.n_actors = arguments::as_uint(n_actorsSEXP, "n_actors");
  in.display_progress = arguments::as_bool(display_progressSEXP, "display_progress");
  in.directed = arguments::as_bool(directedSEXP, "directed");
  in.beta_start = Rcpp::as<arma::Col<double>>(beta_startSEXP);
  in.beta_end = Rcpp::as<arma::Col<double>>(beta_endSEXP);
  in.actor_start = Rcpp::as<arma::Col<double>>(actor_startSEXP);
  in.actor_end = Rcpp::as<arma::Col<double>>(actor_endSEXP);
  in.ignore_availability = arguments::as_bool(ignore_availabilitySEXP, "ignore_availability");
  // The two matrices are converted last, so that a bad scalar or coefficient vector fails before
  // they are copied.
  in.train = Rcpp::as<arma::Mat<double>>(trainSEXP);
  in.test = Rcpp::as<arma::Mat<double>>(testSEXP);
  return in;
}

extern "C" SEXP _dyadix_get_probabilities_per_test_event(
    SEXP termsSEXP, SEXP covariatesSEXP, SEXP transformationsSEXP, SEXP n_actorsSEXP, SEXP display_progressSEXP,
    SEXP directedSEXP, SEXP beta_startSEXP, SEXP beta_endSEXP, SEXP actor_startSEXP, SEXP actor_endSEXP,
    SEXP ignore_availabilitySEXP, SEXP trainSEXP, SEXP testSEXP, SEXP extraSEXP, SEXP relationalSEXP,
    SEXP windowsSEXP, SEXP baseline_startSEXP, SEXP baseline_endSEXP) {
  return frame::run([&]() -> RObject {
    const Held_out_inputs in = held_out_inputs(termsSEXP, covariatesSEXP, transformationsSEXP, n_actorsSEXP,
                                               display_progressSEXP, directedSEXP, beta_startSEXP, beta_endSEXP,
                                               actor_startSEXP, actor_endSEXP, ignore_availabilitySEXP, trainSEXP,
                                               testSEXP);
    // Read separately because _dyadix_get_oos_likelihood_cpp, which shares the struct, has no such
    // argument.
    const unsigned int extra = arguments::as_uint(extraSEXP, "extra");
    const bool relational = arguments::as_bool(relationalSEXP, "relational");
    // An input_parameter holds the SEXP and converts it when it is passed to the library call, not
    // on this line. A malformed windows list therefore surfaces later than a bad extra or
    // relational, though still inside frame::run.
    input_parameter<Rcpp::List>::type windows(windowsSEXP);
    // The baselines may be NULL, which Nullable carries through unchanged.
    input_parameter<Rcpp::Nullable<Rcpp::NumericVector>>::type baseline_start(baseline_startSEXP);
    input_parameter<Rcpp::Nullable<Rcpp::NumericVector>>::type baseline_end(baseline_endSEXP);
    // The first 13 arguments are the members of the shared struct in declaration order; extra and
    // relational follow, then the windows and baselines.
    return wrap(get_probabilities_per_test_event(in.terms, in.covariates, in.transformations, in.n_actors,
                                                 in.display_progress, in.directed, in.beta_start, in.beta_end,
                                                 in.actor_start, in.actor_end, in.ignore_availability, in.train,
                                                 in.test, extra, relational, windows, baseline_start, baseline_end));
  });
}

extern "C" SEXP _dyadix_get_oos_likelihood_cpp(SEXP termsSEXP, SEXP covariatesSEXP, SEXP transformationsSEXP,
                                               SEXP n_actorsSEXP, SEXP display_progressSEXP, SEXP directedSEXP,
                                               SEXP beta_startSEXP, SEXP beta_endSEXP, SEXP actor_startSEXP,
                                               SEXP actor_endSEXP, SEXP ignore_availabilitySEXP, SEXP trainSEXP,
                                               SEXP testSEXP, SEXP relationalSEXP, SEXP windowsSEXP,
                                               SEXP baseline_startSEXP, SEXP baseline_endSEXP) {
  return frame::run([&]() -> RObject {
    // Same 13 leading arguments as the probability routine, so a change to the shared struct or
    // its reader affects both entry points.
    const Held_out_inputs in = held_out_inputs(termsSEXP, covariatesSEXP, transformationsSEXP, n_actorsSEXP,
                                               display_progressSEXP, directedSEXP, beta_startSEXP, beta_endSEXP,
                                               actor_startSEXP, actor_endSEXP, ignore_availabilitySEXP, trainSEXP,
                                               testSEXP);
    const bool relational = arguments::as_bool(relationalSEXP, "relational");
    input_parameter<Rcpp::List>::type windows(windowsSEXP);
    input_parameter<Rcpp::Nullable<Rcpp::NumericVector>>::type baseline_start(baseline_startSEXP);
    input_parameter<Rcpp::Nullable<Rcpp::NumericVector>>::type baseline_end(baseline_endSEXP);
    // Differs from the call in the probability routine by the absence of extra: relational follows
    // test directly.
    return wrap(get_oos_likelihood_cpp(in.terms, in.covariates, in.transformations, in.n_actors,
                                       in.display_progress, in.directed, in.beta_start, in.beta_end, in.actor_start,
                                       in.actor_end, in.ignore_availability, in.train, in.test, relational, windows,
                                       baseline_start, baseline_end));
  });
}

// Held-out scoring of the described model.
extern "C" SEXP _dyadix_model_scores(SEXP descriptionSEXP, SEXP trainSEXP, SEXP testSEXP, SEXP whatSEXP,
                                     SEXP extraSEXP, SEXP referenceSEXP, SEXP display_progressSEXP) {
  return frame::run([&]() -> RObject {
    // Both matrices are converted ahead of the scalar checks, so a matrix error is reported before
    // a bad what.
    const arma::Mat<double> train = Rcpp::as<arma::Mat<double>>(trainSEXP);
    const arma::Mat<double> test = Rcpp::as<arma::Mat<double>>(testSEXP);
    // The same test as in risk_argument: type, then length, then NA, in that order, so that
    // STRING_ELT is applied to a string vector holding an element. It does not compare the text
    // with the three names, so an unknown string passes this point.
    if (TYPEOF(whatSEXP) != STRSXP || Rf_xlength(whatSEXP) != 1 || STRING_ELT(whatSEXP, 0) == NA_STRING)
      bridge::fail("what must be one of \"rank\", \"loglik\" or \"both\"");
    const std::string what = CHAR(STRING_ELT(whatSEXP, 0));
    const unsigned int extra = arguments::as_uint(extraSEXP, "extra");
    const bool display_progress = arguments::as_bool(display_progressSEXP, "display_progress");
    // The description and the reference stay raw SEXPs; the result is returned as it comes,
    // without wrap.
    return model_scores(descriptionSEXP, train, test, what, extra, referenceSEXP, display_progress);
  });
}

// One replay of the stream for the streaming fit: log-likelihood, score and
// information at given coefficients.
extern "C" SEXP _dyadix_stream_pass(SEXP descriptionSEXP, SEXP columnsSEXP, SEXP rolesSEXP, SEXP interceptSEXP,
                                    SEXP riskSEXP, SEXP eventsSEXP, SEXP history_endSEXP, SEXP end_timeSEXP, SEXP betaSEXP,
                                    SEXP likelihoodSEXP, SEXP progressSEXP, SEXP scoredSEXP, SEXP checkpointSEXP,
                                    SEXP sender_effectsSEXP, SEXP receiver_effectsSEXP) {
  return frame::run([&]() -> RObject {
    const bool intercept = arguments::as_bool(interceptSEXP, "intercept");
    const std::string risk = risk_argument(riskSEXP, "risk must be \"every\", \"start\" or \"end\"");
    // Usually a view of R's memory, so the const is essential: a replay that wrote to it would
    // alter the caller's matrix. The view is valid for this .Call because R keeps its arguments
    // alive.
    const arma::Mat<double> events = events_argument(eventsSEXP);
    const double history_end = arguments::as_double(history_endSEXP, "history_end");
    const double end_time = arguments::as_double(end_timeSEXP, "end_time");
    // Tested first because Rcpp::as would accept a factor and convert its integer codes to
    // coefficients. A numeric vector of length zero passes.
    if (!Rf_isNumeric(betaSEXP)) bridge::fail("beta must be a numeric vector");
    // Not const, since this copy is moved into stream_pass and must not be used after that.
    arma::Col<double> beta = Rcpp::as<arma::Col<double>>(betaSEXP);
    if (TYPEOF(likelihoodSEXP) != STRSXP || Rf_xlength(likelihoodSEXP) != 1 || STRING_ELT(likelihoodSEXP, 0) == NA_STRING)
      bridge::fail("likelihood must be \"interval\" or \"ordinal\"");
    const std::string likelihood = CHAR(STRING_ELT(likelihoodSEXP, 0));
    const bool progress = arguments::as_bool(progressSEXP, "progress");
    // The scored, checkpoint and effects arguments are forwarded unconverted, so their checks do
    // not happen in this wrapper.
    return stream_pass(descriptionSEXP, columnsSEXP, rolesSEXP, intercept, risk, events, history_end, end_time,
                       std::move(beta), likelihood, progress, scoredSEXP, checkpointSEXP,
                       sender_effectsSEXP, receiver_effectsSEXP);
  });
}

// Checkpoints of the streaming fit's sparse state at given times, made by one
// replay of the network, from which a pass over a later time block starts.
extern "C" SEXP _dyadix_stream_checkpoints(SEXP descriptionSEXP, SEXP columnsSEXP, SEXP rolesSEXP,
                                           SEXP interceptSEXP, SEXP riskSEXP, SEXP eventsSEXP, SEXP timesSEXP) {
  return frame::run([&]() -> RObject {
    const bool intercept = arguments::as_bool(interceptSEXP, "intercept");
    const std::string risk = risk_argument(riskSEXP, "risk must be \"every\", \"start\" or \"end\"");
    // The event matrix is a temporary here. It lasts until the full call expression ends, so it
    // covers the whole of stream_checkpoints, but nothing that outlives the call may refer to it.
    // It is checked after intercept and risk.
    return stream_checkpoints(descriptionSEXP, columnsSEXP, rolesSEXP, intercept, risk, events_argument(eventsSEXP),
                              timesSEXP);
  });
}

namespace {

// The sampling settings: a numeric vector (controls, sample_events,
// replicates, seed, gaps, stratified, controls_past), and the progress flag.
Case_control_settings sampling_argument(SEXP samplingSEXP, SEXP progressSEXP) {
  // Positions carry the meaning, so the length must be exactly seven before v[0] to v[6] are read.
  // Names on the R vector are ignored. Adding a setting means changing this count, the message,
  // the indices and the R code together.
  if (!Rf_isNumeric(samplingSEXP) || Rf_xlength(samplingSEXP) != 7)
    bridge::fail("sampling must be numeric (controls, sample_events, replicates, seed, gaps, stratified, "
                 "controls_past)");
  const std::vector<double> v = Rcpp::as<std::vector<double>>(samplingSEXP);
  Case_control_settings settings;
  // The settings travel in one double vector and each is turned back into its own kind here, with
  // its name for the error message. Whole numbers up to 2^53 are exact in a double, so a 32-bit
  // count or seed loses nothing on the way.
  settings.controls = arguments::uint_value(v[0], "controls");
  settings.sample_events = arguments::number_value(v[1], "sample_events");
  settings.replicates = arguments::uint_value(v[2], "replicates");
  settings.seed = arguments::uint_value(v[3], "seed");
  settings.gaps = arguments::bool_value(v[4], "gaps");
  settings.stratified = arguments::bool_value(v[5], "stratified");
  settings.controls_past = arguments::uint_value(v[6], "controls_past");
  settings.progress = arguments::as_bool(progressSEXP, "progress");
  // The sum is formed in double so that two large counts cannot wrap round: 2147483648 +
  // 2147483648 would be 0 in 32-bit unsigned arithmetic and would fail the test wrongly. With
  // controls 0 and controls_past 3, stratified sampling passes, as the sum is 3, but unstratified
  // sampling fails on the second clause, which looks at controls alone.
  if (settings.controls + static_cast<double>(settings.controls_past) < 1 ||
      (!settings.stratified && settings.controls < 1))
    bridge::fail("controls must be at least 1");
  if (settings.replicates < 1) bridge::fail("replicates must be at least 1");
  // Written as a negated range test so that NaN is refused too, since comparisons with it are
  // false. For example 0.25 and 1 pass, while 0 and 1.5 fail. Rewriting it as two rejecting
  // comparisons would let NaN through.
  if (!(settings.sample_events > 0 && settings.sample_events <= 1)) bridge::fail("sample_events must be in (0, 1]");
  return settings;
}

}  // namespace

// Sampled risk sets: the case and control rows of every replicate in one replay.
extern "C" SEXP _dyadix_case_control(SEXP descriptionSEXP, SEXP columnsSEXP, SEXP rolesSEXP, SEXP interceptSEXP,
                                     SEXP riskSEXP, SEXP eventsSEXP, SEXP history_endSEXP, SEXP end_timeSEXP,
                                     SEXP samplingSEXP, SEXP progressSEXP) {
  return frame::run([&]() -> RObject {
    const bool intercept = arguments::as_bool(interceptSEXP, "intercept");
    // The message offers two risk sets where the streaming fit's offers three, but risk_argument
    // does not enforce either list; it checks that one non-NA string was given.
    const std::string risk = risk_argument(riskSEXP, "risk must be \"every\" or \"start\"");
    const arma::Mat<double> events = events_argument(eventsSEXP);
    const double history_end = arguments::as_double(history_endSEXP, "history_end");
    const double end_time = arguments::as_double(end_timeSEXP, "end_time");
    // Must precede the allocating call, because the label quotes settings.replicates. With 20
    // replicates it reads "A sample of 20 replicates".
    const Case_control_settings settings = sampling_argument(samplingSEXP, progressSEXP);
    return arguments::allocating("A sample of " + std::to_string(settings.replicates) + " replicates",
                                 [&] {
                                   // Events and settings are captured by reference and not moved.
                                   // No wrap is needed: the pass's result converts to the returned
                                   // RObject.
                                   return case_control_pass(descriptionSEXP, columnsSEXP, rolesSEXP, intercept, risk,
                                                            events, history_end, end_time, settings);
                                 });
  });
}

// Estimation: core Newton step

extern "C" SEXP _dyadix_update_core_cpp(SEXP XSEXP, SEXP ySEXP, SEXP muSEXP, SEXP betaSEXP, SEXP idxSEXP,
                                        SEXP offsetSEXP, SEXP weightsSEXP) {
  return frame::run([&]() -> RObject {
    // The index argument stands between beta and offset; the SEXPs go through in the order in
    // which R supplies them.
    return fit_routines::update_core_cpp(XSEXP, ySEXP, muSEXP, betaSEXP, idxSEXP, offsetSEXP, weightsSEXP);
  });
}

// Estimation: exact sufficient statistics

extern "C" SEXP _dyadix_get_A_B_C_D_E_F_exact(SEXP from_vSEXP, SEXP to_vSEXP, SEXP weightsSEXP,
                                              SEXP covariatesSEXP, SEXP time_slicesSEXP, SEXP n_slicesSEXP,
                                              SEXP n_nodesSEXP, SEXP directedSEXP, SEXP all_slicesSEXP) {
  return frame::run([&]() -> RObject {
    // Takes the dyads as separate vectors plus slice information, nine arguments in all, while
    // get_A_B_C_exact below takes a single data argument.
    return fit_routines::get_A_B_C_D_E_F_exact(from_vSEXP, to_vSEXP, weightsSEXP, covariatesSEXP, time_slicesSEXP,
                                               n_slicesSEXP, n_nodesSEXP, directedSEXP, all_slicesSEXP);
  });
}

extern "C" SEXP _dyadix_get_A_B_C_exact(SEXP dataSEXP, SEXP n_nodesSEXP, SEXP directedSEXP) {
  // The smaller variant: no weights, covariates or slices are passed, just the data, the node
  // count and the directed flag.
  return frame::run([&]() -> RObject { return fit_routines::get_A_B_C_exact(dataSEXP, n_nodesSEXP, directedSEXP); });
}

// Estimation: degree parameters

extern "C" SEXP _dyadix_get_data_degree(SEXP fromSEXP, SEXP toSEXP, SEXP ySEXP, SEXP bSEXP, SEXP n_nodesSEXP,
                                        SEXP directedSEXP) {
  return frame::run([&]() -> RObject {
    // The argument before n_nodes is passed raw like the rest; the node count and directed flag
    // close the list, as in get_A_B_C_exact.
    return fit_routines::get_data_degree(fromSEXP, toSEXP, ySEXP, bSEXP, n_nodesSEXP, directedSEXP);
  });
}

extern "C" SEXP _dyadix_update_degree_fast(SEXP from_vSEXP, SEXP to_vSEXP, SEXP event_vSEXP,
                                           SEXP prediction_vSEXP, SEXP weightsSEXP, SEXP est_degreeSEXP,
                                           SEXP n_nodesSEXP, SEXP directedSEXP, SEXP sender_sideSEXP) {
  return frame::run([&]() -> RObject {
    // Works from separate vectors, whereas update_degree and update_degree_directed take one data
    // argument. The final sender_side flag exists in this variant alone, after directed.
    return fit_routines::update_degree_fast(from_vSEXP, to_vSEXP, event_vSEXP, prediction_vSEXP, weightsSEXP,
                                            est_degreeSEXP, n_nodesSEXP, directedSEXP, sender_sideSEXP);
  });
}

extern "C" SEXP _dyadix_update_degree_directed(SEXP dataSEXP, SEXP out_estSEXP, SEXP in_estSEXP,
                                               SEXP n_nodesSEXP) {
  // There is no directed flag: the out and in estimates are two separate arguments, out first.
  // Swapping them would go unnoticed by the compiler.
  return frame::run([&]() -> RObject {
    return fit_routines::update_degree_directed(dataSEXP, out_estSEXP, in_estSEXP, n_nodesSEXP);
  });
}

extern "C" SEXP _dyadix_update_degree(SEXP dataSEXP, SEXP est_degreeSEXP, SEXP n_nodesSEXP, SEXP directedSEXP) {
  // One vector of degree estimates and a directed flag, in contrast to the two vectors of the
  // directed variant above.
  return frame::run([&]() -> RObject {
    return fit_routines::update_degree(dataSEXP, est_degreeSEXP, n_nodesSEXP, directedSEXP);
  });
}

// Simulation

extern "C" SEXP _dyadix_rem_simulate_from_empty_timevarying(SEXP n_actorsSEXP, SEXP betaSEXP, SEXP actor_effectsSEXP,
                                                            SEXP baselineSEXP, SEXP n_eventsSEXP, SEXP capSEXP,
                                                            SEXP durationSEXP, SEXP baseline_timesSEXP,
                                                            SEXP transformationsSEXP, SEXP termsSEXP,
                                                            SEXP display_progressSEXP, SEXP directedSEXP,
                                                            SEXP covariatesSEXP, SEXP seedSEXP, SEXP block_labelsSEXP,
                                                            SEXP windowsSEXP) {
  return frame::run([&]() -> RObject {
    // Scalars are converted at once, while the input_parameter objects around them convert when
    // they are passed to the simulator. A bad cap is thus reported ahead of a bad beta, although
    // beta comes earlier in the signature.
    const unsigned int n_actors = arguments::as_uint(n_actorsSEXP, "n_actors");
    // This is a holder and not a vector: it has no vector members, and using it twice would
    // convert twice. To inspect beta in this wrapper, convert it to a named arma::Col first.
    input_parameter<arma::Col<double>>::type beta(betaSEXP);
    input_parameter<arma::Col<double>>::type actor_effects(actor_effectsSEXP);
    input_parameter<arma::Col<double>>::type baseline(baselineSEXP);
    const unsigned int n_events = arguments::as_uint(n_eventsSEXP, "n_events");
    // Here cap comes before duration, as in the other time-varying simulator; the two from_empty
    // routines without time variation and model_simulate use duration before cap. Numbers convert
    // implicitly between unsigned int and double, so a swapped pair would compile.
    const unsigned int cap = arguments::as_uint(capSEXP, "cap");
    const double duration = arguments::as_double(durationSEXP, "duration");
    input_parameter<arma::Col<double>>::type baseline_times(baseline_timesSEXP);
    input_parameter<std::vector<std::string>>::type transformations(transformationsSEXP);
    input_parameter<std::vector<std::string>>::type terms(termsSEXP);
    const bool display_progress = arguments::as_bool(display_progressSEXP, "display_progress");
    const bool directed = arguments::as_bool(directedSEXP, "directed");
    input_parameter<Rcpp::List>::type covariates(covariatesSEXP);
    // In this signature the seed is followed by block_labels and windows, while in the other three
    // from_empty simulators it comes last.
    const unsigned int seed = arguments::as_uint(seedSEXP, "seed");
    input_parameter<arma::Col<double>>::type block_labels(block_labelsSEXP);
    input_parameter<Rcpp::List>::type windows(windowsSEXP);
    // The held arguments are converted while this call is being set up, in an order C++ leaves
    // open, so with several bad vectors it is not fixed which one is reported.
    return wrap(rem_simulate_from_empty_timevarying(n_actors, beta, actor_effects, baseline, n_events, cap, duration,
                                                    baseline_times, transformations, terms, display_progress,
                                                    directed, covariates, seed, block_labels, windows));
  });
}

extern "C" SEXP _dyadix_simulate_from_empty_timevarying(
    SEXP termsSEXP, SEXP covariatesSEXP, SEXP transformationsSEXP, SEXP n_actorsSEXP, SEXP display_progressSEXP,
    SEXP directedSEXP, SEXP beta_startSEXP, SEXP beta_endSEXP, SEXP actor_startSEXP, SEXP actor_endSEXP,
    SEXP baseline_timesSEXP, SEXP baseline_startSEXP, SEXP baseline_endSEXP, SEXP ignore_availabilitySEXP,
    SEXP n_eventsSEXP, SEXP capSEXP, SEXP durationSEXP, SEXP windowsSEXP, SEXP seedSEXP) {
  // Argument order differs from the relational time-varying routine: terms and covariates lead,
  // and coefficients come as start and end pairs.
  return frame::run([&]() -> RObject {
    input_parameter<std::vector<std::string>>::type terms(termsSEXP);
    input_parameter<Rcpp::List>::type covariates(covariatesSEXP);
    input_parameter<std::vector<std::string>>::type transformations(transformationsSEXP);
    const unsigned int n_actors = arguments::as_uint(n_actorsSEXP, "n_actors");
    const bool display_progress = arguments::as_bool(display_progressSEXP, "display_progress");
    const bool directed = arguments::as_bool(directedSEXP, "directed");
    input_parameter<arma::Col<double>>::type beta_start(beta_startSEXP);
    input_parameter<arma::Col<double>>::type beta_end(beta_endSEXP);
    input_parameter<arma::Col<double>>::type actor_start(actor_startSEXP);
    input_parameter<arma::Col<double>>::type actor_end(actor_endSEXP);
    input_parameter<arma::Col<double>>::type baseline_times(baseline_timesSEXP);
    // The baseline has separate start and end values, both placed after the times they share; the
    // relational counterpart has a single baseline vector.
    input_parameter<arma::Col<double>>::type baseline_start(baseline_startSEXP);
    input_parameter<arma::Col<double>>::type baseline_end(baseline_endSEXP);
    // Present in the two durational simulators; the relational ones take block_labels instead.
    const bool ignore_availability = arguments::as_bool(ignore_availabilitySEXP, "ignore_availability");
    const unsigned int n_events = arguments::as_uint(n_eventsSEXP, "n_events");
    const unsigned int cap = arguments::as_uint(capSEXP, "cap");
    const double duration = arguments::as_double(durationSEXP, "duration");
    input_parameter<Rcpp::List>::type windows(windowsSEXP);
    const unsigned int seed = arguments::as_uint(seedSEXP, "seed");
    // Four coefficient vectors and three baseline vectors of the same type stand next to each
    // other here, so their order rests on this list matching the library's declaration.
    return wrap(simulate_from_empty_timevarying(terms, covariates, transformations, n_actors, display_progress,
                                                directed, beta_start, beta_end, actor_start, actor_end,
                                                baseline_times, baseline_start, baseline_end, ignore_availability,
                                                n_events, cap, duration, windows, seed));
  });
}

extern "C" SEXP _dyadix_rem_simulate_from_empty(SEXP termsSEXP, SEXP covariatesSEXP, SEXP transformationsSEXP,
                                                SEXP n_actorsSEXP, SEXP display_progressSEXP, SEXP directedSEXP,
                                                SEXP betaSEXP, SEXP actor_effectsSEXP, SEXP n_eventsSEXP,
                                                SEXP durationSEXP, SEXP capSEXP, SEXP block_labelsSEXP,
                                                SEXP windowsSEXP, SEXP seedSEXP) {
  // The constant-rate relational form: no baseline or baseline times are taken, and a single
  // vector each for beta and the actor effects.
  return frame::run([&]() -> RObject {
    input_parameter<std::vector<std::string>>::type terms(termsSEXP);
    input_parameter<Rcpp::List>::type covariates(covariatesSEXP);
    input_parameter<std::vector<std::string>>::type transformations(transformationsSEXP);
    const unsigned int n_actors = arguments::as_uint(n_actorsSEXP, "n_actors");
    const bool display_progress = arguments::as_bool(display_progressSEXP, "display_progress");
    const bool directed = arguments::as_bool(directedSEXP, "directed");
    input_parameter<arma::Col<double>>::type beta(betaSEXP);
    input_parameter<arma::Col<double>>::type actor_effects(actor_effectsSEXP);
    const unsigned int n_events = arguments::as_uint(n_eventsSEXP, "n_events");
    // Duration precedes cap here, the reverse of the time-varying simulators.
    const double duration = arguments::as_double(durationSEXP, "duration");
    const unsigned int cap = arguments::as_uint(capSEXP, "cap");
    input_parameter<arma::Col<double>>::type block_labels(block_labelsSEXP);
    input_parameter<Rcpp::List>::type windows(windowsSEXP);
    const unsigned int seed = arguments::as_uint(seedSEXP, "seed");
    return wrap(rem_simulate_from_empty(terms, covariates, transformations, n_actors, display_progress, directed,
                                        beta, actor_effects, n_events, duration, cap, block_labels, windows, seed));
  });
}

extern "C" SEXP _dyadix_simulate_from_empty(SEXP termsSEXP, SEXP covariatesSEXP, SEXP transformationsSEXP,
                                            SEXP n_actorsSEXP, SEXP display_progressSEXP, SEXP directedSEXP,
                                            SEXP beta_startSEXP, SEXP beta_endSEXP, SEXP actor_startSEXP,
                                            SEXP actor_endSEXP, SEXP n_eventsSEXP, SEXP durationSEXP, SEXP capSEXP,
                                            SEXP ignore_availabilitySEXP, SEXP windowsSEXP, SEXP seedSEXP) {
  // The durational form without baselines: start and end coefficients as in its time-varying
  // counterpart, but duration before cap.
  return frame::run([&]() -> RObject {
    input_parameter<std::vector<std::string>>::type terms(termsSEXP);
    input_parameter<Rcpp::List>::type covariates(covariatesSEXP);
    input_parameter<std::vector<std::string>>::type transformations(transformationsSEXP);
    const unsigned int n_actors = arguments::as_uint(n_actorsSEXP, "n_actors");
    const bool display_progress = arguments::as_bool(display_progressSEXP, "display_progress");
    const bool directed = arguments::as_bool(directedSEXP, "directed");
    input_parameter<arma::Col<double>>::type beta_start(beta_startSEXP);
    input_parameter<arma::Col<double>>::type beta_end(beta_endSEXP);
    input_parameter<arma::Col<double>>::type actor_start(actor_startSEXP);
    input_parameter<arma::Col<double>>::type actor_end(actor_endSEXP);
    const unsigned int n_events = arguments::as_uint(n_eventsSEXP, "n_events");
    const double duration = arguments::as_double(durationSEXP, "duration");
    const unsigned int cap = arguments::as_uint(capSEXP, "cap");
    const bool ignore_availability = arguments::as_bool(ignore_availabilitySEXP, "ignore_availability");
    input_parameter<Rcpp::List>::type windows(windowsSEXP);
    const unsigned int seed = arguments::as_uint(seedSEXP, "seed");
    // ignore_availability sits after cap here, while in the time-varying version it comes before
    // n_events.
    return wrap(simulate_from_empty(terms, covariates, transformations, n_actors, display_progress, directed,
                                    beta_start, beta_end, actor_start, actor_end, n_events, duration, cap,
                                    ignore_availability, windows, seed));
  });
}

// Term registry

// Every name in the term registry (built-in and registered by other
// packages), sorted, so that the R layer can validate formula terms.
extern "C" SEXP _dyadix_registered_term_names() {
  return frame::run([&]() -> RObject {
    // A vector of its own, so sorting it leaves the registry's order untouched.
    std::vector<std::string> names = dyadix::Registry::instance().names();
    // std::string compares by character code and not by locale, so the order is the same on every
    // machine but may differ from R's sort(): "Zeta" comes before "alpha". If there are no names,
    // R receives an empty character vector.
    std::sort(names.begin(), names.end());
    return wrap(names);
  });
}

// Model fitting

extern "C" SEXP _dyadix_poisson_fit(SEXP XSEXP, SEXP ySEXP, SEXP exposureSEXP, SEXP senderSEXP, SEXP receiverSEXP,
                                    SEXP n_sendersSEXP, SEXP n_receiversSEXP, SEXP namesSEXP, SEXP tolSEXP,
                                    SEXP maxitSEXP, SEXP traceSEXP, SEXP progressSEXP) {
  return frame::run([&]() -> RObject {
    // Twelve SEXPs go through in the order received. Sender and receiver indices come before their
    // two counts, and names before the tolerance and iteration limit.
    return fit_routines::poisson_fit(XSEXP, ySEXP, exposureSEXP, senderSEXP, receiverSEXP, n_sendersSEXP,
                                     n_receiversSEXP, namesSEXP, tolSEXP, maxitSEXP, traceSEXP, progressSEXP);
  });
}

extern "C" SEXP _dyadix_ordinal_fit(SEXP XSEXP, SEXP startSEXP, SEXP endSEXP, SEXP eventSEXP, SEXP namesSEXP,
                                    SEXP tolSEXP, SEXP maxitSEXP, SEXP traceSEXP, SEXP progressSEXP) {
  return frame::run([&]() -> RObject {
    // Ends with the same five arguments as poisson_fit (names, tol, maxit, trace, progress), but
    // has start, end and event where that routine has the response, exposure and actors.
    return fit_routines::ordinal_fit(XSEXP, startSEXP, endSEXP, eventSEXP, namesSEXP, tolSEXP, maxitSEXP, traceSEXP,
                                     progressSEXP);
  });
}

// Aggregated preprocessing

// The aggregated replay of either model (durationalSEXP; R's shared TRUE or
// FALSE from the fixed entries), whole or as one time shard; the relational
// model has no ignore_availability argument (nullptr).
static SEXP aggregated_replay(SEXP eventsSEXP, SEXP termsSEXP, SEXP covariatesSEXP, SEXP transformationsSEXP,
                              SEXP n_actorsSEXP, SEXP progressSEXP, SEXP directedSEXP,
                              SEXP ignore_availabilitySEXP, SEXP windowsSEXP, SEXP start_timeSEXP,
                              SEXP closing_timeSEXP, SEXP senderSEXP, SEXP receiverSEXP, SEXP durationalSEXP,
                              bool shard) {
  // The frame is opened here, once for the three entry points that call this function, so they
  // must not add one of their own.
  return frame::run([&]() -> RObject {
    // ignore_availability is converted when its SEXP is not nullptr, even if the relational model
    // is chosen below. A shard call with durational FALSE therefore still has to pass a valid
    // flag.
    Preprocess_args a = read_preprocess_args(eventsSEXP, termsSEXP, covariatesSEXP, transformationsSEXP,
                                             n_actorsSEXP, progressSEXP, directedSEXP, ignore_availabilitySEXP,
                                             windowsSEXP, start_timeSEXP, closing_timeSEXP);
    const bool sender = arguments::as_bool(senderSEXP, "sender");
    const bool receiver = arguments::as_bool(receiverSEXP, "receiver");
    // Read after the arguments shared by both models. Just one of the two returns runs, so the
    // events are moved out once.
    if (arguments::as_bool(durationalSEXP, "durational"))
      return preprocess_aggregated(std::move(a.events), a.terms, a.covariates, a.transformations, a.n_actors,
                                   a.progress, a.directed, a.ignore_availability, a.windows, a.start_time,
                                   a.closing_time, sender, receiver, shard);
    // Drops ignore_availability from the list; the rest keeps the durational order, with sender,
    // receiver and shard at the end.
    return preprocess_rem_aggregated(std::move(a.events), a.terms, a.covariates, a.transformations, a.n_actors,
                                     a.progress, a.directed, a.windows, a.start_time, a.closing_time, sender,
                                     receiver, shard);
  });
}

extern "C" SEXP _dyadix_preprocess_aggregated(SEXP eventsSEXP, SEXP termsSEXP, SEXP covariatesSEXP,
                                              SEXP transformationsSEXP, SEXP n_actorsSEXP, SEXP progressSEXP,
                                              SEXP directedSEXP, SEXP ignore_availabilitySEXP, SEXP windowsSEXP,
                                              SEXP start_timeSEXP, SEXP closing_timeSEXP, SEXP senderSEXP,
                                              SEXP receiverSEXP) {
  // Rf_ScalarLogical is evaluated before the frame is entered and its result is not protected.
  // That works because R returns its permanent TRUE object, which is not collected. The final
  // false asks for the whole replay.
  return aggregated_replay(eventsSEXP, termsSEXP, covariatesSEXP, transformationsSEXP, n_actorsSEXP, progressSEXP,
                           directedSEXP, ignore_availabilitySEXP, windowsSEXP, start_timeSEXP, closing_timeSEXP,
                           senderSEXP, receiverSEXP, Rf_ScalarLogical(1), false);
}

extern "C" SEXP _dyadix_preprocess_rem_aggregated(SEXP eventsSEXP, SEXP termsSEXP, SEXP covariatesSEXP,
                                                  SEXP transformationsSEXP, SEXP n_actorsSEXP, SEXP progressSEXP,
                                                  SEXP directedSEXP, SEXP windowsSEXP, SEXP start_timeSEXP,
                                                  SEXP closing_timeSEXP, SEXP senderSEXP, SEXP receiverSEXP) {
  // nullptr fills the ignore_availability position, and the logical 0 selects the relational
  // branch of aggregated_replay.
  return aggregated_replay(eventsSEXP, termsSEXP, covariatesSEXP, transformationsSEXP, n_actorsSEXP, progressSEXP,
                           directedSEXP, nullptr, windowsSEXP, start_timeSEXP, closing_timeSEXP, senderSEXP,
                           receiverSEXP, Rf_ScalarLogical(0), false);
}

// One time shard of the aggregated replay of either model (durational or
// relational): the aggregated preprocessing's arguments, then the model.
extern "C" SEXP _dyadix_preprocess_aggregated_shard(SEXP eventsSEXP, SEXP termsSEXP, SEXP covariatesSEXP,
                                                    SEXP transformationsSEXP, SEXP n_actorsSEXP, SEXP progressSEXP,
                                                    SEXP directedSEXP, SEXP ignore_availabilitySEXP,
                                                    SEXP windowsSEXP, SEXP start_timeSEXP, SEXP closing_timeSEXP,
                                                    SEXP senderSEXP, SEXP receiverSEXP, SEXP durationalSEXP) {
  // Here the model is chosen by the caller's durational argument instead of a fixed constant, and
  // the final true asks for a shard.
  return aggregated_replay(eventsSEXP, termsSEXP, covariatesSEXP, transformationsSEXP, n_actorsSEXP, progressSEXP,
                           directedSEXP, ignore_availabilitySEXP, windowsSEXP, start_timeSEXP, closing_timeSEXP,
                           senderSEXP, receiverSEXP, durationalSEXP, true);
}

extern "C" SEXP _dyadix_add_aggregated_rows(SEXP tablesSEXP, SEXP key_namesSEXP) {
  return frame::run([&]() -> RObject {
    // Both holders convert when add_aggregated_rows is called, so a bad tables or key_names
    // argument fails at that call and not here.
    input_parameter<Rcpp::List>::type tables(tablesSEXP);
    input_parameter<std::vector<std::string>>::type key_names(key_namesSEXP);
    return wrap(add_aggregated_rows(tables, key_names));
  });
}

// Routines taking the model description

extern "C" SEXP _dyadix_model_table(SEXP descriptionSEXP, SEXP eventsSEXP, SEXP start_timeSEXP, SEXP closing_timeSEXP,
                                    SEXP progressSEXP) {
  return frame::run([&]() -> RObject {
    // The scalars are read before the events are copied, so an invalid time or flag fails early.
    const double start_time = arguments::as_double(start_timeSEXP, "start_time");
    const double closing_time = arguments::as_double_or_na(closing_timeSEXP, "closing_time");
    const bool progress = arguments::as_bool(progressSEXP, "progress");
    arma::Mat<double> events = Rcpp::as<arma::Mat<double>>(eventsSEXP);
    return wrap(arguments::allocating("The interval table", [&] {
      // The matrix is captured by reference and moved on, which avoids a second copy of the stream
      // but allows the callable to run just once.
      return model_table(descriptionSEXP, std::move(events), start_time, closing_time, progress);
    }));
  });
}

extern "C" SEXP _dyadix_model_aggregated(SEXP descriptionSEXP, SEXP eventsSEXP, SEXP start_timeSEXP,
                                         SEXP closing_timeSEXP, SEXP senderSEXP, SEXP receiverSEXP, SEXP shardSEXP,
                                         SEXP progressSEXP) {
  return frame::run([&]() -> RObject {
    // Unlike the entry points above, the covariates, windows and terms are not separate arguments
    // here; the description is passed on whole.
    const double start_time = arguments::as_double(start_timeSEXP, "start_time");
    const double closing_time = arguments::as_double_or_na(closing_timeSEXP, "closing_time");
    // Errors name this argument sender_effects, although the parameter is called sender;
    // aggregated_replay uses the shorter name in its messages.
    const bool sender = arguments::as_bool(senderSEXP, "sender_effects");
    const bool receiver = arguments::as_bool(receiverSEXP, "receiver_effects");
    const bool shard = arguments::as_bool(shardSEXP, "shard");
    const bool progress = arguments::as_bool(progressSEXP, "progress");
    arma::Mat<double> events = Rcpp::as<arma::Mat<double>>(eventsSEXP);
    return wrap(arguments::allocating("The aggregated table", [&] {
      // The trailing arguments are sender, receiver, shard and progress, four bools in a row, so a
      // changed order would compile silently.
      return model_aggregated(descriptionSEXP, std::move(events), start_time, closing_time, sender, receiver, shard,
                              progress);
    }));
  });
}

extern "C" SEXP _dyadix_model_simulate(SEXP descriptionSEXP, SEXP n_eventsSEXP, SEXP durationSEXP, SEXP capSEXP,
                                       SEXP seedSEXP, SEXP progressSEXP) {
  return frame::run([&]() -> RObject {
    const unsigned int n_events = arguments::as_uint(n_eventsSEXP, "n_events");
    const double duration = arguments::as_double(durationSEXP, "duration");
    const unsigned int cap = arguments::as_uint(capSEXP, "cap");
    const unsigned int seed = arguments::as_uint(seedSEXP, "seed");
    const bool progress = arguments::as_bool(progressSEXP, "progress");
    // Duration precedes cap, as in the simulators without time variation. No allocation label is
    // given here.
    return wrap(model_simulate(descriptionSEXP, n_events, duration, cap, seed, progress));
  });
}

// Sampled risk sets from a stream fed in chunks: the pass is started (an
// external pointer), fed chunk by chunk, and finished with the rows.
extern "C" SEXP _dyadix_case_control_start(SEXP descriptionSEXP, SEXP columnsSEXP, SEXP rolesSEXP,
                                           SEXP interceptSEXP, SEXP riskSEXP, SEXP history_endSEXP,
                                           SEXP end_timeSEXP, SEXP samplingSEXP, SEXP rowsSEXP, SEXP progressSEXP) {
  // Reads the same settings as _dyadix_case_control but takes no events: these arrive later
  // through the feed calls. The three calls must come in the order start, feed, finish, because
  // the other two need the pointer returned here.
  return frame::run([&]() -> RObject {
    const bool intercept = arguments::as_bool(interceptSEXP, "intercept");
    const std::string risk = risk_argument(riskSEXP, "risk must be \"every\" or \"start\"");
    const double history_end = arguments::as_double(history_endSEXP, "history_end");
    const double end_time = arguments::as_double(end_timeSEXP, "end_time");
    const Case_control_settings settings = sampling_argument(samplingSEXP, progressSEXP);
    // Kept as a double, so the number is not limited to the range of unsigned int.
    const double rows = arguments::as_double(rowsSEXP, "rows");
    return case_control_start(descriptionSEXP, columnsSEXP, rolesSEXP, intercept, risk, history_end, end_time,
                              settings, rows);
  });
}

extern "C" SEXP _dyadix_case_control_feed(SEXP runSEXP, SEXP eventsSEXP) {
  return frame::run([&]() -> RObject {
    // Each chunk is checked and viewed in place like a whole stream. The view is valid during this
    // one .Call, so rows needed after it have to be copied by the pass.
    const arma::Mat<double> events = events_argument(eventsSEXP);
    case_control_feed(runSEXP, events);
    // The call works through its effect on the run behind the pointer and gives R a NULL, so the R
    // code must keep using the same pointer for the next chunk.
    return R_NilValue;
  });
}

extern "C" SEXP _dyadix_case_control_finish(SEXP runSEXP) {
  return frame::run([&]() -> RObject {
    // Takes nothing but the pointer; the settings were fixed at the start. The label covers the
    // building of the result, which is returned without wrap.
    return arguments::allocating("The sampled rows", [&] { return case_control_finish(runSEXP); });
  });
}

// Registration, in the routine table's fixed order. The detour through
// void (*)(void) is the sanctioned way to store any function as a DL_FUNC.
#define CALLDEF(name, n) \
  { "_dyadix_" #name, reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(&_dyadix_##name)), n }

// The macro builds both the registered string and the function from one name: find_to gives
// "_dyadix_find_to" and &_dyadix_find_to. The cast erases the signature, so the compiler cannot
// check the count. R compares it with the number of arguments in a .Call, so it must be changed
// along with the wrapper: preprocess has 11, preprocess_rem 10. The NULL row ends the table and
// must stay last.
static const R_CallMethodDef call_entries[] = {
    CALLDEF(combinations_directed, 1),
    CALLDEF(combinations_undirected, 1),
    CALLDEF(topk_indices, 2),
    CALLDEF(do_call_full_cpp, 2),
    CALLDEF(preprocess, 11),
    CALLDEF(preprocess_rem, 10),
    CALLDEF(calc_llh_scaled, 4),
    CALLDEF(find_to, 3),
    CALLDEF(find_from, 3),
    CALLDEF(get_A_B_C_D_E_F_exact, 9),
    CALLDEF(get_A_B_C_exact, 3),
    CALLDEF(get_data_degree, 6),
    CALLDEF(get_data_time_alt, 9),
    CALLDEF(integrate_step_function, 6),
    CALLDEF(get_time_offset, 6),
    CALLDEF(update_degree_fast, 9),
    CALLDEF(update_degree_directed, 4),
    CALLDEF(update_degree, 4),
    CALLDEF(eval_llh_pois, 3),
    CALLDEF(eval_llh_pois_log, 3),
    CALLDEF(gd_step_halfing, 5),
    CALLDEF(gd_estimation, 8),
    CALLDEF(rem_simulate_from_empty_timevarying, 16),
    CALLDEF(simulate_from_empty_timevarying, 19),
    CALLDEF(rem_simulate_from_empty, 14),
    CALLDEF(simulate_from_empty, 16),
    CALLDEF(get_probabilities_per_test_event, 18),
    CALLDEF(get_oos_likelihood_cpp, 17),
    CALLDEF(update_core_cpp, 7),
    CALLDEF(get_union_bounds, 3),
    CALLDEF(registered_term_names, 0),
    CALLDEF(poisson_fit, 12),
    CALLDEF(ordinal_fit, 9),
    CALLDEF(preprocess_aggregated, 13),
    CALLDEF(preprocess_rem_aggregated, 12),
    CALLDEF(preprocess_aggregated_shard, 14),
    CALLDEF(add_aggregated_rows, 2),
    CALLDEF(model_table, 5),
    CALLDEF(model_aggregated, 8),
    CALLDEF(model_simulate, 6),
    CALLDEF(risk_set_sums, 5),
    CALLDEF(model_scores, 7),
    CALLDEF(stream_pass, 15),
    CALLDEF(stream_checkpoints, 7),
    CALLDEF(case_control, 10),
    CALLDEF(case_control_start, 10),
    CALLDEF(case_control_feed, 2),
    CALLDEF(case_control_finish, 1),
    {NULL, NULL, 0}};

// R finds this function by its name, R_init_ plus the library's name, and runs it when the library
// is loaded. Renaming the package means renaming it too.
extern "C" void R_init_dyadix(DllInfo* dll) {
  // The four table positions are .C, .Call, .Fortran and .External; just the second is used.
  R_registerRoutines(dll, NULL, call_entries, NULL, NULL);
  // With FALSE, R looks up entry points among the registered routines and not among the library's
  // exported symbols. A new wrapper missing from call_entries therefore cannot be called from R,
  // even though it compiles and links.
  R_useDynamicSymbols(dll, FALSE);
  // The C-callables of extension packages (dyadix.h).
  for (const Extension_callable& c : extension_callables())
    R_RegisterCCallable("dyadix", c.name, reinterpret_cast<DL_FUNC>(c.function));
}
