// Hist_Events: worked examples, kind fall-backs, invalid actors, and a random
// add/exclude sequence checked against a recount from the recorded pairs.
#include "event_history.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Copies into a std::vector because comparing two arma vectors with == gives an elementwise
// result, while EXPECT_EQ needs a single bool. Lengths are compared too, so an empty result equals
// only an empty list.
std::vector<unsigned int> as_vector(const arma::Col<unsigned int>& x) { return std::vector<unsigned int>(x.begin(), x.end()); }

// A std::set iterates in ascending order, so expected lists compared with it must be written in
// ascending actor order.
std::vector<unsigned int> as_vector(const std::set<unsigned int>& x) { return std::vector<unsigned int>(x.begin(), x.end()); }

typedef std::vector<unsigned int> Actors;

}  // namespace

TEST(HistEvents, DirectedCountsDegreesAndRemoval) {
  Hist_Events h(4, true);
  h.add_event(1, 2);
  h.add_event(1, 2);
  EXPECT_EQ(h.get_count(1, 2), 2);
  EXPECT_EQ(h.get_count(2, 1), 0);
  // The third argument of get_degree selects what is counted: false gives distinct partners, true
  // gives events. Two events 1->2 therefore give 1 and 2.
  EXPECT_EQ(h.get_degree(1, "out", false), 1u);
  EXPECT_EQ(h.get_degree(1, "out", true), 2u);
  EXPECT_EQ(h.get_degree(2, "in", true), 2u);
  EXPECT_EQ(h.get_degree(2, "out", true), 0u);
  h.exclude_event(1, 2);
  EXPECT_EQ(h.get_count(1, 2), 1);
  EXPECT_TRUE(h.have_interacted(1, 2));
  h.exclude_event(1, 2);
  EXPECT_FALSE(h.have_interacted(1, 2));
  EXPECT_EQ(h.get_partners(1, "out").n_elem, 0u);
  EXPECT_EQ(h.out_partners.at(1).size(), 0u);  // a count of 0 removes the partner
  EXPECT_EQ(h.in_partners.at(2).size(), 0u);
}

TEST(HistEvents, UndirectedIsSymmetricAndIgnoresDirection) {
  Hist_Events h(3, false);
  h.add_event(3, 1);
  EXPECT_EQ(h.get_count(1, 3), 1);
  EXPECT_EQ(h.get_count(3, 1), 1);
  EXPECT_EQ(as_vector(h.get_partners(1, "in")), Actors({3}));
  EXPECT_EQ(as_vector(h.get_partners(1, "out")), Actors({3}));
  EXPECT_EQ(h.get_degree(3, "in", true), 1u);
  // An undirected history keeps its pairs in out_partners alone, which is why "in" and "out" read
  // the same neighbours above.
  EXPECT_TRUE(h.in_partners.empty());
  h.exclude_event(1, 3);  // either order removes the pair
  EXPECT_FALSE(h.have_interacted(3, 1));
}

