// The whole report in its three modes on a fitted depth-2 tree of a small data set with a
// categorical column and missing values, against committed transcripts (the date fixed, the chart
// files recorded). KORVA_UPDATE_GOLDEN=1 rewrites the transcripts from the current output.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "korva_free/korva_regressor.hpp"
#include "support/capture_cout.hpp"
#include "support/chart_harness.hpp"
#include "support/golden_text.hpp"
#include "support/insurance_rows.hpp"

namespace {

using namespace korva_free;

KORVARegressor fitted_model(int max_depth = 2) {
    // 80 rows whose charges step up past the age of 42.
    const korva_test::InsuranceRows d = korva_test::insurance_rows();
    KORVARegressor model({.max_depth = max_depth, .CV = "none", .verboseCV = 0});
    korva_test::CaptureCout quiet;
    model.fit(d.X, d.y, {.catvar = std::vector<int>{2}});
    return model;
}

// A 50-year-old non-smoker whose bmi is missing.
Table profile() {
    return Table({Column::real("age", std::vector<double>{50}), Column::real("bmi", std::vector<double>{std::nan("")}),
                  Column::text("smoker", std::vector<std::string>{"no"})});
}

bool any_visited(const Node& node) {
    return node.visited || (node.left && any_visited(*node.left)) || (node.right && any_visited(*node.right));
}

// What one explanation printed, followed by the files it wrote or saved through the chart facility.
std::string transcript(KORVARegressor& model, const std::string& mode) {
    korva_test::ChartHarness h;
    std::string out;
    {
        korva_test::CaptureCout capture;
        model.explain(profile(), {.mode = mode});
        out = capture.text();
    }
    return out + korva_test::files_left(h);
}

TEST(ExplainGolden, EachModeMatchesItsTranscript) {
    KORVARegressor model = fitted_model();
    for (const std::string mode : {"summary", "report", "detailed"}) {
        const std::string text = transcript(model, mode);
        EXPECT_EQ(text, korva_test::golden_text("explain/golden_" + mode + ".txt", text)) << mode;
        EXPECT_FALSE(any_visited(*model.root)) << mode;
        for (const auto& [id, entry] : model.summary) EXPECT_FALSE(entry.at("visit").as_bool()) << mode << " " << id;
    }
}

// The executive summary: its title, the aim and its note, then one paragraph per section and the
// conclusion, each after one empty line, and nothing else.
TEST(ExplainGolden, SummaryModePrintsTheHeaderTheParagraphsAndTheConclusionOnly) {
    KORVARegressor model = fitted_model();
    korva_test::ChartHarness h;
    korva_test::CaptureCout capture;
    model.explain(profile(), {.mode = "SUMMARY"});
    std::vector<std::string> lines;
    std::istringstream in(capture.text());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::vector<std::function<bool(const std::string&)>> expected{
        [](const std::string& l) { return l.empty(); },
        [](const std::string& l) { return l == "📋 KORVA™ Prediction Executive Summary"; },
        [](const std::string& l) { return l == std::string(37, '='); },
        [](const std::string& l) { return l.empty(); },
        [](const std::string& l) { return l.rfind("ℹ️ Aim: ", 0) == 0; },
        [](const std::string& l) { return l == "(This parameter only affects text phrasing; all analyses remain neutral.)"; },
    };
    ASSERT_EQ(lines.size(), expected.size() + 2 * 5) << capture.text();
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(expected[i](lines[i])) << i << ": " << lines[i];
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_TRUE(lines[expected.size() + 2 * k].empty()) << k;
        EXPECT_EQ(lines[expected.size() + 2 * k + 1].rfind(k < 4 ? "🔹 " : "🔹 Conclusion: ", 0), 0u) << k;
    }
    EXPECT_TRUE(h.saved().empty());
    EXPECT_TRUE(h.dir.files().empty());
    EXPECT_FALSE(any_visited(*model.root));
}

// A single root linear model: the same sections, explained through its coefficients, without a path.
TEST(ExplainGolden, ADepthZeroModelHasNoPathAndNoDiagram) {
    KORVARegressor model = fitted_model(0);
    korva_test::ChartHarness h;
    korva_test::CaptureCout capture;
    model.explain(profile(), {.mode = "detailed"});
    const std::string text = capture.text();
    for (const char* part : {"based on linear model coefficients learnt from data.", "\n🔹 Closest Profile\n",
                             "\n🔹 How Your Prediction Was Made\n------------------------------\nThe table below shows how "
                             "key factors contributed to your prediction.\nKey factors, ranked by importance:\n",
                             "\nShowing destandardized regression coefficients\n", "\n🔹 Where this Profile Stands\n",
                             "\n🔹 Conclusion\n"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_EQ(text.find("Your profile falls into a group with"), std::string::npos) << text;
    EXPECT_TRUE(h.dir.files().empty());
}

// The report hands the node summary its path diagram was built from back to the model; a report
// that draws no diagram (summary mode) leaves the model's summary as it was.
TEST(ExplainGolden, TheModelKeepsTheSummaryThePathDiagramWasBuiltFrom) {
    KORVARegressor model = fitted_model();
    for (const std::string mode : {"summary", "report"}) {
        model.summary.clear();
        model.summary[99]["col"] = "stale";
        transcript(model, mode);
        if (mode == "summary") {
            ASSERT_EQ(1u, model.summary.size());
            EXPECT_EQ(Value("stale"), model.summary.at(99).at("col"));
            continue;
        }
        EXPECT_EQ(static_cast<std::size_t>(model.num_nodes), model.summary.size());
        EXPECT_FALSE(model.summary.contains(99));
    }
}

}  // namespace
