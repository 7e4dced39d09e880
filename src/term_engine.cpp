// term_engine: name resolution, the event and time drivers, transformations.
#include "term_engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "data_context.h"
#include "dyad_columns.h"
#include "r_bridge.h"
#include "term_names.h"
#include "terms_closure.h"
#include "terms_degree.h"
#include "terms_dyadic.h"

namespace {

// Declarations of the built-in families: the history the raw value is read
// from (events so far, or a window; or the interactions in progress), its
// rule and shared-partner kind, whether the transformation applies and
// whether the value moves with elapsed time.
constexpr Term_declaration on_events(Raw_rule rule, Shared_kind kind = Shared_kind::OSP) {
  // The braces fill Term_declaration by position: not ongoing, the rule, the kind, transformed, no
  // elapsed-time calls. The kind may be left at its default for most rules, as
  // get_raw_statistic_value looks at it only for common_partner and triangle.
  return {false, rule, kind, true, false};
}
// Differs from on_events only in the first field, which makes the interactions in progress the
// source of the raw value, so a start raises it and an end lowers it again.
constexpr Term_declaration on_ongoing(Raw_rule rule, Shared_kind kind = Shared_kind::OSP) {
  return {true, rule, kind, true, false};
}
// Interaction duration: the stored value, moved by time calls.
constexpr Term_declaration duration_term{true, Raw_rule::stored, Shared_kind::OSP, true, true};
// Participation shifts: 0/1 indicators against the last event, written as they are.
constexpr Term_declaration indicator(Raw_rule shift) { return {false, shift, Shared_kind::OSP, false, false}; }

// One catalogue row, handed field by field to Registry::add.
struct Builtin_term {
  const char* name;
  Term_fn function;
  Term_declaration declaration;
};

}  // namespace