TEST(HistEvents, SharedPartnerKindsAndFallbacks) {
  Hist_Events h(4, true);
  // These events give out(1) = {3, 4}, out(2) = {4}, out(4) = {3}, in(3) = {1, 4} and in(4) = {1,
  // 2}. The cases below are intersections of these sets.
  for (auto e : std::vector<std::pair<unsigned, unsigned>>{{1, 4}, {2, 4}, {4, 3}, {1, 3}}) h.add_event(e.first, e.second);
  struct Case {
    unsigned int a, b;
    const char* kind;
    Actors expected;
  };
  // OSP meets out(a) with out(b), ISP in(a) with in(b), OTP out(a) with in(b), and ITP in(a) with
  // out(b). For example, OTP of (1, 3) is {3, 4} and {1, 4}, leaving 4. ISP of (4, 1) is empty
  // because actor 1 received nothing.
  const std::vector<Case> cases = {
      {1, 2, "OSP", {4}}, {1, 3, "OTP", {4}}, {3, 1, "ITP", {4}}, {4, 1, "ISP", {}},
      {3, 4, "ISP", {1}}, {1, 2, "xyz", {4}},  // unknown kind: as "OSP"
      {1, 4, "OSP", {3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(as_vector(h.get_common_partners(c.a, c.b, c.kind)), c.expected) << c.a << " " << c.b << " " << c.kind;
    EXPECT_EQ(as_vector(h.get_common_partners_set(c.a, c.b, c.kind)), c.expected) << c.kind;
  }
  // An unknown direction string reads the in-partners.
  EXPECT_EQ(as_vector(h.get_partners(4, "xyz")), Actors({1, 2}));
  EXPECT_EQ(as_vector(h.get_partners_set(4, "in")), Actors({1, 2}));
  EXPECT_EQ(h.get_degree(4, "xyz", false), 2u);
  EXPECT_EQ(as_vector(h.get_partners(1, "out")), Actors({3, 4}));

  Hist_Events u(4, false);
  for (auto e : std::vector<std::pair<unsigned, unsigned>>{{1, 4}, {2, 4}, {4, 3}, {1, 3}}) u.add_event(e.first, e.second);
  // Without direction every kind meets the same two neighbour sets: {3, 4} for actor 1 and {1, 2,
  // 3} for actor 4, leaving 3.
  for (const char* kind : {"OSP", "ISP", "OTP", "ITP", "xyz"})
    EXPECT_EQ(as_vector(u.get_common_partners(1, 4, kind)), Actors({3})) << kind;
}

TEST(HistEvents, ExcludingAnUnrecordedPairChangesNothing) {
  Hist_Events h(3, true);
  h.add_event(2, 3);
  h.exclude_event(1, 2);
  // In a directed history (3, 2) is a different pair from the recorded (2, 3), so removing it must
  // not lower the count of 2->3.
  h.exclude_event(3, 2);
  EXPECT_EQ(h.get_count(2, 3), 1);
  EXPECT_EQ(h.get_degree(3, "in", true), 1u);
  EXPECT_EQ(h.get_degree(1, "out", true) + h.get_degree(2, "in", true) + h.get_degree(3, "out", true), 0u);
}

TEST(HistEvents, InvalidActorRaisesOutOfRangeAndLeavesHistoryUnchanged) {
  for (bool directed : {true, false}) {
    Hist_Events h(3, directed);
    h.add_event(1, 2);
    EXPECT_THROW(h.add_event(0, 2), std::out_of_range);
    // The sender is valid and only the receiver is not. Both actors have to be looked up before
    // anything is written, or actor 2 would keep an event that no receiver knows of.
    EXPECT_THROW(h.add_event(2, 4), std::out_of_range);
    EXPECT_THROW(h.exclude_event(4, 1), std::out_of_range);
    EXPECT_THROW(h.get_count(0, 1), std::out_of_range);
    EXPECT_THROW(h.get_degree(4, "in", false), std::out_of_range);
    EXPECT_THROW(h.get_common_partners(1, 4, "OTP"), std::out_of_range);
    // No one-sided record was left behind by the failed calls.
    EXPECT_EQ(h.get_degree(2, "in", true), 1u);
    // The one recorded event is 1->2. Actor 2 sent nothing when directed, but undirected the same
    // event counts for it in either direction.
    EXPECT_EQ(h.get_degree(2, "out", true), directed ? 0u : 1u);
    EXPECT_EQ(h.get_degree(1, "out", true), 1u);
    EXPECT_EQ(h.get_degree(3, "in", true) + h.get_degree(3, "out", true), 0u);
  }
}

// The error says which actor was looked up, in which role and pair, and the valid range.
TEST(HistEvents, InvalidLookupSaysWhatWasLookedUp) {
  Hist_Events h(3, true);
  // The lambdas share h by reference and run in list order. Each one must fail without altering h,
  // so no case depends on an earlier one.
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { h.add_event(2, 4); }, "Event history lookup of actor 4 as receiver of the event (2, 4)"},
      {[&] { h.add_event(0, 2); }, "Event history lookup of actor 0 as sender of the event (0, 2)"},
      {[&] { h.get_count(5, 1); }, "Event history lookup of actor 5 as first actor of the counted pair (5, 1)"},
      {[&] { h.exclude_event(1, 7); }, "Event history lookup of actor 7 as receiver of the removed event (1, 7)"},
      {[&] { h.get_degree(9, "out", false); }, "Event history lookup of actor 9 as the actor whose partners are read"}};
  for (const auto& c : cases) {
    try {
      c.first();
      // ADD_FAILURE records the failure and goes on with the loop, whereas FAIL would leave the
      // test and skip the remaining cases.
      ADD_FAILURE() << "expected std::out_of_range: " << c.second;
    } catch (const std::out_of_range& e) {
      const std::string what = e.what();
      // rfind with start position 0 can match only at the beginning, so this is a prefix test; the
      // rest of the message is left open.
      EXPECT_EQ(what.rfind(c.second, 0), 0u) << what;
      EXPECT_NE(what.find("actors are numbered 1 to 3"), std::string::npos) << what;
    }
  }
}

