// stream_routines: reads the arguments of a stream pass and hands back its totals.
#include "stream_routines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "model_reader.h"
#include "r_bridge.h"
#include "stream_checkpoint.h"
#include "stream_likelihood.h"

namespace {

// Checks arguments that arrive from R, builds a rate model from them, runs a replay or a sampling
// pass over the events and turns the result into R lists and matrices. Bad input goes to
// bridge::fail, and a std::invalid_argument thrown by the model or replay code is caught and
// reported the same way. Some entry points do their work in one call, while others keep a
// Case_control_run behind an external pointer between calls. Such a run is started, fed chunk by
// chunk and then finished; once its rows are returned the pointer's address is null and further
// use is refused.
Stream_risk read_risk(const std::string& risk) {
  if (risk != "every" && risk != "start" && risk != "end")
    bridge::fail("risk must be \"every\", \"start\" or \"end\", not \"" + risk + "\"");
  return risk == "start" ? Stream_risk::start : risk == "end" ? Stream_risk::end : Stream_risk::every;
}

// The rate model of the description's terms `columns` with covariate roles `roles`.
Stream_model read_stream_model(SEXP description, SEXP columns, SEXP roles, bool intercept, Stream_risk at_risk) {
  const Model_spec spec = read_description(description, true);
  if (TYPEOF(roles) != STRSXP || static_cast<std::size_t>(Rf_xlength(roles)) != spec.terms.size())
    bridge::fail("roles must be a character vector with one entry per term");
  if (TYPEOF(columns) != REALSXP && TYPEOF(columns) != INTSXP) bridge::fail("columns must be term numbers");
  std::vector<unsigned int> cols;
  for (const double c : Rcpp::as<std::vector<double>>(columns)) {
    // Written as a negated conjunction so that NaN, for which each comparison is false, is refused
    // too. With 4 terms, 0, 5 and 2.5 all fail.
    if (!(c >= 1 && c <= static_cast<double>(spec.terms.size()) && c == std::floor(c)))
      bridge::fail("columns must be term numbers from 1 to " + std::to_string(spec.terms.size()));
    // The check above makes the cast exact. R's term 1 becomes index 0, and the order given by the
    // caller is kept.
    cols.push_back(static_cast<unsigned int>(c) - 1);
  }
  try {
    return stream_model(spec, cols, Rcpp::as<std::vector<std::string>>(roles), intercept, at_risk);
  } catch (const std::invalid_argument& e) {
    bridge::fail(e.what());
  }
}

void check_times(double history_end, double end_time) {
  // The finiteness tests come first because comparisons with NaN are false and would let it
  // through. Equal times fail as well: the interval from 5 to 5 has no length.
  if (!std::isfinite(history_end) || !std::isfinite(end_time) || history_end < 0 || end_time <= history_end)
    bridge::fail("history_end and end_time must be finite with 0 <= history_end < end_time");
}

}  // namespace

