// The facade's plot_tree on fitted models: the whole tree written and shown, the path diagram of
// one training row whose path the caller marked, and a depth-0 model that draws nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "explain/root_to_leaf_path.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/korva_regressor.hpp"
#include "model/encoding.hpp"
#include "platform/chart/png_io.hpp"
#include "platform/clock/clock.hpp"
#include "platform/graphviz/dot_runner.hpp"
#include "reports/tree_diagram.hpp"
#include "support/capture_cout.hpp"
#include "support/dot_plain.hpp"
#include "support/fake_front_end.hpp"
#include "support/lcg.hpp"
#include "support/scoped_work_dir.hpp"
#include "support/scratch_env.hpp"

using namespace korva_free;

namespace {

// Flats: size, age (every 17th unknown) and region (text); prices rise with size in the south and the
// west and fall with it elsewhere, and new buildings cost more.
struct Flats {
    Table X;
    Series y;
};

Flats flats(int n) {
    korva_test::Lcg rng(7);
    const std::vector<std::string> regions{"north", "south", "east", "west"};
    std::vector<double> size(n), age(n), price(n);
    std::vector<std::string> region(n);
    // Row i gets region i % 4, so rows 0 to 3 are north, south, east and west, and 240 rows hold
    // 60 of each. Row 1, which the path test follows, is therefore in the south.
    for (int i = 0; i < n; ++i) {
        size[i] = 120.0 + 80.0 * rng.uniform();
        age[i] = 30.0 + 30.0 * rng.uniform();
        region[i] = regions[static_cast<std::size_t>(i) % regions.size()];
        const bool dear = region[i] == "south" || region[i] == "west";
        // Without the age term and the noise, a flat of size 100 costs 400 + 200 = 600 in the
        // south or west and 400 - 100 = 300 elsewhere. The slopes have opposite signs, which makes
        // region a strong first split.
        price[i] = 400.0 + (dear ? 2.0 : -1.0) * size[i] + (age[i] < 20.0 ? 60.0 : 0.0) + rng.uniform();
        // Rows 5, 22, 39 and so on lose their age only after the price is computed. Earlier, the
        // comparison with NaN would be false and the age could not affect their price.
        if (i % 17 == 5) age[i] = std::nan("");
    }
    return {Table({Column::real("size_m2", size), Column::real("age", age), Column::text("region", region)}),
            Series(Column::real("price", price))};
}

// Sets `visited` on the node with this id.
void mark(Node& node, int id, bool visited) {
    if (node.node_id == id) node.visited = visited;
    // The walk goes on below a match and covers the whole tree; an id that no node has changes
    // nothing.
    for (Node* child : {node.left.get(), node.right.get()})
        if (child) mark(*child, id, visited);
}

// A null node counts as unvisited, which ends the recursion below the leaves and makes an empty
// tree answer false.
bool any_visited(const Node* node) {
    return node != nullptr && (node->visited || any_visited(node->left.get()) || any_visited(node->right.get()));
}

// GoogleTest builds a new fixture for each test, so each one fits its own model and marks left on
// one tree cannot reach another test.
class FittedPlot : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test here meets an unfitted
        // model.
        if (!graphviz::find_on_path("dot")) GTEST_SKIP() << "Graphviz 'dot' is not installed";
        const Flats data = flats(240);
        korva_test::CaptureCout quiet;
        // Index 2 is the region column, the third one in the table that flats() returns.
        model.fit(data.X, data.y, {.catvar = std::vector<int>{2}});
    }

    KORVARegressor model{{.max_depth = 2, .stoppingR2 = 0.999, .CV = "none"}};
    // Pins the date that goes into the default file name, so the tests can spell that name out.
    const clock::TestClock today{"2024-03-05"};
    korva_test::ScopedWorkDir dir;
};

TEST_F(FittedPlot, TheWholeTreeIsWrittenShownAndDescribedFromTheFreshSummary) {
    // Without a split, plot_tree prints a notice and draws nothing, as the depth-0 test shows, and
    // the checks below would have no picture to read.
    ASSERT_GE(*model.tree_depth, 1);
    const korva_test::FakeFrontEnd console;
    korva_test::CaptureCout captured;
    EXPECT_FALSE(model.plot_tree());
    EXPECT_EQ("No filename provided. Using default file name: tree_plot_2024-03-05\n", captured.text());
    EXPECT_EQ(std::vector<std::string>{"tree_plot_2024-03-05.png"}, dir.files());
    const std::vector<std::uint8_t> png = chart::read_file("tree_plot_2024-03-05.png");
    ASSERT_EQ(1u, console.images.size());
    EXPECT_EQ(png, console.images[0]);
    EXPECT_EQ(static_cast<std::size_t>(model.num_nodes), model.summary.size());

    // Builds the same graph a second time, apart from plot_tree, so that its layout and labels can
    // be compared with the picture that was written.
    graphviz::Graph graph = reports::model_to_dot(model, model, reports::DiagramKind::whole_tree).graph;
    graph.set_attribute("dpi", "500");
    const korva_test::PlainLayout layout = korva_test::parse_plain(graphviz::render_plain(graph));
    // Graphviz gives the plain layout's width in inches and pads a picture by 4 points on each
    // side, 8/72 inch in all. A layout 6 inches wide thus gives about 6.111 * 500 = 3056 pixels;
    // the tolerance of 2 absorbs rounding.
    EXPECT_NEAR((layout.width + 8.0 / 72.0) * 500.0, chart::decode_png(png).width, 2.0);
    ASSERT_EQ(static_cast<std::size_t>(model.num_nodes), layout.nodes.size());
    EXPECT_EQ("region in {'east', 'north'}", layout.nodes[0].label);
    for (const korva_test::PlainNode& node : layout.nodes) {
        const ValueDict& entry = model.summary.at(std::stoi(node.name));
        // An entry with "col" is a split, whose label starts with the column's name; the others
        // are leaves. rfind with position 0 can match only at the start of the label, so a result
        // of 0 means "starts with".
        if (entry.contains("col"))
            EXPECT_EQ(0u, node.label.rfind(entry.at("col").str() + " ", 0)) << node.label;
        else
            EXPECT_EQ(0u, node.label.rfind("[Node " + node.name + "], N: ", 0)) << node.label;
    }
    // The target is a fixed path, so without overwrite_existing a second run would throw.
    std::filesystem::copy_file("tree_plot_2024-03-05.png", "/tmp/korva_diagrams_tree_plot.png",
                               std::filesystem::copy_options::overwrite_existing);
}

