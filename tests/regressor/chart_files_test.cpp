// Every chart file the model writes, of every kind, replaces a symlink found under its name instead
// of writing through it: the victim the link points to keeps its content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "korva_free/errors.hpp"
#include "korva_free/korva_regressor.hpp"
#include "platform/clock/clock.hpp"
#include "platform/graphviz/dot_runner.hpp"
#include "support/capture_cout.hpp"
#include "support/lcg.hpp"
#include "support/scoped_work_dir.hpp"

using namespace korva_free;
namespace fs = std::filesystem;

namespace {

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Four predictors; the target bends at x0 = 0.5 and reads x1 and x2 on both sides.
KORVARegressor fitted_model() {
    korva_test::Lcg rng(11);
    const int n = 120;
    std::vector<double> x0(n), x1(n), x2(n), x3(n), y(n);
    for (int i = 0; i < n; ++i) {
        x0[i] = rng.uniform();
        x1[i] = rng.uniform();
        x2[i] = rng.uniform();
        x3[i] = rng.uniform();
        y[i] = (x0[i] <= 0.5 ? 4.0 * x1[i] - x2[i] : -3.0 * x1[i] + 2.0 * x2[i]) + 0.5 * x3[i] + 0.05 * rng.uniform();
    }
    KORVARegressor model({.max_depth = 1, .CV = "none", .verboseCV = 0});
    model.fit(Table({Column::real("x0", x0), Column::real("x1", x1), Column::real("x2", x2), Column::real("x3", x3)}),
              Series(Column::real("y", y)));
    return model;
}

TEST(WrittenChartFiles, ASymlinkUnderAChartsNameIsReplacedAndItsVictimKept) {
    if (!graphviz::find_on_path("dot")) GTEST_SKIP() << "Graphviz 'dot' is not installed";
    korva_test::CaptureCout quiet;
    const clock::TestClock today("2024-03-05");
        KORVARegressor model = fitted_model();
    const korva_test::ScopedWorkDir dir;
    const std::vector<std::string> charts = {
        "Pie_chart_s.png", "Waterfall_plot_s.png", "Root-to-Leaf_path_s.png",                  // explain
        "Radar_chart_s.png", "Dumbbell_plot_s.png", "Pie_charts_s.png",                         // compare
        "Bar_chart_2024-03-05.png", "Waterfall_plot_x1_s.png", "Waterfall_plot_x2_s.png",
        "Root-to-Leaf_path_x1_x2_s.png",
        "Direct_Importance_plot_s.png", "ALE_plot_s.png", "Systemic_Importance_plot_s.png",  // importance
        "Impact_Propagation_Heatmap_s.png", "Model-Class_Importance_plot_s.png",
        "tree_plot_s.png",  // plot_tree
    };
    for (const std::string& chart : charts) {
        std::ofstream("victim_" + chart + ".txt") << "victim of " << chart;
        fs::create_symlink("victim_" + chart + ".txt", chart);
    }

    model.explain(Eigen::VectorXd((Eigen::VectorXd(4) << 0.3, 0.6, 0.2, 0.5).finished()),
                  {.mode = "detailed", .filename = "s"});
    // Profiles in one leaf that differ everywhere (a radar chart), then in two predictors only (a
    // dumbbell plot).
    model.compare(ValueList{0.2, 0.9, 0.1, 0.4}, ValueList{0.8, 0.1, 0.7, 0.6}, {.mode = "detailed", .filename = "s"});
    model.compare(ValueList{0.2, 0.9, 0.1, 0.4}, ValueList{0.2, 0.1, 0.7, 0.4}, {.mode = "report", .filename = "s"});
    model.importance({.filename = "s"});
    model.importance({.kind = "systemic", .ALE_plot = Value(), .filename = "s"});
    model.importance({.kind = "model_class", .ALE_plot = Value(), .filename = "s"});
    model.plot_tree({.filename = "s"});

    for (const std::string& chart : charts) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(chart))) << chart;
        EXPECT_EQ(file_text(chart).substr(0, 8), "\x89PNG\r\n\x1a\n") << chart;
        EXPECT_EQ(file_text("victim_" + chart + ".txt"), "victim of " + chart) << chart;
    }
}

// A NUL would cut the name short (leaving a file without ".png"): every call that writes a chart under
// the caller's name refuses it, naming the argument, and writes nothing.
TEST(WrittenChartFiles, AFileNameWithANulCharacterIsRefused) {
    korva_test::CaptureCout quiet;
    KORVARegressor model = fitted_model();
    const korva_test::ScopedWorkDir dir;
    const std::string name("a\0b", 3);
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"explain", [&] { model.explain(Eigen::VectorXd(Eigen::Vector4d(0.3, 0.6, 0.2, 0.5)), {.filename = name}); }},
        {"compare",
         [&] { model.compare(ValueList{0.2, 0.9, 0.1, 0.4}, ValueList{0.8, 0.1, 0.7, 0.6}, {.filename = name}); }},
        {"importance", [&] { model.importance({.filename = name}); }},
        {"plot_tree", [&] { model.plot_tree({.filename = name}); }},
        {"plot_tree of a path", [&] { model.plot_tree({.filename = name, .indiv = true}); }},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), "filename holds a NUL character, which no file name can contain: 'a\\x00b'")
                << c.what;
        }
        EXPECT_EQ(dir.files(), std::vector<std::string>{}) << c.what;
    }
}

}  // namespace
