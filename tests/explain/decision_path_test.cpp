// The decision path and the leaf's associations: the reduction and order of the path's conditions,
// the sentences, the association table and the third summary paragraph on hand-made leaves, the
// diagram's file, and the path marks cleared after every run, also when dot fails or is missing.
#include <gtest/gtest.h>

#include <sstream>

#include "explain/decision_path.hpp"
#include "explain/explain.hpp"
#include "explain/leaf_associations.hpp"
#include "explain_fixture.hpp"
#include "korva_free/errors.hpp"
#include "support/chart_harness.hpp"
#include "support/scratch_env.hpp"

namespace {

using namespace korva_free;
namespace kx = korva_test::explain;

TEST(DecisionPath, ConditionsKeepTheDeepestPerFeatureAndDirectionFromTheHighestFeature) {
    struct Case {
        const char* what;
        explain::RootToLeafPath path;
        std::vector<std::string> kept;
    };
    // A path holds three parallel lists: feature, direction and text. A later condition replaces
    // an earlier one only if feature and direction both match. Within one feature the order is by
    // direction, not by path: ≤ comes before >, and "e = NA" moves from first to last.
    const Case cases[] = {
        {"one condition", {{2}, {">"}, {"x2 > 1.5"}}, {"x2 > 1.5"}},
        {"the same feature twice in one direction", {{1, 1}, {"≤", "≤"}, {"x1 ≤ 5.0", "x1 ≤ 3.0"}}, {"x1 ≤ 3.0"}},
        {"features 0, 3, 1", {{0, 3, 1}, {"≤", ">", "≤"}, {"a ≤ 1.0", "d > 2.0", "b ≤ 3.0"}},
         {"d > 2.0", "b ≤ 3.0", "a ≤ 1.0"}},
        {"one feature both ways", {{0, 0, 0}, {">", "≤", ">"}, {"x0 > 1.0", "x0 ≤ 4.0", "x0 > 2.0"}},
         {"x0 ≤ 4.0", "x0 > 2.0"}},
        {"missing-value directions", {{4, 4, 4}, {"NA", "NA≤", "NA>"}, {"e = NA", "e missing or ≤ 1.0", "e missing or > 2.0"}},
         {"e missing or ≤ 1.0", "e missing or > 2.0", "e = NA"}},
    };
    for (const Case& c : cases) EXPECT_EQ(explain::reduced_conditions(c.path), c.kept) << c.what;
}

// One condition stands alone, and the last two are joined by "and" without a comma before it,
// unlike the driver list of the conclusion.
TEST(DecisionPath, PathSentenceJoinsItsConditions) {
    EXPECT_EQ(explain::path_sentence({"age ≤ 40.5"}), "Your profile falls into a group with age ≤ 40.5.");
    EXPECT_EQ(explain::path_sentence({"a", "b"}), "Your profile falls into a group with a and b.");
    EXPECT_EQ(explain::path_sentence({"a", "b", "c"}), "Your profile falls into a group with a, b and c.");
}

// A leaf over x0 … x8 with the given slopes (unscaled model), a depth-1 tree whose kept conditions are
// `conditions`, the target "price".
struct LeafCase {
    kx::Model m;
    explain::ExplainContext c;
    explain::DecisionPath path;
    std::unique_ptr<Node> leaf;
};

// The number of slopes fixes the number of predictors and their names. The constant 12.5 is what
// the tests expect as the group average and as the predicted constant.
LeafCase leaf_case(const std::vector<double>& slopes, const std::string& aim, std::vector<std::string> conditions) {
    LeafCase k{{model::settings_from({.max_depth = 1, .scaling = "none"}), {}}, {}, {}, nullptr};
    k.m.state.tree_depth = 1;
    k.m.state.nameY = "price";
    k.leaf = kx::linear_leaf(2, 12.5, Eigen::Map<const Eigen::VectorXd>(slopes.data(), static_cast<Eigen::Index>(slopes.size())));
    k.c.mode = explain::ReportMode::report;
    k.c.aim = explain::checked_aim(aim);
    // Only the third intro is filled, as it is the one that opens this paragraph; the expected
    // texts begin with it.
    k.c.section_intro[2] = "Summary:";
    k.c.colnamesX = kx::names_of(static_cast<Eigen::Index>(slopes.size()));
    k.c.colnamesX_noInt = k.c.colnamesX;
    k.c.p = static_cast<int>(slopes.size());
    k.path.printout_list = std::move(conditions);
    k.path.curr_node = k.leaf.get();
    return k;
}

std::string paragraph_of(const LeafCase& k) {
    // Ranking comes first, because the paragraph is written from the ranked slopes.
    const explain::LeafAssociations assoc = explain::rank_associations(k.m.settings, k.m.state, k.c, *k.leaf);
    return explain::leaf_paragraph(k.m.state, k.c, k.path, assoc, *k.leaf);
}

TEST(LeafAssociations, ParagraphNamesTheLargestSlopesForTheAim) {
    struct Case {
        const char* what;
        std::vector<double> slopes;
        const char* aim;
        std::vector<std::string> conditions;
        const char* expected;
    };
    // In the first case the sizes 5, 4, 2, 1.5 and 1 are told, x9 (0.2) and x1 (0.1) are left out,
    // and "primarily" marks the omission. The five are then split by sign, each group in order of
    // size. For the aim "decrease" the sides swap: slope -3 asks for larger x0, slope 1 for
    // smaller x1. With all slopes zero, the text ends in a newline.
    const Case cases[] = {
        {"seven slopes, five told", {0, 0.1, 0, 0, 5, 2, -4, 1.5, -1, -0.2}, "increase", {"x2 ≤ 3.5", "x1 > 2.0"},
         "Summary: For cases like the one at hand with x2 ≤ 3.5 and x1 > 2.0, a higher value of price is primarily "
         "associated with larger values of x4, x5 and x7, as well as smaller values of x6 and x8."},
        {"two positive slopes", {0, 2, 1}, "increase", {"x0 ≤ 1.0"},
         "Summary: For cases like the one at hand with x0 ≤ 1.0, a higher value of price is associated with larger "
         "values of x1 and x2."},
        {"decrease with one of each", {-3, 1}, "decrease", {"x0 ≤ 1.0", "x1 > 0.5", "x0 > -1.0"},
         "Summary: For cases like the one at hand with x0 ≤ 1.0, x1 > 0.5 and x0 > -1.0, a lower value of price is "
         "associated with larger values of x0, as well as smaller values of x1."},
        {"every slope zero", {0, 0, 0}, "increase", {"x1 ≤ 2.0"},
         "Summary: For cases like the one at hand with x1 ≤ 2.0, no additional statistically relevant factors were "
         "found and so the prediction is in this case set at the group average (12.5).\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(paragraph_of(leaf_case(c.slopes, c.aim, c.conditions)), c.expected) << c.what;

    LeafCase root = leaf_case({0, -2}, "increase", {});
    // A tree without splits has no group to describe, so the sentence drops the "For cases" part
    // and starts with a capital. The zero slope of x0 goes unmentioned.
    root.m.state.tree_depth = 0;
    EXPECT_EQ(paragraph_of(root), "Summary: A higher value of price is associated with smaller values of x1.");
}

TEST(LeafAssociations, TableRanksByMagnitudeWithDirectAndInverse) {
    const LeafCase k = leaf_case({0.5, -3, 0, 1}, "decrease", {"x0 ≤ 1.0"});
    const explain::LeafAssociations assoc = explain::rank_associations(k.m.settings, k.m.state, k.c, *k.leaf);
    EXPECT_EQ(assoc.colnamesX_nz, (std::vector<std::string>{"x0", "x1", "x3"}));
    // The positions refer to colnamesX_nz, from which x2 with slope 0 is already gone. Position 2
    // is therefore x3, and the order 1, 2, 0 follows the sizes 3, 1 and 0.5.
    EXPECT_EQ(assoc.sorted_beta_ix, (std::vector<std::size_t>{1, 2, 0}));
    // Direct or Inverse follows the sign of the slope, while Higher or Lower also depends on the
    // aim. To lower the price, x1 with slope -3 must rise and x3 with slope 1 must fall.
    EXPECT_EQ(assoc.sec3_df.to_string(),
              "   Association                               What this means for you\n"
              "x1     Inverse  Higher x1 is associated with lower values of price ✅\n"
              "x3      Direct   Lower x3 is associated with lower values of price ✅\n"
              "x0      Direct   Lower x0 is associated with lower values of price ✅");
}

TEST(LeafAssociations, ALeafWithoutVaryingColumnsPrintsItsConstantOnly) {
    LeafCase k = leaf_case({}, "increase", {"x0 ≤ 1.0"});
    // An empty list, not an unset one, is what marks a leaf in which no column varies.
    k.leaf->nc_ix = std::vector<int>{};
    for (const auto& [mode, expected] :
         {std::pair<std::string, std::string>{"report", "ℹ️ All columns have constant values in this group. Only a "
                                                        "constant was fitted (average response in group).\n"
                                                        "Predicted constant: 12.5\n\n"},
          {"summary", ""}}) {
        k.c.mode = explain::checked_mode(mode);
        std::ostringstream out;
        k.c.out = &out;
        const explain::LeafAssociations assoc = explain::leaf_associations(k.m.settings, k.m.state, k.c, k.path);
        EXPECT_EQ(out.str(), expected) << mode;
        // The flag must be set even in summary mode, where nothing is printed, because the
        // conclusion reads it later to choose the line without a driver.
        EXPECT_TRUE(assoc.zero_relevant_factors) << mode;
    }
}

// Searches the whole tree, not just the profile's path, so a mark left on any node is found. A
// child that is not there counts as unmarked.
bool any_visited(const Node& node) {
    return node.visited || (node.left && any_visited(*node.left)) || (node.right && any_visited(*node.right));
}

kx::Model five_predictor_tree() {
    const Eigen::MatrixXd X = kx::uniform_rows(40, 5, 23);
    return kx::tree_model(X, (Eigen::VectorXd(5) << 2.0, -1.0, 0.5, 0.0, 1.5).finished(),
                          (Eigen::VectorXd(5) << -1.0, 0.25, 3.0, -2.0, 0.0).finished());
}
// x0 = 0.4 lies above the split at 0.0, so the profile goes to the side described by "x0 > 0.0".
const Eigen::VectorXd kProfile = (Eigen::VectorXd(5) << 0.4, -0.8, 0.9, 0.1, -0.6).finished();

TEST(DecisionPath, TheDiagramIsNamedAfterTheFileNameOrTheDate) {
    kx::Model m = five_predictor_tree();
    for (const auto& [filename, file] : {std::pair<std::optional<std::string>, std::string>{"run1", "Root-to-Leaf_path_run1.png"},
                                         {std::nullopt, "Root-to-Leaf_path_2024-03-05.png"}}) {
        // A new harness for each run, so the file list holds only what this run has written.
        // Without a file name the current date ends the name, and the harness keeps that date
        // fixed.
        korva_test::ChartHarness h;
        std::ostringstream out;
        explain::explain(m.settings, m.state, kProfile, out, {.filename = filename});
        EXPECT_EQ(h.dir.files(), std::vector<std::string>{file});
        EXPECT_TRUE(out.str().find("\nYour profile falls into a group with x0 > 0.0.\nKey factors in this group, "
                                    "ranked by importance:\n\n") != std::string::npos)
            << out.str();
        // The same tree serves the next run, so a mark left behind would carry over into it.
        EXPECT_FALSE(any_visited(*m.state.root));
    }
}

// In summary mode a leaf paragraph ending with its factor lists is completed by the next section, and
// every paragraph stands on its own line after one empty line.
TEST(DecisionPath, SummaryParagraphsStandOnLinesOfTheirOwn) {
    kx::Model m = five_predictor_tree();
    for (const char* aim : {"increase", "decrease"}) {
        korva_test::ChartHarness h;
        std::ostringstream out;
        explain::explain(m.settings, m.state, kProfile, out, {.aim = aim, .mode = "summary"});
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Six lines of heading, then at least four paragraphs of two lines each: an empty one and
        // the text. The assertion also stops the test before a short output lets the loop below
        // pass without checking anything.
        ASSERT_GE(lines.size(), 6u + 2 * 4) << out.str();
        EXPECT_TRUE(out.str().find("🔹 For cases like the one at hand with") != std::string::npos) << out.str();
        for (std::size_t i = 6; i < lines.size(); ++i)
            EXPECT_EQ((i - 6) % 2 == 0 ? lines[i].empty() : lines[i].rfind("🔹 ", 0) == 0, true) << i << out.str();
    }
}

TEST(DecisionPath, MarksAreClearedWhenDotFailsOrIsMissing) {
    kx::Model m = five_predictor_tree();
    korva_test::TempDir bin;
    korva_test::write_script(bin / "dot", "echo 'dot: broken' >&2\nexit 3\n");
    korva_test::TempDir empty;
    for (const auto& path : {bin.path().string(), empty.path().string()}) {
        korva_test::ChartHarness h;
        // Replaces PATH entirely, so an installed dot cannot step in. The old value returns at the
        // end of each round.
        const korva_test::ScopedEnv no_dot("PATH", path);
        std::ostringstream out;
        EXPECT_THROW(explain::explain(m.settings, m.state, kProfile, out), RuntimeError) << path;
        // The exception leaves explain before its normal end, so the marks must be cleared on that
        // way out as well.
        EXPECT_FALSE(any_visited(*m.state.root)) << path;
        // A failed run must not leave a partial diagram behind.
        EXPECT_TRUE(h.dir.files().empty()) << path;
    }
    // Summary mode draws nothing and needs no dot.
    korva_test::ChartHarness h;
    const korva_test::ScopedEnv no_dot("PATH", empty.path().string());
    std::ostringstream out;
    EXPECT_NO_THROW(explain::explain(m.settings, m.state, kProfile, out, {.mode = "summary"}));
    // Summary mode is checked too, since its run also follows the path through the tree.
    EXPECT_FALSE(any_visited(*m.state.root));
}

}  // namespace