// Several names may share one function and rule, as "inertia" and "number_interaction" do; each is
// still an entry of its own, so a change to one alias has to be repeated in the other.
void register_builtin_terms() {
  using R = Raw_rule;
  using K = Shared_kind;
  // The declaration decides what get_raw_statistic_value recomputes for a term, so it has to
  // describe the same quantity the function beside it keeps up to date. A mismatch would show when
  // a "bin" value goes down, because that step compares the recomputed value with zero.
  const Builtin_term catalogue[] = {
      {"dyadic_cov", stat_dyadic_cov, on_events(R::stored)},
      {"Intercept", stat_intercept, on_events(R::stored)},
      {"intercept", stat_intercept, on_events(R::stored)},
      {"general_degree_out_sender", stat_general_degree_out_sender, on_events(R::degree_out_sender)},
      {"degree_out_sender", stat_general_degree_out_sender, on_events(R::degree_out_sender)},
      {"general_degree_out_receiver", stat_general_degree_out_receiver, on_events(R::degree_out_receiver)},
      {"degree_out_receiver", stat_general_degree_out_receiver, on_events(R::degree_out_receiver)},
      {"general_degree_in_sender", stat_general_degree_in_sender, on_events(R::degree_in_sender)},
      {"degree_in_sender", stat_general_degree_in_sender, on_events(R::degree_in_sender)},
      {"general_degree_in_receiver", stat_general_degree_in_receiver, on_events(R::degree_in_receiver)},
      {"degree_in_receiver", stat_general_degree_in_receiver, on_events(R::degree_in_receiver)},
      {"general_degree_sum", stat_general_degree_sum, on_events(R::degree_sum)},
      {"degree_sum", stat_general_degree_sum, on_events(R::degree_sum)},
      {"general_degree_absdiff", stat_general_degree_absdiff, on_events(R::degree_absdiff)},
      {"degree_absdiff", stat_general_degree_absdiff, on_events(R::degree_absdiff)},
      {"general_count_out_sender", stat_general_count_out_sender, on_events(R::count_out_sender)},
      {"general_count_out_receiver", stat_general_count_out_receiver, on_events(R::count_out_receiver)},
      {"general_count_in_sender", stat_general_count_in_sender, on_events(R::count_in_sender)},
      {"general_count_in_receiver", stat_general_count_in_receiver, on_events(R::count_in_receiver)},
      {"general_count_sum", stat_general_count_sum, on_events(R::count_sum)},
      {"general_count_absdiff", stat_general_count_absdiff, on_events(R::count_absdiff)},
      {"current_degree_out_sender", stat_current_degree_out_sender, on_ongoing(R::degree_out_sender)},
      {"current_degree_out_receiver", stat_current_degree_out_receiver, on_ongoing(R::degree_out_receiver)},
      {"current_degree_in_sender", stat_current_degree_in_sender, on_ongoing(R::degree_in_sender)},
      {"current_degree_in_receiver", stat_current_degree_in_receiver, on_ongoing(R::degree_in_receiver)},
      {"current_count_out_sender", stat_current_count_out_sender, on_ongoing(R::count_out_sender)},
      {"current_count_out_receiver", stat_current_count_out_receiver, on_ongoing(R::count_out_receiver)},
      {"current_count_in_sender", stat_current_count_in_sender, on_ongoing(R::count_in_sender)},
      {"current_count_in_receiver", stat_current_count_in_receiver, on_ongoing(R::count_in_receiver)},
      {"current_degree_sum", stat_current_degree_sum, on_ongoing(R::degree_sum)},
      {"current_count_sum", stat_current_count_sum, on_ongoing(R::count_sum)},
      {"current_degree_absdiff", stat_current_degree_absdiff, on_ongoing(R::degree_absdiff)},
      {"current_count_absdiff", stat_current_count_absdiff, on_ongoing(R::count_absdiff)},
      {"current_common_partner", stat_current_common_partner, on_ongoing(R::common_partner)},
      {"general_common_partner", stat_general_common_partner, on_events(R::common_partner)},
      {"current_common_partner_OSP", stat_current_common_partner_OSP, on_ongoing(R::common_partner, K::OSP)},
      {"general_common_partner_OSP", stat_general_common_partner_OSP, on_events(R::common_partner, K::OSP)},
      {"current_triangle_OSP", stat_current_triangle_OSP, on_ongoing(R::triangle, K::OSP)},
      {"general_triangle_OSP", stat_general_triangle_OSP, on_events(R::triangle, K::OSP)},
      {"current_common_partner_ISP", stat_current_common_partner_ISP, on_ongoing(R::common_partner, K::ISP)},
      {"general_common_partner_ISP", stat_general_common_partner_ISP, on_events(R::common_partner, K::ISP)},
      {"current_triangle_ISP", stat_current_triangle_ISP, on_ongoing(R::triangle, K::ISP)},
      {"general_triangle_ISP", stat_general_triangle_ISP, on_events(R::triangle, K::ISP)},
      {"current_common_partner_OTP", stat_current_common_partner_OTP, on_ongoing(R::common_partner, K::OTP)},
      {"general_common_partner_OTP", stat_general_common_partner_OTP, on_events(R::common_partner, K::OTP)},
      {"current_triangle_OTP", stat_current_triangle_OTP, on_ongoing(R::triangle, K::OTP)},
      {"general_triangle_OTP", stat_general_triangle_OTP, on_events(R::triangle, K::OTP)},
      {"current_common_partner_ITP", stat_current_common_partner_ITP, on_ongoing(R::common_partner, K::ITP)},
      {"general_common_partner_ITP", stat_general_common_partner_ITP, on_events(R::common_partner, K::ITP)},
      {"current_triangle_ITP", stat_current_triangle_ITP, on_ongoing(R::triangle, K::ITP)},
      {"general_triangle_ITP", stat_general_triangle_ITP, on_events(R::triangle, K::ITP)},
      {"current_triangle", stat_current_triangle, on_ongoing(R::triangle)},
      {"general_triangle", stat_general_triangle, on_events(R::triangle)},
      {"current_interaction", stat_current_interaction, duration_term},
      {"number_interaction", stat_number_interaction, on_events(R::count)},
      {"inertia", stat_number_interaction, on_events(R::count)},
      {"reciprocity", stat_reciprocity, on_events(R::reverse_count)},
      {"psABBA", stat_psABBA, indicator(R::shift_BA)},
      {"psABBY", stat_psABBY, indicator(R::shift_BY)},
      {"psABAY", stat_psABAY, indicator(R::shift_AY)},
      {"psABXA", stat_psABXA, indicator(R::shift_XA)},
      {"psABXB", stat_psABXB, indicator(R::shift_XB)},
      {"psABXY", stat_psABXY, indicator(R::shift_XY)},
  };
  auto& registry = dyadix::Registry::instance();
  for (const Builtin_term& entry : catalogue)
    if (!registry.add(entry.name, entry.function, entry.declaration))
      bridge::print_err(std::string("Duplicate term name '") + entry.name + "' ignored.\n");
}

