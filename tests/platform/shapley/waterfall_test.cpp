// The waterfall chart: rows and their order, the remainder row, the arrow chain from the base value
// to the prediction, colours, value texts inside or beside, size, file and resolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>

#include "platform/chart/back_end.hpp"
#include "platform/chart/layout.hpp"
#include "platform/chart/png_io.hpp"
#include "platform/shapley/waterfall.hpp"
#include "support/fake_front_end.hpp"
#include "support/scoped_work_dir.hpp"

namespace {

using namespace korva_free;
using korva_free::chart::Polygon;
using korva_free::shapley::Explanation;

// Builds small explanations by hand, turns them into waterfall figures and checks what was drawn.
// Most tests go from explanation_of through waterfall_figure to the axes, where texts are looked
// up by content and arrows are read through three fixed polygon vertices. One test renders the
// figure to a PNG and counts coloured pixels along each row. The last one calls plot_waterfall,
// first with a recording back end and then without it.
Explanation explanation_of(std::vector<double> values, double base) {
    Explanation e;
    e.values = Eigen::Map<Eigen::VectorXd>(values.data(), static_cast<Eigen::Index>(values.size()));
    e.base_value = base;
    e.data = Eigen::VectorXd::Zero(e.values.size());
    for (std::size_t j = 0; j < values.size(); ++j) {
        // The shown values 0.5, 1.5, 2.5 and so on differ from the zeros in data, so a label such
        // as "1.5 = x1" can only match if it was built from display_data.
        e.display_data.emplace_back(static_cast<double>(j) + 0.5);
        e.feature_names.push_back("x" + std::to_string(j));
    }
    return e;
}

// The texts of an axes by their content.
std::map<std::string, chart::Text> texts_by_content(const chart::Axes& ax) {
    std::map<std::string, chart::Text> out;
    // Texts with the same content collapse to the last one, so look up only content that occurs
    // once in the axes.
    for (const auto& t : ax.texts) out[t.text] = t;
    return out;
}

// The three readers rely on the vertex order of the arrow polygon: vertex 0 lies at the tail and
// vertex 2 is the tip, whose y is the height of the row. A change in that order breaks the tests
// below.
double arrow_start(const Polygon& p) { return p.x[0]; }
double arrow_tip(const Polygon& p) { return p.x[2]; }
double arrow_height(const Polygon& p) { return p.y[2]; }

TEST(Waterfall, RowsRunFromTheLargestContributionDownAndChainFromBaseToPrediction) {
    const Explanation e = explanation_of({0.5, -2.0, 1.0, 0.0}, 10.0);
    const chart::Figure fig = shapley::waterfall_figure(e);
    EXPECT_DOUBLE_EQ(fig.width, 8.0);
    EXPECT_DOUBLE_EQ(fig.height, 0.5 * 4 + 1.5);
    const auto& ax = fig.ax();
    const auto texts = texts_by_content(ax);
    // Labels: "value = name", top row (height 3) the largest magnitude.
    struct Expect {
        const char* label;
        double y;
    };
    const Expect rows[] = {{"1.5 = x1", 3.0}, {"2.5 = x2", 2.0}, {"0.5 = x0", 1.0}, {"3.5 = x3", 0.0}};
    for (const auto& r : rows) {
        // The assertion stops the test before at(), which throws on a missing key.
        ASSERT_TRUE(texts.count(r.label)) << r.label;
        EXPECT_DOUBLE_EQ(texts.at(r.label).position.y, r.y) << r.label;
        EXPECT_EQ(texts.at(r.label).style.ha, chart::HAlign::right);
    }
    // The zero contribution draws no arrow; the others chain bottom-up: 10 → 10.5 → 11.5 → 9.5.
    const auto arrows = ax.all<Polygon>();
    // This has to be an assertion, since the loop below indexes three arrows.
    ASSERT_EQ(arrows.size(), 3u);
    // Sorting by height keeps the test independent of the order in which the arrows were drawn.
    std::vector<const Polygon*> by_height(arrows.begin(), arrows.end());
    std::sort(by_height.begin(), by_height.end(), [](auto a, auto b) { return arrow_height(*a) < arrow_height(*b); });
    const double starts[] = {10.0, 10.5, 11.5}, tips[] = {10.5, 11.5, 9.5};
    const chart::Color colors[] = {shapley::waterfall_up_color, shapley::waterfall_up_color,
                                   shapley::waterfall_down_color};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(arrow_start(*by_height[i]), starts[i]) << i;
        EXPECT_DOUBLE_EQ(arrow_tip(*by_height[i]), tips[i]) << i;
        EXPECT_EQ(by_height[i]->face, colors[i]) << i;
    }
    EXPECT_TRUE(texts.count("E[f(X)] = 10.00"));
    EXPECT_TRUE(texts.count("f(x) = 9.50"));
    EXPECT_DOUBLE_EQ(texts.at("f(x) = 9.50").position.x, 9.5);
    for (const char* value : {"-2.00", "+1.00", "+0.50", "0.00"}) EXPECT_TRUE(texts.count(value)) << value;
    EXPECT_EQ(texts.at("0.00").style.color, chart::Color("#888888"));  // neither an increase nor a decrease
}