// Checks that need no model run first, then the model is built, then come the checks that depend
// on its size, and only then the replay. An empty vector stands for an absent optional argument
// from here on.
Rcpp::List stream_pass(SEXP description, SEXP columns, SEXP roles, bool intercept, const std::string& risk,
                       const arma::Mat<double>& events,
                       double history_end, double end_time, arma::Col<double> beta, const std::string& likelihood,
                       bool progress, SEXP scored_time, SEXP checkpoint, SEXP sender_effects,
                       SEXP receiver_effects) {
  const Stream_risk at_risk = read_risk(risk);
  if (likelihood != "interval" && likelihood != "ordinal")
    bridge::fail("likelihood must be \"interval\" or \"ordinal\", not \"" + likelihood + "\"");
  check_times(history_end, end_time);
  for (const double b : beta)
    if (!std::isfinite(b)) bridge::fail("beta must be finite");
  if (TYPEOF(scored_time) != REALSXP && TYPEOF(scored_time) != INTSXP && scored_time != R_NilValue)
    bridge::fail("scored must be NULL or a numeric vector of (from, to) pairs");
  const std::vector<double> scored =
      scored_time == R_NilValue ? std::vector<double>() : Rcpp::as<std::vector<double>>(scored_time);
  if (scored.size() % 2) bridge::fail("scored must hold (from, to) pairs");
  // The even length checked above keeps scored[k + 1] in range, and k > 0 guards scored[k - 1].
  // Pairs may touch but not overlap: 0, 2, 2, 5 passes, while 0, 2, 1, 5 fails because 1 < 2.
  for (std::size_t k = 0; k < scored.size(); k += 2)
    if (!std::isfinite(scored[k]) || !std::isfinite(scored[k + 1]) || scored[k] >= scored[k + 1] ||
        (k > 0 && scored[k] < scored[k - 1]))
      bridge::fail("scored must be finite, ascending, disjoint (from, to) pairs with from < to");
  // Actor effects: NULL, or finite values or -Inf (an actor out of that role).
  auto read_effects = [](SEXP values, const char* arg) {
    std::vector<double> out;
    // NULL and a zero-length numeric vector both come out empty, which later code reads as no
    // effects for that role.
    if (values == R_NilValue) return out;
    if (TYPEOF(values) != REALSXP) bridge::fail(std::string(arg) + " must be NULL or a numeric vector");
    out = Rcpp::as<std::vector<double>>(values);
    // isnan also catches R's NA, which is a NaN in a numeric vector. Only positive infinity is
    // compared, so -Inf passes.
    for (const double a : out)
      if (std::isnan(a) || a == INFINITY) bridge::fail(std::string(arg) + " must be finite or -Inf");
    return out;
  };
  const std::vector<double> shifts = read_effects(sender_effects, "sender_effects"),
                            receiver_shifts = read_effects(receiver_effects, "receiver_effects");
  // A zero-length vector has to be refused here, since an empty `restored` means that the replay
  // starts without a checkpoint.
  if (checkpoint != R_NilValue && (TYPEOF(checkpoint) != REALSXP || Rf_xlength(checkpoint) == 0))
    bridge::fail("checkpoint must be NULL or a checkpoint made by stream_checkpoints (a numeric vector)");
  const std::vector<double> restored =
      checkpoint == R_NilValue ? std::vector<double>() : Rcpp::as<std::vector<double>>(checkpoint);
  const Stream_model model = read_stream_model(description, columns, roles, intercept, at_risk);
  try {
    // The length is compared with the columns of the built model, not with the `columns` argument,
    // so this has to wait until the model exists.
    if (beta.n_elem != model.columns.size())
      bridge::fail("beta must have " + std::to_string(model.columns.size()) + " values, one per column");
    // The pairs hold pointers, so the effect vectors are not copied. An absent effect is empty and
    // skips both checks.
    for (const auto& e : {std::make_pair(&shifts, "sender_effects"), std::make_pair(&receiver_shifts, "receiver_effects")}) {
      if (!e.first->empty() && e.first->size() != model.n_actors)
        bridge::fail(std::string(e.second) + " must have " + std::to_string(model.n_actors) + " values, one per actor");
      if (!e.first->empty() && likelihood != "interval")
        bridge::fail(std::string(e.second) + " need likelihood \"interval\"");
    }
    check_stream_events(model, events, end_time);
    // `likelihood` was limited to two values above, so the comparison yields false exactly for
    // "interval".
    const Stream_totals t = stream_likelihood(model, events, history_end, end_time, beta, likelihood == "ordinal", progress,
                                              scored, restored, shifts, receiver_shifts);
    Rcpp::List out = Rcpp::List::create(Rcpp::Named("loglik") = t.loglik, Rcpp::Named("score") = Rcpp::wrap(t.score),
                              Rcpp::Named("information") = Rcpp::wrap(t.information),
                              Rcpp::Named("event_sums") = Rcpp::wrap(t.event_sums),
                              Rcpp::Named("integral") = t.integral, Rcpp::Named("integral_x") = Rcpp::wrap(t.integral_x),
                              Rcpp::Named("events") = t.events, Rcpp::Named("exposure") = t.exposure,
                              Rcpp::Named("stored_dyads") = t.stored_dyads, Rcpp::Named("rebuilds") = t.rebuilds);
    // Without sender effects these entries are left out of the list altogether; the receiver and
    // dyad entries follow the same pattern.
    if (!shifts.empty()) {
      out["sender_events"] = Rcpp::wrap(t.sender_events);
      out["sender_integral"] = Rcpp::wrap(t.sender_integral);
      out["sender_integral_x"] = Rcpp::wrap(t.sender_integral_x);
    }
    if (!receiver_shifts.empty()) {
      out["receiver_events"] = Rcpp::wrap(t.receiver_events);
      out["receiver_integral"] = Rcpp::wrap(t.receiver_integral);
      out["receiver_integral_x"] = Rcpp::wrap(t.receiver_integral_x);
    }
    if (!shifts.empty() && !receiver_shifts.empty()) out["dyad_integral"] = Rcpp::wrap(t.dyad_integral);
    return out;
  } catch (const std::invalid_argument& e) {
    bridge::fail(e.what());
  }
}