namespace {

// The built-in catalogue is registered once, when the library is loaded.
const bool builtin_terms_registered = (register_builtin_terms(), true);

}  // namespace

// For s = 3 and scale 0 the results are log 1.386, bin 1, sig 3 / (3 + 1) = 0.75 and recip 0.25. A
// raw 0 gives 0 everywhere except under recip, where it gives 1. The default branch serves both
// identity and none.
double transform_value(double s, Transformation transformation, double scale) {
  switch (transformation) {
    case Transformation::log: return std::log1p(s);
    case Transformation::bin: return s > 0 ? 1.0 : 0.0;
    case Transformation::sig: return s / (s + (scale == 0 ? 1.0 : scale));
    case Transformation::recip: return 1.0 / (1.0 + s);
    default: return s;
  }
}

void sort_distinct_rows(std::vector<unsigned int>& rows) {
  // A radix sort by one byte at a time, over the bytes the largest row needs,
  // then one pass that drops repetitions.
  if (rows.size() < 64) {
    // Short lists go to the comparison sort, which spares them the 257 counters that each radix
    // pass has to clear and sum.
    std::sort(rows.begin(), rows.end());
  } else {
    // At least 64 rows are present here, so max_element has something to point at. The largest row
    // limits the passes: 70000 still has bits left after shifts of 8 and 16 but none after 24, so
    // three passes run. If every row is 0 no pass runs, and none is needed.
    const unsigned int largest = *std::max_element(rows.begin(), rows.end());
    std::vector<unsigned int> sorted(rows.size());
    // The test on shift comes first because shifting a 32-bit value by 32 is undefined; it stops
    // the loop after the fourth byte.
    for (unsigned int shift = 0; shift < 32 && (largest >> shift) != 0; shift += 8) {
      std::array<std::size_t, 257> next{};
      // Counts are stored one slot above their byte value, hence 257 slots. After the running sum
      // below, next[b] is the number of rows with a smaller byte, which is the first output
      // position for byte b.
      for (const unsigned int row : rows) ++next[((row >> shift) & 255) + 1];
      for (std::size_t b = 1; b < next.size(); ++b) next[b] += next[b - 1];
      // Rows are placed in their current order, which keeps the pass stable: rows equal in this
      // byte stay sorted by the lower bytes of earlier passes. Scanning in any other order would
      // break the final result.
      for (const unsigned int row : rows) sorted[next[(row >> shift) & 255]++] = row;
      rows.swap(sorted);
    }
  }
  // std::unique removes only neighbouring repetitions, so it relies on the sort above.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
}

std::vector<Term_call> change_statistics_generate(std::vector<std::string> term_names) {
  std::vector<Term_call> functions;
  functions.reserve(term_names.size());
  // Only the function of each resolved record is kept; the rest of the record is dropped here,
  // while the drivers read it from data.terms.
  for (const Term_record& record : resolve_term_records(terms_from_names(term_names), {}))
    functions.push_back(record.function);
  return functions;
}

std::vector<Transformation> term_transformations(const Data_DEM& data, const std::vector<std::string>& names) {
  // Everything starts as identity and is replaced only for terms declared transformed. A
  // participation shift therefore stays a plain 0/1 indicator even if the model names "log" for
  // it.
  std::vector<Transformation> out(data.terms.size(), Transformation::identity);
  for (std::size_t k = 0; k < out.size() && k < names.size(); ++k)
    if (data.terms[k].transformed) out[k] = transformation_from_name(names[k]);
  return out;
}