// Random add/exclude sequences against a multiset of recorded pairs.
TEST(HistEvents, RandomSequenceMatchesRecountFromRecordedPairs) {
  // The fixed seed repeats the same sequences on every run, so a failure can be reproduced.
  std::mt19937 rng(7);
  const unsigned int n = 7;
  for (bool directed : {true, false}) {
    for (int rep = 0; rep < 20; ++rep) {
      Hist_Events h(n, directed);
      std::map<std::pair<unsigned, unsigned>, int> recorded;  // key (a, b), undirected as (min, max)
      // Undirected pairs are stored smaller actor first, so (5, 2) and (2, 5) share the key (2, 5)
      // and one count.
      auto key = [directed](unsigned a, unsigned b) {
        return directed ? std::make_pair(a, b) : std::make_pair(std::min(a, b), std::max(a, b));
      };
      for (int step = 0; step < 150; ++step) {
        const unsigned a = 1 + rng() % n, b = 1 + rng() % n;
        if (a == b) continue;
        // About a third of the steps are removals, and many of them hit pairs that are not
        // recorded. Those must leave both h and the recount unchanged.
        if (rng() % 3 == 0) {
          h.exclude_event(a, b);
          auto it = recorded.find(key(a, b));
          // A pair leaves the map when its count reaches 0, so a later removal of the same pair
          // finds nothing and the count cannot turn negative.
          if (it != recorded.end() && --it->second == 0) recorded.erase(it);
        } else {
          h.add_event(a, b);
          ++recorded[key(a, b)];
        }
      }
      // Recount everything from the recorded pairs.
      auto count = [&](unsigned a, unsigned b) {
        auto it = recorded.find(key(a, b));
        return it == recorded.end() ? 0 : it->second;
      };
      // sent[a] = {b: a->b}, received[a] = {b: b->a}; undirected both are neighbours.
      std::vector<std::set<unsigned>> sent(n + 1), received(n + 1);
      std::vector<unsigned> sent_events(n + 1, 0), received_events(n + 1, 0);
      for (unsigned a = 1; a <= n; ++a)
        for (unsigned b = 1; b <= n; ++b) {
          // Undirected, count(a, b) equals count(b, a), so the double loop meets each pair in both
          // orders and sent[a] ends up holding all neighbours of a.
          if (a == b || count(a, b) == 0) continue;
          sent[a].insert(b);
          received[b].insert(a);
          sent_events[a] += count(a, b);
          received_events[b] += count(a, b);
        }
      auto side = [&](unsigned a, bool out) -> const std::set<unsigned>& { return out || !directed ? sent[a] : received[a]; };
      for (unsigned a = 1; a <= n; ++a) {
        EXPECT_EQ(h.get_degree(a, "out", false), sent[a].size());
        EXPECT_EQ(h.get_degree(a, "out", true), sent_events[a]);
        EXPECT_EQ(h.get_degree(a, "in", false), side(a, false).size());
        EXPECT_EQ(h.get_degree(a, "in", true), directed ? received_events[a] : sent_events[a]);
        EXPECT_EQ(as_vector(h.get_partners(a, "out")), as_vector(sent[a]));
        EXPECT_EQ(as_vector(h.get_partners(a, "in")), as_vector(side(a, false)));
        for (unsigned b = 1; b <= n; ++b) {
          EXPECT_EQ(h.get_count(a, b), count(a, b)) << a << "->" << b;
          EXPECT_EQ(h.have_interacted(a, b), count(a, b) > 0);
          // The two flags say whether the out-partners (true) or in-partners (false) of a and of b
          // are met. Undirected, side() returns the neighbours for either flag.
          const std::vector<std::pair<const char*, std::pair<bool, bool>>> kinds = {
              {"OSP", {true, true}}, {"ISP", {false, false}}, {"OTP", {true, false}}, {"ITP", {false, true}}};
          for (const auto& kind : kinds) {
            std::vector<unsigned> shared;
            const std::set<unsigned>& x = side(a, kind.second.first);
            const std::set<unsigned>& y = side(b, kind.second.second);
            // x is walked in ascending order, so shared comes out sorted, and the comparison
            // checks the order of the returned partners as well as their identity.
            for (unsigned h_actor : x)
              if (y.count(h_actor)) shared.push_back(h_actor);
            EXPECT_EQ(as_vector(h.get_common_partners(a, b, kind.first)), shared) << kind.first;
          }
        }
      }
    }
  }
}
