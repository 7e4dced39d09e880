// Interval groups: keys by bit pattern, per-key sums against a std::map over
// the same keys, and the table layout.
#include "aggregation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "expect_failure.h"

namespace {

// Turns values into their 64-bit patterns, so keys compare bit for bit. A zero of either sign
// becomes 0.0 first: -0.0 == 0 is true although the bits differ, and without this step the map
// would split keys that the groups merge.
std::vector<std::uint64_t> pattern(const std::vector<double>& v) {
  std::vector<std::uint64_t> out(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double x = v[i] == 0 ? 0.0 : v[i];
    std::memcpy(&out[i], &x, sizeof x);
  }
  return out;
}

}  // namespace

// Each interval goes to both the groups and the map; the table is then checked by looking up the
// key of each row, so the test does not depend on the row order.
TEST(IntervalGroups, SumsMatchAMapOverTheSameKeys) {
  // Many intervals over few keys, drawn so that the hash table grows several
  // times; values include -0 and 0, and keys that differ only in an actor.
  std::mt19937 rng(7);
  Interval_groups groups({"a", "b", "c"}, Key_parts{true, true, true});
  typedef std::tuple<std::vector<std::uint64_t>, unsigned, unsigned, unsigned> Key;
  struct Sums {
    double exposure = 0, events = 0, intervals = 0;
  };
  std::map<Key, Sums> expected;
  // 0.0 and -0.0 must share a key, while 0.1 + 0.2 and 0.3 differ in the last bit and must stay
  // apart.
  const std::vector<double> pool = {0.0, -0.0, 1.0, 0.5, 1e-300, 3.0, 0.1 + 0.2, 0.3};
  for (int i = 0; i < 200000; ++i) {
    // Row-major storage with stride 1, and a column-major view (stride 4).
    std::vector<double> values(12);
    // Writes elements 0, 4 and 8; the stride of 4 passed to group_of reads the same three.
    for (int k = 0; k < 3; ++k) values[4 * k] = pool[rng() % pool.size()];
    const unsigned status = rng() % 2, sender = 1 + rng() % 30, receiver = 1 + rng() % 30;
    const double length = (rng() % 1000) / 7.0, events = rng() % 2;
    // group_of yields the index that add needs, so the lookup comes first.
    const std::uint32_t g = groups.group_of(values.data(), 4, status, sender, receiver);
    groups.add(g, length, events);
    Sums& s = expected[Key(pattern({values[0], values[4], values[8]}), status, sender, receiver)];
    s.exposure += length;
    s.events += events;
    s.intervals += 1;
  }
  // An ASSERT ends the test here, before the loop could read a table of the wrong shape.
  ASSERT_EQ(groups.n_groups(), expected.size());
  EXPECT_EQ(groups.n_intervals(), 200000);
  const arma::Mat<double> table = groups.table();
  ASSERT_EQ(table.n_cols, 9u);
  ASSERT_EQ(table.n_rows, expected.size());
  for (arma::uword i = 0; i < table.n_rows; ++i) {
    const Key key(pattern({table(i, 0), table(i, 1), table(i, 2)}), static_cast<unsigned>(table(i, 3)),
                  static_cast<unsigned>(table(i, 4)), static_cast<unsigned>(table(i, 5)));
    const auto it = expected.find(key);
    ASSERT_TRUE(it != expected.end()) << "row " << i;
    // The tolerance is relative because the two sums may round differently; where the exposure is
    // zero it demands an exact match.
    EXPECT_NEAR(table(i, 6), it->second.exposure, 1e-9 * it->second.exposure);
    EXPECT_EQ(table(i, 7), it->second.events);
    EXPECT_EQ(table(i, 8), it->second.intervals);
    // pattern() folds the zeros together, so the lookup above cannot notice a stored -0; the sign
    // needs its own check.
    EXPECT_FALSE(std::signbit(table(i, 0)) || std::signbit(table(i, 1)) || std::signbit(table(i, 2)));
  }
  EXPECT_EQ(groups.column_names(),
            (std::vector<std::string>{"a", "b", "c", "status", "sender", "receiver", "exposure", "events",
                                      "intervals"}));
  // A lower bound only: 64 bytes per group with 8-byte doubles.
  EXPECT_GE(groups.bytes(), expected.size() * (4 + 4) * sizeof(double));
}

// The eight combinations of status, sender and receiver share one term value. Each key part kept
// doubles the number of groups, from 1 with none to 8 with all three.
TEST(IntervalGroups, KeyPartsLeftOutMergeAcrossThem) {
  const double one[] = {1.0};
  struct Case {
    Key_parts parts;
    std::size_t groups;  // of (status, sender, receiver) in {0,1} x {1,2} x {1,2}
  };
  for (const Case& c : {Case{{false, false, false}, 1}, Case{{true, false, false}, 2}, Case{{false, true, false}, 2},
                        Case{{false, false, true}, 2}, Case{{true, true, true}, 8}}) {
    Interval_groups groups({"x"}, c.parts);
    for (unsigned status = 0; status < 2; ++status)
      for (unsigned sender = 1; sender <= 2; ++sender)
        for (unsigned receiver = 1; receiver <= 2; ++receiver)
          groups.add(groups.group_of(one, 1, status, sender, receiver), 1.0, 0);
    EXPECT_EQ(groups.n_groups(), c.groups);
    // The flags add as 0 or 1: one term, the kept parts and three sums give 4 columns with no part
    // and 7 with all.
    EXPECT_EQ(groups.table().n_cols, 1u + c.parts.status + c.parts.sender + c.parts.receiver + 3);
  }
}

TEST(IntervalGroups, CompensatedExposureAndUnusedGroups) {
  // Without terms or key parts there is one possible group, no value is read (hence the nullptr),
  // and exposure is column 0.
  Interval_groups groups({}, Key_parts{});
  const std::uint32_t g = groups.group_of(nullptr, 1, 0, 0, 0);
  // Doubles near 1e16 are 2 apart, so a plain sum would round each added 1.0 away and stay at
  // 1e16.
  groups.add(g, 1e16, 0);
  for (int i = 0; i < 1000; ++i) groups.add(g, 1.0, 1);
  EXPECT_EQ(groups.table()(0, 0), 1e16 + 1000);
  EXPECT_EQ(groups.table()(0, 1), 1000);
  // A group looked up but never given an interval has no row.
  Interval_groups unused({"x"}, Key_parts{});
  const double v = 2;
  unused.group_of(&v, 1, 0, 0, 0);
  EXPECT_EQ(unused.table().n_rows, 0u);
  EXPECT_EQ(unused.n_used_groups(), 0u);
}

TEST(IntervalGroups, NaNNamesTheTermAndTime) {
  Interval_groups groups({"inertia", "age"}, Key_parts{});
  const double values[] = {1.0, NAN};
  // The lookup itself raises the error, before any add. The NaN sits at index 1, so the message
  // names the second term; the time appears only when it is passed.
  expect_failure([&] { groups.group_of(values, 1, 0, 0, 0, 2.5); },
                 "The value of term \"age\" is NaN (not a number) at time 2.500000; intervals cannot be grouped by it");
  expect_failure([&] { groups.group_of(values, 1, 0, 0, 0); },
                 "The value of term \"age\" is NaN (not a number); intervals cannot be grouped by it");
}
