// The rules of the split search, each checked on both searches at once: the regimes of a step
// target and where its missing values go, admissibility, thinning, the early stop and the tie rule.
#include <gtest/gtest.h>

#include <cmath>

#include "split_problem.hpp"
#include "tree/split_candidates.hpp"

namespace {

using korva_test::both_searches;
using korva_test::generated;
using korva_test::settle;
using korva_test::SplitProblem;

// Plants a known answer in seeded data and checks that the split search finds it. A test generates
// a problem, edits its cells, then calls settle, which derives the target range and the
// missing-value flag from the data as they stand, so a later edit would leave the settings stale.
// Stopping thresholds are set after settle, because it replaces the settings whole. both_searches
// compares the two searches with each other and returns the fast run, whose fields are held
// against the planted answer. Thinning, unique values and the ordering of candidates also get
// direct calls that need no data set.
double step(const Eigen::VectorXd& x, double noise) { return 10.0 * (x(0) > 0.5) + x(1) + noise; }

// Column 0 missing on every `every`-th row, the target of those rows set by `regime`.
void make_missing(SplitProblem& pr, int every, const std::function<double(Eigen::Index)>& regime) {
    // Rows 0, every, 2·every and so on are changed, so 600 rows with every = 7 lose 86 values. A
    // step of 0 would never leave the loop, hence the caller's check.
    const Eigen::Index p = pr.dataset.cols() - 1;
    for (Eigen::Index i = 0; i < pr.dataset.rows(); i += every) {
        pr.dataset(i, 0) = std::nan("");
        // The cell is blanked first, so regime may read the row's other columns but would find NaN
        // in column 0.
        pr.dataset(i, p) = regime(i);
    }
}

// The expected types: 1 parts missing rows from present ones, 2 cuts at a threshold with missing
// rows on the right, 3 cuts with them on the left.
struct RegimeCase {
    const char* name;
    int every;            // 0: no missing values
    double missing_high;  // target offset of the missing rows (10: the high regime, 0: the low one)
    // True leaves the step out of the base target, so the present values of column 0 carry no
    // signal.
    bool missingness_alone;
    int split_type;
};

TEST(SplitRules, StepTargetAndWhereItsMissingValuesGo) {
    const RegimeCase cases[] = {
        {"no missing values", 0, 0.0, false, 2},
        {"missing rows in the high regime go right with the large values", 7, 10.0, false, 2},
        {"missing rows in the low regime go left with the small values", 7, 0.0, false, 3},
        {"missingness alone carries the step", 3, 10.0, true, 1},
    };
    for (const RegimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SplitProblem pr = c.missingness_alone
                              ? generated(600, 3, 11, [](const Eigen::VectorXd& x, double e) { return x(1) + e; })
                              : generated(600, 3, 11, step);
        if (c.every > 0)
            make_missing(pr, c.every, [&](Eigen::Index i) { return c.missing_high + pr.dataset(i, 1); });
        settle(pr);
        const auto run = both_searches(pr);
        ASSERT_TRUE(run.split);
        EXPECT_EQ(run.split->feature_index, 0);
        EXPECT_EQ(run.split->split_type, c.split_type);
        if (c.split_type == 1) {
            // A type 1 split has no cut value, so its threshold field holds this fixed marker.
            EXPECT_EQ(run.split->threshold, 12321.0);
        } else {
            // The cut falls between observed values, not on the step itself; 600 uniform draws lie
            // about 1/600 apart, well inside the tolerance.
            EXPECT_NEAR(run.split->threshold, 0.5, 0.02);
        }
        // Once the step is split away, a side is column 1 plus noise of width 0.2: variance 0.083
        // against 0.0033, which a linear fit explains almost entirely.
        EXPECT_GT(run.split->R2_left, 0.5);
        EXPECT_GT(run.split->R2_right, 0.5);
    }
}

TEST(SplitRules, BothSidesNeedMoreThanNumFeaturesPlusOneRows) {
    // Three predictors: a side of 4 rows is rejected, one of 5 accepted.
    const auto ten_rows = [](int n) {
        SplitProblem pr = generated(n, 3, 5, [](const Eigen::VectorXd& x, double e) { return x(1) + e; });
        // Column 0 becomes the row number and the target jumps by 5 halfway, so ten rows are best
        // cut between 4 and 5.
        for (int i = 0; i < n; ++i) pr.dataset(i, 0) = i, pr.dataset(i, 3) += 5.0 * (i >= n / 2);
        settle(pr);
        // R2 cannot exceed 1, so a limit of 1.5 is out of reach and all three columns get scored.
        pr.settings.stoppingR2 = 1.5;  // sides of 5 rows fit almost perfectly: no early stop here
        return pr;
    };
    const auto run = both_searches(ten_rows(10));
    ASSERT_TRUE(run.split);
    EXPECT_EQ(run.split->feature_index, 0);
    EXPECT_EQ(run.split->threshold, 4.5);
    EXPECT_EQ(run.split->indices_left.size(), 5u);
    EXPECT_EQ(run.stats.candidates, 3);  // the 5|5 cut of each column
    // Nine rows split 5|4 at best, which always leaves a side below the five-row minimum.
    EXPECT_FALSE(both_searches(ten_rows(9)).split);
}

// Arguments for one column_thresholds call and the number of cuts it must return; n kept values
// give n − 1 cuts.
struct ThinningCase {
    const char* name;
    int distinct;
    bool with_missing;
    bool categorical;
    bool inCV;
    int num_features;
    int depth;
    std::size_t thresholds;
};

// Outside cross-validation both bounds must be passed. At the middle level 13 values with 4
// features make 52 value-features, above 50, and are thinned; 12 values with 10 features make 120
// but stay below 12.5 values, so they are kept.
TEST(SplitRules, ThinningOfThresholds) {
    const ThinningCase cases[] = {
        {"cross-validation: 11 distinct values give 5 thresholds", 11, false, false, true, 4, 1, 5},
        {"cross-validation: 10 distinct values keep all 9", 10, false, false, true, 4, 1, 9},
        {"the missing marker counts toward the 10", 10, true, false, true, 4, 1, 4},
        {"a categorical column is never thinned", 11, false, true, true, 4, 1, 10},
        {"root: 251 values with 4 features are thinned", 251, false, false, false, 4, 0, 125},
        {"root: 251 values with 3 features are not", 251, false, false, false, 3, 0, 250},
        {"root: 250 values are not", 250, false, false, false, 10, 0, 249},
        {"middle level of depth 3: above 12.5 values and 50 value-features", 13, false, false, false, 4, 1, 6},
        {"middle level: 12 values are kept", 12, false, false, false, 10, 1, 11},
        {"last level of depth 3: bounds 62.5 and 250", 63, false, false, false, 4, 2, 31},
        {"last level: 63 values with 3 features are kept", 63, false, false, false, 3, 2, 62},
    };
    for (const ThinningCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Two missing rows are appended, yet they count as a single marker: 10 values and the
        // marker make 11 entries, every second one is kept, and the 5 present values left give 4
        // cuts.
        Eigen::VectorXd values(c.distinct + (c.with_missing ? 2 : 0));
        for (int i = 0; i < c.distinct; ++i) values(i) = 0.25 * i;
        if (c.with_missing) values.tail(2).setConstant(std::nan(""));
        const auto column = korva_free::tree::column_thresholds(values, c.categorical, c.num_features, c.inCV, c.depth, 3);
        EXPECT_TRUE(column.offers_candidates);
        EXPECT_EQ(column.has_missing, c.with_missing);
        EXPECT_EQ(column.thresholds.size(), c.thresholds);
        if (c.thresholds == 5) {
            // Without thinning the first cut would be 0.125, halfway between 0 and 0.25.
            EXPECT_EQ(column.thresholds[0], 0.25);  // between the kept values 0 and 0.5
        }
    }
}

TEST(SplitRules, ColumnsWithoutCandidates) {
    const Eigen::VectorXd one_value = Eigen::VectorXd::Constant(5, 2.0);
    const Eigen::VectorXd all_missing = Eigen::VectorXd::Constant(5, std::nan(""));
    Eigen::VectorXd one_present(5);
    one_present << 2.0, 2.0, std::nan(""), std::nan(""), std::nan("");
    EXPECT_FALSE(korva_free::tree::column_thresholds(one_value, false, 3, false, 0, 3).offers_candidates);
    EXPECT_FALSE(korva_free::tree::column_thresholds(all_missing, false, 3, false, 0, 3).offers_candidates);
    // One present value leaves nothing to cut between, but missing against present is still a
    // candidate, so offers_candidates and an empty threshold list can go together.
    const auto only_type1 = korva_free::tree::column_thresholds(one_present, false, 3, false, 0, 3);
    EXPECT_TRUE(only_type1.offers_candidates);
    EXPECT_TRUE(only_type1.thresholds.empty());
    const Eigen::VectorXd unique = korva_free::tree::get_unique_values(
        (Eigen::VectorXd(6) << 1.0, 1.0, 2.0, 3.0, std::nan(""), std::nan("")).finished());
    ASSERT_EQ(unique.size(), 4);
    EXPECT_EQ(unique.head(3), Eigen::Vector3d(1.0, 2.0, 3.0));
    // The two missing entries collapse into one at the end; NaN never equals itself, so it needs
    // its own check.
    EXPECT_TRUE(std::isnan(unique(3)));
}

TEST(SplitRules, BothSidesAboveStoppingR2EndTheSearchAtOnce) {
    SplitProblem pr = generated(200, 3, 3, step);
    settle(pr);
    pr.settings.stoppingR2 = -1e9;  // every scored candidate stops the search: the first is returned
    const auto run = both_searches(pr);
    ASSERT_TRUE(run.split);
    EXPECT_EQ(run.stats.candidates, 1);
    EXPECT_EQ(run.split->feature_index, 0);
    // With three predictors a side needs five rows, so cuts leaving one to four rows on the left
    // are passed over without being scored.
    EXPECT_EQ(run.split->indices_left.size(), 5u);  // the first admissible threshold
    // Now both sides must fit well before the search may stop, so it moves past that first cut,
    // whose right side still contains the step.
    pr.settings.stoppingR2 = 0.95;
    const auto full = both_searches(pr);
    EXPECT_GT(full.split->SSE_red, run.split->SSE_red);
}

// Both variants of column 1 part the rows exactly as column 0 does, the mirror with left and right
// swapped, so the reductions tie and only the order of columns decides.
TEST(SplitRules, AmongEqualReductionsTheEarliestCandidateWins) {
    struct Case {
        const char* name;
        double sign;  // column 1 = sign · column 0
    } cases[] = {{"a copy of the step column", 1.0}, {"a mirror of the step column", -1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplitProblem pr = generated(300, 3, 17, step);
        pr.dataset.col(1) = c.sign * pr.dataset.col(0);
        settle(pr);
        const auto run = both_searches(pr);
        ASSERT_TRUE(run.split);
        EXPECT_EQ(run.split->feature_index, 0);
    }
    using korva_free::tree::beats;
    // A larger reduction wins whatever the position. On equal reductions the position triples are
    // compared from the left: 3 against 0 loses although its later numbers are smaller, and 2
    // against 3 wins although 7 exceeds 0.
    EXPECT_TRUE(beats({2.0, {3, 2, 0}}, {1.0, {0, 1, 0}}));
    EXPECT_FALSE(beats({1.0, {3, 2, 0}}, {1.0, {0, 3, 5}}));
    EXPECT_TRUE(beats({1.0, {0, 2, 7}}, {1.0, {0, 3, 0}}));
}

}  // namespace
