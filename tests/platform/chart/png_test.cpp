// The PNG back end: image size and resolution, colours where shapes are, text that is drawn, and
// the file errors.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>

#include "korva_free/errors.hpp"
#include "platform/chart/back_end.hpp"
#include "platform/chart/colormap.hpp"
#include "platform/chart/layout.hpp"
#include "platform/chart/png_io.hpp"
#include "platform/chart/png_render.hpp"
#include "support/fake_front_end.hpp"
#include "support/scoped_work_dir.hpp"

namespace {

using namespace korva_free::chart;

// The bar has a fixed colour so that its pixels can be compared, and the title holds characters
// outside ASCII, an emoji among them, so each rendering of this figure has to cope with them.
Figure one_bar() {
    Figure fig = Figure::subplots(3.0, 2.0);
    fig.ax().bar({0.0}, {1.0}, {.colors = {Color("#004494")}});
    fig.ax().set_title("KORVA™ ✅ chart");
    return fig;
}

// The pixel under a page point.
const std::uint8_t* pixel_at(const RgbaImage& image, const Drawing& d, Point p, double dpi) {
    // Page y grows upwards while image rows count from the top, hence the subtraction from the
    // canvas top. On a 3 by 2 inch canvas at 100 dpi the point (1.5, 1.5) gives column 150 and row
    // 50. The point must lie inside the canvas: one on its right edge would give a column equal to
    // the width. The pointer refers to the image's own pixels.
    const int x = static_cast<int>((p.x - d.canvas.x0) * dpi);
    const int y = static_cast<int>((d.canvas.y1 - p.y) * dpi);
    return image.at(x, y);
}

TEST(PngBackEnd, ImageHasTheCanvasSizeAndCarriesItsDpi) {
    for (double dpi : {72.0, 300.0, 400.0}) {
        for (bool tight : {false, true}) {
            const Figure fig = one_bar();
            // The layout is repeated here with the same tight setting to learn the canvas, and
            // pixel_extent then applies one rounding rule to the expected size.
            const Drawing d = lay_out(fig, {.bbox_tight = tight});
            const RgbaImage image = decode_png(figure_png(fig, {.dpi = dpi, .bbox_tight = tight}));
            EXPECT_EQ(image.width, pixel_extent(d.canvas.width(), dpi)) << dpi;
            EXPECT_EQ(image.height, pixel_extent(d.canvas.height(), dpi)) << dpi;
            ASSERT_TRUE(image.dpi);
            // PNG stores the resolution as whole pixels per metre: 72 dpi is 2834.6, stored as
            // 2835, which reads back as 72.009. Rounding can shift the value by up to 0.0127 dpi.
            EXPECT_NEAR(*image.dpi, dpi, 0.02);
            if (!tight) {
                EXPECT_EQ(image.width, static_cast<int>(3.0 * dpi));
            }
        }
    }
}

TEST(PngBackEnd, PaintsShapesInTheirColoursAndDrawsTexts) {
    const Figure fig = one_bar();
    const double dpi = 100.0;
    const Drawing d = lay_out(fig);
    // This checks the painted pixels directly, without encoding or decoding a file.
    const RgbaImage image = paint(d, dpi);
    Box bar, title;
    for (const auto& item : d.items) {
        if (const auto* p = std::get_if<PathItem>(&item); p && p->role == Role::bar) bar = p->bounds();
        if (const auto* t = std::get_if<TextItem>(&item); t && t->role == Role::title) title = t->extent;
    }
    // The centre of the bar is far from its edges, where smoothing could blend in the white page,
    // so the colour must match exactly.
    const std::uint8_t* inside = pixel_at(image, d, bar.center(), dpi);
    EXPECT_EQ(inside[0], 0x00);
    EXPECT_EQ(inside[1], 0x44);
    EXPECT_EQ(inside[2], 0x94);
    EXPECT_EQ(inside[3], 0xff);
    const std::uint8_t* corner = image.at(0, 0);
    EXPECT_EQ(corner[0], 0xff);  // white background
    EXPECT_EQ(corner[3], 0xff);  // opaque
    // The title's box holds ink: some pixel is far from white.
    int dark = 0;
    // The rows run from the title's top edge down to its bottom edge. The columns need no canvas
    // offset, because without a tight box the canvas starts at x = 0.
    for (int y = static_cast<int>((d.canvas.y1 - title.y1) * dpi); y < static_cast<int>((d.canvas.y1 - title.y0) * dpi); ++y)
        for (int x = static_cast<int>(title.x0 * dpi); x < static_cast<int>(title.x1 * dpi); ++x)
            dark += image.at(x, y)[0] < 100;
    // Counting pixels instead of comparing shapes keeps the check independent of the exact glyphs.
    EXPECT_GT(dark, 20);
}

TEST(PngIo, EncodesAndDecodesExactly) {
    // One opaque pixel and one with alpha 64. The second shows that colours come back unscaled by
    // their transparency.
    RgbaImage image{2, 1, {255, 0, 0, 255, 0, 128, 255, 64}, std::nullopt};
    const RgbaImage back = decode_png(encode_png(image, 250.0));
    EXPECT_EQ(back.width, 2);
    EXPECT_EQ(back.height, 1);
    EXPECT_EQ(back.pixels, image.pixels);
    EXPECT_NEAR(*back.dpi, 250.0, 0.02);  // whole pixels per metre
    // Three bytes are shorter than the eight-byte signature that opens a PNG.
    EXPECT_THROW(decode_png({1, 2, 3}), korva_free::ValueError);
    std::vector<std::uint8_t> cut = encode_png(image, 100.0);
    // Half the file still begins with a valid signature, so the decoder has to notice the missing
    // rest by itself.
    cut.resize(cut.size() / 2);
    EXPECT_THROW(decode_png(cut), korva_free::ValueError);
}

TEST(PngBackEnd, SavingWritesTheFileAndReportsFailures) {
    // Relative paths land in this directory while the object lives, so it is set up before
    // anything is saved.
    korva_test::ScopedWorkDir dir;
    save_png(one_bar(), "bar.png", {.dpi = 50.0});
    EXPECT_EQ(dir.files(), std::vector<std::string>{"bar.png"});
    // Three inches at 50 dpi make 150 pixels.
    EXPECT_EQ(decode_png(read_file("bar.png")).width, 150);
    try {
        // Saving does not create missing folders, and the error must carry the path so that the
        // user can see which file failed.
        save_png(one_bar(), "missing_dir/bar.png", {.dpi = 50.0});
        FAIL() << "no error";
    } catch (const korva_free::RuntimeError& e) {
        EXPECT_NE(std::string(e.what()).find("missing_dir/bar.png"), std::string::npos);
    }
}

TEST(PngBackEnd, ShowingReachesTheFrontEndOnlyWhenItShowsImages) {
    show(one_bar());  // the default console: nothing to do, no error
    korva_test::FakeFrontEnd fake;
    Figure fig = one_bar();
    // No options are passed when showing, so the resolution comes from the figure itself.
    fig.dpi = 80.0;
    show(fig);
    ASSERT_EQ(fake.images.size(), 1u);
    const RgbaImage shown = decode_png(fake.images[0]);
    EXPECT_NEAR(*shown.dpi, 80.0, 0.01);
    // Showing crops to the tight bounding box, whereas saving does so on request.
    EXPECT_EQ(shown.width, pixel_extent(lay_out(fig, {.bbox_tight = true}).canvas.width(), 80.0));
}

TEST(RecordingBackEnd, KeepsWhatIsSavedAndShownAndWritesNothing) {
    korva_test::ScopedWorkDir dir;
    // The recorder is declared outside the block so that its records can be read after the PNG
    // back end has returned.
    RecordingBackEnd recorder;
    {
        // While this object lives, saving and showing go to the recorder, although neither call
        // mentions it.
        ScopedStaticBackEnd use(recorder);
        Figure fig = one_bar();
        save_png(fig, "x.png", {.dpi = 300.0, .bbox_tight = true});
        // The title is changed between the two calls to tell a stored copy from a reference: with
        // a reference, both records would read "changed".
        fig.ax().set_title("changed");
        show(fig);
    }
    EXPECT_TRUE(dir.files().empty());
    ASSERT_EQ(recorder.records().size(), 2u);
    const auto saved = recorder.of(RecordingBackEnd::Action::saved);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->path, "x.png");
    EXPECT_DOUBLE_EQ(saved[0]->options.dpi, 300.0);
    EXPECT_TRUE(saved[0]->options.bbox_tight);
    EXPECT_EQ(saved[0]->figure.ax().title.text, "KORVA™ ✅ chart");  // a copy as it was when saved
    EXPECT_EQ(recorder.of(RecordingBackEnd::Action::shown)[0]->figure.ax().title.text, "changed");
    // A record holds the laid-out drawing as well as the figure, so a test can inspect positions
    // without painting.
    EXPECT_FALSE(saved[0]->drawing.items.empty());
    // Out of scope the PNG back end is back.
    save_png(one_bar(), "y.png", {.dpi = 20.0});
    EXPECT_EQ(dir.files(), std::vector<std::string>{"y.png"});
}

}  // namespace

