// Drawing the tree diagram: file names, the default-name message after the write, the PNG at
// 500 dpi, what the front end gets, and failures of `dot` that leave no file and print nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>

#include "korva_free/errors.hpp"
#include "platform/chart/png_io.hpp"
#include "platform/clock/clock.hpp"
#include "platform/graphviz/dot_runner.hpp"
#include "reports/diagram_fixture.hpp"
#include "reports/plot_tree.hpp"
#include "support/dot_plain.hpp"
#include "support/fake_front_end.hpp"
#include "support/scoped_work_dir.hpp"
#include "support/scratch_env.hpp"

using namespace korva_free;
using namespace korva_free::reports;

namespace {

// Collects what is written to `stream()` and notes whether `file` existed when the first character
// was written.
class OutputWatch : public std::stringbuf {
public:
    // The path is kept as given, so a relative name is looked up in the working directory at the
    // moment of the first write, not when the watch is built.
    explicit OutputWatch(std::filesystem::path file) : file_(std::move(file)) {}
    // `stream_` holds a pointer to this very buffer, so a copied watch could not simply take over
    // its stream; copying is ruled out.
    OutputWatch(const OutputWatch&) = delete;
    OutputWatch& operator=(const OutputWatch&) = delete;

    std::ostream& stream() { return stream_; }
    bool file_existed_at_first_output() const { return existed_; }

protected:
    // Blocks of characters arrive here, and single characters that find no room in the buffer
    // arrive in `overflow`. Both call `note()` before storing anything, so whichever comes first
    // looks at the disk while the output is still unwritten.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        note();
        return std::stringbuf::xsputn(s, n);
    }
    int_type overflow(int_type c) override {
        note();
        return std::stringbuf::overflow(c);
    }

private:
    // The disk is checked on the first call and the answer is then frozen by `seen_`. Without that
    // flag a file created after the message would turn `existed_` true on a later write.
    void note() {
        if (!seen_) existed_ = std::filesystem::exists(file_);
        seen_ = true;
    }
    std::filesystem::path file_;
    // The base `stringbuf` is constructed before the members, so the stream is attached to a
    // finished buffer.
    std::ostream stream_{this};
    bool seen_ = false;
    bool existed_ = false;
};

TEST(TreePlotStem, DateOrNameAndThePrefixUnlessAPathDiagramIsNamed) {
    // Fixes the date that a missing file name falls back to; otherwise the expected stems would
    // change daily.
    const clock::TestClock today("2024-03-05");
    struct Case {
        std::optional<std::string> filename;
        bool indiv;
        const char* stem;
    };
    // An empty string counts as a given name, not as a missing one: it yields the bare prefix, or
    // an empty stem when `indiv` is set. The date replaces a missing name with the prefix kept,
    // even for `indiv`.
    const Case cases[] = {
        {std::nullopt, false, "tree_plot_2024-03-05"},
        {std::nullopt, true, "tree_plot_2024-03-05"},
        {"abc", false, "tree_plot_abc"},
        {"abc", true, "abc"},
        {"", false, "tree_plot_"},
        {"", true, ""},
        {"Root-to-Leaf_path_x1_", true, "Root-to-Leaf_path_x1_"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.stem, tree_plot_stem(c.filename, c.indiv)) << c.filename.value_or("<none>");
}

// The inputs are built on the first call and shared afterwards, while the graph is returned by
// value. A test can therefore set attributes on its graph without changing what the next call
// gives.
graphviz::Graph depth1_graph(DiagramKind kind = DiagramKind::whole_tree) {
    static const korva_test::DiagramInputs in = korva_test::depth1_tree();
    return tree_graph(in.source(), kind, {});
}

class PlotWithDot : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in `SetUp` also keeps the test body from running, so no test of this
        // fixture starts without `dot`.
        if (!graphviz::find_on_path("dot")) GTEST_SKIP() << "Graphviz 'dot' is not installed";
    }
    const clock::TestClock today{"2024-03-05"};
    // Relative file names used in the tests land in this directory, which is why `dir.files()` can
    // be compared with plain names.
    korva_test::ScopedWorkDir dir;
};

TEST_F(PlotWithDot, FilesAreNamedFromTheDateOrTheNameTakenLiterally) {
    struct Case {
        std::optional<std::string> filename;
        bool indiv;
        std::string file;
        std::string printed;
    };
    const std::string message = "No filename provided. Using default file name: tree_plot_2024-03-05\n";
    // In the last case the name holds shell syntax. If it went through a shell, `touch P` would
    // leave a second file and the comparison with `dir.files()` would fail.
    const Case cases[] = {
        {std::nullopt, false, "tree_plot_2024-03-05.png", message},
        {std::nullopt, true, "tree_plot_2024-03-05.png", message},
        {"abc", false, "tree_plot_abc.png", ""},
        {"abc", true, "abc.png", ""},
        {"", false, "tree_plot_.png", ""},
        {"", true, ".png", ""},
        {"x; touch P $(id)", false, "tree_plot_x; touch P $(id).png", ""},
    };
    for (const Case& c : cases) {
        // Emptying the directory first lets the later check demand exactly one file, not one more
        // than the previous case left.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(entry);
        const korva_test::FakeFrontEnd console;
        std::string printed;
        {
            OutputWatch watch(c.file);
            // On a console the returned optional is empty: the image goes to the front end
            // instead, as the `console.images` checks below confirm.
            EXPECT_FALSE(draw_tree_plot(depth1_graph(), {.filename = c.filename, .indiv = c.indiv}, watch.stream()));
            printed = watch.str();
            // With nothing printed the watch has never looked at the disk and its flag is still
            // false, so the check applies just to cases with a message.
            if (!printed.empty()) {
                EXPECT_TRUE(watch.file_existed_at_first_output()) << c.file;
            }
        }
        EXPECT_EQ(std::vector<std::string>{c.file}, dir.files());
        EXPECT_EQ(c.printed, printed) << c.file;
        ASSERT_EQ(1u, console.images.size()) << c.file;
        EXPECT_EQ(chart::read_file(c.file), console.images[0]) << c.file;
    }
}

