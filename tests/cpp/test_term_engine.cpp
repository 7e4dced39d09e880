// Term engine: catalogue and name resolution, terms registered by other
// packages, window choice, transformations and their closed-form updates, the
// event driver, and small fixtures for the rules the random-stream oracle
// cannot single out.
#include "data_context.h"
#include "term_engine.h"
#include "terms_closure.h"
#include "terms_degree.h"
#include "terms_dyadic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "expect_failure.h"

namespace {

typedef std::vector<std::string> Names;
typedef std::vector<unsigned int> Rows;

Rows as_rows(const arma::Col<unsigned int>& x) { return Rows(x.begin(), x.end()); }

Data_DEM make_context(unsigned int n, bool directed, Names terms, Window_lengths windows = {}) {
  const unsigned int n_terms = terms.size();
  return Data_DEM(n, n_terms, directed, terms, {}, windows);
}

// Calls a term function as the engine does, for the term in column 7 + k.
arma::Col<unsigned int> call(const Term_call& f, Data_DEM& d, unsigned int s, unsigned int r, unsigned int kind,
                             unsigned int k = 0, const std::string& transformation = "identity",
                             unsigned int time_index = 0) {
  arma::Mat<double> param;
  return f(d, param, s, r, time_index, 7 + k, transformation_from_name(transformation), kind);
}

double value(const Data_DEM& d, unsigned int a, unsigned int b, unsigned int k = 0) {
  return d.current.data(d.current.find_from_to(a, b), 7 + k);
}

unsigned int probe_calls = 0;

// A term from another package: marks its event's dyad with 42.
arma::Col<unsigned int> probe_term(Data_DEM& data, arma::Mat<double>&, unsigned int& sender, unsigned int& receiver,
                                   unsigned int&, unsigned int column, std::string, unsigned int) {
  ++probe_calls;
  if (sender == 0 || receiver == 0) return {};
  const unsigned int row = data.current.find_from_to(sender, receiver);
  data.current.set_stat(row, column, 42);
  return {row};
}

}  // namespace

// Which function each name reaches is checked by the term oracle, which
// resolves every built-in name through the registry.
TEST(TermCatalogue, BuiltInNamesAreRegisteredInCatalogueOrder) {
  const Names catalogue = {
      "dyadic_cov", "Intercept", "intercept", "general_degree_out_sender", "degree_out_sender",
      "general_degree_out_receiver", "degree_out_receiver", "general_degree_in_sender", "degree_in_sender",
      "general_degree_in_receiver", "degree_in_receiver", "general_degree_sum", "degree_sum",
      "general_degree_absdiff", "degree_absdiff", "general_count_out_sender", "general_count_out_receiver",
      "general_count_in_sender", "general_count_in_receiver", "general_count_sum", "general_count_absdiff",
      "current_degree_out_sender", "current_degree_out_receiver", "current_degree_in_sender",
      "current_degree_in_receiver", "current_count_out_sender", "current_count_out_receiver",
      "current_count_in_sender", "current_count_in_receiver", "current_degree_sum", "current_count_sum",
      "current_degree_absdiff", "current_count_absdiff", "current_common_partner", "general_common_partner",
      "current_common_partner_OSP", "general_common_partner_OSP", "current_triangle_OSP", "general_triangle_OSP",
      "current_common_partner_ISP", "general_common_partner_ISP", "current_triangle_ISP", "general_triangle_ISP",
      "current_common_partner_OTP", "general_common_partner_OTP", "current_triangle_OTP", "general_triangle_OTP",
      "current_common_partner_ITP", "general_common_partner_ITP", "current_triangle_ITP", "general_triangle_ITP",
      "current_triangle", "general_triangle", "current_interaction", "number_interaction", "inertia",
      "reciprocity", "psABBA", "psABBY", "psABAY", "psABXA", "psABXB", "psABXY"};
  ASSERT_EQ(catalogue.size(), 63u);
  // Registering the catalogue again keeps every entry and reports every name,
  // in catalogue order.
  const auto& registry = dyadix::Registry::instance();
  std::vector<Term_call> before;
  for (const std::string& name : catalogue) before.push_back(registry.get(name).function);
  testing::internal::CaptureStderr();
  register_builtin_terms();
  std::string duplicates;
  for (const std::string& name : catalogue) duplicates += "Duplicate term name '" + name + "' ignored.\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), duplicates);
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    EXPECT_EQ(registry.get(catalogue[i]).function, before[i]) << catalogue[i];
    // Every built-in name resolves to its own entry.
    EXPECT_EQ(change_statistics_generate({catalogue[i]})[0], before[i]) << catalogue[i];
  }
  // Aliases share one function.
  EXPECT_EQ(registry.get("inertia").function, stat_number_interaction);
  EXPECT_EQ(registry.get("intercept").function, stat_intercept);
  EXPECT_EQ(registry.get("degree_absdiff").function, stat_general_degree_absdiff);
}