// Position k ties together functions, parameter_matrices, transformations, data.terms and the
// table column dyad_col::term(k), so all of them must follow the same term order. The at() calls
// throw when one of the lists is shorter than functions.
arma::Col<unsigned int> compute_changes(unsigned int sender, unsigned int receiver, unsigned int time_index,
                                        unsigned int event_kind, Data_DEM& data,
                                        std::vector<arma::Mat<double>>& parameter_matrices,
                                        const std::vector<Transformation>& transformations,
                                        const std::vector<Term_call>& functions, bool skip_involved) {
  Current_Stat& current = data.current;
  std::vector<unsigned int> touched;
  // The event's own dyad is reported even when no term moves on it.
  touched.push_back(current.find_from_to(sender, receiver));
  current.set_event(sender, receiver);
  for (unsigned int k = 0; k < functions.size(); ++k) {
    // Kinds from kind_window up report an event leaving a window, so terms that expiries cannot
    // reach are skipped and keep their column as it is.
    if (event_kind >= kind_window && !data.terms.at(k).reached_by_expiries()) continue;
    const arma::Col<unsigned int> rows =
        functions[k](data, parameter_matrices.at(k), sender, receiver, time_index, dyad_col::term(k),
                     transformations.at(k), event_kind);
    touched.insert(touched.end(), rows.begin(), rows.end());
  }
  if (!skip_involved) {
    // Actors are numbered from 1 while rows_involved is indexed from 0. Rows of both actors are
    // added whether or not a term changed them, so the result can hold more rows than the terms
    // returned.
    const arma::Col<unsigned int>& of_sender = current.rows_involved[sender - 1];
    const arma::Col<unsigned int>& of_receiver = current.rows_involved[receiver - 1];
    touched.insert(touched.end(), of_sender.begin(), of_sender.end());
    touched.insert(touched.end(), of_receiver.begin(), of_receiver.end());
  }
  // The last pair is replaced only after all terms have run, so during the loop above data still
  // holds the pair of the previous start. Moving this up would let a term compare the new event
  // with itself. Ends, cuts and expiries leave the pair alone.
  if (event_kind == kind_start) {
    data.last_sender = sender;
    data.last_receiver = receiver;
  }
  // Terms and actor lists overlap freely, and this is where each row is reduced to one entry.
  sort_distinct_rows(touched);
  return arma::Col<unsigned int>(touched);
}

arma::Col<unsigned int> advance_delta_time(Data_DEM& data, unsigned int time_index,
                                           std::vector<arma::Mat<double>>& parameter_matrices,
                                           const std::vector<Transformation>& transformations,
                                           const std::vector<Term_call>& functions) {
  // Actors count from 1, so 0 stands for no actor and marks a time call, which otherwise carries
  // kind_start like an event. It is a variable because TERM_PARAMS takes the actors by non-const
  // reference. Unlike compute_changes, this driver leaves the current event and the last pair
  // untouched.
  unsigned int no_actor = 0;
  std::vector<unsigned int> touched;
  for (unsigned int k = 0; k < functions.size(); ++k) {
    const arma::Col<unsigned int> rows = functions[k](data, parameter_matrices.at(k), no_actor, no_actor,
                                                      time_index, dyad_col::term(k), transformations.at(k), kind_start);
    touched.insert(touched.end(), rows.begin(), rows.end());
  }
  sort_distinct_rows(touched);
  return arma::Col<unsigned int>(touched);
}

// Resolves the name once and forwards. An unrecognised name becomes none, and the update then
// changes nothing.
void apply_update(Data_DEM& data, const arma::Col<unsigned int>& rows, unsigned int column, double delta,
                  std::string transformation_name, arma::Mat<double>& parameter_matrix) {
  apply_update(data, rows, column, delta, transformation_from_name(transformation_name), parameter_matrix);
}

