// The kept factors and their shares: the threshold reached exactly, a single remaining factor
// taken along, the cap, shares below one in a million, rounding of the percentages, no contribution.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "explain/kept_factors.hpp"

namespace {

using namespace korva_free::explain;

Eigen::VectorXd vec(const std::vector<double>& v) {
    return Eigen::Map<const Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

TEST(KeptFactors, WalkSharesAndLeftOutSums) {
    struct Case {
        const char* name;
        std::vector<double> contributions;
        double prop_explained;
        std::size_t k;
        long long residual_contrib_perc;
        double perc_explained;
        double others_sum;
    };
    const std::vector<double> ten = {4, -2, 1, -1, 1, 1, -1, 1, 1, -1};
    const Case cases[] = {
        {"threshold_reached_exactly", {3, -3, 3, 3}, 0.5, 2, 50, 50.0, 6.0},
        {"single_remaining_taken_along", {1, 6, -3}, 0.8, 3, 0, 100.0, 0.0},
        {"cap_of_seven", ten, 0.9, 7, 22, 78.0, 1.0},  // left out: 1, 1, -1 in column order 7, 8, 9
        {"eight_hit_the_cap_and_all_are_kept", {8, 7, 6, 5, 4, 3, 2, 1}, 2.0, 8, 0, 100.0, 0.0},
        {"zero_share_keeps_one", {1, 5, 2}, 0.0, 1, 38, 62.0, 3.0},
        {"zero_share_with_two_keeps_both", {1, 5}, 0.0, 2, 0, 100.0, 0.0},
        {"share_above_one_walks_to_the_cap", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1.5, 7, 7, 93.0, 3.0},
        // 1 - 71/100 is 0.29000000000000004: its hundredfold rounds up to 30.
        {"rounding_up_past_a_last_bit", {71, 15, -14}, 0.7, 1, 30, 71.0, 1.0},
    };
    for (const auto& c : cases) {
        const KeptFactors kept = kept_factors(vec(c.contributions), c.prop_explained);
        EXPECT_EQ(kept.kept.size(), c.k) << c.name;
        EXPECT_EQ(kept.kept.size() + kept.left_out.size(), c.contributions.size()) << c.name;
        EXPECT_EQ(kept.residual_contrib_perc, c.residual_contrib_perc) << c.name;
        EXPECT_EQ(kept.perc_explained, c.perc_explained) << c.name;
        EXPECT_DOUBLE_EQ(kept.others_sum, c.others_sum) << c.name;
    }
}

TEST(KeptFactors, KeptPositionsRunFromTheLargestMagnitude) {
    const KeptFactors kept = kept_factors(vec({0.5, -4.0, 2.0, -1.0, 0.25}), 0.85);
    EXPECT_EQ(kept.kept, (std::vector<Eigen::Index>{1, 2, 3}));
    EXPECT_EQ(kept.left_out, (std::vector<Eigen::Index>{0, 4}));
    EXPECT_DOUBLE_EQ(kept.cumsum, 7.0);
    EXPECT_DOUBLE_EQ(kept.others_sum_abs, 0.75);
}

TEST(KeptFactors, ALeftOutShareBelowOneInAMillionCountsAsNone) {
    // 5e-07 of the total is left out: no remainder, while the explained share still reads 99.
    const KeptFactors kept = kept_factors(vec({999999.5, 0.25, 0.25}), 0.5);
    EXPECT_EQ(kept.left_out.size(), 2u);
    EXPECT_EQ(kept.prop_left_out, 0.0);
    EXPECT_EQ(kept.residual_contrib_perc, 0);
    EXPECT_EQ(kept.others_sum, 0.0);
    EXPECT_EQ(kept.others_sum_abs, 0.0);
    EXPECT_EQ(kept.perc_explained, 99.0);
}

// A contribution that is not a number (or an infinite one) leaves no share to state in percent; the
// whole-percent figure stays 0 instead of converting a NaN.
TEST(KeptFactors, ANonFiniteTotalLeavesNoPercentage) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const std::vector<double>& contributions : {std::vector<double>{1.0, nan, 2.0, 0.5},
                                                     std::vector<double>{1.0, inf, 2.0, 0.5}}) {
        EXPECT_EQ(kept_factors(vec(contributions), 0.5).residual_contrib_perc, 0);
    }
}

TEST(KeptFactors, WithoutAnyContributionNothingIsDivided) {
    const KeptFactors kept = kept_factors(vec({0.0, 0.0, 0.0}), 0.9);
    EXPECT_EQ(kept.kept.size(), 1u);  // the first value already reaches a threshold of 0
    EXPECT_EQ(kept.prop_left_out, 0.0);
    EXPECT_EQ(kept.residual_contrib_perc, 0);
    EXPECT_EQ(kept.perc_explained, 100.0);
}

}  // namespace
