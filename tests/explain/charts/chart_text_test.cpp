// The shared pieces of the explanation charts: shown-feature count, slice colours, text sizes, file
// names and number texts.
#include <gtest/gtest.h>

#include <cmath>

#include "explain/charts/chart_text.hpp"
#include "explain/charts/contribution_pies.hpp"

namespace {

using namespace korva_free::explain;

TEST(ChartText, ARemainderSliceIsNotAShownFeature) {
    struct Case {
        std::vector<std::string> features;
        int expected;
    };
    const Case cases[] = {{{"a", "b", "Other (3)"}, 2},
                          {{"a", "Other (3)", "b"}, 3},  // "Other" not last: an ordinary slice
                          {{"Others count", "x"}, 2},
                          {{"other (2)"}, 1},            // the test is case-sensitive
                          {{"Other (7)"}, 0},
                          {{}, 0}};
    for (const auto& c : cases) EXPECT_EQ(shown_feature_count(c.features), c.expected);
}

TEST(ChartText, SliceColoursFollowThePaletteByPosition) {
    std::vector<std::string> labels;
    for (int i = 0; i < 17; ++i) labels.push_back("f" + std::to_string(i));
    const auto colors = slice_colors(labels, labels);
    EXPECT_EQ(colors[0], "#a6cef3");
    EXPECT_EQ(colors[2], "#8dd3c7");
    EXPECT_EQ(colors[14], "#b3cde3");
    EXPECT_EQ(colors[15], "#a6cef3");  // the 16th slice wraps round
    EXPECT_EQ(colors[16], "#b2df8a");
    // A label that occurs twice keeps the colour of its last position.
    EXPECT_EQ(slice_colors({"a", "b", "a"}, {"a", "b", "a"}), (std::vector<std::string>{"#8dd3c7", "#b2df8a", "#8dd3c7"}));
    // The pair's order: profile 1's labels, then the new ones of profile 2.
    EXPECT_EQ(union_of_labels({"a", "b", "Other (2)"}, {"b", "c", "Other (2)"}),
              (std::vector<std::string>{"a", "b", "Other (2)", "c"}));
}

TEST(ChartText, PieLabelSizeIsCappedAndFloored) {
    EXPECT_DOUBLE_EQ(pie_label_size(4), 12.0);
    EXPECT_DOUBLE_EQ(pie_label_size(2), 14.0);
    EXPECT_DOUBLE_EQ(pie_label_size(16), 7.0);
    EXPECT_DOUBLE_EQ(pie_label_size(0), 14.0);
    EXPECT_DOUBLE_EQ(pie_label_size(3), 24.0 / std::sqrt(3.0));
}

TEST(ChartText, SharesOfAbsoluteContributions) {
    const auto shares = contribution_shares({3.0, -1.0});
    EXPECT_DOUBLE_EQ(shares[0], 0.75);
    EXPECT_DOUBLE_EQ(shares[1], 0.25);
    EXPECT_EQ(contribution_shares({0.0, -0.0}), (std::vector<double>{0.0, 0.0}));
    EXPECT_TRUE(all_zero({0.0, -0.0}));
    EXPECT_FALSE(all_zero({0.0, 1e-300}));
}

TEST(ChartText, PercentagesWithoutDecimalsRoundHalfToEven) {
    EXPECT_EQ(percent_label(37.4), "37%");
    EXPECT_EQ(percent_label(12.5), "12%");
    EXPECT_EQ(percent_label(13.5), "14%");
    EXPECT_EQ(percent_label(100.0), "100%");
    // Below 100 the footnote says "over", even where the rounded number reads 100.
    EXPECT_EQ(coverage_footnote(3, 8, 99.6, {.prefix = "", .over = "over ", .ending = "%)"}),
              "Only top 3 features (out of 8) shown (accounting for over 100%)");
}

}  // namespace
