// Selection to a share, as the reports use it with their own shares and caps: the threshold reached
// exactly, a lone remaining value taken along, the cap, the shares, ties and no magnitude at all.
#include "explain/share_selection.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace korva_free::explain;

// The map only views the memory of `v`, but the return type is an owning vector, so the numbers
// are copied and the result stays valid when a temporary list is passed.
Eigen::VectorXd vec(const std::vector<double>& v) {
    return Eigen::Map<const Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

std::vector<double> equal(int n, double v = 1.0) { return std::vector<double>(static_cast<std::size_t>(n), v); }

// The values n, n-1, ..., 1 add up to n(n+1)/2, which gives the denominators 78 for twelve values
// and 66 for eleven.
std::vector<double> descending(int n) {
    std::vector<double> v;
    for (int i = n; i > 0; --i) v.push_back(i);
    return v;
}

TEST(ShareSelection, KeepsTheLeadingValuesUpToTheShareAndTheCap) {
    struct Case {
        const char* name;
        std::vector<double> values;
        double share;
        int cap;
        // Number of values kept, counted from the largest magnitude.
        int k;
        // Percentage explained, cut down to a whole number: 5 of 8 is 62.5 and gives 62.
        double perc_explained;
        double prop_left_out;
    };
    // A share of 1.5 cannot be reached, so the cap decides. Of twelve values ten are kept, and 2 +
    // 1 = 3 of 78 is left out. Of eleven only one would remain after ten, so it is kept too. In 5,
    // 3, 1, 1 the threshold is 9: 5 + 3 + 1 reaches it, and the lone last 1 joins.
    const Case cases[] = {
        // Feature differences: share prop_explained, cap 10.
        {"first value reaches the share", {0.6, 0.3, 0.1}, 0.5, 10, 1, 60.0, 0.4},
        {"a lone remaining value is taken along", {0.6, 0.4}, 0.5, 10, 2, 100.0, 0.0},
        {"eleven values and the cap: all eleven", descending(11), 1.5, 10, 11, 100.0, 0.0},
        {"twelve values and the cap: ten", descending(12), 1.5, 10, 10, 96.0, 3.0 / 78.0},
        {"a share of 1 stops at the last nonzero value", {0.1, 0.7, 0.0, 0.2, 0.0}, 1.0, 10, 3, 100.0, 0.0},
        {"a share of 0 keeps one", {1, 5, 2}, 0.0, 10, 1, 62.0, 3.0 / 8.0},
        // Effects of the differences: cap 9.
        {"effects 6, 3, 1 at half", {6, -3, 1}, 0.5, 9, 1, 60.0, 0.4},
        {"effects 4, 1 at half: both", {4, 1}, 0.5, 9, 2, 100.0, 0.0},
        {"ten effects and the cap: all ten", descending(10), 1.0, 9, 10, 100.0, 0.0},
        {"eleven effects and the cap: nine", descending(11), 1.0, 9, 9, 95.0, 3.0 / 66.0},
        // Pie slices: share min(prop_explained, 0.9), cap 7.
        {"nine equal magnitudes", equal(9), 0.9, 7, 7, 77.0, 2.0 / 9.0},
        {"eight equal magnitudes: all eight", equal(8), 0.9, 7, 8, 100.0, 0.0},
        {"5, 3, 1, 1 at 90 %: all four", {5, 3, 1, 1}, 0.9, 7, 4, 100.0, 0.0},
        {"6, 2, 1, 1, 0 at half", {6, 2, 1, 1, 0}, 0.5, 7, 1, 60.0, 0.4},
    };
    for (const Case& c : cases) {
        const ShareSelection s = select_to_share(vec(c.values), c.share, c.cap);
        EXPECT_EQ(s.k, c.k) << c.name;
        // Each position belongs to one of the two lists, so their sizes add up to the input's.
        EXPECT_EQ(s.kept().size() + s.left_out().size(), c.values.size()) << c.name;
        EXPECT_EQ(s.perc_explained(), c.perc_explained) << c.name;
        EXPECT_NEAR(s.prop_left_out(), c.prop_left_out, 1e-15) << c.name;
    }
}

// The total is 8.75 and the threshold 0.9 × 8.75 = 7.875. The sum 4 + 2 = 6 falls short and 8
// reaches it, so three are kept. Signs do not count, and 2.0 at position 2 precedes -2.0 at
// position 3.
TEST(ShareSelection, KeptPositionsRunFromTheLargestMagnitudeWithTiesInColumnOrder) {
    const ShareSelection s = select_to_share(vec({0.5, -4.0, 2.0, -2.0, 0.25}), 0.9, 9);
    EXPECT_EQ(s.kept(), (std::vector<Eigen::Index>{1, 2, 3}));
    EXPECT_EQ(s.left_out(), (std::vector<Eigen::Index>{0, 4}));
    EXPECT_EQ(s.sorted_abs, (std::vector<double>{4.0, 2.0, 2.0, 0.5, 0.25}));
    EXPECT_EQ(s.cumsum, 8.0);
    EXPECT_EQ(s.total, 8.75);
}

TEST(ShareSelection, TheKeptShareIsTheFloorOfTheDoubleProduct) {
    // 29 of 100 is 0.29, and 0.29 × 100 is 28.999999999999996.
    const ShareSelection s = select_to_share(vec({20, 29, 20, 11, 20}), 0.2, 10);
    EXPECT_EQ(s.k, 1);
    EXPECT_EQ(s.perc_explained(), 28.0);
}

// Two positions are still left out by count, but their share is defined as 0 instead of the
// quotient 0/0.
TEST(ShareSelection, WithoutAnyMagnitudeNothingIsLeftOut) {
    const ShareSelection s = select_to_share(vec({0.0, 0.0, 0.0}), 1.0, 10);
    EXPECT_EQ(s.k, 1);  // the first value already reaches a threshold of 0
    EXPECT_EQ(s.prop_left_out(), 0.0);
    EXPECT_EQ(s.perc_explained(), 100.0);
}

// The total is 1000000 and 0.5 is left out, a share of 5e-7 that is reported as 0. The percentage
// is still floored from 99.99995 to 99, so the two figures need not add up to a whole.
TEST(ShareSelection, ALeftOutShareBelowOneInAMillionCountsAsNone) {
    const ShareSelection s = select_to_share(vec({999999.5, 0.25, 0.25}), 0.5, 9);
    EXPECT_EQ(s.left_out().size(), 2u);
    EXPECT_EQ(s.prop_left_out(), 0.0);
    EXPECT_EQ(s.perc_explained(), 99.0);
}

// The walk takes magnitudes already sorted in descending order and an absolute threshold, not a
// share. 1e9 is out of reach, which leaves the stop to the cap.
TEST(ShareSelection, WalkStopsAtTheCapGivenAndTakesALoneRemainder) {
    const std::vector<double> sorted = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0.5};
    EXPECT_EQ(kept_factor_walk(sorted, 1e9, 9).k, 10);  // ten values, cap nine: the tenth is added
    EXPECT_EQ(kept_factor_walk(sorted, 1e9, 7).k, 7);
    EXPECT_EQ(kept_factor_walk({}, 0.0, 7).k, 0);
    // 3 + 3 equals the threshold, and equality is enough to stop. Two values remain, so neither is
    // taken along.
    const KeptWalk w = kept_factor_walk({3, 3, 3, 3}, 6.0, 7);
    EXPECT_EQ(w.k, 2);
    EXPECT_EQ(w.cumsum, 6.0);
}

}  // namespace