Rcpp::List stream_checkpoints(SEXP description, SEXP columns, SEXP roles, bool intercept, const std::string& risk,
                              const arma::Mat<double>& events, SEXP times) {
  const Stream_model model = read_stream_model(description, columns, roles, intercept, read_risk(risk));
  if (TYPEOF(times) != REALSXP && TYPEOF(times) != INTSXP) bridge::fail("times must be a numeric vector");
  try {
    // Column 0 holds the time, so the last row's time serves as the end time for the check. With
    // no rows there is nothing to index and 0 is used.
    const double last = events.n_rows ? events(events.n_rows - 1, 0) : 0;
    check_stream_events(model, events, std::max(last, 0.0));
    Rcpp::List out;
    // This picks the overload taking a Stream_model, by its argument types, and is not a recursive
    // call.
    for (const std::vector<double>& c : stream_checkpoints(model, events, Rcpp::as<std::vector<double>>(times)))
      out.push_back(Rcpp::wrap(c));
    return out;
  } catch (const std::invalid_argument& e) {
    bridge::fail(e.what());
  }
}

namespace {

// The rows of a finished sampling pass, written straight into an R matrix
// with its columns named (the pass's state is gone by then).
Rcpp::NumericMatrix written_rows(Case_control_run& pass) {
  // R matrix dimensions are ints, so this test must come before the casts below, which could not
  // hold a larger count.
  if (pass.rows_drawn() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    bridge::fail("the sampled rows are more than an R matrix holds (2^31 - 1); lower sample_events, controls or "
                 "replicates");
  // The matrix starts uninitialised, so write_rows has to fill every cell, in R's column-by-column
  // layout.
  Rcpp::NumericMatrix out = Rcpp::no_init_matrix(static_cast<int>(pass.rows_drawn()), static_cast<int>(pass.row_width()));
  pass.write_rows(out.begin());
  // These 11 names plus one label per model column must match row_width() in number and order: a
  // model with 3 columns needs a width of 14.
  std::vector<std::string> names = {"replicate", "stratum", "time", "sender", "receiver", "case", "weight", "span",
                                    "at_risk", "group", "set_weight"};
  for (const Stream_column& c : pass.model().columns) names.push_back(c.label);
  Rcpp::colnames(out) = Rcpp::wrap(names);
  return out;
}

// R keeps one symbol per name and does not collect it, so the cached pointer can be compared
// directly to recognise this kind of external pointer.
SEXP run_tag() {
  static SEXP tag = Rf_install("dyadix_case_control_run");
  return tag;
}

// Serves both as the garbage collector's finalizer and as the explicit release in
// case_control_finish. Clearing the address makes a second call harmless, because deleting a null
// pointer does nothing.
void release_run(SEXP run) {
  delete static_cast<Case_control_run*>(R_ExternalPtrAddr(run));
  R_ClearExternalPtr(run);
}

Case_control_run& run_argument(SEXP run) {
  // The type is tested first because the tag may only be read from an external pointer. The tag
  // must match before the address is cast.
  if (TYPEOF(run) != EXTPTRSXP || R_ExternalPtrTag(run) != run_tag())
    bridge::fail("run must be a sampling pass made by case_control_start");
  if (!R_ExternalPtrAddr(run)) bridge::fail("run: the sampling pass is finished (or was stopped); start a new one");
  return *static_cast<Case_control_run*>(R_ExternalPtrAddr(run));
}

}  // namespace

Rcpp::NumericMatrix case_control_pass(SEXP description, SEXP columns, SEXP roles, bool intercept,
                                      const std::string& risk, const arma::Mat<double>& events, double history_end,
                                      double end_time, const Case_control_settings& settings) {
  check_times(history_end, end_time);
  const Stream_model model = read_stream_model(description, columns, roles, intercept, read_risk(risk));
  try {
    check_stream_events(model, events, end_time);
    // The temporary returned by case_control_whole lasts until the full expression ends, so the
    // reference passed to written_rows stays valid while the rows are copied.
    return written_rows(*case_control_whole(model, events, history_end, end_time, settings));
  } catch (const std::invalid_argument& e) {
    bridge::fail(e.what());
  }
}

SEXP case_control_start(SEXP description, SEXP columns, SEXP roles, bool intercept, const std::string& risk,
                        double history_end, double end_time, const Case_control_settings& settings,
                        double total_rows) {
  check_times(history_end, end_time);
  // Zero is accepted; NaN, infinities and negative counts are refused.
  if (!(std::isfinite(total_rows) && total_rows >= 0)) bridge::fail("rows must be a number >= 0 (rows to come)");
  Stream_model model = read_stream_model(description, columns, roles, intercept, read_risk(risk));
  std::unique_ptr<Case_control_run> run;
  try {
    // The model is moved into the run because the local one ends with this call, while the run
    // lives on across later calls.
    run.reset(new Case_control_run(std::move(model), history_end, end_time, settings, total_rows));
  } catch (const std::invalid_argument& e) {
    bridge::fail(e.what());
  }
  // The unique_ptr keeps ownership until the R object exists, and only then gives it up.
  // Rcpp::RObject protects the pointer from collection while the finalizer is registered; TRUE
  // asks R to run it at exit too.
  Rcpp::RObject out(R_MakeExternalPtr(run.get(), run_tag(), R_NilValue));
  run.release();
  R_RegisterCFinalizerEx(out, release_run, TRUE);
  return out;
}

void case_control_feed(SEXP run, const arma::Mat<double>& events) {
  Case_control_run& pass = run_argument(run);
  try {
    // Each chunk is checked against the model and end time stored in the run, so the caller does
    // not pass them again.
    check_stream_events(pass.model(), events, pass.end_time());
    pass.feed(events);
  } catch (const std::invalid_argument& e) {
    bridge::fail(e.what());
  }
}

Rcpp::NumericMatrix case_control_finish(SEXP run) {
  Case_control_run& pass = run_argument(run);
  try {
    pass.finish();
  } catch (const std::invalid_argument& e) {
    bridge::fail(e.what());
  }
  // The pass goes with the call, whether its rows are written or not.
  struct Release {
    SEXP run;
    // Runs after written_rows has built its result, so `pass` stays valid while it is read, and
    // also when written_rows throws. Afterwards run_argument finds a null address and refuses the
    // pointer.
    ~Release() { release_run(run); }
  } release{run};
  return written_rows(pass);
}
