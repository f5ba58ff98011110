// The whole comparison in its three modes against committed transcripts (the date fixed, the chart
// files recorded): profiles in different leaves of a depth-2 tree with a categorical column and
// missing values, and profiles in one leaf of a depth-1 tree whose first prediction meets the
// caller's upper bound. KORVA_UPDATE_GOLDEN=1 rewrites the transcripts from the current output.
#include <gtest/gtest.h>

#include "compare_fixture.hpp"
#include "support/golden_text.hpp"

namespace {

using namespace korva_free;
using korva_test::compare::any_visited;

// What one comparison printed, followed by the files it saved through the chart layer or wrote.
std::string transcript(KORVARegressor& model, const ProfileInput& x1, const ProfileInput& x2, const std::string& mode) {
    korva_test::ChartHarness h;
    korva_test::CaptureCout capture;
    model.compare(x1, x2, {.mode = mode});
    return capture.text() + korva_test::files_left(h);
}

void expect_transcripts(KORVARegressor& model, const ProfileInput& x1, const ProfileInput& x2,
                        const std::string& name) {
    for (const std::string mode : {"summary", "report", "detailed"}) {
        const std::string text = transcript(model, x1, x2, mode);
        EXPECT_EQ(text, korva_test::golden_text("explain/compare/golden_" + name + "_" + mode + ".txt", text))
            << name << " " << mode;
        EXPECT_FALSE(any_visited(*model.root)) << name << " " << mode;
        for (const auto& [id, entry] : model.summary) EXPECT_FALSE(entry.at("visit").as_bool()) << mode << " " << id;
    }
}

TEST(CompareGolden, DifferentLeaves) {
    KORVARegressor model = korva_test::compare::fitted(korva_test::compare::insurance_data(), 2, std::vector<int>{2});
    // A 58-year-old non-smoker whose bmi is missing, and a 30-year-old smoker.
    const Table x1({Column::real("age", std::vector<double>{58}),
                    Column::real("bmi", std::vector<double>{std::nan("")}),
                    Column::text("smoker", std::vector<std::string>{"no"})});
    expect_transcripts(model, x1, ValueList{30, 25.3, "yes"}, "different_leaves");
}

TEST(CompareGolden, SameLeafWithATruncatedPrediction) {
    const korva_test::compare::Data d = korva_test::compare::numeric_data();
    KORVARegressor model({.max_depth = 1, .CV = "none", .verboseCV = 0});
    {
        korva_test::CaptureCout quiet;
        model.fit(d.X, d.y, {.y_UB = 4.0});
    }
    Eigen::VectorXd x1(5), x2(5);
    x1 << 0.5, 1.0, 0.3, -0.2, 1.1;
    x2 << -0.4, 0.6, 0.9, 0.1, 1.2;
    expect_transcripts(model, x1, x2, "same_leaf");
}

}  // namespace
