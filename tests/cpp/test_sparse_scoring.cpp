// The sparse scorer against the score board on seeded streams: relational
// and durational models (availability ignored or not), windows with their
// expiries, covariates measured over time (dyadic, sender and receiver
// attributes), baselines that change between test times, and models whose
// scores tie massively. Both must give the same log-probabilities and the
// same top dyads with the same scores, ties in the same order. The board is
// reached through actor effects of zero, which change no score.
#include "sparse_scoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "evaluation.h"
#include "model_builder.h"
#include "model_state.h"

namespace {

enum class Attribute { dyad, sender, receiver };

struct Case {
  std::string name;
  bool durational, ignore_availability;
  unsigned int n, events;
  std::vector<std::string> terms, transformations;
  std::vector<Attribute> covariates;  // the "cov" terms' covariates, in order
  bool window;                        // window 1 of length 4 with its expiries
  double beta_scale;                  // coefficients drawn from N(0, beta_scale); 0: all zero
  std::vector<double> beta;           // given coefficients (when not empty)
};

// Event rows (time, sender, receiver, kind) at times with ties: relational
// events, or starts and ends of interactions (one per actor unless
// availability is ignored); expiries (kind 11) 4 after each event or start.
// Rows ordered by time, then ends, events, expiries.
arma::Mat<double> random_stream(const Case& c, std::mt19937& rng) {
  std::vector<std::vector<double>> rows;
  std::vector<std::pair<unsigned int, unsigned int>> ongoing;
  std::uniform_int_distribution<unsigned int> actor(1, c.n);
  double t = 0;
  for (unsigned int e = 0; e < c.events; ++e) {
    const double step = std::vector<double>{0, 1, 1, 2}[rng() % 4];
    t += step;
    if (c.durational && !ongoing.empty() && rng() % 5 < 2) {
      // An end after its start (ends come first among rows at one time).
      if (step == 0) t += 1;
      const std::size_t k = rng() % ongoing.size();
      rows.push_back({t, double(ongoing[k].first), double(ongoing[k].second), 0});
      ongoing.erase(ongoing.begin() + static_cast<std::ptrdiff_t>(k));
      continue;
    }
    unsigned int s = 0, r = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      s = actor(rng);
      r = actor(rng);
      bool free = s != r;
      for (const auto& o : ongoing)
        if (c.ignore_availability ? (o.first == s && o.second == r)
                                  : (o.first == s || o.second == s || o.first == r || o.second == r))
          free = false;
      if (!c.durational || free) break;
      s = r = 0;
    }
    if (s == 0 || s == r) continue;
    rows.push_back({t, double(s), double(r), 1});
    if (c.durational) ongoing.emplace_back(s, r);
    if (c.window) rows.push_back({t + 4, double(s), double(r), 11});
  }
  const auto key = [](const std::vector<double>& x) { return x[3] == 0 ? 0 : x[3] == 1 ? 1 : 2; };
  std::stable_sort(rows.begin(), rows.end(), [&](const std::vector<double>& a, const std::vector<double>& b) {
    return a[0] < b[0] || (a[0] == b[0] && key(a) < key(b));
  });
  arma::Mat<double> out(rows.size(), 4);
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (int j = 0; j < 4; ++j) out(i, j) = rows[i][j];
  return out;
}

// A covariate measured at 0, just before the split and during the test
// times: a dyadic value, or an actor's attribute in all its dyads as sender
// or receiver.
Covariate_spec covariate(Attribute kind, unsigned int n, double split, std::mt19937& rng) {
  std::normal_distribution<double> z;
  Covariate_spec c;
  c.times = {0, split - 0.5, split + 3.5};
  for (int k = 0; k < 3; ++k) {
    arma::Mat<double> m(n, n, arma::fill::zeros);
    for (unsigned int a = 0; a < n; ++a) {
      const double v = std::round(std::fabs(z(rng)) * 4) / 4;
      for (unsigned int b = 0; b < n; ++b) {
        if (kind == Attribute::sender) m(a, b) = v;
        if (kind == Attribute::receiver) m(b, a) = v;
        if (kind == Attribute::dyad && rng() % 3 == 0) m(a, b) = std::round(std::fabs(z(rng)) * 4) / 4;
      }
    }
    c.values.push_back(m);
  }
  return c;
}

struct Setting {
  Model_spec spec;
  arma::Mat<double> train, test;
  evaluation::Rates rates, board_rates;
};

