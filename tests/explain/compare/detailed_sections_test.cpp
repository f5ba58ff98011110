// The detailed sections: the order of each profile's path conditions, the files of each leaf case and
// mode, the marks on the tree (none left behind, also when the renderer is missing), and a model
// without splits.
#include "explain/compare/detailed_sections.hpp"

#include <gtest/gtest.h>

#include "compare_fixture.hpp"
#include "korva_free/errors.hpp"
#include "support/chart_harness.hpp"
#include "support/scratch_env.hpp"

namespace {

using namespace korva_free;
using korva_test::compare::any_visited;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One fitted model serves all the tests of this suite. A comparison can mark nodes of its tree and
// replace its summary, so the tests check what state each call leaves behind.
class DetailedSections : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        model_ = new KORVARegressor(
            korva_test::compare::fitted(korva_test::compare::insurance_data(), 2, std::vector<int>{2}));
    }
    static void TearDownTestSuite() { delete model_; }
    static KORVARegressor* model_;

    // Profiles either side of the age split, or both past it.
    const ValueList older_{58, kNaN, "no"}, younger_{30, 25.0, "yes"}, older_smoker_{60, 27.5, "yes"};
};
KORVARegressor* DetailedSections::model_ = nullptr;

// Lists the charts that went through the chart layer, in the order they were saved. The path
// diagrams are not among them; those are looked up as files in the harness directory.
std::vector<std::string> saved_paths(const korva_test::ChartHarness& h) {
    std::vector<std::string> paths;
    for (const auto* r : h.saved()) paths.push_back(r->path);
    return paths;
}

// Of several conditions on the same feature in the same direction only the deepest stays, being
// the tightest: b ≤ 4 makes b ≤ 5 redundant. b > 1 points the other way and is kept beside it.
TEST(PathConditions, KeptDeepestPerFeatureAndDirectionInEachProfilesOrder) {
    // From the root: b ≤ 5 (feature 3), a > 2 (feature 1), b ≤ 4, b > 1.
    const explain::RootToLeafPath path{.feat_ix_in_path = {3, 1, 3, 3},
                                       .direction_list = {"≤", ">", "≤", ">"},
                                       .printout_list = {"b ≤ 5", "a > 2", "b ≤ 4", "b > 1"}};
    // Three of the four conditions remain. Without the flag feature 1 comes before feature 3; with
    // it the same three appear in reverse.
    EXPECT_EQ(explain::path_conditions(path, false), (std::vector<std::string>{"a > 2", "b > 1", "b ≤ 4"}));
    EXPECT_EQ(explain::path_conditions(path, true), (std::vector<std::string>{"b ≤ 4", "b > 1", "a > 2"}));
    // The last two conditions are joined by "and" without a comma, the earlier ones by commas.
    EXPECT_EQ(explain::path_line("Both profiles fall into a group with ", explain::path_conditions(path, false), 5),
              "Both profiles fall into a group with a > 2, b > 1 and b ≤ 4 (Node ID: 5).");
    EXPECT_EQ(explain::path_line("X ", {"a > 2", "b ≤ 4"}, 6), "X a > 2 and b ≤ 4 (Node ID: 6).");
    // A condition on a missing value has the direction "NA" and passes through like any other.
    const explain::RootToLeafPath one{.feat_ix_in_path = {0}, .direction_list = {"NA"}, .printout_list = {"a = NA"}};
    EXPECT_EQ(explain::path_conditions(one, true), (std::vector<std::string>{"a = NA"}));
}

// Two things decide the output: whether the profiles share a leaf, and the mode. Detailed mode
// draws one path diagram per profile, or a single joint one when the leaf is shared; report mode
// keeps only the radar and pie charts, and summary mode leaves no file.
TEST_F(DetailedSections, FilesOfEachLeafCaseAndMode) {
    struct Case {
        const char* name;
        ValueList x1, x2;
        std::string mode;
        std::optional<std::string> filename;
        std::vector<std::string> written;  // by dot
        std::vector<std::string> saved;    // through the chart layer
        std::vector<std::string> lines;    // in the output, in this order
    };
    // The tree splits age at 45.5, so 58 and 60 land in node 3 and 30 lands in node 2. The
    // coefficients of node 2 are expected before those of node 3, although it is the first profile
    // that falls into node 3.
    const Case cases[] = {
        {"different leaves, detailed, run1",
         older_,
         younger_,
         "detailed",
         "run1",
         {"Root-to-Leaf_path_x1_run1.png", "Root-to-Leaf_path_x2_run1.png"},
         {"Radar_chart_run1.png", "Pie_charts_run1.png", "Bar_chart_2024-03-05.png", "Waterfall_plot_x1_run1.png",
          "Waterfall_plot_x2_run1.png"},
         {"\n🔸 Root-to-Leaf Path\n-------------------\nThe first profile falls into a group with age > 45.5 (Node ID: "
          "3).\n"
          "\nOn the other hand, the second profile falls into a group with age ≤ 45.5 (Node ID: 2).\n",
          "\n🔸 Model Coefficients\n--------------------\nTerminal Node ID: 2\n", "\nTerminal Node ID: 3\n",
          "\n🔸 Additional Graphical Summaries\n--------------------------------\nThe graphs saved to your device offer "
          "visual insights into the factors driving prediction differences between the two requested profiles.\n"}},
        {"same leaf, detailed",
         older_,
         older_smoker_,
         "detailed",
         std::nullopt,
         {"Root-to-Leaf_path_x1_x2_2024-03-05.png"},
         {"Radar_chart_2024-03-05.png", "Pie_charts_2024-03-05.png", "Bar_chart_2024-03-05.png",
          "Waterfall_plot_x1_2024-03-05.png", "Waterfall_plot_x2_2024-03-05.png"},
         {"\n🔸 Root-to-Leaf Path\n-------------------\nBoth profiles fall into a group with age > 45.5 (Node ID: 3).\n",
          "\n🔸 Model Coefficients\n--------------------\nTerminal Node ID: 3\n"}},
        {"different leaves, report",
         older_,
         younger_,
         "report",
         "run1",
         {},
         {"Radar_chart_run1.png", "Pie_charts_run1.png"},
         {}},
        {"different leaves, summary", older_, younger_, "summary", "run1", {}, {}, {}},
    };
    for (const Case& k : cases) {
        // Each case needs a new harness, because the lists below are compared in full and files
        // from an earlier case would count.
        korva_test::ChartHarness h;
        korva_test::CaptureCout capture;
        model_->compare(k.x1, k.x2, {.mode = k.mode, .filename = k.filename});
        const std::string out = capture.text();
        EXPECT_EQ(h.dir.files(), k.written) << k.name;
        EXPECT_EQ(saved_paths(h), k.saved) << k.name;
        // Each search starts where the previous match ended, which is what enforces the order.
        // After a miss the position stays put, so the remaining lines are still looked for.
        std::size_t at = 0;
        for (const std::string& line : k.lines) {
            const std::size_t found = out.find(line, at);
            EXPECT_NE(found, std::string::npos) << k.name << ": " << line << "\n" << out;
            if (found != std::string::npos) at = found + line.size();
        }
        if (k.mode != "detailed") {
            for (const char* heading : {"Root-to-Leaf Path", "Model Coefficients", "Additional Graphical Summaries"})
                EXPECT_EQ(out.find(heading), std::string::npos) << k.name;
        }
        // The model is shared by all cases, so a mark left here would still be on the tree when
        // the next comparison starts.
        EXPECT_FALSE(any_visited(*model_->root)) << k.name;
    }
}