TEST_F(FittedPlot, APathDiagramMarksOneRowsPathAndTheMarksGoAfterwards) {
    const model::EncodedTrainingData data = model::get_X_encoded(model);
    const Eigen::MatrixXd X_encoded = data.X_encoded.to_matrix();
    const explain::PathData path_data{.colnamesX = *model.colnamesX, .X_train_copy = data.X_train_copy,
                                      .X_encoded = X_encoded, .catvar = model.catvar};
    const korva_test::FakeFrontEnd notebook(true);
    {
        // The caller marks the path by hand, as the public operation reads it.
        const explain::RootToLeafPath path =
            explain::get_root_to_leaf_path(*model.root, Eigen::VectorXd(X_encoded.row(1).transpose()), path_data);
        for (const int id : path.node_ids) mark(*model.root, id, true);
        // Taken while the path is in scope; it is compared below with the number of coloured
        // nodes.
        const std::size_t splits_passed = path.printout_list.size();
        ASSERT_GE(splits_passed, 1u);
        // Row 1 is a southern flat, so it takes the side opposite to the root's label {'east',
        // 'north'}.
        EXPECT_EQ("region in {south, west}", path.printout_list[0]);
        korva_test::CaptureCout captured;
        EXPECT_FALSE(model.plot_tree({.filename = "Root-to-Leaf_path_", .indiv = true}));
        EXPECT_EQ("", captured.text());

        int on_path = 0;
        for (const auto& node :
             reports::model_to_dot(model, model, reports::DiagramKind::path_marked, {}, path.node_ids).graph.nodes) {
            // Reads the fill colour as the node's last attribute, so an attribute appended after
            // it in the diagram code would break this check.
            const bool white = node.attributes.back().value == "white";
            on_path += white ? 0 : 1;
            // The summary must have been rebuilt while the marks were set, or its "visit" values
            // would not agree with the colours.
            EXPECT_EQ(white, !model.summary.at(std::stoi(node.id)).at("visit").as_bool()) << node.id;
        }
        // A path through k splits has k + 1 nodes, the leaf included: two splits give three
        // coloured nodes.
        EXPECT_EQ(splits_passed + 1, static_cast<std::size_t>(on_path));
        for (const int id : path.node_ids) mark(*model.root, id, false);
    }
    EXPECT_FALSE(any_visited(model.root.get()));
    EXPECT_EQ(std::vector<std::string>{"Root-to-Leaf_path_.png"}, dir.files());
    ASSERT_EQ(1u, notebook.images.size());
    EXPECT_EQ(chart::read_file("Root-to-Leaf_path_.png"), notebook.images[0]);
    std::filesystem::copy_file("Root-to-Leaf_path_.png", "/tmp/korva_diagrams_path.png",
                               std::filesystem::copy_options::overwrite_existing);
}

TEST(FacadePlotTree, ADepthZeroModelPrintsItsNoticeAndWritesNothing) {
    const Flats data = flats(60);
    KORVARegressor model({.max_depth = 0, .CV = "none"});
    {
        korva_test::CaptureCout quiet;
        model.fit(data.X, data.y, {.catvar = std::vector<int>{2}});
    }
    korva_test::ScopedWorkDir dir;
    korva_test::TempDir empty;
    // With PATH naming an empty directory no dot can be found, so the notice has to come before
    // any search for Graphviz. For the same reason the test does not use FittedPlot, which would
    // skip without dot.
    const korva_test::ScopedEnv path("PATH", empty.path().string());
    korva_test::CaptureCout captured;
    EXPECT_FALSE(model.plot_tree());
    EXPECT_EQ("Depth-0 KORVA™ tree: no tree structure to plot. Use print_model() instead.\n", captured.text());
    EXPECT_TRUE(dir.files().empty());
}

}  // namespace