Setting setting(const Case& c, unsigned int seed) {
  std::mt19937 rng(seed);
  Setting out;
  const arma::Mat<double> ev = random_stream(c, rng);
  const double split = ev(ev.n_rows * 3 / 5, 0);
  out.train = ev.rows(arma::find(ev.col(0) <= split));
  out.test = ev.rows(arma::find(ev.col(0) > split));
  Window_lengths windows;
  if (c.window) windows[1] = 4;
  out.spec = named_model(c.terms, c.transformations, c.n, true, c.durational, c.ignore_availability, windows);
  std::size_t next = 0;
  for (std::size_t k = 0; k < c.terms.size(); ++k)
    if (c.terms[k] == "cov") add_positional_covariate(out.spec, k, covariate(c.covariates.at(next++), c.n, split, rng));
  std::normal_distribution<double> z;
  auto draw = [&]() {
    arma::Col<double> b(c.terms.size());
    for (std::size_t k = 0; k < b.n_elem; ++k)
      b[k] = c.beta.empty() ? std::round(z(rng) * c.beta_scale * 100) / 100 : c.beta[k];
    return b;
  };
  out.rates.beta_start = draw();
  out.rates.baseline_start = {-1, 0.5};
  if (c.durational) {
    out.rates.beta_end = draw();
    out.rates.baseline_end = {0.25, 0.5, -0.25};
  }
  out.rates = evaluation::scored_rates(out.rates, !c.durational);
  out.board_rates = out.rates;
  out.board_rates.actor_start = arma::Col<double>(2 * c.n, arma::fill::zeros);
  if (c.durational) out.board_rates.actor_end = arma::Col<double>(2 * c.n, arma::fill::zeros);
  return out;
}

std::vector<Case> cases() {
  const std::vector<std::string> degrees{"inertia", "reciprocity", "general_degree_out_sender",
                                         "general_degree_in_receiver", "general_count_out_receiver"};
  const std::vector<std::string> current{"inertia", "reciprocity", "current_degree_out_sender",
                                         "current_degree_in_receiver", "general_count_out_receiver"};
  const std::vector<std::string> identity(5, "identity");
  const std::vector<std::string> shifts_and_sums{"psABBA", "psABBY", "psABAY", "psABXA", "psABXB", "psABXY",
                                                 "general_degree_sum", "general_count_sum"};
  const std::vector<std::string> mixed{"log", "identity", "recip", "sig", "bin"};
  return {
      {"relational", false, true, 7, 60, degrees, identity, {}, false, 0.5, {}},
      {"relational, transformed", false, true, 7, 60, degrees, mixed, {}, false, 0.5, {}},
      {"relational, window", false, true, 6, 60, {"inertia_wt4", "reciprocity_wt4", "inertia", "general_degree_out_sender"},
       {"identity", "log", "identity", "identity"}, {}, true, 0.5, {}},
      {"relational, covariates", false, true, 6, 60, {"cov", "inertia", "cov", "cov"},
       {"identity", "log", "log", "identity"}, {Attribute::dyad, Attribute::sender, Attribute::receiver}, false, 0.5, {}},
      {"relational, 40 actors", false, true, 40, 400, degrees, identity, {}, false, 0.3, {}},
      {"durational, availability ignored", true, true, 7, 70, current, identity, {}, false, 0.5, {}},
      {"durational, availability", true, false, 8, 70, current, mixed, {}, false, 0.5, {}},
      {"durational, window and covariates", true, false, 8, 70,
       {"inertia_wt4", "cov", "current_degree_out_sender", "cov", "reciprocity"},
       {"identity", "identity", "identity", "identity", "log"}, {Attribute::dyad, Attribute::receiver}, true, 0.5, {}},
      {"durational, 30 actors", true, true, 30, 300, current, identity, {}, false, 0.3, {}},
      // Participation shifts (indicators of the last event's actors) and
      // degree and count sums (a part on each side).
      {"relational, shifts and sums", false, true, 7, 60, shifts_and_sums, std::vector<std::string>(8, "identity"), {},
       false, 0.5, {}},
      {"durational, shifts and sums", true, false, 8, 70, shifts_and_sums, std::vector<std::string>(8, "identity"), {},
       false, 0.5, {}},
      {"relational, shared partners and triangles", false, true, 7, 60,
       {"general_common_partner_OSP", "general_common_partner_ISP", "general_common_partner_OTP",
        "general_common_partner_ITP", "general_triangle_OTP", "inertia"},
       std::vector<std::string>(6, "identity"), {}, false, 0.3, {}},
      {"relational, two-paths in a window, transformed", false, true, 7, 60,
       {"general_common_partner_OTP_wt4", "general_triangle_ITP_wt4", "general_triangle_OSP", "general_common_partner_ISP"},
       {"log", "identity", "sig", "recip"}, {}, true, 0.5, {}},
      {"durational, two-paths", true, false, 8, 70,
       {"inertia", "general_common_partner_OTP", "general_triangle_ISP", "current_degree_out_sender"},
       {"identity", "identity", "identity", "identity"}, {}, false, 0.5, {}},
      {"durational, two-paths in progress", true, true, 8, 90,
       {"current_common_partner_OTP", "current_triangle_ISP", "current_common_partner_ITP", "inertia"},
       {"identity", "identity", "log", "identity"}, {}, false, 0.5, {}},
      // Every dyad without events ties: the top runs into the tie, ordered by row.
      {"relational, ties", false, true, 9, 40, {"inertia", "general_degree_out_sender"}, {"identity", "bin"}, {}, false,
       0, {-1, 0.5}},
      {"relational, all zero", false, true, 6, 30, {"inertia", "reciprocity"}, {"identity", "identity"}, {}, false, 0, {}},
      {"durational, ties", true, false, 9, 60, {"inertia", "current_degree_out_sender"}, {"identity", "identity"}, {},
       false, 0, {-1, 0}},
  };
}

