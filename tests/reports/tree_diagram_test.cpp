// The tree diagram description on hand-built trees and summaries: the golden dot text of a depth-1
// tree, split and leaf labels, categorical sides, the path-marked fills, and what dot reads back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "korva_free/errors.hpp"
#include "platform/graphviz/dot_runner.hpp"
#include "reports/category_sides.hpp"
#include "reports/diagram_fixture.hpp"
#include "reports/tree_diagram.hpp"
#include "support/dot_plain.hpp"

using namespace korva_free;
using namespace korva_free::reports;
using korva_test::DiagramInputs;
using korva_test::leaf_entry;
using korva_test::split_entry;
using korva_test::tree_node;

namespace {

// A file that cannot be opened gives an empty string, not an exception, so a caller has to check
// for emptiness before comparing. Binary mode keeps the line endings as stored.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the first match. An absent attribute comes back as a marker text, which makes a failed
// comparison show what was missing and keeps it apart from an empty value.
std::string attribute(const graphviz::Attributes& attributes, const std::string& name) {
    for (const auto& a : attributes)
        if (a.name == name) return a.value;
    return "<absent>";
}

// An unknown id yields a text that names it, so a wrong id fails the comparison instead of reading
// past the nodes.
std::string label_of(const graphviz::Graph& g, const std::string& id) {
    for (const auto& node : g.nodes)
        if (node.id == id) return attribute(node.attributes, "label");
    return "<no node " + id + ">";
}

std::string fill_of(const graphviz::Graph& g, const std::string& id) {
    for (const auto& node : g.nodes)
        if (node.id == id) return attribute(node.attributes, "fillcolor");
    return "<no node " + id + ">";
}

TEST(TreeDiagram, DepthOneTreeGivesTheGoldenDotText) {
    const DiagramInputs in = korva_test::depth1_tree();
    const std::string golden = read_text(std::filesystem::path(KORVA_FIXTURE_DIR) / "reports" / "tree_diagram_depth1.dot");
    // Stops here when the golden file is missing or empty, before the comparison reports a long
    // and misleading difference.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(golden, graphviz::dot_text(tree_graph(in.source(), DiagramKind::whole_tree, {})));
}

TEST(TreeDiagram, GraphNameFollowsTheLeafModelAndOnlyThePathVariantSetsADpi) {
    DiagramInputs in = korva_test::depth1_tree();
    const graphviz::Graph whole = tree_graph(in.source(), DiagramKind::whole_tree, {});
    EXPECT_EQ("sarvo_tree", whole.name);
    EXPECT_TRUE(whole.attributes.empty());
    // The leaf model is the one input changed between the two graphs, apart from the diagram kind.
    // The whole tree leaves the dpi unset so that the description itself does not fix a
    // resolution.
    in.model_in_leaves = model::LeafEstimator::adaptive_net;
    const graphviz::Graph marked = tree_graph(in.source(), DiagramKind::path_marked, {});
    EXPECT_EQ("revuvi_tree", marked.name);
    // Must hold before the first attribute is read by index.
    ASSERT_EQ(1u, marked.attributes.size());
    EXPECT_EQ("dpi", marked.attributes[0].name);
    EXPECT_EQ("200", marked.attributes[0].value);
}

TEST(TreeDiagram, NumericSplitLabelsBySplitType) {
    struct Case {
        int type;
        double th_raw;
        const char* label;
    };
    // Thresholds are rounded to two decimals but keep at least one: 3.0 stays "3.0" and 0.00001
    // becomes "0.0". Very large values switch to exponent form. Type 1 ignores its threshold and
    // asks for NA, and type 4 prints the same sign as type 2.
    const Case cases[] = {
        {1, kMissingSplitThreshold, "x1 = NA"},
        {2, 3.14159, "x1 ≤ 3.14"},
        {3, 40.5, "x1 ≤* 40.5"},
        {3, 3.0, "x1 ≤* 3.0"},
        {4, 0.00001, "x1 ≤ 0.0"},
        {2, 1e17, "x1 ≤ 1e+17"},
    };
    for (const Case& c : cases) {
        DiagramInputs in = korva_test::depth1_tree();
        // Replaces the root's entry alone; the children 2 and 3 stay as the depth-1 inputs define
        // them.
        in.summary[1] = split_entry({.col = "x1", .col_ix = 0, .th_raw = c.th_raw, .type = c.type, .children = {2, 3}});
        EXPECT_EQ(c.label, label_of(tree_graph(in.source(), DiagramKind::whole_tree, {}), "1")) << c.type;
    }
}

TEST(TreeDiagram, LeafLabelsTakeOneOfThreeFormsByTheirNonzeroSlopes) {
    struct Case {
        const char* what;
        int nonzeros;
        int n_coefs_to_display;
        std::vector<double> betas_orig;
        const char* label;
    };
    // The form depends on the count `Nonzeros` as the summary gives it, not on a recount of the
    // coefficients: the same three betas appear with counts of 2 and 3. Zero gives no middle line,
    // a count up to `n_coefs_to_display` gives the equation, and a larger one gives the count with
    // the top feature and its correlation. In the equation, 0.04 rounds to 0.0 and drops out even
    // though it was counted.
    const Case cases[] = {
        {"no slope: three lines", 0, 2, {2.0}, "[Node 2], N: 40\nR²: 0.50, RMSE: 1.20\nMean(y): 3.40"},
        {"two slopes shown as the equation", 2, 2, {2.0, 0.04, -1.26},
         "[Node 2], N: 40\nR²: 0.50, RMSE: 1.20\nŷ = 2.0 + -1.3×x3\nMean(y): 3.40"},
        {"more slopes than shown", 3, 2, {2.0, 0.04, -1.26},
         "[Node 2], N: 40\nR²: 0.50, RMSE: 1.20\nNonZero Coefs: 3\nTop Feat: x3\nCorr: -0.91\nMean(y): 3.40"},
        {"no equation at all with n_coefs_to_display 0", 1, 0, {2.0, 0.0, -1.26},
         "[Node 2], N: 40\nR²: 0.50, RMSE: 1.20\nNonZero Coefs: 1\nTop Feat: x3\nCorr: -0.91\nMean(y): 3.40"},
    };
    for (const Case& c : cases) {
        DiagramInputs in = korva_test::depth1_tree();
        // The scaled coefficients are all 1.0, unlike the original ones, so an equation built from
        // the wrong set would be noticed.
        in.summary[2] = leaf_entry({.samples = 40, .R2 = 0.5, .RMSE = "1.20", .topfeat = "x3", .topcor = -0.91,
                                    .Avg = "3.40", .Nonzeros = c.nonzeros, .betas = {1.0, 1.0, 1.0},
                                    .betas_orig = c.betas_orig, .parent = 1});
        const graphviz::Graph g =
            tree_graph(in.source(), DiagramKind::whole_tree, {}, {.n_coefs_to_display = c.n_coefs_to_display});
        EXPECT_EQ(c.label, label_of(g, "2")) << c.what;
    }
}

TEST(TreeDiagram, RSquaredIsWrittenWithTwoDecimalsOrAsItsText) {
    DiagramInputs in = korva_test::depth1_tree();
    // 0.125 lies exactly halfway between two decimals and goes to the even digit, giving 0.12. The
    // RMSE and the mean are already text and pass through unchanged, as "1.2K" shows.
    in.summary[2] = leaf_entry({.samples = 5, .R2 = 0.125, .RMSE = "1.2K", .Avg = "-3.40", .parent = 1});
    const graphviz::Graph g = tree_graph(in.source(), DiagramKind::whole_tree, {});
    EXPECT_EQ("[Node 2], N: 5\nR²: 0.12, RMSE: 1.2K\nMean(y): -3.40", label_of(g, "2"));
    // Node 3 comes from the depth-1 inputs, where R² is a text and not a number, so no decimals
    // are applied.
    EXPECT_EQ("[Node 3], N: 60\nR²: -, RMSE: 0\nMean(y): 7.00", label_of(g, "3"));
}

TEST(LeafEquation, RoundsDropsZerosAndNamesTheLeafsNonConstantColumns) {
    const std::vector<std::string> names{"age", "income", "x3"};
    struct Case {
        const char* what;
        std::vector<double> betas;
        std::vector<int> nc_ix;
        std::vector<std::string> names;
        int rnd;
        const char* equation;
    };
    // The first beta is the intercept, and slope k is named through `nc_ix[k]`. With {0, 2} the
    // second slope belongs to x3, not to income. A part that rounds to zero is left out, the
    // intercept included, which leaves "ŷ = + 1.3×income". In the case of halves, 0.25 is an exact
    // half and goes to 0.2; the double written 0.35 lies just below its half and so gives 0.3.
    const Case cases[] = {
        {"slope rounding to zero is dropped", {2.46, 1.31, -0.04}, {0, 1}, names, 1, "ŷ = 2.5 + 1.3×age"},
        {"names follow nc_ix past a constant column", {2.0, 0.04, -1.26}, {0, 2}, names, 1, "ŷ = 2.0 + -1.3×x3"},
        {"zero intercept", {0.04, 1.26}, {1}, names, 1, "ŷ = + 1.3×income"},
        {"negative zero intercept", {-0.04, 1.26}, {1}, names, 1, "ŷ = + 1.3×income"},
        {"everything rounds to zero", {0.01, -0.02}, {0}, names, 1, "ŷ ="},
        {"halves go to even", {0.25, 0.35}, {0}, names, 1, "ŷ = 0.2 + 0.3×age"},
        {"more decimals", {2.0, 0.04, -1.26}, {0, 2}, names, 2, "ŷ = 2.0 + 0.04×age + -1.26×x3"},
        {"a one-name model names every slope after it", {1.0, 2.0}, {0}, {"x"}, 1, "ŷ = 1.0 + 2.0×x"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.equation, leaf_equation(c.betas, c.nc_ix, c.names, c.rnd)) << c.what;
    // Three betas mean two slopes, but `nc_ix` has one column. With several names to choose from,
    // the second slope has no name, and the mismatch is an error.
    EXPECT_THROW(leaf_equation({1.0, 2.0, 3.0}, {0}, names, 1), ValueError);
}

TEST(TreeDiagram, ScaledCoefficientsStandInWhenTheOriginalOnesAreAbsent) {
    DiagramInputs in = korva_test::depth1_tree();
    // `betas_orig` is not given, so the equation falls back to `betas`. The slope 0.75 is an exact
    // half and rounds to the even 0.8.
    in.summary[2] = leaf_entry({.samples = 40, .Nonzeros = 1, .betas = {0.5, 0.75}, .parent = 1});
    // The column indices of a leaf come from the tree, not from the summary: node 2 gets column 1
    // here, and the slope is therefore named x2.
    in.root = tree_node(1, {}, tree_node(2, {1}), tree_node(3));
    EXPECT_EQ("[Node 2], N: 40\nR²: 0.50, RMSE: 1.20\nŷ = 0.5 + 0.8×x2\nMean(y): 3.40",
              label_of(tree_graph(in.source(), DiagramKind::whole_tree, {}), "2"));
}

TEST(TreeDiagram, AnEquationNeedsItsLeafInTheTree) {
    DiagramInputs in = korva_test::depth1_tree();
    // The summary still describes leaf 2, whose equation needs column indices, but the tree now
    // holds 7 in its place. The lookup fails with an error instead of printing slopes without
    // names.
    in.root = tree_node(1, {}, tree_node(7, {0, 2}), tree_node(3));
    EXPECT_THROW(tree_graph(in.source(), DiagramKind::whole_tree, {}), ValueError);
}

TEST(TreeDiagram, PathMarkedFillsWhiteOffThePath) {
    // 1 → (2 → (3, 4), 5); the profile passed 1, 2 and the leaf 3.
    DiagramInputs in;
    in.root = tree_node(1, {}, tree_node(2, {}, tree_node(3), tree_node(4)), tree_node(5));
    // Rewrites the five entries in place, so the same tree can be drawn with and without marks.
    // The leaves 4 and 5 are off the path and stay unmarked in both rounds.
    auto tree_summary = [&](bool marked) {
        in.summary[1] = split_entry({.col = "x1", .col_ix = 0, .th_raw = 1, .children = {2, 5}, .visit = marked});
        in.summary[2] = split_entry({.col = "x2", .col_ix = 1, .th_raw = 2, .parent = 1, .children = {3, 4},
                                     .visit = marked});
        in.summary[3] = leaf_entry({.parent = 2, .visit = marked});
        in.summary[4] = leaf_entry({.parent = 2});
        in.summary[5] = leaf_entry({.parent = 1});
    };
    tree_summary(true);
    const graphviz::Graph marked = tree_graph(in.source(), DiagramKind::path_marked, {1, 2, 3});
    // Built from the same marked summary as the graph before it, which shows that the whole-tree
    // kind ignores the marks and colours by split or leaf alone.
    const graphviz::Graph whole = tree_graph(in.source(), DiagramKind::whole_tree, {});
    // One pair per node, in id order from 1: the fill in the path-marked graph, then the fill in
    // the whole tree.
    const std::pair<const char*, const char*> expected[] = {{"burlywood1", "burlywood1"},
                                                            {"burlywood1", "burlywood1"},
                                                            {"darkolivegreen1", "darkolivegreen1"},
                                                            {"white", "darkolivegreen1"},
                                                            {"white", "darkolivegreen1"}};
    for (int id = 1; id <= 5; ++id) {
        EXPECT_EQ(expected[id - 1].first, fill_of(marked, std::to_string(id))) << id;
        EXPECT_EQ(expected[id - 1].second, fill_of(whole, std::to_string(id))) << id;
    }
    tree_summary(false);
    const graphviz::Graph unmarked = tree_graph(in.source(), DiagramKind::path_marked, {});
    // With no marks and an empty path even the root is white, so being the start of the tree is
    // not enough to be coloured.
    for (const auto& node : unmarked.nodes) EXPECT_EQ("white", attribute(node.attributes, "fillcolor")) << node.id;

    // Edges: after all boxes, in summary order, left child first.
    ASSERT_EQ(4u, marked.edges.size());
    const std::tuple<const char*, const char*, const char*> edges[] = {
        {"1", "2", "True"}, {"1", "5", "False"}, {"2", "3", "True"}, {"2", "4", "False"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::get<0>(edges[i]), marked.edges[i].tail);
        EXPECT_EQ(std::get<1>(edges[i]), marked.edges[i].head);
        EXPECT_EQ(std::get<2>(edges[i]), attribute(marked.edges[i].attributes, "label"));
    }
}

// Three categorical columns: colours encoded red 1, green 2, yellow 3, blue 4; letters a … d
// encoded 1 … 4; integer codes 3, 5, 7, 9 encoded 1 … 4. The last row's encodings are missing: its
// categories belong to neither side.
DiagramInputs categorical_inputs() {
    // The text table and the encoded matrix describe the same rows, and a category's side is found
    // by pairing them. Row 4, for example, is blue, a and 5 in the table and 4, 1, 2 in the
    // matrix. Whoever changes one must change the other at the same row and column.
    DiagramInputs in;
    in.colnamesX = {"col", "letters", "num"};
    in.catvar = std::vector<int>{0, 1, 2};
    in.X_encoded.resize(9, 3);
    in.X_encoded << 1, 1, 1,  //
        2, 2, 2,              //
        3, 3, 3,              //
        4, 4, 4,              //
        4, 1, 2,              //
        1, 2, 1,              //
        2, 3, 4,              //
        3, 4, 3,              //
        NAN, NAN, NAN;
    const std::vector<std::string> colours{"red", "green", "yellow", "blue", "blue", "red", "green", "yellow", "zzz"};
    const std::vector<std::string> letters{"a", "b", "c", "d", "a", "b", "c", "d", "zzz"};
    in.X_train_copy = Table({Column::text("col", colours), Column::text("letters", letters),
                             Column::integer("num", {3, 5, 7, 9, 5, 3, 9, 7, 11})});
    return in;
}

TEST(TreeDiagram, CategoricalLabelsNameTheSmallerSide) {
    struct Case {
        const char* what;
        const char* col;
        int col_ix;
        double th_raw;
        const char* label;
    };
    // The left side is named when it is the smaller one or the sides are equal; otherwise the
    // right side is named with a negation. At 3.5 three colours go left and blue alone goes right,
    // hence "≠ 'blue'". Categories are listed in sorted order, not by encoding: 'green' precedes
    // 'red' although red is encoded 1. In the third case the printed name comes from `col` while
    // the letters come from `col_ix`, so the two are read separately.
    const Case cases[] = {
        {"one against three", "col", 0, 1.5, "col = 'red'"},
        {"three against one", "col", 0, 3.5, "col ≠ 'blue'"},
        {"two against two", "col", 1, 2.5, "col in {'a', 'b'}"},
        {"numbers written plain", "num", 2, 2.5, "num in {3, 5}"},
        {"whatever the split type", "col", 0, 2.5, "col in {'green', 'red'}"},
    };
    for (const Case& c : cases) {
        DiagramInputs in = categorical_inputs();
        in.root = tree_node(1, {}, tree_node(2), tree_node(3));
        // Type 3 would print ≤* on a numeric column; here it must leave no trace in the label.
        in.summary[1] = split_entry({.col = c.col, .col_ix = c.col_ix, .th_raw = c.th_raw, .type = 3, .children = {2, 3}});
        in.summary[2] = leaf_entry({.parent = 1});
        in.summary[3] = leaf_entry({.parent = 1});
        EXPECT_EQ(c.label, label_of(tree_graph(in.source(), DiagramKind::whole_tree, {}), "1")) << c.what;
    }
}

TEST(TreeDiagram, ChildrenOfASplitOnTheSameCategoricalColumnListWhatReachesThem) {
    // Root: col ≤ 2.5 sends green and red left. Its left child (≤ 1.5) splits red from green, and
    // its right child (≤ 3.5) yellow from blue.
    DiagramInputs in = categorical_inputs();
    // The ids follow the left subtree first: 2 and its leaves 3 and 4, then 5 with 6 and 7. The
    // summary entries below have to name the same parents and children.
    in.root = tree_node(1, {}, tree_node(2, {}, tree_node(3), tree_node(4)),
                        tree_node(5, {}, tree_node(6), tree_node(7)));
    in.summary[1] = split_entry({.col = "col", .col_ix = 0, .th_raw = 2.5, .children = {2, 5}});
    in.summary[2] = split_entry({.col = "col", .col_ix = 0, .th_raw = 1.5, .parent = 1, .children = {3, 4}});
    in.summary[3] = leaf_entry({.parent = 2});
    in.summary[4] = leaf_entry({.parent = 2});
    in.summary[5] = split_entry({.col = "col", .col_ix = 0, .th_raw = 3.5, .parent = 1, .children = {6, 7}});
    in.summary[6] = leaf_entry({.parent = 5});
    in.summary[7] = leaf_entry({.parent = 5});
    const graphviz::Graph g = tree_graph(in.source(), DiagramKind::whole_tree, {});
    EXPECT_EQ("col in {'green', 'red'}", label_of(g, "1"));
    // Just red and green reach node 2, one on either side of 1.5. The tie names the left side,
    // red. Weighed against all four colours the label would be the same, so the wider case further
    // down is the one that settles it.
    EXPECT_EQ("col = 'red'", label_of(g, "2"));
    // Here the restriction shows: yellow and blue alone reach node 5, and 3.5 sets one against
    // one. If red and green were counted too, three would face one and the label would be "≠
    // 'blue'".
    EXPECT_EQ("col = 'yellow'", label_of(g, "5"));

    // With the root at 3.5 (blue goes right), the left child at 2.5 weighs green and red against
    // yellow alone: blue never reaches it.
    in.summary[1] = split_entry({.col = "col", .col_ix = 0, .th_raw = 3.5, .children = {2, 5}});
    in.summary[2] = split_entry({.col = "col", .col_ix = 0, .th_raw = 2.5, .parent = 1, .children = {3, 4}});
    const graphviz::Graph wider = tree_graph(in.source(), DiagramKind::whole_tree, {});
    EXPECT_EQ("col ≠ 'blue'", label_of(wider, "1"));
    // Two categories go left and one goes right, so the right side is named. Counting blue as well
    // would make it two against two and give "in {'green', 'red'}".
    EXPECT_EQ("col ≠ 'yellow'", label_of(wider, "2"));
}

TEST(CategorySetText, OneCategoryStandsAloneSeveralInBraces) {
    // The numbers print without quotes in both styles. The literal style quotes strings and
    // switches to double quotes when the text itself holds an apostrophe.
    const std::vector<Value> several{Value(3), Value(2.5), Value("O'Brien"), Value("red")};
    EXPECT_EQ("{3, 2.5, \"O'Brien\", 'red'}", category_set_text(several, CategoryText::literal));
    EXPECT_EQ("{3, 2.5, O'Brien, red}", category_set_text(several, CategoryText::plain));
    EXPECT_EQ("'red'", category_set_text({Value("red")}, CategoryText::literal));
    EXPECT_EQ("red", category_set_text({Value("red")}, CategoryText::plain));
}

class DiagramWithDot : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept in a fixture of its own, so the tests above still run on a machine without
        // Graphviz.
        if (!graphviz::find_on_path("dot")) GTEST_SKIP() << "Graphviz 'dot' is not installed";
    }
};

