// The diagram of a model's fitted state (a hand-built one): the description rebuilds the summary
// from the current tree, nothing happens without the renderer, a depth-0 model draws nothing, and
// drawing a profile's path leaves the tree unmarked however drawing ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "explain/root_to_leaf_path.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/korva_state.hpp"
#include "model/encoding.hpp"
#include "model/settings.hpp"
#include "platform/clock/clock.hpp"
#include "platform/graphviz/dot_runner.hpp"
#include "reports/plot_tree.hpp"
#include "reports/tree_diagram.hpp"
#include "support/fake_front_end.hpp"
#include "support/scoped_work_dir.hpp"
#include "support/scratch_env.hpp"

using namespace korva_free;
using namespace korva_free::reports;

namespace {

// Builds a leaf from the values a test varies; topfeat and topcor are the same for each leaf. R2
// can be a number or a text such as "-".
std::unique_ptr<Node> fitted_leaf(int id, double ybar, int n, NodeR2 R2, double SSE, int p_true, std::vector<int> nc_ix,
                                  Eigen::VectorXd betas_orig) {
    auto leaf = std::make_unique<Node>();
    leaf->node_id = id;
    leaf->ybar = ybar;
    leaf->n = n;
    leaf->R2 = std::move(R2);
    leaf->SSE = SSE;
    leaf->p_true = p_true;
    leaf->nc_ix = std::move(nc_ix);
    // Copied here and moved on the next line; the other way round, betas would be copied from an
    // emptied vector.
    leaf->betas = betas_orig;
    leaf->betas_orig = std::move(betas_orig);
    leaf->topfeat = "x3";
    leaf->topcor = -0.91;
    return leaf;
}

// The depth-1 tree of the golden description, as a fitted state: x1 ≤ 3.14159 (split type 2), a
// leaf of 40 rows with ŷ = 2.0 + 0.04·x1 − 1.26·x3 and one of 60 rows whose targets do not vary.
KORVAState depth1_state() {
    KORVAState state;
    // node_id is not set, so the root keeps the default of Node; the path test below expects it to
    // be 1.
    auto root = std::make_unique<Node>();
    root->split_type = 2;
    root->feature_index = 0;
    root->threshold = 3.14159;
    // SSE is written as n times the squared error wanted: sqrt(57.6 / 40) = 1.2, the "1.20" that a
    // test looks for in the rebuilt summary. Columns 0 and 2 match the slopes 0.04 and -1.26.
    root->left = fitted_leaf(2, 3.4, 40, 0.5, 40 * 1.44, 2, {0, 2}, Eigen::Vector3d(2.0, 0.04, -1.26));
    root->right = fitted_leaf(3, 7.0, 60, std::string("-"), 0.0, 0, {}, Eigen::VectorXd::Constant(1, 7.0));
    state.root = std::move(root);
    state.colnamesX = std::vector<std::string>{"x1", "x2", "x3"};
    state.tree_depth = 1;
    state.p_root = 3;
    using Values = std::vector<double>;
    // Three rows that agree with the split: x1 of 1.0 and 2.0 belong to node 2, and 5.0 to node 3.
    // They do not add up to the leaves' 40 and 60 rows, which are set on the nodes. The predictors
    // sit between the id column and the two target columns.
    state.df_Leaf_X_train_original_Y_Yhat =
        Table({Column::integer("Node_ID", {2, 3, 2}), Column::real("x1", Values{1.0, 5.0, 2.0}),
               Column::real("x2", Values{0.0, 0.0, 0.0}), Column::real("x3", Values{1.0, 2.0, 3.0}),
               Column::real("y", Values{1.0, 7.0, 2.0}), Column::real("y_hat", Values{1.0, 7.0, 2.0})});
    return state;
}

// Binary mode keeps the line ends as stored. An unreadable file gives an empty string, which shows
// as a mismatch in the comparison.
std::string golden() {
    std::ifstream in(std::filesystem::path(KORVA_FIXTURE_DIR) / "reports" / "tree_diagram_depth1.dot", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Null counts as unvisited, which ends the recursion at the leaves; the search stops at the first
// marked node.
bool any_visited(const Node* node) {
    return node != nullptr && (node->visited || any_visited(node->left.get()) || any_visited(node->right.get()));
}

// GoogleTest builds a new fixture for each test, so tests can change settings and state freely.
// The empty directory serves as a PATH on which no renderer can be found.
class ModelDiagram : public ::testing::Test {
protected:
    KORVASettings settings = model::settings_from({.max_depth = 1, .CV = "none"});
    KORVAState state = depth1_state();
    const clock::TestClock today{"2024-03-05"};
    korva_test::ScopedWorkDir dir;
    korva_test::TempDir empty;
};

TEST_F(ModelDiagram, TheDescriptionRebuildsTheSummaryOfTheCurrentTree) {
    // The description itself refuses to work without the renderer, as the next test checks, so
    // this one cannot run without it.
    if (!graphviz::find_on_path("dot")) GTEST_SKIP() << "Graphviz 'dot' is not installed";
    // An entry for a node that is not in the tree. The size check below expects three entries, so
    // this one has to be gone after the rebuild.
    state.summary[9]["col"] = "stale";
    const reports::ModelDiagram diagram = model_to_dot(settings, state, DiagramKind::whole_tree);
    EXPECT_EQ(golden(), graphviz::dot_text(diagram.graph));
    ASSERT_EQ(3u, diagram.summary.size());
    EXPECT_EQ(Value(std::vector<int>{2, 3}), diagram.summary.at(1).at("children"));
    EXPECT_EQ(Value("1.20"), diagram.summary.at(2).at("RMSE"));

    // No path is given, so no node may be highlighted. The check reads the last attribute of each
    // node and therefore depends on the fill colour being written last.
    const graphviz::Graph marked = model_to_dot(settings, state, DiagramKind::path_marked).graph;
    ASSERT_EQ(1u, marked.attributes.size());
    for (const auto& node : marked.nodes) EXPECT_EQ("white", node.attributes.back().value) << node.id;
}

TEST_F(ModelDiagram, WithoutDotNothingIsBuiltWrittenOrPrintedAndTheSummaryStays) {
    const korva_test::ScopedEnv path("PATH", empty.path().string());
    state.summary[9]["col"] = "stale";
    const korva_test::FakeFrontEnd console;
    std::ostringstream captured;
    // Compares the beginning of the message and leaves the list of installation methods open.
    const auto starts_with_missing_dot = [](const RuntimeError& e) {
        return std::string(e.what()).rfind("Graphviz 'dot' binary not found.\nTo use plot_tree(), please install "
                                           "Graphviz via one of the following methods:\n- ",
                                           0) == 0;
    };
    for (const bool indiv : {false, true}) {
        try {
            plot_tree(settings, state, {.indiv = indiv}, captured);
            ADD_FAILURE() << "no error";
        } catch (const RuntimeError& e) {
            EXPECT_TRUE(starts_with_missing_dot(e)) << e.what();
        }
    }
    // Both kinds of description have to fail too, including one with a path, so the renderer check
    // is not confined to plot_tree.
    EXPECT_THROW(model_to_dot(settings, state, DiagramKind::whole_tree), RuntimeError);
    EXPECT_THROW(model_to_dot(settings, state, DiagramKind::path_marked, {}, {1, 2}), RuntimeError);
    // The stale entry is still there and alone, which shows that the renderer is checked before
    // the summary is rebuilt.
    ASSERT_EQ(1u, state.summary.size());
    EXPECT_EQ(Value("stale"), state.summary.at(9).at("col"));
    EXPECT_TRUE(dir.files().empty());
    EXPECT_EQ("", captured.str());
    EXPECT_TRUE(console.images.empty());
}

TEST_F(ModelDiagram, ADepthZeroModelPrintsItsNoticeAndDrawsNothingEvenWithoutDot) {
    const korva_test::ScopedEnv path("PATH", empty.path().string());
    // The tree keeps its split and both leaves, so it is the recorded depth that decides. No
    // exception in spite of the empty PATH means that depth is checked before the renderer.
    state.tree_depth = 0;
    for (const bool indiv : {false, true}) {
        std::ostringstream captured;
        EXPECT_FALSE(plot_tree(settings, state, {.filename = "abc", .indiv = indiv}, captured).png);
        EXPECT_EQ("Depth-0 KORVA™ tree: no tree structure to plot. Use print_model() instead.\n", captured.str());
    }
    EXPECT_TRUE(dir.files().empty());
    // The notice comes without building a summary, with or without indiv.
    EXPECT_TRUE(state.summary.empty());
}

TEST_F(ModelDiagram, BeforeFitThereIsNothingToDraw) {
    std::ostringstream captured;
    // A default state has no root, and the error has to be an AttributeError, not the one for a
    // missing renderer.
    KORVAState unfitted;
    EXPECT_THROW(plot_tree(settings, unfitted, {}, captured), AttributeError);
}

TEST_F(ModelDiagram, APathDiagramThatFailsToDrawLeavesTheTreeUnmarked) {
    std::ostringstream captured;
    const model::EncodedTrainingData data = model::get_X_encoded(state);
    const Eigen::MatrixXd X_encoded = data.X_encoded.to_matrix();
    const explain::PathData path_data{.colnamesX = *state.colnamesX, .X_train_copy = data.X_train_copy,
                                      .X_encoded = X_encoded, .catvar = state.catvar};
    // From here on no renderer can be found, so the path is still computed but the drawing fails.
    const korva_test::ScopedEnv path("PATH", empty.path().string());
    const explain::RootToLeafPath taken =
        explain::get_root_to_leaf_path(*state.root, Eigen::VectorXd(X_encoded.row(0).transpose()), path_data);
    // Row 0 has x1 = 1.0, below 3.14159, so it goes from the root to the left leaf.
    EXPECT_EQ((std::vector<int>{1, 2}), taken.node_ids);
    EXPECT_THROW(plot_tree(settings, state, {.filename = "Root-to-Leaf_path_", .indiv = true}, captured,
                           taken.node_ids),
                 RuntimeError);
    // A visited flag left on a node would outlive the failed call, since the nodes belong to the
    // model's state and not to the diagram.
    EXPECT_FALSE(any_visited(state.root.get()));
    EXPECT_TRUE(dir.files().empty());
}

}  // namespace
