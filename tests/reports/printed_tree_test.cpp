// The tree printout: questions of every split type, categorical questions on either side of the
// split, indents doubling per level, leaf lines in both coefficient modes and with other roundings,
// and the printout of the hand-built depth-2 model against its committed text.
#include "reports/printed_model.hpp"

#include <gtest/gtest.h>

#include "hand_built_tree.hpp"
#include "korva_free/errors.hpp"

namespace {

using namespace korva_free;

// `betas` holds the intercept first, then the slopes. The map is just a view of the parameter's
// storage; assigning it copies the numbers into the node before the parameter goes away.
std::unique_ptr<Node> leaf(int n, std::vector<double> betas, double ybar) {
    auto node = std::make_unique<Node>();
    node->betas = Eigen::Map<const Eigen::VectorXd>(betas.data(), static_cast<Eigen::Index>(betas.size()));
    node->ybar = ybar;
    node->n = n;
    return node;
}

// Takes ownership of both subtrees. The type selects the question: 1 asks for a missing value, 2
// prints ≤ and 3 prints ≤*.
std::unique_ptr<Node> split(int type, int feature, double threshold, std::unique_ptr<Node> left,
                            std::unique_ptr<Node> right) {
    auto node = std::make_unique<Node>();
    node->split_type = type;
    node->feature_index = feature;
    node->threshold = threshold;
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
}

// Three levels on numeric predictors: ≤ at the root, ≤* below it, a missing-value split below that.
struct NumericTree {
    KORVASettings settings = korva_test::default_settings();
    KORVAState state;
    // The leaves carry one, two and three coefficients, so the default mode has cases on both
    // sides of its limit of one slope. The means are set independently of the coefficients, which
    // makes it visible which of the two a line was printed from.
    NumericTree() {
        settings.max_depth = 3;
        state.colnamesX = std::vector<std::string>{"age", "income"};
        state.root = split(2, 0, 40.456,
                           split(3, 1, 1000.0,
                                 split(1, 0, kMissingSplitThreshold, leaf(3, {1.23456}, 1.23456), leaf(4, {2.0, 0.5}, 2.5)),
                                 leaf(5, {1.0, 2.0, 3.0}, 3.14159)),
                           leaf(40, {12.3, 0.5}, 12.3456));
    }
};

TEST(TreePrintout, QuestionsIndentsAndLeafLines) {
    const NumericTree t;
    struct Case {
        const char* what;
        PrintModelOptions options;
        std::string expected;
    };
    // The indent doubles per level rather than growing by a fixed step: "--" becomes "----" and
    // then "--------". The four-space default gives 4, 8 and 16 spaces, and one more space
    // precedes "if". Rounding applies to thresholds as well as leaf values: 40.456 prints as
    // 40.46, 40.456 or 40.0 with 2, 3 or 0 decimals. With 0 decimals the mean 2.5 goes to the even
    // 2.0.
    const Case cases[] = {
        {"coefficients for leaves with at most one slope",
         {},
         "Is age \u2264 40.46 ?\n"
         "     if True, go left: Is income \u2264* 1000.0 ?\n"
         "         if True, go left: Is age = NA ?\n"
         "                 if True, go left: [Leaf] n = 3 , LM coefficients:  [1.23]\n"
         "                 if False, go right: [Leaf] n = 4 , LM coefficients:  [2.  0.5]\n"
         "         if False, go right: [Leaf] n = 5 , Avg = 3.14\n"
         "     if False, go right: [Leaf] n = 40 , LM coefficients:  [12.3  0.5]\n"},
        {"means everywhere",
         {.coeffs = false},
         "Is age \u2264 40.46 ?\n"
         "     if True, go left: Is income \u2264* 1000.0 ?\n"
         "         if True, go left: Is age = NA ?\n"
         "                 if True, go left: [Leaf] n = 3 , Avg = 1.23\n"
         "                 if False, go right: [Leaf] n = 4 , Avg = 2.5\n"
         "         if False, go right: [Leaf] n = 5 , Avg = 3.14\n"
         "     if False, go right: [Leaf] n = 40 , Avg = 12.35\n"},
        {"coefficients everywhere, three decimals",
         {.coeffs = true, .rnd = 3},
         "Is age \u2264 40.456 ?\n"
         "     if True, go left: Is income \u2264* 1000.0 ?\n"
         "         if True, go left: Is age = NA ?\n"
         "                 if True, go left: [Leaf] n = 3 , LM coefficients:  [1.235]\n"
         "                 if False, go right: [Leaf] n = 4 , LM coefficients:  [2.  0.5]\n"
         "         if False, go right: [Leaf] n = 5 , LM coefficients:  [1. 2. 3.]\n"
         "     if False, go right: [Leaf] n = 40 , LM coefficients:  [12.3  0.5]\n"},
        {"another indent",
         {.indent = "--", .coeffs = false, .rnd = 0},
         "Is age \u2264 40.0 ?\n"
         "-- if True, go left: Is income \u2264* 1000.0 ?\n"
         "---- if True, go left: Is age = NA ?\n"
         "-------- if True, go left: [Leaf] n = 3 , Avg = 1.0\n"
         "-------- if False, go right: [Leaf] n = 4 , Avg = 2.0\n"
         "---- if False, go right: [Leaf] n = 5 , Avg = 3.0\n"
         "-- if False, go right: [Leaf] n = 40 , Avg = 12.0\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(reports::model_text(t.settings, t.state, c.options), c.expected) << c.what;
}

TEST(TreePrintout, StartsAtTheGivenSubtree) {
    const NumericTree t;
    // The starting node is a leaf, so the text is one line with neither question nor indent. The
    // option is a plain pointer into the tree that `t` owns, and `t` must outlive the call.
    EXPECT_EQ(reports::model_text(t.settings, t.state, {.tree = t.state.root->right.get()}),
              "[Leaf] n = 40 , LM coefficients:  [12.3  0.5]\n");
}

TEST(TreePrintout, HandBuiltModelPrintsAsCommitted) {
    const korva_test::HandBuiltTree m;
    // Default options are used here, so a change to a default shows up in this comparison too.
    EXPECT_EQ(reports::model_text(m.settings, m.state, {}),
              korva_test::expected_text("printed_model/hand_built_tree.expected"));
}

// Encodings ascend red < green < blue < black < NaN < white; rows first show red, green, blue,
// black, white, then the missing category "NaN" (row 9).
TEST(TreePrintout, CategoricalQuestionsNameTheSmallerSide) {
    const korva_test::HandBuiltTree m;
    const Table& mapping = m.state.fitted_encoder->encoding_table("color");
    // The midpoint of two neighbouring encodings sends `a` and everything encoded below it left,
    // and `b` and everything above it right. Arguments that are not neighbours in the encoding
    // order would not give the split the table describes.
    const auto between = [&](const char* a, const char* b) {
        return (korva_test::HandBuiltTree::encoding_of(mapping, a) + korva_test::HandBuiltTree::encoding_of(mapping, b)) / 2;
    };
    struct Case {
        double threshold;
        const char* question;
    };
    // The side with fewer categories is named, and a tie goes to the left side. Between red and
    // green, one category stands against five, so the question is "= 'red'". Between black and
    // NaN, the right side has two against four, so it is named with "not in". Within the braces
    // the order is that of first appearance, not of encoding: 'white' comes before 'NaN' although
    // it is encoded higher.
    const Case cases[] = {
        {between("red", "green"), "Does color = 'red' ?"},
        {between("green", "blue"), "Is color in {'red', 'green'} ?"},
        {between("blue", "black"), "Is color in {'red', 'green', 'blue'} ?"},  // three against three
        {between("black", "NaN"), "Is color not in {'white', 'NaN'} ?"},
        {between("NaN", "white"), "Does color != 'white' ?"},
    };
    for (const Case& c : cases) {
        // Feature 1 is the colour column. The leaves differ in both n and coefficient, so swapped
        // branches would change the text. The negated questions keep the same branches: "True"
        // still leads to the left leaf.
        const auto node = split(2, 1, c.threshold, leaf(10, {1.0}, 1.0), leaf(20, {2.0}, 2.0));
        // The expected text differs between cases in the question alone; naming the right side
        // must not move a leaf line.
        EXPECT_EQ(reports::tree_text(m.state, *node, "    ", {}, 2),
                  std::string(c.question) + "\n     if True, go left: [Leaf] n = 10 , LM coefficients:  [1.]\n" +
                      "     if False, go right: [Leaf] n = 20 , LM coefficients:  [2.]\n")
            << c.question;
    }
}

TEST(TreePrintout, NeedsATree) {
    // The default settings ask for the tree printout, and the empty state has a null root. The
    // call must report this with an exception before it reaches for a node.
    KORVASettings settings = korva_test::default_settings();
    EXPECT_THROW(reports::model_text(settings, KORVAState{}, {}), AttributeError);
}

}  // namespace