// Each case computes f(s + delta) from the stored f(s), mostly without knowing s. A row listed
// twice is moved twice, so callers pass each row once per change.
void apply_update(Data_DEM& data, const arma::Col<unsigned int>& rows, unsigned int column, double delta,
                  Transformation transformation, const arma::Mat<double>& parameter_matrix) {
  if (rows.is_empty() || transformation == Transformation::none) return;
  arma::Mat<double>& table = data.current.data;
  // The column and every row are checked before the first write, so a bad index is reported while
  // the table is still unchanged.
  if (column >= table.n_cols) bridge::fail("Term column " + std::to_string(column) + " is outside the dyad table");
  for (const unsigned int row : rows)
    if (row >= table.n_rows) bridge::fail("Dyad row " + std::to_string(row) + " is outside the dyad table");
  double* v = table.colptr(column);
  switch (transformation) {
    case Transformation::identity:
      for (const unsigned int row : rows) v[row] += delta;
      break;
    case Transformation::bin:
      // Any step up makes the indicator 1 without a look at the raw value.
      if (delta >= 0) {
        for (const unsigned int row : rows) v[row] = 1;
      } else {
        // A stored 1 does not tell how large the raw value is, so it is recomputed from the
        // history, which must still contain the event being removed. Raw 2 with delta -1 leaves 1
        // and the indicator stays; raw 1 leaves 0 and clears it.
        for (const unsigned int row : rows)
          if (get_raw_statistic_value(data, row, column) + delta <= 0) v[row] = 0;
      }
      break;
    case Transformation::log:
      for (const unsigned int row : rows) {
        // With m = log(1 + s), the new value log(1 + s + delta) equals m + log1p(delta * exp(-m)).
        // For s = 1 and delta = 1, m is 0.693 and y is 0.5, giving 1.099 = log 3. A negative
        // stored value is taken as 0 first.
        const double m = std::max(v[row], 0.0);
        const double y = delta * std::exp(-m);
        // Here 1 + s + delta is zero or less and has no finite logarithm, so log1p is not called.
        if (y <= -1) {
          v[row] = -std::numeric_limits<double>::infinity();
        } else {
          const double updated = m + std::log1p(y);
          // Returning to raw 0 can leave a tiny negative rounding residue, which is set to exactly
          // 0. Larger negative results are kept.
          v[row] = (updated > -1e-12 && updated < 0) ? 0 : updated;
        }
      }
      break;
    case Transformation::sig: {
      // The scale c sits in element (0,0); an empty matrix or a 0 there means 1, as in
      // transform_value.
      const double c = (!parameter_matrix.is_empty() && parameter_matrix(0, 0) != 0) ? parameter_matrix(0, 0) : 1;
      // Since 1 - v is c / (s + c), this works out to (s + delta) / (s + delta + c). With c = 1, s
      // = 1 and delta = 1, v goes from 0.5 to 1 / 1.5 = 2/3.
      for (const unsigned int row : rows)
        v[row] = (v[row] * c + (1 - v[row]) * delta) / ((1 - v[row]) * delta + c);
      break;
    }
    case Transformation::recip:
      // 1 / v is 1 + s, so adding delta to it and inverting gives the new value: 0.5 with delta 1
      // becomes 1/3. A stored 0 cannot be inverted and is treated as raw 0.
      for (const unsigned int row : rows) v[row] = v[row] != 0 ? 1 / (1 / v[row] + delta) : 1 / (1 + delta);
      break;
    case Transformation::none:
      break;
  }
}