TEST(Waterfall, MoreThanTenFeaturesShowTheNineLargestAndOneRowForTheRest) {
    struct Case {
        int p;
        std::size_t rows;
        const char* rest;
    };
    // Ten features still get a row each. From eleven on, nine are named and the rest share the
    // tenth row: 11 - 9 = 2 and 40 - 9 = 31.
    const Case cases[] = {{9, 9, nullptr}, {10, 10, nullptr}, {11, 10, "2 other features"}, {40, 10, "31 other features"}};
    for (const auto& c : cases) {
        std::vector<double> values;
        // Gives 1, -2, 3, -4 and so on: magnitudes grow with the index, so the order is
        // unambiguous, and the signs alternate, so sorting by signed value would fail. With 11
        // features the remainder row stands for x0 and x1, which sum to 1 - 2 = -1.
        for (int j = 0; j < c.p; ++j) values.push_back((j % 2 ? -1.0 : 1.0) * (j + 1));
        const chart::Figure fig = shapley::waterfall_figure(explanation_of(values, 0.0));
        EXPECT_DOUBLE_EQ(fig.height, 0.5 * static_cast<double>(c.rows) + 1.5) << c.p;
        const auto texts = texts_by_content(fig.ax());
        if (!c.rest) {
            EXPECT_FALSE(std::any_of(texts.begin(), texts.end(), [](const auto& t) {
                return t.first.find("other features") != std::string::npos;
            }));
            continue;
        }
        ASSERT_TRUE(texts.count(c.rest)) << c.p;
        EXPECT_DOUBLE_EQ(texts.at(c.rest).position.y, 0.0);  // the bottom row
        // The largest nine are named: x(p-1) on top.
        EXPECT_DOUBLE_EQ(texts.at(std::to_string(c.p - 1) + ".5 = x" + std::to_string(c.p - 1)).position.y,
                         static_cast<double>(c.rows) - 1.0);
        // The top arrow ends at the prediction, whatever is summed below it.
        double fx = 0.0;
        // The base is 0, so the plain sum is the prediction; for 11 features it is 6.
        for (double v : values) fx += v;
        // Starting from NaN makes the comparison below fail if no arrow is found in the top row.
        double top_tip = std::nan("");
        for (const Polygon* a : fig.ax().all<Polygon>())
            if (arrow_height(*a) == static_cast<double>(c.rows) - 1.0) top_tip = arrow_tip(*a);
        EXPECT_NEAR(top_tip, fx, 1e-12) << c.p;
    }
}

TEST(Waterfall, AValueTextStandsInsideItsArrowWhenItFitsAndBesideItOtherwise) {
    // 10 dominates the scale; 0.01 is far too short for its text.
    const Explanation e = explanation_of({10.0, 0.01, -0.02}, 0.0);
    // The map holds copies of the texts, so they outlive the temporary figure.
    const auto texts = texts_by_content(shapley::waterfall_figure(e).ax());
    const auto& big = texts.at("+10.0");
    EXPECT_EQ(big.style.color, chart::Color("white"));
    EXPECT_EQ(big.style.ha, chart::HAlign::center);
    // The chain runs 0 → 0.01 → -0.01 → 9.99, so the big arrow spans -0.01 to 9.99 and a centred
    // text lies near 4.99.
    EXPECT_GT(big.position.x, 0.0);
    EXPECT_LT(big.position.x, 10.0);
    // At one decimal 0.01 and -0.02 both print as zero; only the sign keeps their two keys apart.
    const auto& small_up = texts.at("+0.0");
    // Left alignment lets the text run to the right, the way the increase points; the decrease
    // below mirrors this.
    EXPECT_EQ(small_up.style.ha, chart::HAlign::left);
    EXPECT_EQ(small_up.style.color, chart::Color(shapley::waterfall_up_color));
    const auto& small_down = texts.at("-0.0");
    EXPECT_EQ(small_down.style.ha, chart::HAlign::right);
    EXPECT_EQ(small_down.style.color, chart::Color(shapley::waterfall_down_color));
}