// PATH is pointed at an empty directory, so the program that renders the diagrams cannot be found.
// The marks have to be gone even though the call ends in an exception.
TEST_F(DetailedSections, NoNodeStaysMarkedWhenTheRendererIsMissing) {
    korva_test::ChartHarness h;
    korva_test::TempDir empty;
    const korva_test::ScopedEnv path("PATH", empty.path().string());
    // The two second profiles cover both branches: age 30 falls into another leaf than older_, age
    // 60 into the same one.
    for (const ValueList& x2 : {younger_, older_smoker_}) {
        korva_test::CaptureCout capture;
        EXPECT_THROW(model_->compare(older_, x2, {.mode = "detailed"}), RuntimeError);
        EXPECT_FALSE(any_visited(*model_->root));
        // The report stops at the first diagram: its line stands, the coefficients never come.
        EXPECT_NE(capture.text().find("(Node ID: 3).\n"), std::string::npos);
        EXPECT_EQ(capture.text().find("Model Coefficients"), std::string::npos);
    }
    // Checked after both rounds: neither failed call may leave a partial diagram behind.
    EXPECT_TRUE(h.dir.files().empty());
}

// Detailed mode hands the node summary of its last path diagram back to the model; the other modes
// draw no diagram and leave the model's summary as it was.
TEST_F(DetailedSections, TheModelKeepsTheSummaryThePathDiagramWasBuiltFrom) {
    for (const std::string mode : {"report", "detailed"}) {
        korva_test::ChartHarness h;
        korva_test::CaptureCout capture;
        model_->summary.clear();
        // A depth-2 tree has at most seven nodes, so the planted entry 99 belongs to none. Report
        // mode must leave it alone; detailed mode must replace the whole summary, because merging
        // new entries into the old ones would keep it.
        model_->summary[99]["col"] = "stale";
        model_->compare(older_, younger_, {.mode = mode});
        if (mode == "report") {
            ASSERT_EQ(1u, model_->summary.size());
            EXPECT_EQ(Value("stale"), model_->summary.at(99).at("col"));
            continue;
        }
        // The new summary has one entry for each node of the tree, not just for the nodes on the
        // path.
        EXPECT_EQ(static_cast<std::size_t>(model_->num_nodes), model_->summary.size());
        EXPECT_FALSE(model_->summary.contains(99));
    }
}

// At depth 0 the root, node 1, is also the only leaf. Both profiles fall into it without passing a
// split, so there is no path to describe or draw, while the coefficients and the five charts still
// appear.
TEST(DetailedSectionsOfARootModel, NoPathAndTheRootsCoefficients) {
    KORVARegressor model = korva_test::compare::fitted(korva_test::compare::numeric_data(), 0);
    korva_test::ChartHarness h;
    korva_test::CaptureCout capture;
    Eigen::VectorXd x1(5), x2(5);
    x1 << 0.5, 1.0, 0.3, -0.2, 1.1;
    x2 << -0.4, 0.6, 0.9, 0.1, 1.2;
    model.compare(x1, x2, {.mode = "detailed"});
    const std::string out = capture.text();
    EXPECT_EQ(out.find("Root-to-Leaf Path"), std::string::npos);
    EXPECT_NE(out.find("\n🔸 Model Coefficients\n--------------------\nTerminal Node ID: 1\n"), std::string::npos)
        << out;
    EXPECT_TRUE(h.dir.files().empty());
    EXPECT_EQ(saved_paths(h), (std::vector<std::string>{"Radar_chart_2024-03-05.png", "Pie_charts_2024-03-05.png",
                                                        "Bar_chart_2024-03-05.png", "Waterfall_plot_x1_2024-03-05.png",
                                                        "Waterfall_plot_x2_2024-03-05.png"}));
}

}  // namespace
