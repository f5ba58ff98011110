// The PNG files the explanation charts write: name, resolution in the file (pHYs) and pixel size,
// which must equal the recorded layout's canvas at that resolution.
#include <gtest/gtest.h>

#include <functional>

#include "support/chart_harness.hpp"
#include "explain/charts/contribution_pie.hpp"
#include "explain/charts/contribution_pies.hpp"
#include "explain/charts/dumbbell_chart.hpp"
#include "explain/charts/feature_difference_bar.hpp"
#include "explain/charts/radar_chart.hpp"
#include "platform/chart/png_io.hpp"

namespace {

using namespace korva_free::explain;
namespace chart = korva_free::chart;

// Figure titles and footnotes overlap no other text: the layout made room for them.
void expect_titles_and_footnotes_clear(const chart::Drawing& d, const std::string& name) {
    // Only pointers into d.items are collected, which stay valid because the drawing is not
    // modified here. Items that are not text are skipped.
    std::vector<const chart::TextItem*> figure_level, others;
    for (const auto& item : d.items)
        if (const auto* t = std::get_if<chart::TextItem>(&item))
            (t->role == chart::Role::figure_text || t->role == chart::Role::suptitle ? figure_level : others).push_back(t);
    // Each figure-level text is tested against the other texts only; two texts of the same group
    // are not compared with each other.
    for (const auto* f : figure_level)
        for (const auto* o : others) EXPECT_FALSE(f->extent.overlaps(o->extent)) << name << ": " << f->text << " / " << o->text;
}

// draw is called twice per case, once into the recording harness and once into the PNG back end,
// so it must give the same chart each time.
struct Case {
    const char* file;
    double dpi;
    std::function<void()> draw;
};

// The three single pies without a plain name separate the file name rules: an unset name falls
// back to the date, while an empty one is kept as given and leaves nothing after the underscore.
TEST(ChartFiles, EachKindWritesItsPngAtItsResolution) {
    const std::string title = "KORVA™ Profile Comparison (Moderate Similarity)";
    const Case cases[] = {
        {"Pie_chart_run1.png", 300.0,
         [] { plot_pred_contribution_pie({"a", "b", "Other (2)"}, {2.0, -1.0, 0.5}, 90, 4, {.filename = "run1"}); }},
        {"Pie_chart_2024-03-05.png", 300.0, [] { plot_pred_contribution_pie({"a", "b"}, {2.0, -1.0}, 100, 2); }},
        {"Pie_chart_.png", 300.0, [] { plot_pred_contribution_pie({"a"}, {2.0}, 100, 1, {.filename = ""}); }},
        {"Pie_charts_run1.png", 300.0,
         [] {
             plot_pred_contribution_pies({"a", "b"}, {"b", "c"}, {1, 2}, {3, 4}, 100, 100, 3, {.filename = "run1"});
         }},
        {"Radar_chart_run1.png", 400.0,
         [&] { plot_radar({"a", "b", "c", "d"}, {0.2, 0.8, 0.5, 0.4}, {0.6, 0.1, 0.9, 0.3}, 90, title, 6, {.filename = "run1"}); }},
        {"Dumbbell_plot_run1.png", 300.0,
         [&] { plot_dumbbell({"a", "b"}, {0.2, 0.8}, {0.6, 0.1}, 90, title, 6, std::string("run1")); }},
        {"Bar_chart_run1.png", 300.0,
         [] { plot_feature_differences_bar({"a", "b", "c"}, {1.5, -0.5, 0.25}, 90, 6, std::string("run1")); }},
    };
    // The first draw records the layout and the second writes a real file, whose size is then
    // predicted from the recorded canvas.
    for (const auto& c : cases) {
        korva_test::ChartHarness h;
        c.draw();
        const auto& saved = h.only_saved();
        ASSERT_EQ(saved.path, c.file);
        EXPECT_DOUBLE_EQ(saved.options.dpi, c.dpi) << c.file;
        const chart::Box canvas = saved.drawing.canvas;
        expect_titles_and_footnotes_clear(saved.drawing, c.file);

        // The charts write to a relative path, so the temporary working directory has to be in
        // place before the second draw. The clock is fixed as well, because the default pie name
        // contains the date.
        korva_test::ScopedWorkDir dir;
        korva_free::clock::TestClock fixed(korva_test::kTestDate);
        {
            // The back end is declared before the scope object that refers to it, so it is
            // destroyed after it. The block ends before the file is examined.
            chart::PngBackEnd png;
            chart::ScopedStaticBackEnd use(png);
            c.draw();
        }
        // Comparing the whole listing also catches a stray second file, not just a missing or
        // misnamed one.
        ASSERT_EQ(dir.files(), std::vector<std::string>{c.file});
        const chart::RgbaImage image = chart::decode_png(chart::read_file(c.file));
        ASSERT_TRUE(image.dpi) << c.file;
        // PNG stores resolution as whole pixels per metre, so the value cannot come back exactly:
        // 300 dpi is 11811.02 per metre, stored as 11811, which reads as about 299.9994. Rounding
        // costs at most about 0.013 dpi, within the tolerance.
        EXPECT_NEAR(*image.dpi, c.dpi, 0.02) << c.file;
        EXPECT_EQ(image.width, chart::pixel_extent(canvas.width(), c.dpi)) << c.file;
        EXPECT_EQ(image.height, chart::pixel_extent(canvas.height(), c.dpi)) << c.file;
    }
}

}  // namespace