TEST(TermCatalogue, NameResolution) {
  struct Case {
    std::string term;
    Term_call expected;
  };
  const std::vector<Case> cases = {
      {"", stat_intercept},
      {"inertia", stat_number_interaction},
      {"age_difference", stat_dyadic_cov},
      {"current_common_partner_OSP", stat_current_common_partner_OSP},  // not current_common_partner
      {"general_degree_out_sender_wt30", stat_general_degree_out_sender},
      {"current_degree_out_sender", stat_current_degree_out_sender},  // not degree_out_sender
      {"general_triangle_ITP_wt5", stat_general_triangle_ITP},
      {"my_reciprocity_effect", stat_reciprocity},
      // Equal-length names that both occur: the alphabetically first wins.
      {"psABBA_psABBY", stat_psABBA},
      {"psABXY_psABBY", stat_psABBY},
  };
  Names terms;
  for (const Case& c : cases) terms.push_back(c.term);
  const std::vector<Term_call> functions = change_statistics_generate(terms);
  ASSERT_EQ(functions.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(functions[i], cases[i].expected) << "'" << cases[i].term << "'";
}

TEST(TermCatalogue, TermRegisteredByAnotherPackageTakesPartInResolution) {
  const Names terms = {"reciprocity_weighted_wt5", "reciprocity"};
  EXPECT_EQ(change_statistics_generate(terms)[0], stat_reciprocity);
  testing::internal::CaptureStderr();
  dyadix_register_term_C("reciprocity_weighted", probe_term);
  dyadix_register_term_C("reciprocity", probe_term);  // a built-in name stays, silently
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::vector<Term_call> functions = change_statistics_generate(terms);
  EXPECT_EQ(functions[0], probe_term);  // the longer registered name wins
  EXPECT_EQ(functions[1], stat_reciprocity);

  // The engine calls it like a built-in term.
  Data_DEM d = make_context(3, true, terms);
  std::vector<arma::Mat<double>> params(2);
  std::vector<Transformation> transformations(2, Transformation::identity);
  probe_calls = 0;
  const arma::Col<unsigned int> rows = compute_changes(2, 3, 0, 1, d, params, transformations, functions, true);
  EXPECT_EQ(probe_calls, 1u);
  EXPECT_EQ(value(d, 2, 3, 0), 42);
  EXPECT_EQ(value(d, 3, 2, 1), 1);  // reciprocity
  EXPECT_EQ(as_rows(rows), Rows({3, 5}));
}

// Built-in families declare what the engine formerly read from their names;
// only the participation shifts (indicators) are declared untransformed.
TEST(TermCatalogue, BuiltInDeclarationsMatchTheirFamilies) {
  const auto& registry = dyadix::Registry::instance();
  for (const std::string& name : registry.names()) {
    const Term_entry entry = registry.get(name);
    if (entry.function.builtin == nullptr) continue;
    Term_declaration expected = declaration_from_name(name);
    expected.transformed = name.compare(0, 2, "ps") != 0;
    EXPECT_TRUE(entry.declaration == expected) << name;
  }
}

namespace {

std::string seen_transformation;

// A term from another package that only notes the transformation it is given.
arma::Col<unsigned int> noting_term(Data_DEM&, arma::Mat<double>&, unsigned int&, unsigned int&, unsigned int&,
                                    unsigned int, std::string transformation, unsigned int) {
  seen_transformation = transformation;
  return {};
}

}  // namespace

TEST(TermCatalogue, ExtensionTermsBehaveAsDeclaredNotAsNamed) {
  const dyadix_term_declaration reverse_count{DYADIX_HISTORY_EVENTS, DYADIX_RAW_REVERSE_COUNT, DYADIX_SHARED_OSP, 1, 0};
  const dyadix_term_declaration ongoing_count{DYADIX_HISTORY_ONGOING, DYADIX_RAW_COUNT, DYADIX_SHARED_OSP, 1, 0};
  const dyadix_term_declaration isp_partners{DYADIX_HISTORY_EVENTS, DYADIX_RAW_COMMON_PARTNER, DYADIX_SHARED_ISP, 1, 0};
  const dyadix_term_declaration stored{DYADIX_HISTORY_EVENTS, DYADIX_RAW_STORED, DYADIX_SHARED_OSP, 1, 0};
  const dyadix_term_declaration indicator{DYADIX_HISTORY_EVENTS, DYADIX_RAW_STORED, DYADIX_SHARED_OSP, 0, 0};
  const dyadix_term_declaration clock{DYADIX_HISTORY_EVENTS, DYADIX_RAW_STORED, DYADIX_SHARED_OSP, 1, 1};
  dyadix_register_term_declared_C("decl_my_inertia_like", noting_term, &reverse_count);
  dyadix_register_term_declared_C("decl_plain_counter", noting_term, &ongoing_count);
  dyadix_register_term_declared_C("decl_triangle_like", noting_term, &isp_partners);
  dyadix_register_term_declared_C("decl_degree_sum_like", noting_term, &stored);
  dyadix_register_term_declared_C("decl_reciprocity_flag", noting_term, &indicator);
  dyadix_register_term_declared_C("decl_elapsed", noting_term, &clock);
  // Registered without a declaration: the behaviour its name suggests.
  dyadix_register_term_C("named_my_inertia_like", noting_term);
  dyadix_register_term_C("named_triangle_like", noting_term);

  // Events 1->2 twice, 2->1, 3->1, 3->2; in progress: 1->2.
  const Names terms = {"decl_my_inertia_like", "named_my_inertia_like", "decl_plain_counter", "decl_triangle_like",
                       "named_triangle_like", "decl_degree_sum_like"};
  Data_DEM d = make_context(3, true, terms);
  for (auto e : std::vector<std::pair<unsigned int, unsigned int>>{{1, 2}, {1, 2}, {2, 1}, {3, 1}, {3, 2}})
    d.full_history.add_event(e.first, e.second);
  d.ongoing_history.add_event(1, 2);
  const unsigned int row = d.current.find_from_to(1, 2);
  d.current.data(row, 7 + 5) = 0.25;
  // Raw value of each term on the dyad (1, 2), counted from the histories above.
  const std::vector<double> expected = {
      1,     // events 2->1, as declared (the name suggests events 1->2)
      2,     // events 1->2, as the name suggests
      1,     // events 1->2 in progress
      1,     // actors sending to both 1 and 2 (3), as declared
      0,     // the name's rule: shared out-partners of 1 and 2 (none)
      0.25,  // the stored value, not a degree sum
  };
  for (std::size_t k = 0; k < terms.size(); ++k)
    EXPECT_EQ(get_raw_statistic_value(d, row, 7 + k), expected[k]) << terms[k];
  EXPECT_FALSE(d.has_current_interaction);

  // "bin" lowers a value from the declared raw rule: one event 2->1 left
  // after a fall of 1 is 0 (declared), but two events 1->2 would stay 1.
  d.current.data(row, 7) = d.current.data(row, 8) = 1;
  apply_update(d, arma::Col<unsigned int>{row}, 7, -1, Transformation::bin, arma::Mat<double>());
  apply_update(d, arma::Col<unsigned int>{row}, 8, -1, Transformation::bin, arma::Mat<double>());
  EXPECT_EQ(d.current.data(row, 7), 0);
  EXPECT_EQ(d.current.data(row, 8), 1);

  // An untransformed term is called with "identity" whatever the model
  // gives it; a declared time dependence makes the model advance time.
  Data_DEM t = make_context(3, true, {"decl_reciprocity_flag", "decl_my_inertia_like", "decl_elapsed"});
  EXPECT_TRUE(t.has_current_interaction);
  std::vector<arma::Mat<double>> params(3);
  const std::vector<Transformation> applied = term_transformations(t, {"log", "log", "log"});
  EXPECT_EQ(applied, std::vector<Transformation>({Transformation::identity, Transformation::log, Transformation::log}));
  const std::vector<Term_call> functions = change_statistics_generate(t.term_names);
  for (unsigned int k = 0; k < 2; ++k) {
    seen_transformation.clear();
    std::vector<Term_call> one(3);
    for (auto& f : one) f = stat_intercept;
    one[k] = functions[k];
    compute_changes(1, 2, 0, 1, t, params, applied, one, true);
    EXPECT_EQ(seen_transformation, k == 0 ? "identity" : "log") << t.term_names[k];
  }
}

TEST(TermCatalogue, DeclarationFieldsOutOfRangeAreNamed) {
  struct Case {
    dyadix_term_declaration declaration;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{2, 0, 0, 1, 0}, "declaration field 'history' is 2, not one of 0..1"},
      {{0, DYADIX_RAW_RULES, 0, 1, 0}, "declaration field 'raw_rule' is 23, not one of 0..22"},
      {{0, -1, 0, 1, 0}, "declaration field 'raw_rule' is -1, not one of 0..22"},
      {{0, 0, 4, 1, 0}, "declaration field 'shared_kind' is 4, not one of 0..3"},
      {{0, 0, 0, 2, 0}, "declaration field 'transformed' is 2, not 0 or 1"},
      {{0, 0, 0, 1, -1}, "declaration field 'elapsed_time' is -1, not 0 or 1"},
  };
  for (const Case& c : cases) {
    try {
      declaration_from_c(c.declaration);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(TermEngine, WindowChoice) {
  const Window_lengths windows = {{2, 100}, {1, 100}, {3, 7.5}};
  Data_DEM d = make_context(3, true,
                            {"general_count_sum_wt100", "inertia_wt7.5days", "inertia_wt99", "inertia",
                             "inertia_wt100.0000001", "inertia_wtx"},
                            windows);
  struct Case {
    unsigned int column;
    bool windowed;
    int window_id;
  };
  const std::vector<Case> cases = {
      {7, true, 1},    // two windows of length 100: the lowest id
      {8, true, 3},    // trailing text after the number is ignored
      {9, false, -1},  // no window of that length: the full history
      {10, false, -1},
      {11, true, 1},   // lengths within 1e-6 match
      {3, false, -1},  // not a term column
      {13, false, -1},
  };
  for (const Case& c : cases) {
    bool windowed = true;
    int id = 0;
    const Hist_Events& h = select_history(d, c.column, windowed, id);
    EXPECT_EQ(windowed, c.windowed) << c.column;
    EXPECT_EQ(id, c.window_id) << c.column;
    EXPECT_EQ(&h, c.windowed ? &d.window_histories.at(c.window_id) : &d.full_history) << c.column;
  }
  bool windowed;
  int id;
  EXPECT_THROW(select_history(d, 12, windowed, id), std::invalid_argument);  // "_wt" not followed by a number
}

TEST(TermEngine, ApplyTransformation) {
  const arma::Mat<double> raw = {{5, 3}, {1, 0}};
  struct Case {
    std::string name;
    double scale;
    std::vector<double> expected;  // column-major
  };
  const std::vector<Case> cases = {
      {"log", 5, {5, std::log(2.0), std::log(4.0), 0}},
      {"bin", 5, {5, 1, 1, 0}},
      {"sig", 0, {5, 0.5, 0.75, 0}},  // scale 0 stands for 1
      {"sig", 2, {5, 1.0 / 3, 0.6, 0}},
      {"recip", 5, {5, 0.5, 0.25, 1}},
      {"identity", 5, {5, 1, 3, 0}},
      {"sqrt", 5, {5, 1, 3, 0}},  // unknown names leave the matrix unchanged
  };
  for (const Case& c : cases) {
    const arma::Mat<double> out = apply_transformation(raw, c.name, c.scale);
    ASSERT_EQ(out.n_elem, 4u);
    for (unsigned int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(out[i], c.expected[i]) << c.name << " element " << i;
  }
  EXPECT_TRUE(apply_transformation(arma::Mat<double>(), "log", 1).is_empty());
}

TEST(TermEngine, ClosedFormUpdatesOfEachTransformation) {
  struct Case {
    std::string name;
    arma::Mat<double> param;
    double start;
    std::vector<double> deltas, expected;  // stored value after each delta
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {"identity", {}, 0, {1, 2.5, -4}, {1, 3.5, -0.5}},
      {"log", {}, 0, {1, 1, -2}, {std::log(2.0), std::log(3.0), 0}},
      {"log", {}, std::log(2.0), {-1, -1}, {0, -inf}},
      {"recip", {}, 0, {1, 1, -1}, {0.5, 1.0 / 3, 0.5}},  // a stored 0 reads as the raw value 0
      {"recip", {}, 1, {2}, {1.0 / 3}},
      {"sig", {}, 0, {1, 1}, {0.5, 2.0 / 3}},  // an empty parameter matrix: scale 1
      {"sig", {3}, 0, {1, 2, -3}, {0.25, 0.5, 0}},
      {"sig", {0}, 0, {1}, {0.5}},
      {"bin", {}, 0, {1, 1, 0}, {1, 1, 1}},  // a step of 0 or more sets 1
      {"sqrt", {}, 7, {1, -3}, {7, 7}},      // unknown names change nothing
  };
  for (const Case& c : cases) {
    Data_DEM d = make_context(3, true, {"custom"});
    d.current.data.col(7).fill(c.start);
    arma::Mat<double> param = c.param;
    for (std::size_t i = 0; i < c.deltas.size(); ++i) {
      apply_update(d, arma::Col<unsigned int>{0, 4}, 7, c.deltas[i], c.name, param);
      for (unsigned int row : {0u, 4u}) {
        const double got = d.current.data(row, 7);
        if (std::isinf(c.expected[i]))
          EXPECT_EQ(got, c.expected[i]) << c.name << " step " << i;
        else
          EXPECT_NEAR(got, c.expected[i], 1e-12) << c.name << " step " << i;
      }
      EXPECT_EQ(d.current.data(1, 7), c.start) << c.name << ": unlisted rows keep their value";
    }
  }
}

TEST(TermEngine, BinaryUpdateDownwardsRecomputesTheRawValue) {
  // Actor 1 has sent two events, actor 2 one: a step of -1 on their rows
  // clears only the rows whose raw count drops to 0.
  Data_DEM d = make_context(3, true, {"general_count_out_sender"});
  d.full_history.add_event(1, 2);
  d.full_history.add_event(1, 3);
  d.full_history.add_event(2, 3);
  d.current.data.col(7).fill(1);
  arma::Mat<double> param;
  apply_update(d, arma::Col<unsigned int>{0, 1, 2, 3}, 7, -1, "bin", param);
  EXPECT_EQ(as_rows(arma::conv_to<arma::Col<unsigned int>>::from(d.current.data.col(7))), Rows({1, 1, 0, 0, 1, 1}));
  // Nothing happens to an empty row list, and listed rows must lie in the table.
  apply_update(d, arma::Col<unsigned int>(), 99, 1, "identity", param);
  expect_failure([&] { apply_update(d, arma::Col<unsigned int>{6}, 7, 1, "identity", param); },
                 "Dyad row 6 is outside the dyad table");
}

TEST(TermEngine, StatMoveAndRawValues) {
  struct Move {
    unsigned int kind;
    bool windowed;
    int id;
    double expected;
  };
  for (const Move& m : std::vector<Move>{{1, false, -1, 1}, {1, true, 2, 1}, {12, true, 2, -1}, {11, true, 2, 0},
                                         {12, false, -1, 0}, {0, true, 2, 0}, {2, false, -1, 0}})
    EXPECT_EQ(get_stat_move(m.kind, m.windowed, m.id), m.expected) << m.kind;

  // Directed: 1->2 twice, 3->1, 2->3 ongoing; sum terms hold out + in of each actor.
  Data_DEM d = make_context(3, true,
                            {"general_count_sum", "degree_sum", "current_count_out_sender", "general_triangle_OTP",
                             "reciprocity", "current_interaction", "age"});
  for (auto e : std::vector<std::pair<unsigned int, unsigned int>>{{1, 2}, {1, 2}, {3, 1}, {2, 3}})
    d.full_history.add_event(e.first, e.second);
  d.ongoing_history.add_event(2, 3);
  d.current.data(d.current.find_from_to(1, 2), 12) = 4.5;
  d.current.data(d.current.find_from_to(1, 2), 13) = 0.25;
  const unsigned int row12 = d.current.find_from_to(1, 2), row21 = d.current.find_from_to(2, 1);
  EXPECT_EQ(get_raw_statistic_value(d, row12, 7), 3 + 3);  // counts: actor 1 2 out + 1 in, actor 2 1 out + 2 in
  EXPECT_EQ(get_raw_statistic_value(d, row12, 8), 2 + 2);
  EXPECT_EQ(get_raw_statistic_value(d, d.current.find_from_to(2, 1), 9), 1);  // ongoing history
  EXPECT_EQ(get_raw_statistic_value(d, row12, 9), 0);
  EXPECT_EQ(get_raw_statistic_value(d, d.current.find_from_to(1, 3), 10), 0);  // untied pair
  EXPECT_EQ(get_raw_statistic_value(d, row21, 11), 2);
  EXPECT_EQ(get_raw_statistic_value(d, row12, 12), 4.5);  // the stored value itself
  EXPECT_EQ(get_raw_statistic_value(d, row12, 13), 0.25);
}

TEST(TermEngine, ComputeChangesReportsRowsAndLastEvent) {
  Data_DEM d = make_context(4, true, {"general_count_out_sender", "inertia", "probe", "probe_wt5"});
  std::vector<Term_call> functions = change_statistics_generate(d.term_names);
  functions[2] = functions[3] = probe_term;
  std::vector<arma::Mat<double>> params(4);
  std::vector<Transformation> transformations(4, Transformation::identity);
  probe_calls = 0;
  // Rows of actor 1 as sender (0..2) and the own dyad 1->2 (row 0).
  EXPECT_EQ(as_rows(compute_changes(1, 2, 0, 1, d, params, transformations, functions, true)), Rows({0, 1, 2}));
  EXPECT_EQ(d.current.data(0, 2), 1);  // event flag
  EXPECT_EQ(d.last_sender, 1u);
  EXPECT_EQ(d.last_receiver, 2u);
  // Without skipping, every dyad of both actors is reported too.
  const Rows involved = as_rows(arma::unique(arma::join_cols(d.current.find_involved(3), d.current.find_involved(4))));
  EXPECT_EQ(as_rows(compute_changes(3, 4, 0, 2, d, params, transformations, functions, false)), involved);
  EXPECT_EQ(probe_calls, 4u);
  // A window expiry reaches only the terms whose names carry "_wt"; markers
  // and expiries leave the last event.
  EXPECT_EQ(as_rows(compute_changes(4, 3, 0, 12, d, params, transformations, functions, true)), Rows({11}));
  EXPECT_EQ(probe_calls, 5u);
  EXPECT_EQ(value(d, 4, 3, 3), 42);
  EXPECT_EQ(value(d, 4, 3, 2), 0);
  EXPECT_EQ(d.last_sender, 1u);
  expect_failure([&] { compute_changes(2, 2, 0, 1, d, params, transformations, functions, true); },
                 "Self-loops are not allowed.");
  expect_failure([&] { compute_changes(2, 5, 0, 1, d, params, transformations, functions, true); },
                 "Node index out of bounds.");
}

TEST(TermEngine, ComputeChangesListsDistinctRowsAscendingOnALargeTable) {
  // 300 actors: rows up to 89699, so the ordering spans three bytes.
  const Names terms = {"general_count_out_receiver", "general_degree_sum", "general_degree_in_sender", "inertia"};
  Data_DEM d = make_context(300, true, terms);
  std::vector<Term_call> functions = change_statistics_generate(terms);
  std::vector<arma::Mat<double>> params(terms.size());
  std::vector<Transformation> transformations(terms.size(), Transformation::identity);
  for (auto e : std::vector<std::pair<unsigned int, unsigned int>>{{1, 300}, {300, 1}, {150, 7}, {7, 150}}) {
    std::set<unsigned int> expected;
    for (unsigned int a : {e.first, e.second})
      for (unsigned int row : d.current.find_involved(a)) expected.insert(row);
    for (bool skip : {true, false}) {
      const Rows rows = as_rows(compute_changes(e.first, e.second, 0, 1, d, params, transformations, functions, skip));
      EXPECT_EQ(rows, Rows(expected.begin(), expected.end())) << e.first << "->" << e.second;
    }
    d.full_history.add_event(e.first, e.second);
  }
}

TEST(TermEngine, AdvanceDeltaTimeAddsTheStepToInteractingDyads) {
  Data_DEM d = make_context(3, true, {"current_interaction", "inertia"});
  d.set_changepoints({2, 2, 5.5});
  std::vector<Term_call> functions = change_statistics_generate(d.term_names);
  std::vector<arma::Mat<double>> params(2);
  std::vector<Transformation> transformations(2, Transformation::identity);
  d.current.set_status(1, 2, 1);
  const unsigned int row = d.current.find_from_to(1, 2);
  EXPECT_EQ(as_rows(advance_delta_time(d, 0, params, transformations, functions)), Rows({row}));
  EXPECT_EQ(value(d, 1, 2), 2);  // the first grid point counts from 0
  advance_delta_time(d, 1, params, transformations, functions);  // a step of zero length
  EXPECT_EQ(value(d, 1, 2), 2);
  advance_delta_time(d, 2, params, transformations, functions);
  EXPECT_EQ(value(d, 1, 2), 5.5);
  EXPECT_EQ(value(d, 2, 1), 0);  // not interacting
  // A grid index outside the grid adds nothing but still reports the rows.
  EXPECT_EQ(as_rows(advance_delta_time(d, 3, params, transformations, functions)), Rows({row}));
  EXPECT_EQ(value(d, 1, 2), 5.5);
}

TEST(TermFunctions, NoActorGivesNoRowsAndNoChange) {
  const Names event_terms = {
      "general_degree_sum", "general_count_absdiff", "current_degree_out_receiver", "current_count_in_sender",
      "current_degree_absdiff", "general_common_partner_OTP", "current_triangle", "general_triangle_ISP",
      "inertia", "reciprocity", "Intercept", "age"};
  Data_DEM d = make_context(3, true, event_terms);
  d.full_history.add_event(1, 2);
  d.ongoing_history.add_event(1, 2);
  const std::vector<Term_call> functions = change_statistics_generate(event_terms);
  for (std::size_t k = 0; k < functions.size(); ++k)
    for (unsigned int kind : {0u, 1u, 11u})
      for (auto actors : std::vector<std::pair<unsigned int, unsigned int>>{{0, 2}, {1, 0}, {0, 0}}) {
        EXPECT_TRUE(call(functions[k], d, actors.first, actors.second, kind, k).is_empty()) << event_terms[k];
      }
  EXPECT_TRUE(arma::all(arma::vectorise(d.current.data.cols(7, 7 + event_terms.size() - 1)) == 0));
}

TEST(TermFunctions, ParticipationShiftsSetAndClearTheirIndicators) {
  const Names terms = {"psABBA", "psABBY", "psABAY", "psABXA", "psABXB", "psABXY"};
  Data_DEM d = make_context(4, true, terms);
  std::vector<Term_call> functions = change_statistics_generate(terms);
  std::vector<arma::Mat<double>> params(terms.size());
  std::vector<Transformation> transformations(terms.size(), Transformation::identity);
  auto event = [&](unsigned int s, unsigned int r, unsigned int kind) {
    compute_changes(s, r, 0, kind, d, params, transformations, functions, true);
  };
  auto ones = [&](unsigned int k) {
    std::vector<std::pair<unsigned int, unsigned int>> out;
    for (unsigned int row = 0; row < d.current.data.n_rows; ++row)
      if (d.current.data(row, 7 + k) != 0) out.push_back({d.current.data(row, 3), d.current.data(row, 4)});
    return out;
  };
  typedef std::vector<std::pair<unsigned int, unsigned int>> Dyads;
  event(1, 2, 1);  // the first event: nothing to clear
  EXPECT_EQ(ones(0), Dyads({{2, 1}}));
  EXPECT_EQ(ones(1), Dyads({{2, 3}, {2, 4}}));
  EXPECT_EQ(ones(2), Dyads({{1, 3}, {1, 4}}));
  EXPECT_EQ(ones(3), Dyads({{3, 1}, {4, 1}}));
  EXPECT_EQ(ones(4), Dyads({{3, 2}, {4, 2}}));
  EXPECT_EQ(ones(5), Dyads({{3, 4}, {4, 3}}));
  event(2, 1, 1);  // the answer: the earlier indicator on (2, 1) is cleared
  EXPECT_EQ(ones(0), Dyads({{1, 2}}));
  // Ends, markers, cuts and window expiries leave every indicator as it is:
  // the indicators keep describing the last start.
  const arma::Mat<double> before = d.current.data.cols(7, 12);
  for (unsigned int kind : {0u, 2u, 3u, 5u, 11u}) event(3, 4, kind);
  EXPECT_TRUE(arma::approx_equal(before, d.current.data.cols(7, 12), "absdiff", 0));
  event(4, 3, 1);
  EXPECT_EQ(ones(0), Dyads({{3, 4}}));
  EXPECT_EQ(ones(5), Dyads({{1, 2}, {2, 1}}));
  // A time call keeps the last occurrence's indicators: they hold until the next one.
  const arma::Mat<double> held = d.current.data.cols(7, 12);
  EXPECT_TRUE(advance_delta_time(d, 0, params, transformations, functions).is_empty());
  EXPECT_TRUE(arma::approx_equal(held, d.current.data.cols(7, 12), "absdiff", 0));

  // Three actors: every dyad touches the event's actors.
  Data_DEM small = make_context(3, true, {"psABXY"});
  std::vector<Term_call> f = change_statistics_generate(small.term_names);
  std::vector<arma::Mat<double>> p(1);
  std::vector<Transformation> t = {Transformation::identity};
  compute_changes(1, 2, 0, 1, small, p, t, f, true);
  EXPECT_TRUE(arma::all(small.current.data.col(7) == 0));
}

TEST(TermFunctions, DurationRestartsOnlyAtStartsAndEnds) {
  struct Case {
    std::string transformation;
    double reset;
  };
  for (const Case& c : std::vector<Case>{{"identity", 0}, {"log", 0}, {"sig", 0}, {"bin", 0}, {"recip", 1}}) {
    Data_DEM d = make_context(3, false, {"current_interaction"});
    d.set_changepoints({1, 4});
    d.current.set_status(1, 2, 1);
    d.current.data(d.current.find_from_to(1, 2), 7) = 0.75;
    for (unsigned int kind : {2u, 5u, 11u}) EXPECT_TRUE(call(stat_current_interaction, d, 2, 1, kind, 0, c.transformation).is_empty());
    EXPECT_EQ(value(d, 1, 2), 0.75) << c.transformation << ": markers and expiries are no events of the dyad";
    for (unsigned int kind : {0u, 1u}) {
      d.current.data(d.current.find_from_to(1, 2), 7) = 0.75;
      EXPECT_EQ(as_rows(call(stat_current_interaction, d, 2, 1, kind, 0, c.transformation)), Rows({0}));
      EXPECT_EQ(value(d, 1, 2), c.reset) << c.transformation;
    }
  }
}

TEST(TermFunctions, DegreeAndCountRulesOnSmallFixtures) {
  // Undirected: a single-actor term moves the rows of both actors.
  Data_DEM u = make_context(4, false, {"general_degree_out_sender", "general_degree_in_receiver"});
  EXPECT_EQ(as_rows(call(stat_general_degree_out_sender, u, 3, 2, 1, 0)), Rows({5, 3, 4}));
  EXPECT_EQ(as_rows(call(stat_general_degree_in_receiver, u, 3, 2, 1, 1)), Rows({1, 3, 0}));
  // A directed sum term raises the own dyad and its reverse by 2.
  Data_DEM d = make_context(3, true, {"general_count_sum"});
  call(stat_general_count_sum, d, 1, 2, 1);
  EXPECT_EQ(value(d, 1, 2), 2);
  EXPECT_EQ(value(d, 2, 1), 2);
  EXPECT_EQ(value(d, 1, 3), 1);
  EXPECT_EQ(value(d, 3, 2), 1);
  // The current degree absolute difference moves at an end only when exactly
  // one interaction of the pair is ongoing; an end without a recorded start
  // changes nothing.
  Data_DEM c = make_context(3, false, {"current_degree_absdiff"});
  EXPECT_TRUE(call(stat_current_degree_absdiff, c, 1, 2, 0).is_empty());
  EXPECT_TRUE(arma::all(c.current.data.col(7) == 0));
  // Markers move no current term.
  Data_DEM m = make_context(3, true, {"current_count_out_sender", "current_degree_sum", "current_triangle_OSP"});
  m.ongoing_history.add_event(1, 2);
  for (unsigned int kind : {2u, 4u, 9u}) {
    EXPECT_TRUE(call(stat_current_count_out_sender, m, 1, 2, kind, 0).is_empty());
    EXPECT_TRUE(call(stat_current_degree_sum, m, 1, 2, kind, 1).is_empty());
    EXPECT_TRUE(call(stat_current_triangle_OSP, m, 1, 2, kind, 2).is_empty());
  }
}

TEST(TermFunctions, ClosureTermsReportOnlyTheRowsTheyChange) {
  // Undirected worked example: ties 1-3 and 2-3, then a first event 1-2.
  Data_DEM u = make_context(3, false, {"general_triangle", "general_common_partner"});
  u.full_history.add_event(1, 3);
  u.full_history.add_event(2, 3);
  u.current.data(u.current.find_from_to(1, 2), 8) = 1;  // the common partner 3
  EXPECT_EQ(as_rows(call(stat_general_triangle, u, 1, 2, 1, 0)), Rows({0, 1, 2}));
  EXPECT_EQ(as_rows(call(stat_general_common_partner, u, 1, 2, 1, 1)), Rows({1, 2}));
  for (auto pair : std::vector<std::pair<unsigned int, unsigned int>>{{1, 2}, {1, 3}, {2, 3}}) {
    EXPECT_EQ(value(u, pair.first, pair.second, 0), 1);
    EXPECT_EQ(value(u, pair.first, pair.second, 1), 1);
  }
  // A repeated event between tied actors changes no general column.
  u.full_history.add_event(1, 2);
  EXPECT_TRUE(call(stat_general_triangle, u, 2, 1, 1, 0).is_empty());
  // OSP: no actor sends to the receiver, so nothing changes; a triangle term
  // with no shared partner leaves the own dyad alone.
  Data_DEM d = make_context(4, true, {"general_common_partner_OSP", "general_triangle_OSP"});
  d.full_history.add_event(1, 3);
  EXPECT_TRUE(call(stat_general_common_partner_OSP, d, 1, 2, 1, 0).is_empty());
  EXPECT_TRUE(call(stat_general_triangle_OSP, d, 1, 2, 1, 1).is_empty());
  EXPECT_TRUE(arma::all(arma::vectorise(d.current.data.cols(7, 8)) == 0));
}