// Splitting one row's change over several entries would fail for "bin": two steps of -1 on raw 2
// would each recompute 2 from the unchanged history, and the indicator would stay 1.
void apply_net_updates(Data_DEM& data, const std::vector<std::pair<unsigned int, double>>& steps,
                       unsigned int column, Transformation transformation, const arma::Mat<double>& parameter_matrix) {
  // A term's rows take only a few distinct steps: one update per step value.
  std::vector<double> deltas;
  // sizes[g] counts the rows whose step is deltas[g], so each row list can be allocated at its
  // exact length. Steps (4, 1), (9, -1), (2, 1) give deltas {1, -1} and sizes {2, 1}.
  std::vector<arma::uword> sizes;
  for (const auto& step : steps) {
    // Zero steps must be dropped here, because apply_update with "bin" writes 1 for any delta that
    // is not negative.
    if (step.second == 0) continue;
    const auto at = std::find(deltas.begin(), deltas.end(), step.second);
    if (at == deltas.end()) {
      deltas.push_back(step.second);
      sizes.push_back(1);
    } else {
      ++sizes[at - deltas.begin()];
    }
  }
  // Each group is collected by another pass over all steps, so the cost grows with the number of
  // distinct step values. In the example above, rows {4, 2} are updated first and then {9}.
  for (std::size_t g = 0; g < deltas.size(); ++g) {
    arma::Col<unsigned int> rows(sizes[g]);
    arma::uword i = 0;
    for (const auto& step : steps)
      if (step.second == deltas[g]) rows[i++] = step.first;
    apply_update(data, rows, column, deltas[g], transformation, parameter_matrix);
  }
}

arma::Mat<double> apply_transformation(const arma::Mat<double>& raw, const std::string& transformation_name,
                                       double scale) {
  arma::Mat<double> out = raw;
  const Transformation transformation = transformation_from_name(transformation_name);
  // Element 0 is (0,0) in column-major order, so starting at 1 leaves the scale unchanged.
  for (arma::uword i = 1; i < out.n_elem; ++i) out[i] = transform_value(out[i], transformation, scale);
  return out;
}

// Returns a reference into data and fills both out-parameters on every normal return; without a
// window they are false and -1. Fixed columns and columns beyond the terms get the full history.
Hist_Events& select_history(Data_DEM& data, unsigned int column, bool& windowed, int& window_id) {
  windowed = false;
  window_id = -1;
  if (column >= dyad_col::n_fixed && column - dyad_col::n_fixed < data.terms.size()) {
    const Term_record& term = data.terms[column - dyad_col::n_fixed];
    // An unusable window length is reported here, when the history is asked for, with the
    // exception types std::stod uses. Both tests come before window_id, so such a term does not
    // silently fall back to the full history.
    if (term.window_given == Window_given::not_a_number) throw std::invalid_argument("stod");
    if (term.window_given == Window_given::out_of_range) throw std::out_of_range("stod");
    if (term.window_id >= 0) {
      windowed = true;
      window_id = term.window_id;
      return data.window_histories.at(term.window_id);
    }
  }
  return data.full_history;
}

