// model_routines: read, build, run.
#include "model_routines.h"

#include <functional>
#include <limits>
#include <utility>

#include "aggregation.h"
#include "covariates.h"
#include "dyad_columns.h"
#include "evaluation.h"
#include "sparse_scoring.h"
#include "input_checks.h"
#include "model_builder.h"
#include "model_reader.h"
#include "model_replay.h"
#include "r_bridge.h"
#include "r_convert.h"
#include "simulation.h"
#include "sparse_simulation.h"

#include "arguments.h"

namespace {

// The element "roles" of a model description: per term, what its covariate is
// read as ("sender", "receiver", "dyad", ...; anything for a statistic), as
// the sparse simulator needs them; empty when the description has none.
std::vector<std::string> covariate_roles(SEXP description, std::size_t n_terms) {
  // A description that is not a list, or has no names, yields an empty result here instead of an
  // error, the same as one without a roles element.
  SEXP names = Rf_getAttrib(description, R_NamesSymbol);
  if (TYPEOF(description) != VECSXP || TYPEOF(names) != STRSXP) return {};
  for (R_xlen_t i = 0; i < Rf_xlength(description); ++i) {
    if (std::string(CHAR(STRING_ELT(names, i))) != "roles") continue;
    SEXP roles = VECTOR_ELT(description, i);
    // Role k is matched to term k by position alone, so a vector of another length is refused and
    // not padded or cut.
    if (TYPEOF(roles) != STRSXP || static_cast<std::size_t>(Rf_xlength(roles)) != n_terms)
      bridge::fail("model description: roles must be a character vector with one entry per term");
    std::vector<std::string> out;
    for (R_xlen_t k = 0; k < Rf_xlength(roles); ++k) {
      // Without this test a missing role would be read as the text "NA".
      if (STRING_ELT(roles, k) == NA_STRING) bridge::fail("model description: roles must not be NA");
      out.emplace_back(CHAR(STRING_ELT(roles, k)));
    }
    return out;
  }
  return {};
}

// The positional preprocessing arguments as a description, checked in the
// routines' order (at least one event): events, times, names, covariates
// against terms, first measurements against the first event, windows.
Model_spec positional_preprocessing(arma::Mat<double>& events, const std::vector<std::string>& terms,
                                    const Rcpp::List& covariates, const std::vector<std::string>& transformations,
                                    unsigned int n_actors, bool display_progress, bool directed, bool durational,
                                    bool ignore_availability, const Rcpp::Nullable<Rcpp::NumericVector>& windows) {
  // Callers must have returned already when there are no events, because events(0, 0) is read
  // below.
  check_events(events, n_actors);
  check_preprocess_inputs(events, covariates, transformations, static_cast<SEXP>(windows));
  check_term_inputs(terms.size(), covariates, transformations);
  // events is a reference to the caller's matrix, so the sorted rows replace the caller's own, and
  // the caller goes on to replay those.
  events = sorted_events(std::move(events), n_actors);
  // Column 0 holds the event time, and after sorting row 0 has the earliest one. Before the sort
  // this could compare the covariates with a later event and let a late first measurement through.
  check_first_measurements(covariates, events(0, 0));
  Model_spec spec = positional_model(terms, covariates, transformations, n_actors, directed, durational,
                                     ignore_availability, window_list(windows));
  spec.display_progress = display_progress;
  return spec;
}

// The model is taken by value because the replay changes its state, and interval_table asks for a
// reset of the data context at the end. One template serves both model types, as it needs only
// what interval_table uses: preprocess and state.
template <class Model>
Rcpp::NumericMatrix table_of(Model model, double start_time, double closing_time) {
  Rcpp::NumericMatrix table;
  // The rows are written into storage that r_matrix_storage hands out for table, so table must
  // stay alive until the replay has returned. It starts empty, as the row count is known only
  // after the replay's counting pass.
  replay::interval_table(model, start_time, closing_time, r_matrix_storage(table));
  return table;
}

// Keeps the full width with zero rows: the fixed columns plus one per term, so 3 terms give
// n_fixed + 3 columns.
Rcpp::NumericMatrix no_rows(std::size_t n_terms) {
  return Rcpp::NumericMatrix(0, static_cast<int>(n_terms + interval_col::n_fixed));
}

// build_dem and build_rem return different types, so the choice has to be made here, before the
// template is called. The events must already be sorted: both callers do that first.
Rcpp::NumericMatrix spec_table(const Model_spec& spec, arma::Mat<double> events, double start_time,
                               double closing_time) {
  if (spec.durational) return table_of(build_dem(spec, std::move(events)), start_time, closing_time);
  return table_of(build_rem(spec, std::move(events)), start_time, closing_time);
}

// The groups' table as an R matrix with its column names, written in place.
Rcpp::NumericMatrix table_matrix(const Interval_groups& groups) {
  const std::vector<std::string> names = groups.column_names();
  // Only groups in use become rows, so this count and the one write_table follows have to agree.
  const std::size_t rows = groups.n_used_groups();
  // R matrix dimensions are ints. Testing before the casts below gives a clear message in place of
  // a count that no longer fits the type.
  if (rows > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    bridge::fail("The merged intervals have " + std::to_string(rows) +
                 " distinct keys, more rows than an R matrix can hold (2^31 - 1)");
  // Every cell is written: no zero fill first.
  Rcpp::NumericMatrix table(Rcpp::no_init(static_cast<int>(rows), static_cast<int>(names.size())));
  // The groups write straight into R's memory from the first cell on. The width was taken from the
  // names, so the number of names must equal the number of columns written.
  groups.write_table(table.begin());
  Rcpp::colnames(table) = Rcpp::wrap(names);
  return table;
}

// The aggregated replay as the routines return it: list("table" (with column
// names), "keys", "intervals" (merged), "unavailable_intervals",
// "unavailable_events", "bytes", "closing_time", "interval_log_terms").
Rcpp::List aggregation_list(const Aggregation& a) {
  // Counts such as keys and bytes are passed as doubles because R's own integers have 32 bits,
  // while a double holds whole numbers exactly up to 2^53.
  Rcpp::NumericMatrix table = table_matrix(a.groups);
  return Rcpp::List::create(
      Rcpp::Named("table") = table, Rcpp::Named("keys") = static_cast<double>(a.groups.n_used_groups()),
      Rcpp::Named("intervals") = a.groups.n_intervals(),
      Rcpp::Named("unavailable_intervals") = a.unavailable_intervals,
      Rcpp::Named("unavailable_events") = a.unavailable_events,
      Rcpp::Named("bytes") = static_cast<double>(a.bytes), Rcpp::Named("closing_time") = a.closing_time,
      Rcpp::Named("interval_log_terms") =
          Rcpp::NumericVector::create(a.interval_log_terms[0], a.interval_log_terms[1]));
}

// Aggregated counterpart of spec_table: it replays the events into merged groups and returns the R
// list. The events must arrive sorted, as there.
Rcpp::List spec_aggregated(const Model_spec& spec, arma::Mat<double> events, double start_time, double closing_time,
                           bool sender_effects, bool receiver_effects, bool shard) {
  const Key_parts parts{spec.durational, sender_effects, receiver_effects};
  // One lambda serves both models, since aggregation needs only the state. start_index turns the
  // start time into the first change point after it: with change points 1, 2 and 3 and a start of
  // 2 it gives index 2, so 1 and 2 lie before the start. A start time of 0 or less gives index 0.
  auto run = [&](Model_state& state) {
    return aggregation_list(
        aggregated(state, replay::start_index(state.changepoints, start_time), closing_time, parts, shard));
  };
  if (spec.durational) {
    // The model needs a name of its own because run takes the state by non-const reference, which
    // cannot bind to a temporary, and the state must live until the list has been made.
    DEM model = build_dem(spec, std::move(events));
    return run(model.state);
  }
  REM model = build_rem(spec, std::move(events));
  return run(model.state);
}

// Returns the term labels in term order. They go to no_events where the positional routine passes
// its term names, so the order has to be kept.
std::vector<std::string> labels(const Model_spec& spec) {
  std::vector<std::string> out;
  for (const Term_spec& term : spec.terms) out.push_back(term.label);
  return out;
}

// The positional routines of both models: no events give no rows.
Rcpp::NumericMatrix positional_table(arma::Mat<double> events, const std::vector<std::string>& terms,
                                     const Rcpp::List& covariates, const std::vector<std::string>& transformations,
                                     unsigned int n_actors, bool display_progress, bool directed, bool durational,
                                     bool ignore_availability, const Rcpp::Nullable<Rcpp::NumericVector>& windows,
                                     double start_time, double closing_time) {
  // This return comes first because the preprocessing reads the first event. It also means that
  // without events none of the other arguments are checked.
  if (events.n_rows == 0) return no_rows(terms.size());
  // events is changed by this call: it comes back sorted by reference and is moved on only
  // afterwards, so the two statements cannot trade places.
  const Model_spec spec = positional_preprocessing(events, terms, covariates, transformations, n_actors,
                                                   display_progress, directed, durational, ignore_availability,
                                                   windows);
  return spec_table(spec, std::move(events), start_time, closing_time);
}

Rcpp::List positional_aggregated(arma::Mat<double> events, const std::vector<std::string>& terms,
                                 const Rcpp::List& covariates, const std::vector<std::string>& transformations,
                                 unsigned int n_actors, bool display_progress, bool directed, bool durational,
                                 bool ignore_availability, const Rcpp::Nullable<Rcpp::NumericVector>& windows,
                                 double start_time, double closing_time, bool sender_effects, bool receiver_effects,
                                 bool shard) {
  // An empty aggregation goes through the same aggregation_list as a real one, so the R side gets
  // the same named elements with or without events. The term names and key parts are passed
  // because there is no spec yet to take them from.
  if (events.n_rows == 0)
    return aggregation_list(no_events(terms, Key_parts{durational, sender_effects, receiver_effects}));
  const Model_spec spec = positional_preprocessing(events, terms, covariates, transformations, n_actors,
                                                   display_progress, directed, durational, ignore_availability,
                                                   windows);
  return spec_aggregated(spec, std::move(events), start_time, closing_time, sender_effects, receiver_effects, shard);
}

// Window ids must be non-negative whole numbers (the expiry kind is 10 + id)
// and lengths finite and non-negative (an expiry before the clock would move
// time backwards).
void check_windows(const Rcpp::List& windows) {
  const SEXP names = Rf_getAttrib(windows, R_NamesSymbol);
  for (R_xlen_t i = 0; i < windows.size(); ++i) {
    // A list without names gives an empty id for its first element and so fails the test below,
    // while an empty list passes because the loop does not run.
    const std::string id = Rf_isNull(names) ? std::string() : std::string(CHAR(STRING_ELT(names, i)));
    // Six digits cap the id at 999999, so both the id and 10 + id fit in an int. Testing for
    // digits alone also refuses signs, blanks and decimal points: "12" passes, "-1" and "1.5" do
    // not.
    if (id.empty() || id.size() > 6 || id.find_first_not_of("0123456789") != std::string::npos)
      bridge::fail("windows: every element name must be a window id, a whole number >= 0 (element " +
                   std::to_string(i + 1) + ")");
    const SEXP w = windows[i];
    // A missing length is caught by the finiteness test, since NA is not finite. Zero is allowed
    // here, unlike in check_scoring_windows. The type and size tests come first so that Rf_asReal
    // does not quietly take the first of several values.
    if (!Rf_isNumeric(w) || Rf_length(w) != 1 || !std::isfinite(Rf_asReal(w)) || Rf_asReal(w) < 0)
      bridge::fail("windows: every window length must be one finite number >= 0 (element " + std::to_string(i + 1) +
                   ")");
  }
}

// The positional simulation arguments as a description, checked in the
// routines' order: duration, windows, covariates against terms, baseline
// change times (of the periods routines).
Model_spec positional_simulation(double duration, const Rcpp::List& windows, const std::vector<std::string>& terms,
                                 const Rcpp::List& covariates, const std::vector<std::string>& transformations,
                                 unsigned int n_actors, bool display_progress, bool directed, bool durational,
                                 bool ignore_availability, const arma::Col<double>* baseline_times) {
  // The order of these calls decides which message a user sees when several arguments are wrong.
  // They all run before positional_model, which relies on the covariate list and the
  // transformation names covering the terms.
  check_duration(duration);
  check_windows(windows);
  check_term_inputs(terms.size(), covariates, transformations);
  // A null pointer means the routine has no baseline periods; the check and the later copy into
  // the spec are then both skipped.
  if (baseline_times != nullptr) check_baseline_times(*baseline_times);
  // Simulation windows are a list with ids as names and lengths as values, the reverse of the
  // preprocessing vector, so they are read by arguments::window_lengths and not by window_list.
  Model_spec spec = positional_model(terms, covariates, transformations, n_actors, directed, durational,
                                     ignore_availability, arguments::window_lengths(windows));
  spec.display_progress = display_progress;
  if (baseline_times != nullptr) spec.baseline_times.assign(baseline_times->begin(), baseline_times->end());
  return spec;
}

// Rates as the simulation routines take them: no baseline offset.
Rate_parameters rates(arma::Col<double> beta_start, arma::Col<double> actor_start, arma::Col<double> beta_end,
                      arma::Col<double> actor_end) {
  // The four vectors have the same type, so a swapped pair would compile without complaint. The
  // order here is beta, actor, beta, actor, whereas the exported routines receive both betas
  // before both actor vectors. The two baseline vectors stay empty; the routines with periods fill
  // them in after this call.
  Rate_parameters r;
  r.beta_start = std::move(beta_start);
  r.actor_start = std::move(actor_start);
  r.beta_end = std::move(beta_end);
  r.actor_end = std::move(actor_end);
  return r;
}

Rcpp::List as_result_list(const Simulated_periods& run) {
  // The last element is the final state and the ones before it are the filed entries in order:
  // three filed entries give a list of four, with the state at index 3. With nothing filed, the
  // state is the only element.
  Rcpp::List out(run.filed.size() + 1);
  for (std::size_t k = 0; k < run.filed.size(); ++k) out[k] = Rcpp::wrap(run.filed[k]);
  out[run.filed.size()] = Rcpp::wrap(run.state);
  return out;
}

// The window list of the scoring routines: names are integer window ids,
// values single positive lengths.
void check_scoring_windows(const Rcpp::List& windows) {
  // An empty list has no names, so it has to return before the names are required.
  if (windows.size() == 0) return;
  if (Rf_isNull(windows.names())) bridge::fail("windows must be a named list: names are window ids");
  const std::vector<std::string> ids = Rcpp::as<std::vector<std::string>>(windows.names());
  for (R_xlen_t i = 0; i < windows.size(); ++i) {
    std::size_t used = 0;
    bool parsed = true;
    try {
      // stoi stops at the first character it cannot use and reports how many it took: "12" uses 2
      // of 2 and passes, "3abc" uses 1 of 4 and fails below. A name with no leading number, or one
      // too large for an int, throws instead, and the catch turns that into the same message.
      std::stoi(ids[i], &used);
    } catch (const std::exception&) {
      parsed = false;
    }
    if (!parsed || used != ids[i].size())
      bridge::fail("windows: the name \"" + ids[i] + "\" is not an integer window id");
    const SEXP length = windows[i];
    // Written as not greater than 0, so that NaN is refused together with zero and negative
    // lengths; the separate finiteness test is there for infinity.
    if (!Rf_isNumeric(length) || Rf_length(length) != 1 || !(Rf_asReal(length) > 0) ||
        !std::isfinite(Rf_asReal(length)))
      bridge::fail("windows: the length of window " + ids[i] + " must be one positive number");
  }
}

// NULL becomes an empty vector, the form in which a rates list from a description also holds a
// missing baseline. The constructor copies the numbers, so the result does not depend on the R
// vector afterwards.
arma::Col<double> baseline_values(const Rcpp::Nullable<Rcpp::NumericVector>& baseline) {
  if (baseline.isNull()) return arma::Col<double>();
  const Rcpp::NumericVector values(baseline.get());
  return arma::Col<double>(values.begin(), values.size());
}

// The rates as the positional scoring routines receive them, checked.
evaluation::Rates scoring_rates(const arma::Col<double>& beta_start, const arma::Col<double>& beta_end,
                                const arma::Col<double>& actor_start, const arma::Col<double>& actor_end,
                                const Rcpp::Nullable<Rcpp::NumericVector>& baseline_start,
                                const Rcpp::Nullable<Rcpp::NumericVector>& baseline_end, bool relational) {
  // The braces fill the fields by position, with beta_start followed by actor_start, while this
  // function's own parameters list both betas first. A relational model has no end process, so a
  // baseline_end given for one is replaced by an empty vector before the rates are checked.
  return evaluation::scored_rates(
      evaluation::Rates{beta_start, actor_start, beta_end, actor_end, baseline_values(baseline_start),
                        relational ? arma::Col<double>() : baseline_values(baseline_end)},
      relational);
}

// The scoring routines' positional arguments, checked in their order (terms
// against covariates, windows, test and training events, first
// measurements), read into a description and scored with
// evaluate(model, resumed_at) (evaluation.h: score_model).
void score_positional(const std::vector<std::string>& terms, const Rcpp::List& covariates,
                      const std::vector<std::string>& transformations, unsigned int n_actors, bool display_progress,
                      bool directed, bool ignore_availability, arma::Mat<double> train, const arma::Mat<double>& test,
                      bool relational, const Rcpp::List& windows,
                      const std::function<void(Model_state&, double)>& evaluate) {
  check_term_inputs(terms.size(), covariates, transformations);
  check_scoring_windows(windows);
  evaluation::check_test_events(test, n_actors);
  // A matrix with neither rows nor columns stands for no training data and skips the check, while
  // one with columns but no rows is still checked.
  if (train.n_rows > 0 || train.n_cols > 0) replay::check_events(train, n_actors);
  // The reference time is the earliest training event, or the earliest test event when there is no
  // training data: training times 4 and 2 with a test time of 7 give 2. The minimum is used
  // because the events have not been sorted here. With both matrices empty the check is skipped,
  // as there is no minimum to take.
  if (train.n_rows > 0 || test.n_rows > 0)
    check_first_measurements(covariates, train.n_rows > 0 ? train.col(0).min() : test.col(0).min());
  // The spec stores whether the model is durational, so the relational flag is negated here.
  Model_spec spec = positional_model(terms, covariates, transformations, n_actors, directed, !relational,
                                     ignore_availability, arguments::window_lengths(windows));
  spec.display_progress = display_progress;
  // train is moved, so nothing may read it after this call, while test is only borrowed and the
  // caller's callback reads it as well. The scores do not come back through this function:
  // evaluate returns nothing and has to store them in a variable of the caller.
  evaluation::score_model(spec, std::move(train), test, evaluate);
}

// Per distinct test time, list("observed" = ..., "predicted" = ...).
Rcpp::List ranking_list(const std::vector<evaluation::Ranking>& rankings) {
  Rcpp::List out(rankings.size());
  for (std::size_t i = 0; i < rankings.size(); ++i)
    out[i] = Rcpp::List::create(Rcpp::Named("observed") = rankings[i].observed,
                                Rcpp::Named("predicted") = rankings[i].predicted);
  return out;
}

// list(model = list(above, tied, loglik), reference = the same).
Rcpp::List held_out_list(const evaluation::Held_out_scores& scores) {
  // One lambda builds both halves, so model and reference have the same three elements and can be
  // compared one by one on the R side.
  const auto scored = [](const evaluation::Row_scores& s) {
    return Rcpp::List::create(Rcpp::Named("above") = Rcpp::wrap(s.above), Rcpp::Named("tied") = Rcpp::wrap(s.tied),
                              Rcpp::Named("loglik") = Rcpp::wrap(s.loglik));
  };
  return Rcpp::List::create(Rcpp::Named("model") = scored(scores.model),
                            Rcpp::Named("reference") = scored(scores.reference));
}

}  // namespace

Rcpp::NumericMatrix preprocess(arma::Mat<double> events, std::vector<std::string> terms, Rcpp::List covariates,
                               std::vector<std::string> transformations, unsigned int n_actors,
                               bool display_progress, bool directed, bool ignore_availability,
                               Rcpp::Nullable<Rcpp::NumericVector> windows, double start_time,
                               double closing_time) {
  // The literal true is the durational flag. It sits between directed and ignore_availability, all
  // three plain bools, so their order must follow the signature of positional_table.
  return positional_table(std::move(events), terms, covariates, transformations, n_actors, display_progress, directed,
                          true, ignore_availability, windows, start_time, closing_time);
}

Rcpp::NumericMatrix preprocess_rem(arma::Mat<double> events, std::vector<std::string> terms, Rcpp::List covariates,
                                   std::vector<std::string> transformations, unsigned int n_actors,
                                   bool display_progress, bool directed, Rcpp::Nullable<Rcpp::NumericVector> windows,
                                   double start_time, double closing_time) {
  // false and true are durational and ignore_availability: the relational routine has no
  // availability argument and always asks for it to be ignored.
  return positional_table(std::move(events), terms, covariates, transformations, n_actors, display_progress, directed,
                          false, true, windows, start_time, closing_time);
}

Rcpp::List preprocess_aggregated(arma::Mat<double> events, std::vector<std::string> terms, Rcpp::List covariates,
                                 std::vector<std::string> transformations, unsigned int n_actors,
                                 bool display_progress, bool directed, bool ignore_availability,
                                 Rcpp::Nullable<Rcpp::NumericVector> windows, double start_time,
                                 double closing_time, bool sender_effects, bool receiver_effects, bool shard) {
  // Differs from preprocess in passing on which actor effects belong to the key, and the shard
  // flag; the literal true again marks the durational model.
  return positional_aggregated(std::move(events), terms, covariates, transformations, n_actors, display_progress,
                               directed, true, ignore_availability, windows, start_time, closing_time, sender_effects,
                               receiver_effects, shard);
}

Rcpp::List preprocess_rem_aggregated(arma::Mat<double> events, std::vector<std::string> terms,
                                     Rcpp::List covariates, std::vector<std::string> transformations,
                                     unsigned int n_actors, bool display_progress, bool directed,
                                     Rcpp::Nullable<Rcpp::NumericVector> windows, double start_time,
                                     double closing_time, bool sender_effects, bool receiver_effects, bool shard) {
  // As in preprocess_rem, the pair false, true selects the relational model and ignores
  // availability.
  return positional_aggregated(std::move(events), terms, covariates, transformations, n_actors, display_progress,
                               directed, false, true, windows, start_time, closing_time, sender_effects,
                               receiver_effects, shard);
}

Rcpp::NumericMatrix model_table(SEXP description, arma::Mat<double> events, double start_time, double closing_time,
                                bool display_progress) {
  // The description is read before the events are looked at, so a faulty one fails even without
  // events, and the empty table can take its width from the terms. keep_attributes is left at its
  // default, so actor attributes arrive here as matrices.
  Model_spec spec = read_description(description);
  spec.display_progress = display_progress;
  if (events.n_rows == 0) return no_rows(spec.terms.size());
  // read_description knows nothing of the events, so they are sorted here; spec_table expects them
  // in order.
  return spec_table(spec, sorted_events(std::move(events), spec.n_actors), start_time, closing_time);
}

Rcpp::List model_aggregated(SEXP description, arma::Mat<double> events, double start_time, double closing_time,
                            bool sender_effects, bool receiver_effects, bool shard, bool display_progress) {
  Model_spec spec = read_description(description);
  spec.display_progress = display_progress;
  // The empty result needs the term labels and whether the model is durational, and both come from
  // the description, which is why it is read first.
  if (events.n_rows == 0)
    return aggregation_list(no_events(labels(spec), Key_parts{spec.durational, sender_effects, receiver_effects}));
  return spec_aggregated(spec, sorted_events(std::move(events), spec.n_actors), start_time, closing_time,
                         sender_effects, receiver_effects, shard);
}

Rcpp::NumericMatrix add_aggregated_rows(const Rcpp::List& tables, const std::vector<std::string>& key_names) {
  std::vector<Table_view> views;
  for (R_xlen_t t = 0; t < tables.size(); ++t) {
    SEXP table = tables[t];
    // A table that is not a matrix of doubles, integer matrices included, becomes a null view of
    // size 0 x 0. It is not dropped, so view t still stands for table t.
    const bool numeric_matrix = Rf_isMatrix(table) && TYPEOF(table) == REALSXP;
    views.push_back({numeric_matrix ? REAL(table) : nullptr,
                     numeric_matrix ? static_cast<std::size_t>(Rf_nrows(table)) : 0,
                     numeric_matrix ? static_cast<std::size_t>(Rf_ncols(table)) : 0});
  }
  // The views only point into R's memory and own nothing, so the tables must stay alive until
  // added_rows has returned. The sum is written out by the same function as a fresh aggregation
  // and so gets its column names the same way.
  return table_matrix(added_rows(views, key_names));
}

arma::Mat<double> simulate_from_empty(std::vector<std::string> terms, Rcpp::List covariates,
                                      std::vector<std::string> transformations, unsigned int n_actors,
                                      bool display_progress, bool directed, arma::Col<double> beta_start,
                                      arma::Col<double> beta_end, arma::Col<double> actor_start,
                                      arma::Col<double> actor_end, unsigned int n_events, double duration,
                                      unsigned int cap, bool ignore_availability, Rcpp::List windows,
                                      unsigned int seed) {
  // The spec is built and the arguments are checked before the rates are moved in. The trailing
  // nullptr says that this routine has no baseline change times.
  Model_spec spec = positional_simulation(duration, windows, terms, covariates, transformations, n_actors,
                                          display_progress, directed, true, ignore_availability, nullptr);
  // The arguments are put into the order rates expects, which differs from the order in which this
  // routine receives them.
  spec.rates = rates(std::move(beta_start), std::move(actor_start), std::move(beta_end), std::move(actor_end));
  // simulate_model takes the duration before the cap, while simulate_model_periods takes the cap
  // first. Numbers convert silently between the two types, so a swap would compile and change the
  // run.
  return simulate_model(spec, n_events, duration, cap, seed);
}

Rcpp::List simulate_from_empty_timevarying(std::vector<std::string> terms, Rcpp::List covariates,
                                           std::vector<std::string> transformations, unsigned int n_actors,
                                           bool display_progress, bool directed, arma::Col<double> beta_start,
                                           arma::Col<double> beta_end, arma::Col<double> actor_start,
                                           arma::Col<double> actor_end, arma::Col<double> baseline_times,
                                           arma::Col<double> baseline_start, arma::Col<double> baseline_end,
                                           bool ignore_availability, unsigned int n_events, unsigned int cap,
                                           double duration, Rcpp::List windows, unsigned int seed) {
  // Passing the address has the change times checked along with the other arguments and copied
  // into the spec, so only the baseline values remain to be set below.
  Model_spec spec = positional_simulation(duration, windows, terms, covariates, transformations, n_actors,
                                          display_progress, directed, true, ignore_availability, &baseline_times);
  spec.rates = rates(std::move(beta_start), std::move(actor_start), std::move(beta_end), std::move(actor_end));
  // These must follow the assignment of spec.rates, which replaces the whole structure and would
  // wipe them out.
  spec.rates.baseline_start = std::move(baseline_start);
  spec.rates.baseline_end = std::move(baseline_end);
  // The cap comes before the duration here, the other way round from simulate_model.
  // as_result_list then puts the final state behind the filed entries.
  return as_result_list(simulate_model_periods(spec, n_events, cap, duration, seed));
}

arma::Mat<double> rem_simulate_from_empty(std::vector<std::string> terms, Rcpp::List covariates,
                                          std::vector<std::string> transformations, unsigned int n_actors,
                                          bool display_progress, bool directed, arma::Col<double> beta,
                                          arma::Col<double> actor_effects, unsigned int n_events, double duration,
                                          unsigned int cap, arma::Col<double> block_labels, Rcpp::List windows,
                                          unsigned int seed) {
  Model_spec spec = positional_simulation(duration, windows, terms, covariates, transformations, n_actors,
                                          display_progress, directed, false, true, nullptr);
  // A relational model has no end process, so its single beta and actor vectors fill the start
  // slots and the end slots stay empty.
  spec.rates = rates(std::move(beta), std::move(actor_effects), {}, {});
  // A vector of length 0 or 1 counts as no block labels, and the spec then keeps its own default.
  if (block_labels.n_elem > 1) spec.block_labels = std::move(block_labels);
  return simulate_model(spec, n_events, duration, cap, seed);
}

Rcpp::List rem_simulate_from_empty_timevarying(unsigned int n_actors, arma::Col<double> beta,
                                               arma::Col<double> actor_effects, arma::Col<double> baseline,
                                               unsigned int n_events, unsigned int cap, double duration,
                                               arma::Col<double> baseline_times,
                                               std::vector<std::string> transformations,
                                               std::vector<std::string> terms, bool display_progress,
                                               bool directed, Rcpp::List covariates, unsigned int seed,
                                               arma::Col<double> block_labels, Rcpp::List windows) {
  // This routine takes its parameters in an order of its own, starting with n_actors, so the
  // arguments here have to be matched by name and not by position.
  Model_spec spec = positional_simulation(duration, windows, terms, covariates, transformations, n_actors,
                                          display_progress, directed, false, true, &baseline_times);
  spec.rates = rates(std::move(beta), std::move(actor_effects), {}, {});
  // Only the start baseline is set, in line with the empty end rates, and it has to come after
  // spec.rates has been assigned.
  spec.rates.baseline_start = std::move(baseline);
  if (block_labels.n_elem > 1) spec.block_labels = std::move(block_labels);
  return as_result_list(simulate_model_periods(spec, n_events, cap, duration, seed));
}

arma::Mat<double> model_simulate(SEXP description, unsigned int n_events, double duration, unsigned int cap,
                                 unsigned int seed, bool display_progress) {
  Model_spec spec = read_description(description);
  spec.display_progress = display_progress;
  // Models the streaming fit takes are drawn on its sparse network.
  Sparse_plan plan;
  // sparse_plan answers whether the model fits the sparse simulator and fills plan on the way, so
  // plan is used only when the answer is true. covariate_roles runs before that answer, so a roles
  // element of the wrong length fails the call even for a model that would go to simulate_model.
  if (sparse_plan(spec, covariate_roles(description, spec.terms.size()), plan))
    return simulate_sparse(plan, n_events, duration, cap, seed);
  return simulate_model(spec, n_events, duration, cap, seed);
}

Rcpp::List get_probabilities_per_test_event(std::vector<std::string> terms, Rcpp::List covariates,
                                            std::vector<std::string> transformations, unsigned int n_actors,
                                            bool display_progress, bool directed, arma::Col<double> beta_start,
                                            arma::Col<double> beta_end, arma::Col<double> actor_start,
                                            arma::Col<double> actor_end, bool ignore_availability,
                                            arma::Mat<double> train, arma::Mat<double> test, unsigned int extra,
                                            bool relational, Rcpp::List windows,
                                            Rcpp::Nullable<Rcpp::NumericVector> baseline_start,
                                            Rcpp::Nullable<Rcpp::NumericVector> baseline_end) {
  // The rates are checked before everything else, so wrong rates are reported ahead of wrong
  // terms, windows or events.
  const evaluation::Rates rates =
      scoring_rates(beta_start, beta_end, actor_start, actor_end, baseline_start, baseline_end, relational);
  std::vector<evaluation::Ranking> rankings;
  // The same test matrix is used twice: score_positional checks it and passes it on for scoring,
  // and the callback ranks against it. It is therefore not moved, unlike train.
  score_positional(terms, covariates, transformations, n_actors, display_progress, directed, ignore_availability,
                   std::move(train), test, relational, windows, [&](Model_state& model, double resumed_at) {
                     // The callback returns nothing, so the rankings leave through the variable
                     // captured by reference, which has to be declared outside.
                     rankings = evaluation::predictions(model, test, rates, extra, resumed_at);
                   });
  return ranking_list(rankings);
}

arma::Col<double> get_oos_likelihood_cpp(std::vector<std::string> terms, Rcpp::List covariates,
                                         std::vector<std::string> transformations, unsigned int n_actors,
                                         bool display_progress, bool directed, arma::Col<double> beta_start,
                                         arma::Col<double> beta_end, arma::Col<double> actor_start,
                                         arma::Col<double> actor_end, bool ignore_availability,
                                         arma::Mat<double> train, arma::Mat<double> test, bool relational,
                                         Rcpp::List windows, Rcpp::Nullable<Rcpp::NumericVector> baseline_start,
                                         Rcpp::Nullable<Rcpp::NumericVector> baseline_end) {
  // Same steps as get_probabilities_per_test_event, with the rates checked first; only the
  // callback and the type of the result differ.
  const evaluation::Rates rates =
      scoring_rates(beta_start, beta_end, actor_start, actor_end, baseline_start, baseline_end, relational);
  arma::Col<double> loglik;
  score_positional(terms, covariates, transformations, n_actors, display_progress, directed, ignore_availability,
                   std::move(train), test, relational, windows, [&](Model_state& model, double resumed_at) {
                     loglik = evaluation::oos_likelihood(model, test, rates, resumed_at);
                   });
  return loglik;
}

SEXP model_scores(SEXP description, arma::Mat<double> train, arma::Mat<double> test, const std::string& what,
                  unsigned int extra, SEXP reference, bool display_progress) {
  Model_spec spec = read_description(description);
  spec.display_progress = display_progress;
  // The description says rem or dem, whereas the scoring functions ask for the relational flag, so
  // the two are opposites here too.
  const bool relational = !spec.durational;
  // The rates come from the description and may be empty when it has none; scored_rates gets them
  // in either case, before a scoring path is chosen.
  const evaluation::Rates rates = evaluation::scored_rates(spec.rates, relational);
  // Models the streaming fit takes are scored on the sparse state, others on the score board.
  if (what == "rank") {
    std::vector<evaluation::Ranking> rankings;
    // The sparse function returns false when it does not take the model, and only then does the
    // score board run. It must leave train as it was, because the fallback still needs it; train
    // is moved only there, as its last use. Both paths write to the same rankings, so the
    // conversion below does not depend on which one ran.
    if (!evaluation::sparse_predictions(spec, train, test, rates, extra, rankings))
      evaluation::score_model(spec, std::move(train), test, [&](Model_state& model, double at) {
        rankings = evaluation::predictions(model, test, rates, extra, at);
      });
    return ranking_list(rankings);
  }
  if (what == "loglik") {
    arma::Col<double> loglik;
    // The same two-step choice as for the ranks, with the likelihoods going into the captured
    // loglik.
    if (!evaluation::sparse_oos_likelihood(spec, train, test, rates, loglik))
      evaluation::score_model(spec, std::move(train), test, [&](Model_state& model, double at) {
        loglik = evaluation::oos_likelihood(model, test, rates, at);
      });
    return Rcpp::wrap(loglik);
  }
  // The accepted values "rank" and "loglik" have returned by now, so whatever is not "both" is
  // unknown. This test runs only after the description has been read and its rates checked, so
  // their errors are reported first.
  if (what != "both") bridge::fail("what must be one of \"rank\", \"loglik\" or \"both\"");
  // The reference rates are read only for "both"; in the other two cases the argument is ignored,
  // even when it is malformed. They pass through the same scored_rates with the same flag as the
  // model's own rates, and a NULL reference becomes empty rates first.
  const evaluation::Rates reference_rates = evaluation::scored_rates(read_rate_list(reference), relational);
  evaluation::Held_out_scores scores;
  // Model and reference are scored in one call, so the events are replayed once for both sets of
  // rates and not once for each.
  if (!evaluation::sparse_held_out(spec, train, test, rates, reference_rates, scores))
    evaluation::score_model(spec, std::move(train), test, [&](Model_state& model, double at) {
      scores = evaluation::held_out(model, test, rates, reference_rates, at);
    });
  return held_out_list(scores);
}