// Cells of a heat map and slices of a colour bar meet edge to edge: every pixel inside them shows one
// cell's own colour, none a lighter blend with the white page.
TEST(PngBackEnd, HeatMapCellsAndColourBarSlicesShowNoSeams) {
    Figure fig = Figure::subplots(5.0, 3.0);
    std::vector<std::vector<double>> values(7, std::vector<double>(9));
    // A sine stays within -1 and 1, the range of the scale below, and its slope gives neighbouring
    // cells different colours.
    for (std::size_t r = 0; r < values.size(); ++r)
        for (std::size_t c = 0; c < values[r].size(); ++c) values[r][c] = std::sin(0.7 * r + 0.3 * c);
    const ColorScale scale{.cmap = viridis(), .norm = Normalize{-1.0, 1.0}};
    fig.ax().imshow(values, scale);
    fig.ax().add_colorbar(scale);
    const double dpi = 500.0;
    const Drawing d = lay_out(fig);
    const RgbaImage image = decode_png(figure_png(fig, {.dpi = dpi}));
    for (const Role role : {Role::image, Role::colorbar}) {
        Box area{};
        bool first = true;
        std::vector<std::array<int, 3>> colours;
        for (const auto& item : d.items) {
            const auto* p = std::get_if<PathItem>(&item);
            if (!p || p->role != role) continue;
            const Box b = p->bounds();
            // The first shape sets the area instead of widening it, so the corners of the initial
            // box never count.
            area = first ? b : Box{std::min(area.x0, b.x0), std::min(area.y0, b.y0), std::max(area.x1, b.x1),
                                   std::max(area.y1, b.y1)};
            first = false;
            // Fill components run from 0 to 1 and are scaled to bytes here to compare with pixels.
            colours.push_back({static_cast<int>(std::lround(p->fill->r * 255)),
                               static_cast<int>(std::lround(p->fill->g * 255)),
                               static_cast<int>(std::lround(p->fill->b * 255))});
        }
        // Without a shape of this role the area would mean nothing and the scan below would prove
        // nothing, so the test stops.
        ASSERT_FALSE(first);
        const int inset = 10;  // clear of the frame, 0.8 pt wide (6 px at 500 dpi)
        const int x0 = static_cast<int>((area.x0 - d.canvas.x0) * dpi) + inset;
        const int x1 = static_cast<int>((area.x1 - d.canvas.x0) * dpi) - inset;
        const int y0 = static_cast<int>((d.canvas.y1 - area.y1) * dpi) + inset;
        const int y1 = static_cast<int>((d.canvas.y1 - area.y0) * dpi) - inset;
        int seams = 0;
        // Each row is read but just every seventh column, so a seam between stacked cells or
        // slices is crossed in each column sampled.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; x += 7) {
                const std::uint8_t* px = image.at(x, y);
                bool own = false;
                // A pixel passes if it matches some cell's colour to within 1 per channel, which
                // allows for rounding. A blend with white would be lighter than that.
                for (const auto& c : colours)
                    own = own || (std::abs(px[0] - c[0]) <= 1 && std::abs(px[1] - c[1]) <= 1 && std::abs(px[2] - c[2]) <= 1);
                seams += own ? 0 : 1;
            }
        EXPECT_EQ(seams, 0) << static_cast<int>(role);
    }
}