TEST(Waterfall, TextDisplayDataLabelsTheRowAsGiven) {
    Explanation e = explanation_of({1.0, -1.5}, 2.0);
    e.display_data[0] = Value("red");
    e.display_data[1] = Value(std::nan(""));
    const auto texts = texts_by_content(shapley::waterfall_figure(e).ax());
    EXPECT_TRUE(texts.count("red = x0"));
    EXPECT_TRUE(texts.count("NaN = x1"));
}

// The PNG: the rows of exact zeros (either sign) hold no pixel of the increase or decrease colour.
TEST(Waterfall, AZeroContributionDrawsNoColouredBarInThePng) {
    // -0.0 equals 0.0 in comparisons but carries a sign bit, so both zeros are needed to catch a
    // colour chosen from that bit.
    const std::vector<double> values = {0.8, 0.0, -0.5, -0.0, 0.3};
    const chart::Figure fig = shapley::waterfall_figure(explanation_of(values, 1.0));
    const double dpi = 100.0;
    const chart::Drawing d = chart::lay_out(fig);
    const chart::RgbaImage image = chart::decode_png(chart::figure_png(fig, {.dpi = dpi}));
    const chart::Box box = d.axes_boxes.at(0);
    const auto [ylo, yhi] = *fig.ax().y.limits;
    // The tolerance of 40 per channel still accepts slightly blended pixels. The grey #888888 of a
    // zero's text is not counted: its red value 136 is 88 away from 224 and 109 away from 27.
    const auto coloured = [](const std::uint8_t* px) {
        for (const auto& c : {std::array<int, 3>{0xe0, 0x29, 0x4a}, std::array<int, 3>{0x1b, 0x7f, 0xd8}})
            if (std::abs(px[0] - c[0]) < 40 && std::abs(px[1] - c[1]) < 40 && std::abs(px[2] - c[2]) < 40) return true;
        return false;
    };
    // Rows top to bottom by magnitude: 0.8, -0.5, 0.3, then the two zeros.
    const bool zero_row[] = {false, false, false, true, true};
    for (int r = 0; r < 5; ++r) {
        // Row r stands at data height 4 - r, which is scaled linearly from the y limits into the
        // axes box.
        const double y = box.y0 + (4.0 - r - ylo) / (yhi - ylo) * box.height();
        // Pixel rows count downwards while layout y grows upwards, hence the distance from the top
        // edge of the canvas. At 100 dpi, a point 0.5 below that edge falls in pixel row 50.
        const int py = static_cast<int>((d.canvas.y1 - y) * dpi);
        int count = 0;
        // One scan line along the middle of the row is enough, and staying within the axes box
        // leaves out whatever is drawn beside it.
        for (int x = static_cast<int>((box.x0 - d.canvas.x0) * dpi); x < static_cast<int>((box.x1 - d.canvas.x0) * dpi); ++x)
            count += coloured(image.at(x, py));
        if (zero_row[r]) EXPECT_EQ(count, 0) << r;
        else EXPECT_GT(count, 0) << r;
    }
}

TEST(Waterfall, PlotSavesAt500DpiWithATightBoxThenShows) {
    korva_test::ScopedWorkDir dir;
    korva_test::FakeFrontEnd front;
    std::vector<double> values;
    // Twelve features, so the saved chart also has a remainder row.
    for (int j = 0; j < 12; ++j) values.push_back(std::sin(j + 1.0) * (12 - j));
    const Explanation e = explanation_of(values, 25.0);
    {
        chart::RecordingBackEnd recorder;
        // The recorder receives the plot only while this object lives. Declared after the
        // recorder, it is destroyed first, and the call after the block no longer reaches the
        // recorder.
        const chart::ScopedStaticBackEnd use(recorder);
        shapley::plot_waterfall(e, "Waterfall_plot_t.png");
        const auto saved = recorder.of(chart::RecordingBackEnd::Action::saved);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0]->path, "Waterfall_plot_t.png");
        EXPECT_DOUBLE_EQ(saved[0]->options.dpi, 500.0);
        EXPECT_TRUE(saved[0]->options.bbox_tight);
        EXPECT_EQ(recorder.of(chart::RecordingBackEnd::Action::shown).size(), 1u);
    }
    shapley::plot_waterfall(e, "Waterfall_plot_t.png");  // the PNG back end writes the file
    EXPECT_TRUE(std::filesystem::exists("Waterfall_plot_t.png"));
    // The front end exists during both calls, so a single image means the recorded call sent it
    // none.
    EXPECT_EQ(front.images.size(), 1u);
}

}  // namespace
