// The impact-propagation heat map: what is drawn (cells, ticks, title, colour bar, size), where it is
// saved and at which resolution, the colours of the written PNG, and the skip notice.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "importance/impact_heatmap.hpp"
#include "importance/importance_test_support.hpp"
#include "platform/chart/back_end.hpp"
#include "platform/chart/png_io.hpp"
#include "support/chart_harness.hpp"
#include "support/lcg.hpp"

namespace {

using korva_free::FeatureImportance;
using namespace korva_free::chart;

// x1 = 2·x0 exactly (a masked correlation of 1), x2 and x3 unrelated to them and to each other.
Eigen::MatrixXd correlated_pair(Eigen::Index n = 60) {
    korva_test::Lcg rng(17, 1103515245u, 12345u);
    // Drops the low eight bits, often the weakest of such a generator, and maps the rest to steps
    // of 0.0001 from -1 to 0.9999. A shifted value of 25000 leaves 5000, giving 0.5 - 1 = -0.5.
    auto next = [&rng] { return static_cast<double>((rng.next() >> 8) % 20000) / 10000.0 - 1.0; };
    Eigen::MatrixXd X(n, 4);
    for (Eigen::Index i = 0; i < n; ++i) {
        X(i, 0) = next();
        // Takes no random draw, and doubling is exact in floating point, so the correlation with
        // x0 is not blurred by rounding in the data.
        X(i, 1) = 2.0 * X(i, 0);
        X(i, 2) = next();
        X(i, 3) = next();
    }
    return X;
}

// Reads x1 alone, so x0 can gain systemic importance only through its correlation with x1.
Eigen::VectorXd reads_x1(const Eigen::MatrixXd& X) { return X.col(1); }

TEST(ImpactHeatmap, DrawsTheKeptFeaturesOnTheViridisScale) {
    korva_test::ChartHarness h;
    FeatureImportance fi;
    fi.fit(reads_x1, korva_free::Table::from_matrix(correlated_pair(), {"a", "b", "c", "d"}), std::nullopt);
    // A given `tau` replaces the computed tolerance. At 0.5 it keeps the pair with correlation 1
    // and drops the chance correlations of the other columns.
    fi.systemic_importance({.tau = 0.5, .plot_heatmap = true, .filename = std::string("run1")});
    const auto& saved = h.only_saved();
    EXPECT_EQ(saved.path, "Impact_Propagation_Heatmap_run1.png");
    EXPECT_DOUBLE_EQ(saved.options.dpi, 500.0);
    EXPECT_TRUE(saved.options.bbox_tight);
    EXPECT_DOUBLE_EQ(saved.figure.width, 6.0);
    EXPECT_DOUBLE_EQ(saved.figure.height, 5.0);
    EXPECT_TRUE(saved.figure.tight_layout_options.has_value());
    const Axes& ax = saved.figure.ax();
    const auto images = ax.all<Image>();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->rows, 2);  // c and d correlate with nothing and are left out
    // Two rows of two cells, a then b. The diagonal is 0 although a feature correlates fully with
    // itself, because a feature passes no impact to itself.
    EXPECT_EQ(images[0]->values, (std::vector<double>{0.0, 1.0, 1.0, 0.0}));
    EXPECT_EQ(images[0]->scale.vmin(), 0.0);
    EXPECT_EQ(images[0]->scale.vmax(), 1.0);
    // Ticks count the kept features, not the columns of the original table.
    EXPECT_EQ(*ax.x.ticks, (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(*ax.x.tick_labels, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(*ax.y.tick_labels, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ax.x.tick_style.rotation, 90.0);
    EXPECT_EQ(ax.y.tick_style.rotation, 0.0);
    EXPECT_TRUE(ax.x.label.empty() && ax.y.label.empty());
    EXPECT_EQ(ax.title.text, "Impact Propagation Heatmap (User-defined τ = 0.50)");
    ASSERT_TRUE(ax.colorbar.has_value());
    EXPECT_DOUBLE_EQ(ax.colorbar->fraction, 0.046);
    EXPECT_DOUBLE_EQ(ax.colorbar->pad, 0.04);
    EXPECT_TRUE(ax.colorbar->label.empty());
    EXPECT_EQ(h.shown().size(), 1u);
}

TEST(ImpactHeatmap, TitleOfAComputedTolerance) {
    // The tolerance is shown with two decimals, 0.1234 as 0.12, and α is one minus the confidence,
    // 1 - 0.95 = 0.05. A user-defined tolerance has no confidence behind it, so the next title
    // omits α.
    EXPECT_EQ(korva_free::importance::heatmap_title(false, 0.1234, 0.95), "Impact Propagation Heatmap (τ = 0.12, α = 0.05)");
    EXPECT_EQ(korva_free::importance::heatmap_title(true, 0.3, 0.95), "Impact Propagation Heatmap (User-defined τ = 0.30)");
}

// The pixel at the centre of image cell (r, c) of an m × m image in the first axes.
const std::uint8_t* cell_pixel(const RgbaImage& image, const Drawing& d, int r, int c, int m, double dpi) {
    const Box& box = d.axes_boxes.at(0);
    // Page coordinates grow upwards while image rows count downwards, so rows are measured from
    // the top edge of the box. Cell (0, 1) of a 2 × 2 image has its centre at 0.75 of the width
    // and 0.25 of the height below the top.
    const double x = box.x0 + (c + 0.5) / m * box.width(), y = box.y1 - (r + 0.5) / m * box.height();
    // The tight bounding box moves the canvas origin, so it is subtracted before inches become
    // pixels; y is flipped because the PNG starts at its top row.
    return image.at(static_cast<int>((x - d.canvas.x0) * dpi), static_cast<int>((d.canvas.y1 - y) * dpi));
}

void expect_colour(const std::uint8_t* px, int r, int g, int b, const char* what) {
    // Two steps of 255 allow for small differences in colour interpolation; alpha is not compared.
    EXPECT_NEAR(px[0], r, 2) << what;
    EXPECT_NEAR(px[1], g, 2) << what;
    EXPECT_NEAR(px[2], b, 2) << what;
}

TEST(ImpactHeatmap, WrittenFileHasTheScaleColours) {
    // Uses a scoped working directory instead of the chart harness, so the real back end writes a
    // file.
    korva_test::ScopedWorkDir dir;
    FeatureImportance fi;
    fi.fit(reads_x1, correlated_pair(), std::nullopt);
    fi.systemic_importance({.tau = 0.5, .plot_heatmap = true, .filename = std::string("run1")});
    ASSERT_TRUE(std::filesystem::exists("Impact_Propagation_Heatmap_run1.png"));
    const RgbaImage image = decode_png(read_file("Impact_Propagation_Heatmap_run1.png"));
    EXPECT_NEAR(*image.dpi, 500.0, 0.1);

    RecordingBackEnd recorder;  // the same figure, laid out, to find the cells on the page
    {
        // The PNG does not say where its axes lie. Repeating the call with the same fit and
        // options under the recorder yields the same layout with its boxes, and the inner scope
        // limits the recorder to this one call.
        ScopedStaticBackEnd use(recorder);
        fi.systemic_importance({.tau = 0.5, .plot_heatmap = true, .filename = std::string("run1")});
    }
    const Drawing& d = recorder.of(RecordingBackEnd::Action::saved).at(0)->drawing;
    // Ties the recorded layout to the file: if the widths differed, the cell positions below would
    // point at the wrong pixels.
    EXPECT_EQ(image.width, pixel_extent(d.canvas.width(), 500.0));
    // Viridis runs from #440154 at 0 to #fde725 at 1, so the two off-diagonal cells show its top
    // and the diagonal its bottom.
    expect_colour(cell_pixel(image, d, 0, 1, 2, 500.0), 0xfd, 0xe7, 0x25, "masked correlation 1.0");
    expect_colour(cell_pixel(image, d, 1, 0, 2, 500.0), 0xfd, 0xe7, 0x25, "its mirror");
    expect_colour(cell_pixel(image, d, 0, 0, 2, 500.0), 0x44, 0x01, 0x54, "zero diagonal");
}

TEST(ImpactHeatmap, NoMaskedCorrelationPrintsTheSkipLineAndWritesNothing) {
    korva_test::ChartHarness h;
    FeatureImportance fi;
    fi.fit(reads_x1, correlated_pair(), std::nullopt);
    std::ostringstream out;
    // No correlation can exceed 1, so a tolerance of 1.5 masks everything. The free function takes
    // the stream, which lets the notice be read directly.
    korva_free::importance::systemic_importance(fi, {.tau = 1.5, .plot_heatmap = true}, out);
    EXPECT_EQ(out.str(), "ℹ️ No correlations exceeded the threshold; skipping heatmap.\n");
    EXPECT_TRUE(h.recorder.records().empty());
    EXPECT_TRUE(h.dir.files().empty());
}

TEST(ImpactHeatmap, DateNamesTheFileWithoutAFileName) {
    korva_test::ChartHarness h;
    FeatureImportance fi;
    fi.fit(reads_x1, correlated_pair(), std::nullopt);
    // Without `tau` the tolerance is computed from the data, so the test checks only the end of
    // the title, not the value of τ.
    fi.systemic_importance({.plot_heatmap = true});
    EXPECT_EQ(h.only_saved().path, std::string("Impact_Propagation_Heatmap_") + korva_test::kTestDate + ".png");
    EXPECT_NE(h.only_saved().figure.ax().title.text.find(", α = 0.05)"), std::string::npos);
}

}  // namespace
