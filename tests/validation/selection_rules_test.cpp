// The decisions of both drivers on given tables: the standard rule (first-depth shortcut, standard
// errors, the shallowest depth within seDepth standard errors), the progressive early stop, warning
// and elimination, and the progressive driver's depth preference and option choice.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/vector_literal.hpp"
#include "validation/progressive_rules.hpp"
#include "validation/standard_rules.hpp"

using namespace korva_free::validation;

namespace {

using korva_test::kInf;
using korva_test::kNaN;
using korva_test::vec;

// The shortcut takes the first depth when its mean error is strictly below 0.01, unless another
// depth is better by orders of magnitude: 0.005 against 0.000001 is a factor of 5000. A NaN first
// mean fails the comparison, so no shortcut is taken.
TEST(StandardRule, FirstDepthShortcut) {
    struct Case {
        const char* name;
        Eigen::VectorXd means;
        bool shortcut;
    };
    const Case cases[] = {
        {"almost perfect and no depth near zero", vec({0.005, 0.004, 0.006}), true},
        {"another depth is a thousand times better", vec({0.005, 0.000001, 0.2}), false},
        {"0.01 is not below 0.01", vec({0.01, 0.3}), false},
        {"a missing first mean", vec({kNaN, 0.001}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(first_depth_shortcut(c.means), c.shortcut) << c.name;
}

TEST(StandardRule, ShallowestDepthWithinSeDepthStandardErrors) {
    // The smallest mean is 0.20 in column 2, with a standard error of 0.03. At seDepth 0.5 the
    // limit is 0.215 and only column 2 meets it; at 2.0 the limit is 0.26 and column 1, with 0.25,
    // comes first.
    const Eigen::VectorXd means = vec({0.40, 0.25, 0.20, 0.21}), SE = vec({0.05, 0.04, 0.03, 0.03});
    struct Case {
        double seDepth;
        int column;
    };
    for (const Case c : {Case{0.5, 2}, Case{2.0, 1}, Case{0.0, 2}})
        EXPECT_EQ(within_se_column(means, SE, c.seDepth), c.column) << "seDepth " << c.seDepth;
    EXPECT_EQ(within_se_column(vec({0.3, 0.2, 0.2}), Eigen::Vector3d::Zero(), 0.5), 1) << "ties go to the first";
    // The limit is 0.2 + 1.0 × 0.1 = 0.3. Column 0 is NaN and is passed over, so column 1 is the
    // shallowest that qualifies.
    EXPECT_EQ(within_se_column(vec({kNaN, 0.25, 0.2}), vec({0, 0, 0.1}), 1.0), 1) << "NaN never qualifies";
    // A negative seDepth puts the limit at 0.1, below every mean, so the rule falls back on the
    // smallest one.
    EXPECT_EQ(within_se_column(vec({0.3, 0.2}), vec({0, 0.1}), -1.0), 1) << "no column: the smallest mean";
}

TEST(StandardRule, StandardErrorsDivideByTheFoldsThatScoredTheFirstDepth) {
    Eigen::MatrixXd result(5, 2);
    // Eigen fills the matrix row by row, so each pair is one fold. Column 0 has four scores and
    // column 1 has three: 0.2, 0.2 and 0.6.
    result << kNaN, kNaN, 0.1, 0.2, 0.3, 0.2, 0.1, 0.6, 0.3, kNaN;
    const Eigen::VectorXd SE = standard_errors(result);
    EXPECT_DOUBLE_EQ(SE[0], 0.1 / std::sqrt(4.0));
    const double spread1 = std::sqrt(((0.2 - 1.0 / 3) * (0.2 - 1.0 / 3) * 2 + (0.6 - 1.0 / 3) * (0.6 - 1.0 / 3)) / 3);
    // The spread of column 1 comes from its own three scores, but the divisor is √4 = 2, from the
    // four folds that scored the first depth.
    EXPECT_NEAR(SE[1], spread1 / 2.0, 1e-15);
    // Without any score the standard errors are 0, not NaN.
    EXPECT_EQ(standard_errors(Eigen::MatrixXd::Constant(2, 3, kNaN)), Eigen::Vector3d::Zero());
}

// Names the four mean vectors in the order ByVariant stores them, so the table rows below read by
// position.
ByVariant<Eigen::VectorXd> variants(Eigen::VectorXd basic, Eigen::VectorXd GT, Eigen::VectorXd psi01,
                                    Eigen::VectorXd both) {
    return {std::move(basic), std::move(GT), std::move(psi01), std::move(both)};
}

// Variants are tried in the order basic, GT, psi01, both, and the first that passes wins even if a
// later one has a smaller error. Each vector holds one mean error ratio per depth, so 99% accuracy
// corresponds to 0.01.
TEST(ProgressiveEarlyStop, FirstPassingVariantAndItsColumn) {
    const Eigen::VectorXd poor = vec({0.5, 0.4, 0.3});
    struct Case {
        const char* name;
        ByVariant<Eigen::VectorXd> means;
        std::optional<Variant> variant;
        int column;
    };
    // The options must beat 0.01 by a margin: 0.0098 passes for GT while 0.00995 does not. Once a
    // variant passes in some column, the first column is preferred if it is nearly as good: 0.012
    // is close enough, 0.02 is not.
    const Case cases[] = {
        {"nothing passes", variants(poor, poor, poor, poor), std::nullopt, 0},
        {"basic wins over every other variant", variants(vec({0.5, 0.009, 0.3}), vec({0.5, 0.001, 0.3}),
                                                         vec({0.001, 0.001, 0.001}), poor), Variant::basic, 1},
        {"GT passes only with its margin", variants(vec({0.5, 0.0105, 0.3}), vec({0.5, 0.0098, 0.3}), poor, poor),
         Variant::GT, 1},
        {"GT short of its margin, psi01 passes", variants(poor, vec({0.5, 0.00995, 0.3}), vec({0.5, 0.4, 0.0095}), poor),
         Variant::psi01, 2},
        {"both, last in line", variants(poor, poor, poor, vec({0.5, 0.4, 0.0094})), Variant::both, 2},
        {"first column close enough to 99%", variants(vec({0.012, 0.004, 0.3}), poor, poor, poor), Variant::basic, 0},
        {"first column too far from 99%", variants(vec({0.02, 0.004, 0.3}), poor, poor, poor), Variant::basic, 1},
        {"missing means never pass", variants(vec({kNaN, kNaN, 0.3}), poor, poor, poor), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const std::optional<EarlyStop> stop = high_accuracy_stop(c.means);
        ASSERT_EQ(stop.has_value(), c.variant.has_value()) << c.name;
        // The assertion above has established that no stop was expected either, so there is no
        // variant or column to compare.
        if (!stop) continue;
        EXPECT_EQ(stop->variant, *c.variant) << c.name;
        EXPECT_EQ(stop->column, c.column) << c.name;
    }
}

// An error ratio above 1 means that the residuals exceed the spread around the mean. A missing
// mean is not reported, and the text is empty when no depth qualifies.
TEST(ProgressiveWarning, DepthsWorseThanAConstantModel) {
    const std::vector<int> depths = {0, 1, 2, 3};
    EXPECT_EQ(worse_than_constant_warning(vec({0.5, 0.3, 0.2, 0.9}), depths), "");
    EXPECT_EQ(worse_than_constant_warning(vec({0.5, 1.2, 0.2, kNaN}), depths),
              "🚨 Warning: depth [1] showed worse fit than a constant model.\n");
    // The wording changes to the plural for several depths, which are listed with spaces between
    // them.
    EXPECT_EQ(worse_than_constant_warning(vec({1.1, 0.3, 1.5, 2.0}), depths),
              "🚨 Warning: depths [0 2 3] showed worse fit than a constant model.\n");
}

TEST(ProgressiveElimination, DeepestDepthWithinTheBandOfTheWorst) {
    const std::vector<int> depths = {0, 1, 2, 3, 4};
    // The worst mean is 0.30 with a spread of 0.05, so half a spread puts the edge of the band at
    // 0.275. Depth 3, with 0.26, lies outside it and depth 4, with 0.29, inside.
    const Eigen::VectorXd means = vec({0.30, 0.20, 0.18, 0.26, 0.29});
    const Eigen::VectorXd spreads = vec({0.05, 0.01, 0.02, 0.01, 0.01});
    const Elimination e = eliminate(means, spreads, {0, 1, 2, 3, 4}, 3, 0.5);
    EXPECT_EQ(e.loser_ix, 4) << "depth 0 has the worst error, depth 4 is the deepest within the band";
    EXPECT_EQ(e.leader_ix, 2);
    EXPECT_EQ(e.max_loc, 0);
    // The last line of the text appears because the removed depth is not the one with the largest
    // error.
    EXPECT_EQ(elimination_text(e, depths, 3, 0.5),
              "    Standings after 3 folds:\n"
              "    Leader: 2 (mean error = 0.18). Loser: 4 (mean error = 0.3).\n"
              "    Candidate depth 4 has been removed.\n"
              "    Removed depth was the largest remaining within 0.5 SE (thus 0.025) of max error of 0.3 attained "
              "by depth 0.\n");
}

TEST(ProgressiveElimination, EdgeCases) {
    struct Case {
        const char* name;
        Eigen::VectorXd means;
        std::vector<int> alive_ix;
        int loser;
        bool removal_line;
    };
    // The expected losers are columns, which equal the depths in this list. Column 2 of the second
    // case has the largest mean but is not among the alive columns, so it cannot be chosen again.
    const Case cases[] = {
        {"equal largest errors: the later goes", vec({0.2, 0.3, 0.3}), {0, 1, 2}, 2, false},
        {"eliminated columns take no part", vec({0.2, 0.25, 0.9, 0.3}), {0, 1, 3}, 3, false},
        {"an infinite mean goes first", vec({0.2, kInf, 0.3}), {0, 1, 2}, 1, false},
        {"the deepest non-finite mean goes first", vec({0.2, kNaN, 0.3, kInf}), {0, 1, 2, 3}, 3, false},
    };
    const std::vector<int> depths = {0, 1, 2, 3};
    for (const Case& c : cases) {
        // Zero spreads shrink the band to the worst mean itself, which isolates how ties and
        // non-finite values are settled.
        const Eigen::VectorXd zero = Eigen::VectorXd::Zero(c.means.size());
        const Elimination e = eliminate(c.means, zero, c.alive_ix, 2, 0.5);
        EXPECT_EQ(e.loser_ix, c.loser) << c.name;
        const std::string text = elimination_text(e, depths, 2, 0.5);
        // The explanation is left out when the loser itself has the largest error, as in each of
        // these cases.
        EXPECT_EQ(text.find("Removed depth was") != std::string::npos, c.removal_line) << c.name;
        EXPECT_NE(text.find("Candidate depth " + std::to_string(c.loser) + " has been removed."), std::string::npos)
            << c.name;
    }
}

// These means are R² values, so larger is better, unlike the error ratios in the tests above. The
// survivor is the column left after elimination, and the result may move from it to an earlier
// one.
TEST(ProgressiveDriver, PrefersTheFirstListedDepths) {
    struct Case {
        const char* name;
        Eigen::VectorXd mean_R2;
        int survivor, column;
        std::string line;
    };
    // In the first case the gap is 0.80 - 0.795 = 0.005, under the 0.01 allowed for the first
    // depth. In the third the first depth is 0.02 behind, but the second is only 0.004 behind,
    // under its 0.005.
    const Case cases[] = {
        {"first depth less than 1 ppt worse", vec({0.795, 0.80, 0.78}), 1, 0,
         "   \nR² of 1st depth in list (0.8) -- preferred -- is less than 1 ppt worse than best R² (0.8). Switching "
         "to 1st depth.\n"},
        {"first depth survives: no line", vec({0.795, 0.80, 0.78}), 0, 0, ""},
        {"second depth less than 0.5 ppt worse", vec({0.78, 0.796, 0.80}), 2, 1,
         "   \nR² of 2nd depth in list (0.8) -- preferred -- is less than 0.5 ppt worse than best R² (0.8). Switching "
         "to 2nd depth.\n"},
        {"the survivor", vec({0.70, 0.75, 0.80}), 2, 2, ""},
    };
    for (const Case& c : cases) {
        const PreferredDepth d = preferred_depth(c.mean_R2, c.survivor);
        // The line is empty whenever the survivor is kept, so the text also tells whether a switch
        // took place.
        EXPECT_EQ(d.column, c.column) << c.name;
        EXPECT_EQ(d.switch_line, c.line) << c.name;
    }
}

// Every option pays a penalty against basic, so it is enabled only for a clear gain: 0.81 over
// 0.80 is enough, 0.805 is not. Equal averages therefore stay with basic.
TEST(ProgressiveDriver, OptionWithTheLargestPenalisedR2) {
    struct Case {
        const char* name;
        ByVariant<double> R2;  // basic, GT, psi01, both
        Variant option;
        std::string line;
    };
    // The penalty has to lower negative averages too: shrinking -0.504 by one percent would lift
    // it to about -0.499, ahead of -0.5. The printed gain is relative to the size of the base, so
    // 0.1 over -0.5 is 0.6 / 0.5 = 120%, and it is omitted when the base is 0.
    const Case cases[] = {
        {"global truncation pays", {0.80, 0.81, 0.80, 0.80}, Variant::GT,
         "   \nGlobal truncation enabled based on CV results: R² = 0.81 vs base R² = 0.8 (+1.25%)\n"},
        {"not by enough", {0.80, 0.805, 0.80, 0.80}, Variant::basic, ""},
        {"equal averages keep basic", {0.5, 0.5, 0.5, 0.5}, Variant::basic, ""},
        {"negative averages are penalised downwards", {-0.5, -0.504, -0.6, -0.6}, Variant::basic, ""},
        {"equal negative averages keep basic", {-0.2, -0.2, -0.2, -0.2}, Variant::basic, ""},
        {"a gain over a negative base carries one sign", {-0.5, 0.1, -0.6, -0.6}, Variant::GT,
         "   \nGlobal truncation enabled based on CV results: R² = 0.1 vs base R² = -0.5 (+120.0%)\n"},
        {"no percentage over a zero base", {0.0, 0.0, 0.3, 0.0}, Variant::psi01,
         "   \nLeaf mean averaging enabled based on CV results: R² = 0.3 vs base R² = 0.0\n"},
        {"both options", {0.70, 0.71, 0.72, 0.80}, Variant::both,
         "   \nGlobal truncation and leaf mean averaging enabled based on CV results: R² = 0.8 vs base R² = 0.7 "
         "(+14.29%)\n"},
        {"a missing average never wins", {0.5, kNaN, 0.2, 0.1}, Variant::basic, ""},
    };
    for (const Case& c : cases) {
        const OptionChoice o = choose_option(c.R2);
        EXPECT_EQ(o.option, c.option) << c.name;
        EXPECT_EQ(o.line, c.line) << c.name;
        // The reported winner is the average as measured, without the penalty used to compare the
        // options.
        EXPECT_EQ(o.R2_winner, c.R2[at(c.option)]) << c.name;
    }
}

}  // namespace