TEST_F(PlotWithDot, ThePngIsDrawnAt500DpiForBothDescriptions) {
    std::ostringstream out;
    for (const DiagramKind kind : {DiagramKind::whole_tree, DiagramKind::path_marked}) {
        const korva_test::FakeFrontEnd console;
        draw_tree_plot(depth1_graph(kind), {.filename = "abc"}, out);
        const chart::RgbaImage image = chart::decode_png(chart::read_file("tree_plot_abc.png"));
        // The path-marked description carries a dpi of 200 of its own. Setting 500 on this second
        // graph makes the layout comparable with the PNG, whose size shows that 500 was used for
        // both kinds.
        graphviz::Graph at_500 = depth1_graph(kind);
        at_500.set_attribute("dpi", "500");
        const double plain_width = korva_test::parse_plain(graphviz::render_plain(at_500)).width;
        // Plain output gives the width in inches, without the default padding of 4 points on
        // either side. A layout 3 inches wide should thus give (3 + 8/72) × 500 ≈ 1556 pixels; the
        // tolerance of 2 absorbs rounding.
        EXPECT_NEAR((plain_width + 8.0 / 72.0) * 500.0, image.width, 2.0);
        EXPECT_GT(image.width, 1000);
        ASSERT_TRUE(image.dpi);  // the pHYs chunk, as every chart carries it
        // The chunk stores whole pixels per metre: 500 dpi is 19685.04, stored as 19685, which
        // reads back as about 499.999. An exact comparison would fail.
        EXPECT_NEAR(500.0, *image.dpi, 0.02);
    }
}

TEST_F(PlotWithDot, ANotebookGetsTheBytesOfTheWholeTreeAndIsShownAPathDiagram) {
    std::ostringstream out;
    const korva_test::FakeFrontEnd notebook(true);
    const std::optional<PngBytes> inline_image = draw_tree_plot(depth1_graph(), {.filename = "abc"}, out);
    ASSERT_TRUE(inline_image);
    EXPECT_EQ(chart::read_file("tree_plot_abc.png"), *inline_image);
    // The whole tree is handed back for the notebook to display, so also pushing it to the front
    // end would show it twice.
    EXPECT_TRUE(notebook.images.empty());

    EXPECT_FALSE(draw_tree_plot(depth1_graph(DiagramKind::path_marked), {.filename = "abc", .indiv = true}, out));
    ASSERT_EQ(1u, notebook.images.size());
    EXPECT_EQ(chart::read_file("abc.png"), notebook.images[0]);
}

TEST(DrawTreePlot, AFailingOrMissingDotLeavesNoFileAndPrintsNothing) {
    const clock::TestClock today("2024-03-05");
    korva_test::ScopedWorkDir dir;
    korva_test::TempDir bin;
    // The script reads its whole input before failing, so the writer does not meet a closed pipe
    // and the error comes from the exit status.
    korva_test::write_script(bin / "dot", "cat >/dev/null\necho 'Error: syntax error in line 1' >&2\nexit 1\n");
    struct Case {
        const char* what;
        std::string path;
        std::string message_start;
    };
    // The first PATH names a directory that does not exist and the empty work directory. The
    // second puts the script ahead of an installed `dot` and keeps the system directories so that
    // the script can find `cat`.
    const Case cases[] = {
        {"no dot on PATH", (bin / "nothing").string() + ":" + dir.path().string(),
         "Graphviz 'dot' binary not found.\nTo use plot_tree(), please install Graphviz via one of the following "
         "methods:\n- "},
        {"dot exits with 1", bin.path().string() + ":/usr/bin:/bin",
         "Graphviz 'dot' failed with exit status 1:\nError: syntax error in line 1"},
    };
    for (const Case& c : cases) {
        const korva_test::ScopedEnv path("PATH", c.path);
        const korva_test::FakeFrontEnd console;
        std::ostringstream captured;
        for (const bool indiv : {false, true}) {
            try {
                draw_tree_plot(depth1_graph(), {.indiv = indiv}, captured);
                // Reached when the call returns normally; without it a missing exception would
                // pass unnoticed.
                ADD_FAILURE() << c.what << ": no error";
            } catch (const RuntimeError& e) {
                // `rfind` with position 0 can match at the start alone, so this is a prefix test.
                // The rest of the message may vary.
                EXPECT_EQ(0u, std::string(e.what()).rfind(c.message_start, 0)) << c.what << ": " << e.what();
            }
        }
        EXPECT_TRUE(dir.files().empty()) << c.what;
        EXPECT_EQ("", captured.str()) << c.what;
        EXPECT_TRUE(console.images.empty()) << c.what;
    }
}

}  // namespace