// Needs a term column, since the term record is looked up by column - n_fixed with at(). The
// histories are read as they stand, so during an update the answer is the value before the event.
double get_raw_statistic_value(Data_DEM& data, unsigned int row, unsigned int column) {
  using Side = Hist_Events::Side;
  const arma::Mat<double>& table = data.current.data;
  const unsigned int s = static_cast<unsigned int>(table(row, dyad_col::first_actor));
  const unsigned int r = static_cast<unsigned int>(table(row, dyad_col::second_actor));
  bool windowed;
  int window_id;
  // Runs for ongoing terms too, although its result is then not used; an unusable window length
  // therefore throws for them as well.
  Hist_Events& selected = select_history(data, column, windowed, window_id);
  const Term_record& term = data.terms.at(column - dyad_col::n_fixed);
  const Hist_Events& h = term.history == Term_history::ongoing ? data.ongoing_history : selected;
  // Sum terms hold out- plus in-quantity of each actor in a directed network.
  auto both_ways = [&h](unsigned int x, bool count) {
    // With out 2 and in 1 for s, and out 0 and in 3 for r, degree_sum is 6 in a directed network.
    // In an undirected one only the out side is added.
    return static_cast<double>(h.get_degree(x, Side::out, count)) +
           (h.directed ? static_cast<double>(h.get_degree(x, Side::in, count)) : 0.0);
  };
  auto shared = [&]() { return static_cast<double>(h.get_common_partners(s, r, term.shared_kind).n_elem); };
  auto out_value = [&h](unsigned int x, bool count) { return static_cast<double>(h.get_degree(x, Side::out, count)); };

  switch (term.raw_rule) {
    case Raw_rule::stored: return table(row, column);
    case Raw_rule::count: return h.get_count(s, r);
    case Raw_rule::reverse_count: return h.get_count(r, s);
    case Raw_rule::degree_out_sender: return h.get_degree(s, Side::out, false);
    case Raw_rule::degree_out_receiver: return h.get_degree(r, Side::out, false);
    case Raw_rule::degree_in_sender: return h.get_degree(s, Side::in, false);
    case Raw_rule::degree_in_receiver: return h.get_degree(r, Side::in, false);
    case Raw_rule::degree_sum: return both_ways(s, false) + both_ways(r, false);
    // The difference is taken between doubles, so 2 - 5 is -3 before fabs turns it into 3.
    case Raw_rule::degree_absdiff: return std::fabs(out_value(s, false) - out_value(r, false));
    case Raw_rule::count_out_sender: return h.get_degree(s, Side::out, true);
    case Raw_rule::count_out_receiver: return h.get_degree(r, Side::out, true);
    case Raw_rule::count_in_sender: return h.get_degree(s, Side::in, true);
    case Raw_rule::count_in_receiver: return h.get_degree(r, Side::in, true);
    case Raw_rule::count_sum: return both_ways(s, true) + both_ways(r, true);
    case Raw_rule::count_absdiff: return std::fabs(out_value(s, true) - out_value(r, true));
    case Raw_rule::common_partner: return shared();
    // The tie is looked up from s to r in the same history as the partners: two shared partners
    // without that tie give 0.
    case Raw_rule::triangle: return h.have_interacted(s, r) ? shared() : 0.0;
    // Indicators are stored untransformed.
    case Raw_rule::shift_BA:
    case Raw_rule::shift_BY:
    case Raw_rule::shift_AY:
    case Raw_rule::shift_XA:
    case Raw_rule::shift_XB:
    case Raw_rule::shift_XY: return table(row, column);
  }
  // Reached only by a rule value outside the enumerators, as every listed rule returns above.
  return table(row, column);
}

// A start counts for windowed and full histories alike. The window number is coded in the kind, so
// window 2 loses an event only at kind 12. An end gives 0, because a finished interaction remains
// part of the past.
double get_stat_move(unsigned int event_kind, bool windowed, int window_id) {
  if (event_kind == kind_start) return 1;
  if (windowed && event_kind >= kind_window && static_cast<int>(event_kind) == window_id + 10) return -1;
  return 0;
}

// Has to be called before the event is written to or removed from the history, since the tie tests
// below read the state before it. The returned pointer refers to a history owned by data.
Term_step term_step(Data_DEM& data, unsigned int column, unsigned int sender, unsigned int receiver,
                    unsigned int kind, bool current, bool tie_rule) {
  if (current) {
    Hist_Events& h = data.ongoing_history;
    // Relational events have no duration: nothing is ever ongoing.
    if (!data.durational) return {&h, 0.0};
    // With tie_rule, a pair that already has an interaction in progress gains no new tie from
    // another start.
    if (kind == kind_start) return {&h, !tie_rule || !h.have_interacted(sender, receiver) ? 1.0 : 0.0};
    // A count of exactly 1 means the ending interaction is the last one of the pair; with 2 the
    // tie remains and the step is 0.
    if (kind == kind_end) return {&h, !tie_rule || h.get_count(sender, receiver) == 1 ? -1.0 : 0.0};
    return {&h, 0.0};
  }
  bool windowed;
  int window_id;
  Hist_Events& h = select_history(data, column, windowed, window_id);
  const double move = get_stat_move(kind, windowed, window_id);
  // Without tie_rule every event counts, so the move is the step. A move of 0 also leaves here, so
  // the last line handles only expiries.
  if (!tie_rule || move == 0) return {&h, move};
  if (move > 0) return {&h, h.have_interacted(sender, receiver) ? 0.0 : 1.0};
  // If the window still holds two events of the pair, one leaving keeps the tie and gives 0; only
  // the last one gives -1.
  return {&h, h.get_count(sender, receiver) == 1 ? -1.0 : 0.0};
}
