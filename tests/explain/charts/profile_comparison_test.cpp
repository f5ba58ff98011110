// The profile comparison chart: scaling, the dumbbell below three features, the radar from three on
// (its axis order against a numpy reference), and the notebook rule.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "support/chart_harness.hpp"
#include "explain/charts/profile_comparison.hpp"
#include "explain/charts/radar_order.hpp"
#include "korva_free/errors.hpp"
#include "support/fixture_reader.hpp"

namespace {

using namespace korva_free::explain;
using namespace korva_free::chart;
using korva_test::ChartHarness;

// Checks how two raw profiles become a chart. scale_profiles puts both on a common scale,
// radar_arrangement takes that result, orders the axes and clips the values, and
// plot_profile_comparison runs the whole path and picks the chart type. The early tests use values
// small enough to follow by hand, and the fixture test compares axis orders in bulk. The last two
// tests plot under a ChartHarness, which captures the saved figure and what was shown, so they can
// read the figure back.
std::vector<double> to_vector(const Eigen::VectorXd& v) { return {v.data(), v.data() + v.size()}; }

TEST(ProfileComparison, ScalesToTheProfilesOrToTheTrainingRange) {
    // Without training bounds each feature is scaled by the two profiles alone: 1 against 2 gives
    // 0 and 1, 5 against 4 gives 1 and 0.
    const ScaledProfiles own = scale_profiles({1, 5, 3}, {2, 4, 3}, std::nullopt, std::nullopt);
    EXPECT_EQ(own.values1, (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(own.values2, (std::vector<double>{1, 0, 0}));  // equal values both scale to 0
    // The training range wins when both bounds are given: (12 − 0) / 10 = 1.2 and (−8 − 0) / 10 =
    // −0.8, with no clipping at this stage.
    const ScaledProfiles training =
        scale_profiles({5, 7, 12}, {0, 7, -8}, std::vector<double>{0, 7, 0}, std::vector<double>{10, 7, 10});
    EXPECT_EQ(training.values1, (std::vector<double>{0.5, 0.0, 1.2}));  // outside the range stays outside
    EXPECT_EQ(training.values2, (std::vector<double>{0.0, 0.0, -0.8}));  // zero range: value − minimum
    // Minimums without maximums are ignored, so the second feature is (5 − 4) / (5 − 4) = 1 and
    // the −100 has no influence.
    const ScaledProfiles only_mins = scale_profiles({1, 5}, {3, 4}, std::vector<double>{-100, -100}, std::nullopt);
    EXPECT_EQ(only_mins.values1, (std::vector<double>{0, 1}));
}

TEST(ProfileComparison, ThreeEquallyGoodOrdersKeepTheFirst) {
    // Any circular order of three axes has the same three neighbouring pairs, so the scores tie
    // and the input order must survive.
    const CircularSort radar = radar_arrangement({"a", "b", "c"}, scale_profiles({1, 5, 3}, {2, 4, 3}, {}, {}));
    EXPECT_EQ(radar.features, (std::vector<std::string>{"a", "b", "c"}));
    // Scaled 0 and 1 come out as 0.02 and 0.98: the clipping belongs to the arrangement, not to
    // scale_profiles.
    EXPECT_EQ(radar.values1, (std::vector<double>{0.02, 0.98, 0.02}));
    EXPECT_EQ(radar.values2, (std::vector<double>{0.98, 0.02, 0.02}));
}

TEST(ProfileComparison, ScoreIsTheWorseMeanStepThenTheWorseStep) {
    // Steps wrap from the last value to the first. The first profile steps 0.4, 0.3 and 0.1 while
    // the flat one steps 0, so both parts of the score come from the first.
    const auto [mean, largest] = calculate_score({0.1, 0.5, 0.2}, {0.3, 0.3, 0.3});
    EXPECT_DOUBLE_EQ(mean, (0.4 + 0.3 + 0.1) / 3.0);
    EXPECT_DOUBLE_EQ(largest, 0.4);
    // A missing value has to make the mean NaN; a maximum that dropped it would let an unusable
    // ordering win.
    EXPECT_TRUE(std::isnan(calculate_score({0.1, std::nan("")}, {0.2, 0.3}).first));
}

TEST(ProfileComparison, GreedyTourStartsAtTheFirstLargestMeanAndAlwaysEnds) {
    std::vector<double> v1 = {0.3, 0.9, 0.9, 0.1, 0.5, 0.2, 0.7, 0.4, 0.6, 0.8};
    std::vector<double> v2 = v1;
    EXPECT_EQ(greedy_circular_order(v1, v2).front(), 1u);
    // Missing values: no step reaches them, they come last in input order, the tour ends.
    v1[3] = std::nan("");
    v2[7] = std::nan("");
    const auto order = greedy_circular_order(v1, v2);
    ASSERT_EQ(order.size(), 10u);
    // Index 3 is missing in the first profile and 7 in the second, so a gap in either one is
    // enough to send a feature to the end.
    EXPECT_EQ(order[8], 3u);
    EXPECT_EQ(order[9], 7u);
    std::vector<double> missing(10, std::nan(""));
    EXPECT_EQ(greedy_circular_order(missing, missing), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_THROW(greedy_circular_sort(11, v1, v2, std::vector<std::string>(10)), korva_free::ValueError);
    // The exhaustive search with a missing value keeps the first ordering.
    EXPECT_EQ(exhaustive_circular_order({0.5, std::nan(""), 0.1, 0.9}, {0.2, 0.4, 0.6, 0.8}),
              (std::vector<std::size_t>{0, 1, 2, 3}));
}

TEST(ProfileComparison, AxisOrderEqualsTheNumpyReference) {
    const auto fx = korva_test::Fixture::load(std::filesystem::path(KORVA_FIXTURE_DIR) / "explain" / "radar_order.txt");
    int checked = 0, exhaustive = 0;
    for (const std::string& key : fx.keys()) {
        // Each "_n" key marks one case and holds its feature count; the rest of the key is the
        // prefix shared by that case's other entries.
        if (key.size() < 2 || key.substr(key.size() - 2) != "_n") continue;
        const std::string c = key.substr(0, key.size() - 2);
        const long n = fx.integer(key);
        std::vector<std::string> features;
        for (long i = 0; i < n; ++i) features.push_back("f" + std::to_string(i));
        std::optional<std::vector<double>> mins, maxs;
        if (fx.has(c + "_mins")) {
            mins = to_vector(fx.vector(c + "_mins"));
            maxs = to_vector(fx.vector(c + "_maxs"));
        }
        const CircularSort radar = radar_arrangement(
            features, scale_profiles(to_vector(fx.vector(c + "_v1")), to_vector(fx.vector(c + "_v2")), mins, maxs));
        std::vector<std::string> expected;
        for (const std::string& t : fx.tokens(c + "_order")) expected.push_back("f" + t);
        EXPECT_EQ(radar.features, expected) << c;
        ++checked;
        exhaustive += n < 10;
    }
    // The totals keep the test from passing on an empty or shortened fixture, where the loop would
    // compare little or nothing.
    EXPECT_EQ(checked, 13 * 200);
    EXPECT_EQ(exhaustive, 7 * 200);
}

TEST(ProfileComparison, FewerThanThreeFeaturesGiveADumbbellOfUnclippedValues) {
    ChartHarness h(/*notebook=*/true);
    // Against the range 0 to 10, "a" becomes 0 and 2 and "b" becomes 1 and 0.5. The 2 would be cut
    // to 0.98 on a radar.
    plot_profile_comparison({"a", "b"}, {0.0, 10.0}, {20.0, 5.0}, "High", 100, 2,
                            {.train_mins = std::vector<double>{0.0, 0.0},
                             .train_maxs = std::vector<double>{10.0, 10.0},
                             .filename = "pair"});
    const auto& saved = h.only_saved();
    EXPECT_EQ(saved.path, "Dumbbell_plot_pair.png");
    EXPECT_EQ(saved.figure.ax().title.text, "KORVA™ Profile Comparison (High Similarity)");
    const auto points = saved.figure.ax().all<Scatter>();
    EXPECT_EQ(points[0]->x, (std::vector<double>{0.0, 1.0}));  // gaps 2.0 and 0.5: "a" first
    EXPECT_EQ(points[1]->x, (std::vector<double>{2.0, 0.5}));
    EXPECT_EQ(h.shown().size(), 1u);         // shown even in a notebook
    EXPECT_TRUE(h.front.figures.empty());    // no interactive variant
}

TEST(ProfileComparison, NotebookSavesTheStaticRadarAndShowsTheInteractiveOne) {
    struct Case {
        const char* name;
        bool notebook, web_app;
        std::size_t static_shown, interactive_shown;
    };
    // A web app shows neither chart even with the notebook flag set, but the static file is saved
    // in all three cases.
    const Case cases[] = {{"console", false, false, 1, 0}, {"notebook", true, false, 0, 1}, {"web_app", true, true, 0, 0}};
    for (const auto& c : cases) {
        ChartHarness h(c.notebook, c.web_app);
        plot_profile_comparison({"a", "b", "c", "d"}, {1, 2, 3, 4}, {4, 3, 2, 1}, "Low", 80, 6);
        const auto& saved = h.only_saved();
        EXPECT_EQ(saved.path, "Radar_chart_2024-03-05.png") << c.name;
        EXPECT_DOUBLE_EQ(saved.options.dpi, 400.0);
        EXPECT_EQ(h.shown().size(), c.static_shown) << c.name;
        EXPECT_EQ(h.front.figures.size(), c.interactive_shown) << c.name;
        // These profiles scale to exactly 0 or 1 on each axis, so the drawn outlines sit on the
        // clipping limits.
        for (const auto* line : saved.figure.ax().all<Line>())
            for (double v : line->y) {
                EXPECT_GE(v, 0.02);
                EXPECT_LE(v, 0.98);
            }
    }
}

}  // namespace