TEST_F(DiagramWithDot, NamesAndCategoriesReadBackLiterally) {
    DiagramInputs in = categorical_inputs();
    // The name is a"b\N. A bare quote would end the label string in the dot language, and \N would
    // be replaced with the node's own name, so both must be escaped for the text to survive.
    in.colnamesX = {"a\"b\\N", "letters", "num"};
    // Column 0 is left out of the categorical list; its split therefore prints a threshold, and
    // the awkward name is tested in a numeric label.
    in.catvar = std::vector<int>{1};
    // Leaf 4 lists column 0 as its single non-constant column, which brings the awkward name into
    // the equation as well.
    in.root = tree_node(1, {}, tree_node(2, {}, tree_node(3), tree_node(4, {0})), tree_node(5));
    in.summary[1] = split_entry({.col = "a\"b\\N", .col_ix = 0, .th_raw = 2.5, .children = {2, 5}});
    in.summary[2] = split_entry({.col = "letters", .col_ix = 1, .th_raw = 1.5, .parent = 1, .children = {3, 4}});
    in.summary[3] = leaf_entry({.parent = 2});
    in.summary[4] = leaf_entry({.Nonzeros = 1, .betas = {1.0, 2.0}, .parent = 2});
    in.summary[5] = leaf_entry({.R2 = "-", .parent = 1});
    const korva_test::PlainLayout layout =
        korva_test::parse_plain(graphviz::render_plain(tree_graph(in.source(), DiagramKind::whole_tree, {})));
    // The labels below are read by position. Nodes come back in the order they were described, so
    // node n stands at index n - 1.
    ASSERT_EQ(5u, layout.nodes.size());
    EXPECT_EQ("a\"b\\N ≤ 2.5", layout.nodes[0].label);
    EXPECT_EQ("letters = 'a'", layout.nodes[1].label);
    // The line breaks of a label must also come through `dot` as breaks, while the backslash in
    // the name stays a plain character.
    EXPECT_EQ("[Node 4], N: 10\nR²: 0.50, RMSE: 1.20\nŷ = 1.0 + 2.0×a\"b\\N\nMean(y): 3.40", layout.nodes[3].label);
    EXPECT_EQ("[Node 5], N: 10\nR²: -, RMSE: 1.20\nMean(y): 3.40", layout.nodes[4].label);
    ASSERT_EQ(4u, layout.edges.size());
    // The first two edges are those of the root, left before right. Reading them back confirms
    // that the branch texts reach the layout.
    EXPECT_EQ("True", layout.edges[0].label);
    EXPECT_EQ("False", layout.edges[1].label);
}

}  // namespace