TEST(SparseScoring, AgreesWithTheScoreBoard) {
  for (const Case& c : cases())
    for (const unsigned int seed : {1u, 2u}) {
      const Setting x = setting(c, seed * 31 + c.n);
      SCOPED_TRACE(c.name + ", seed " + std::to_string(seed));
      ASSERT_GT(x.test.n_rows, 0u);
      arma::Col<double> sparse_loglik, board_loglik;
      ASSERT_TRUE(evaluation::sparse_oos_likelihood(x.spec, x.train, x.test, x.rates, sparse_loglik));
      evaluation::score_model(x.spec, x.train, x.test, [&](Model_state& m, double at) {
        board_loglik = evaluation::oos_likelihood(m, x.test, x.board_rates, at);
      });
      ASSERT_EQ(sparse_loglik.n_elem, board_loglik.n_elem);
      for (arma::uword j = 0; j < board_loglik.n_elem; ++j) {
        if (std::isinf(board_loglik[j]))
          EXPECT_EQ(sparse_loglik[j], board_loglik[j]) << "row " << j;
        else
          EXPECT_NEAR(sparse_loglik[j], board_loglik[j], 1e-10) << "row " << j;
      }
      // The board updates log, sig and recip values step by step, so its
      // values of those differ from the transformed counts by rounding, and
      // dyads whose scores tie up to rounding may come in either order.
      // There, each rank's dyad must carry the board's score at that rank.
      const bool exact = std::all_of(x.spec.terms.begin(), x.spec.terms.end(), [](const Term_spec& t) {
        return t.transformation == "identity" || t.transformation == "bin";
      });
      // Counts of dyads above and tied with each observed one, for the model
      // and a reference scored by its baselines alone.
      evaluation::Rates reference;
      reference.baseline_start = {0.3, -0.2};
      reference.baseline_end = {-0.4, 0.6, 0.1};
      reference = evaluation::scored_rates(reference, !c.durational);
      evaluation::Held_out_scores sparse_counts, board_counts;
      ASSERT_TRUE(evaluation::sparse_held_out(x.spec, x.train, x.test, x.rates, reference, sparse_counts));
      evaluation::score_model(x.spec, x.train, x.test, [&](Model_state& m, double at) {
        board_counts = evaluation::held_out(m, x.test, x.board_rates, reference, at);
      });
      const std::pair<const evaluation::Row_scores*, const evaluation::Row_scores*> pairs[2] = {
          {&sparse_counts.model, &board_counts.model}, {&sparse_counts.reference, &board_counts.reference}};
      for (const auto& pair : pairs)
        for (arma::uword j = 0; j < x.test.n_rows; ++j) {
          const bool counted = !std::isnan(pair.second->above[j]);
          EXPECT_EQ(counted, !std::isnan(pair.first->above[j])) << "row " << j;
          if (counted && exact) {
            EXPECT_EQ(pair.first->above[j], pair.second->above[j]) << "row " << j;
            EXPECT_EQ(pair.first->tied[j], pair.second->tied[j]) << "row " << j;
          } else if (counted) {
            // Up to the rounding of the board's log, sig and recip values.
            EXPECT_NEAR(pair.first->above[j] + pair.first->tied[j] / 2, pair.second->above[j] + pair.second->tied[j] / 2,
                        pair.second->tied[j]) << "row " << j;
          }
          if (std::isinf(pair.second->loglik[j]))
            EXPECT_EQ(pair.first->loglik[j], pair.second->loglik[j]) << "row " << j;
          else
            EXPECT_NEAR(pair.first->loglik[j], pair.second->loglik[j], 1e-10) << "row " << j;
        }
      const unsigned int all = c.n * (c.n - 1);
      std::vector<evaluation::Ranking> board_all;
      evaluation::score_model(x.spec, x.train, x.test, [&](Model_state& m, double at) {
        board_all = evaluation::predictions(m, x.test, x.board_rates, all, at);
      });
      auto board_score = [&](std::size_t i, double s, double r) {
        const arma::Mat<double>& b = board_all[i].predicted;
        for (arma::uword k = 0; k < b.n_rows; ++k)
          if (b(k, 0) == s && b(k, 1) == r) return b(k, 2);
        return arma::datum::nan;
      };
      for (const unsigned int extra : {1u, 3u, all}) {
        std::vector<evaluation::Ranking> sparse, board;
        ASSERT_TRUE(evaluation::sparse_predictions(x.spec, x.train, x.test, x.rates, extra, sparse));
        evaluation::score_model(x.spec, x.train, x.test, [&](Model_state& m, double at) {
          board = evaluation::predictions(m, x.test, x.board_rates, extra, at);
        });
        ASSERT_EQ(sparse.size(), board.size());
        for (std::size_t i = 0; i < board.size(); ++i) {
          SCOPED_TRACE("extra " + std::to_string(extra) + ", test time " + std::to_string(i));
          EXPECT_TRUE(arma::approx_equal(sparse[i].observed, board[i].observed, "absdiff", 0));
          ASSERT_EQ(sparse[i].predicted.n_rows, board[i].predicted.n_rows);
          const arma::Mat<double>& P = sparse[i].predicted;
          const arma::Mat<double>& Q = board[i].predicted;
          std::set<std::pair<double, double>> distinct;
          for (arma::uword k = 0; k < Q.n_rows; ++k) {
            distinct.emplace(P(k, 0), P(k, 1));
            if (exact) {
              EXPECT_EQ(P(k, 0), Q(k, 0)) << "rank " << k;
              EXPECT_EQ(P(k, 1), Q(k, 1)) << "rank " << k;
              EXPECT_EQ(P(k, 2), Q(k, 2)) << "rank " << k;
              continue;
            }
            const double tolerance = 1e-12 * (1 + std::fabs(Q(k, 2)));
            if (std::isinf(Q(k, 2))) {
              EXPECT_EQ(P(k, 2), Q(k, 2)) << "rank " << k;
            } else {
              EXPECT_NEAR(P(k, 2), Q(k, 2), tolerance) << "rank " << k;
              EXPECT_NEAR(board_score(i, P(k, 0), P(k, 1)), Q(k, 2), tolerance) << "rank " << k;
            }
          }
          EXPECT_EQ(distinct.size(), Q.n_rows);
        }
      }
    }
}

