// Colour texts, colour maps and normalisations.
#include <gtest/gtest.h>

#include <cmath>

#include "korva_free/errors.hpp"
#include "platform/chart/colormap.hpp"
#include "support/fixture_reader.hpp"

namespace {

using korva_free::chart::Color;
using korva_free::chart::Rgba;
using korva_free::chart::LinearColormap;

TEST(Color, ReadsTheTextsChartsUse) {
    struct Case {
        const char* text;
        Rgba expected;
        const char* hex;
    };
    // A three-digit text doubles each digit: C becomes cc, and 204 / 255 = 0.8. A plain number is
    // a grey level, so 0.8 becomes 0.8 * 255 = 204 = cc in all three channels. Names are read
    // without regard to case.
    const Case cases[] = {
        {"#FC0", {1.0, 0.8, 0.0, 1.0}, "#ffcc00"},
        {"#004494", {0.0, 0x44 / 255.0, 0x94 / 255.0, 1.0}, "#004494"},
        {"#a6cef3", {0xa6 / 255.0, 0xce / 255.0, 0xf3 / 255.0, 1.0}, "#a6cef3"},
        {"#00000080", {0.0, 0.0, 0.0, 128 / 255.0}, "#00000080"},
        {"gray", {128 / 255.0, 128 / 255.0, 128 / 255.0, 1.0}, "#808080"},
        {"LightGrey", {211 / 255.0, 211 / 255.0, 211 / 255.0, 1.0}, "#d3d3d3"},
        {"0.8", {0.8, 0.8, 0.8, 1.0}, "#cccccc"},
        {"white", {1.0, 1.0, 1.0, 1.0}, "#ffffff"},
        {"none", {0.0, 0.0, 0.0, 0.0}, "#00000000"},
    };
    for (const auto& c : cases) {
        const Color color(c.text);
        EXPECT_DOUBLE_EQ(color.rgba().r, c.expected.r) << c.text;
        EXPECT_DOUBLE_EQ(color.rgba().g, c.expected.g) << c.text;
        EXPECT_DOUBLE_EQ(color.rgba().b, c.expected.b) << c.text;
        EXPECT_DOUBLE_EQ(color.rgba().a, c.expected.a) << c.text;
        // hex() adds the alpha pair only when the colour is not opaque, so "#00000080" keeps eight
        // digits and "#FC0" becomes six.
        EXPECT_EQ(color.hex(), c.hex) << c.text;
    }
    EXPECT_TRUE(Color("none").is_none());
    // Equality compares the colours, not the texts they were read from.
    EXPECT_EQ(Color("#FC0"), Color("#ffcc00"));
    EXPECT_DOUBLE_EQ(Color("#FC0").with_alpha(0.3).rgba().a, 0.3);
}

TEST(Color, RefusesUnknownTexts) {
    // Covers a wrong number of digits, letters outside the hex range, an unknown name and grey
    // levels outside 0 to 1.
    for (const char* bad : {"#12", "#12345", "#gggggg", "blurple", "1.5", "-0.1", ""})
        EXPECT_THROW(Color{std::string(bad)}, korva_free::ValueError) << bad;
}

TEST(Colormap, InterpolatesStopsIntoATable) {
    using korva_free::chart::LinearColormap;
    // Stops without positions are spread over the whole range, here black at 0 and white at 1.
    const LinearColormap map({Color("#000000"), Color("#ffffff")}, 256);
    EXPECT_EQ(map.size(), 256);
    EXPECT_EQ(map(0.0), Color("#000000"));
    EXPECT_EQ(map(1.0), Color("#ffffff"));   // the last entry, not past it
    EXPECT_EQ(map(-3.0), Color("#000000"));  // clipped below
    EXPECT_EQ(map(7.0), Color("#ffffff"));   // and above
    EXPECT_NEAR(map(0.5).rgba().r, 128 / 255.0, 1e-12);  // entry 128 of 0..255
    // NaN has no place in the table and gives the colour that draws nothing, not one of the ends.
    EXPECT_TRUE(map(std::nan("")).is_none());

    // The five entries stand for t = 0, 0.25, 0.5, 0.75 and 1, while a lookup takes entry floor(t
    // * 5). So 0.25 gives floor(1.25) = 1, the white stop, and 0.99 gives floor(4.95) = 4, the red
    // one.
    const LinearColormap stops({{0.0, Color("#0000ff")}, {0.25, Color("#ffffff")}, {1.0, Color("#ff0000")}}, 5);
    EXPECT_EQ(stops(0.1), Color("#0000ff"));   // entry floor(0.1 · 5) = 0
    EXPECT_EQ(stops(0.2).hex(), "#ffffff");    // entry 1 stands for t = 0.25: the white stop
    EXPECT_EQ(stops(0.25).hex(), "#ffffff");
    EXPECT_EQ(stops(0.99).hex(), "#ff0000");
    // One colour leaves nothing to interpolate between.
    EXPECT_THROW(LinearColormap({Color("red")}), korva_free::ValueError);
    // The first stop must sit at 0; starting at 0.1 would leave the values below it without a
    // colour.
    EXPECT_THROW(LinearColormap(std::vector<std::pair<double, Color>>{{0.1, Color("red")}, {1.0, Color("blue")}}),
                 korva_free::ValueError);
}

TEST(Colormap, NormalisationsMapOntoTheUnitInterval) {
    // Maps v to (v + 2) / 8, so 2 gives 0.5 and 10 gives 1.5. Values past the ends are left to the
    // colour map, which clips them.
    const korva_free::chart::Normalize linear{-2.0, 6.0};
    EXPECT_DOUBLE_EQ(linear(2.0), 0.5);
    EXPECT_DOUBLE_EQ(linear(10.0), 1.5);  // not clipped
    // Each side of the centre has its own scale: -1 to 0 fills the lower half and 0 to 4 the
    // upper. So -0.5 gives 0.25 and 2 gives 0.5 + 0.5 * 2 / 4 = 0.75.
    const korva_free::chart::TwoSlopeNorm two(-1.0, 0.0, 4.0);
    EXPECT_DOUBLE_EQ(two(-1.0), 0.0);
    EXPECT_DOUBLE_EQ(two(-0.5), 0.25);
    EXPECT_DOUBLE_EQ(two(0.0), 0.5);
    EXPECT_DOUBLE_EQ(two(2.0), 0.75);
    // Unlike Normalize, this one clips values outside its range.
    EXPECT_DOUBLE_EQ(two(9.0), 1.0);
    EXPECT_DOUBLE_EQ(two(-9.0), 0.0);
    // The centre must lie above the lower end, or the lower half would have no width to divide by.
    EXPECT_THROW(korva_free::chart::TwoSlopeNorm(0.0, 0.0, 1.0), korva_free::ValueError);
}

TEST(Colormap, ViridisFollowsTheReferenceTable) {
    const auto fx = korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/chart/viridis.txt");
    const Eigen::MatrixXd rgb = fx.matrix("rgb");
    const LinearColormap viridis = korva_free::chart::viridis();
    ASSERT_EQ(viridis.size(), 256);
    for (int i = 0; i < 256; ++i) {
        // i / 255 falls into entry i, since i / 255 * 256 is i plus a fraction below 1. At i = 255
        // it reaches 256 and is held at the last entry.
        const auto c = viridis(i / 255.0).rgba();
        // The tolerance is one step of an 8-bit channel.
        EXPECT_NEAR(c.r * 255.0, rgb(i, 0), 1.0) << "entry " << i;
        EXPECT_NEAR(c.g * 255.0, rgb(i, 1), 1.0) << "entry " << i;
        EXPECT_NEAR(c.b * 255.0, rgb(i, 2), 1.0) << "entry " << i;
    }
    EXPECT_EQ(viridis(0.0).hex(), "#440154");
    EXPECT_EQ(viridis(1.0).hex(), "#fde725");
}

TEST(Colormap, ColorScaleColoursValuesThroughItsNormalisation) {
    using korva_free::chart::ColorScale;
    // Three entries: black, middle grey and white.
    const LinearColormap two({Color("#000000"), Color("#ffffff")}, 3);
    const ColorScale linear{.cmap = two, .norm = korva_free::chart::Normalize{10.0, 20.0}};
    EXPECT_EQ(linear(10.0).hex(), "#000000");
    // 15 is halfway, and floor(0.5 * 3) = 1 picks the grey entry; its channels of 127.5 are
    // written as 80, which is 128.
    EXPECT_EQ(linear(15.0).hex(), "#808080");
    EXPECT_EQ(linear(25.0).hex(), "#ffffff");  // beyond the range: the last entry
    EXPECT_EQ(linear.vmin(), 10.0);
    EXPECT_EQ(linear.vmax(), 20.0);
    const ColorScale diverging{.cmap = two, .norm = korva_free::chart::TwoSlopeNorm(-1.0, 0.0, 4.0)};
    // position() gives the normalised value before the colour lookup, here on the upper slope.
    EXPECT_DOUBLE_EQ(diverging.position(2.0), 0.75);
    EXPECT_EQ(diverging.vmin(), -1.0);
    EXPECT_EQ(diverging.vmax(), 4.0);
    // NaN passes through the normalisation and ends as the colour that draws nothing.
    EXPECT_TRUE(linear(std::nan("")).is_none());
}

}  // namespace