// A resolution set on PNG bytes from elsewhere: one pHYs chunk of the new dpi, pixels unchanged.
TEST(PngResolution, ReplacesOrAddsThePhysChunkAndKeepsThePixels) {
    RgbaImage image{3, 2, std::vector<std::uint8_t>(24, 0), std::nullopt};
    // The 24 bytes run from 0 to 230 in steps of 10. None wraps around and all differ, so a
    // swapped or lost byte would show.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(10 * i);
    const std::vector<std::uint8_t> at_72 = encode_png(image, 72.0);
    const std::vector<std::uint8_t> at_500 = with_resolution(at_72, 500.0);
    const RgbaImage back = decode_png(at_500);
    ASSERT_TRUE(back.dpi);
    EXPECT_NEAR(*back.dpi, 500.0, 0.02);
    EXPECT_EQ(back.pixels, image.pixels);
    // A pHYs chunk has a fixed length of 21 bytes, so a second one beside the old would make the
    // file longer.
    EXPECT_EQ(at_500.size(), at_72.size());  // the old chunk gave way to the new one
    // Setting the same resolution again changes no byte.
    EXPECT_EQ(with_resolution(at_500, 500.0), at_500);
    EXPECT_THROW(with_resolution({1, 2, 3}, 500.0), korva_free::ValueError);
    // Cutting five bytes damages the closing IEND chunk, which is 12 bytes long, so the chunks
    // have to be followed to the very end.
    EXPECT_THROW(with_resolution(std::vector<std::uint8_t>(at_72.begin(), at_72.end() - 5), 500.0), korva_free::ValueError);
}