// The models the sparse scorer leaves to the score board.
TEST(SparseScoring, LeavesOtherModelsToTheScoreBoard) {
  const arma::Mat<double> train{{1, 1, 2, 1}, {2, 2, 3, 1}};
  const arma::Mat<double> test{{3, 1, 3, 1}, {4, 3, 1, 1}};
  evaluation::Rates rates{{1.0}, {}, {}, {}, {0.0}, {0.0}};
  const Model_spec rem = named_model({"inertia"}, {"identity"}, 3, true, false, true, {});
  arma::Col<double> out;
  EXPECT_TRUE(evaluation::sparse_oos_likelihood(rem, train, test, rates, out));
  const Model_spec no_terms = named_model({}, {}, 3, true, false, true, {});
  EXPECT_FALSE(evaluation::sparse_oos_likelihood(no_terms, train, test, evaluation::Rates{{}, {}, {}, {}, {0.0}, {0.0}}, out));
  Model_spec undirected = named_model({"inertia"}, {"identity"}, 3, false, false, true, {});
  EXPECT_FALSE(evaluation::sparse_oos_likelihood(undirected, train, test, rates, out));
  const Model_spec absdiff = named_model({"general_degree_absdiff"}, {"identity"}, 3, true, false, true, {});
  EXPECT_FALSE(evaluation::sparse_oos_likelihood(absdiff, train, test, rates, out));
  evaluation::Rates effects = rates;
  effects.actor_start = arma::Col<double>(6, arma::fill::zeros);
  EXPECT_FALSE(evaluation::sparse_oos_likelihood(rem, train, test, effects, out));
  const arma::Mat<double> marker{{3, 1, 3, 2}};
  EXPECT_FALSE(evaluation::sparse_oos_likelihood(rem, train, marker, rates, out));
  // An end of an interaction that is not in progress.
  const Model_spec dem = named_model({"inertia"}, {"identity"}, 3, true, true, true, {});
  evaluation::Rates both{{1.0}, {}, {0.5}, {}, {0.0}, {0.0}};
  EXPECT_TRUE(evaluation::sparse_oos_likelihood(dem, train, arma::Mat<double>{{3, 1, 2, 0}}, both, out));
  EXPECT_FALSE(evaluation::sparse_oos_likelihood(dem, train, arma::Mat<double>{{3, 1, 3, 0}}, both, out));
}

}  // namespace
