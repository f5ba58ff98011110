// The listing of terminal nodes: the whole listing of a hand-built depth-2 model against its committed
// text, the in-order selection rules, the destandardized and constant forms, and the encoding tables.
#include "reports/leaf_listing.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "hand_built_tree.hpp"
#include "korva_free/errors.hpp"
#include "reports/encoding_tables.hpp"

namespace {

using namespace korva_free;
using reports::leaf_coefficients_text;

// Collects the ids from the heading lines in printed order and keeps repeats, so a leaf listed
// twice or out of place shows up in the comparison.
std::vector<int> listed_ids(const std::string& text) {
    std::vector<int> ids;
    const std::regex line("\nTerminal Node ID: (\\d+)\n");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        ids.push_back(std::stoi((*it)[1]));
    return ids;
}

// The search resumes one character after each hit, so overlapping occurrences count too: "aa" is
// found twice in "aaa".
std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// Walks from the root, 'L' to the left child and any other letter to the right; an empty path
// gives the root. In the hand-built tree "LL" is node 3, "RL" node 6 and "RR" node 7. There is no
// null check, so the path has to exist.
Node& node_at(KORVAState& state, const std::string& path) {
    Node* node = state.root.get();
    for (const char step : path) node = step == 'L' ? node->left.get() : node->right.get();
    return *node;
}

TEST(LeafListing, AllLeavesPrintAsCommitted) {
    const korva_test::HandBuiltTree m;
    EXPECT_EQ(leaf_coefficients_text(m.settings, m.state, {}), korva_test::expected_text("leaf_listing/all_leaves.expected"));
}

TEST(LeafListing, LeavesAreListedLeftToRightOnce) {
    const korva_test::HandBuiltTree m;
    struct Case {
        const char* what;
        Value leaves;
        std::vector<int> listed;
    };
    // The selection acts as a filter on the left-to-right walk: its order and repeats do not
    // matter, and an empty list selects nothing instead of falling back to all leaves.
    const Case cases[] = {
        {"all", "all", {3, 4, 6, 7}},
        {"reversed ids", ValueList{7, 3}, {3, 7}},
        {"repeated id", ValueList{3, 3}, {3}},
        {"one id", 6, {6}},
        {"empty list", ValueList{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listed_ids(leaf_coefficients_text(m.settings, m.state, {.leaves = c.leaves})), c.listed) << c.what;
}

// The intercept label belongs to the printed table alone. If a listing added it to the model's own
// names, the second text or the final name check would differ.
TEST(LeafListing, ModelNamesAreUnchangedAfterTwoCalls) {
    const korva_test::HandBuiltTree m;
    const std::string first = leaf_coefficients_text(m.settings, m.state, {});
    const std::string second = leaf_coefficients_text(m.settings, m.state, {});
    EXPECT_EQ(first, second);
    EXPECT_EQ(*m.state.colnamesX, (std::vector<std::string>{"age", "color", "income"}));
}

TEST(LeafListing, ScaledModelsShowDestandardizedCoefficients) {
    korva_test::HandBuiltTree m;
    m.settings.scaling = "robs";
    // Leaf 3 uses one column, hence two coefficients. Its betas stay as fitted, so 123.0 in the
    // text can only come from betas_orig.
    node_at(m.state, "LL").betas_orig = Eigen::Vector2d(123.0, 4.5);
    const std::string text = leaf_coefficients_text(m.settings, m.state, {.leaves = 3});
    EXPECT_EQ(count(text, "Showing destandardized regression coefficients\n"), 1u);
    EXPECT_NE(text.find("[Intercept]     123.0"), std::string::npos) << text;
    // Going back to no scaling has to remove the note from the listing of all leaves.
    m.settings.scaling = "none";
    EXPECT_EQ(count(leaf_coefficients_text(m.settings, m.state, {}), "Showing destandardized"), 0u);
}

TEST(LeafListing, ConstantLeafPrintsItsRoundedMean) {
    korva_test::HandBuiltTree m;
    // Just ybar changes, not the stored coefficient, so the expected 12.346 (12.34567 at three
    // decimals) shows which field is printed. Comparing the whole text also rules out a
    // coefficient table.
    node_at(m.state, "RL").ybar = 12.34567;
    EXPECT_EQ(leaf_coefficients_text(m.settings, m.state, {.leaves = 6, .rnd = 3}),
              "\nTerminal Node ID: 6\n"
              "All columns have constant values. Fitting just a constant (average response in leaf).\n"
              "Predicted constant: 12.346\n");
}

TEST(LeafListing, EncodingTablesOnlyForShownCategoricalColumns) {
    korva_test::HandBuiltTree m;
    // Leaf 7 has all three columns in its model, so color can appear in its table; the encoding
    // table has to follow exactly once.
    const std::string shown = leaf_coefficients_text(m.settings, m.state, {.leaves = 7});
    ASSERT_EQ(count(shown, "\nTarget encoding for categorical variable: color\n"), 1u) << shown;
    EXPECT_EQ(count(leaf_coefficients_text(m.settings, m.state, {.leaves = 7, .enc_table = false}), "Target encoding"), 0u);

    // The leaf's coefficients are intercept, age, color, income, so index 2 is color. Changing it
    // in place leaves SSE and the rows as they were, which keeps the standard error while the
    // slope shrinks.
    Node& leaf7 = node_at(m.state, "RR");
    (*leaf7.betas)(2) = 1e-9;  // color's slope: p-value near 1, name in parentheses
    const std::string hidden = leaf_coefficients_text(m.settings, m.state, {.leaves = 7});
    EXPECT_NE(hidden.find("(color)"), std::string::npos) << hidden;
    // The name is printed, but in parentheses, and that does not count as shown for the encoding
    // tables.
    EXPECT_EQ(count(hidden, "Target encoding"), 0u);
    (*leaf7.betas)(2) = 0.0;  // dropped slope
    EXPECT_EQ(count(leaf_coefficients_text(m.settings, m.state, {.leaves = 7}), "Target encoding"), 0u);
}

TEST(LeafListing, DepthZeroRootIsItsOnlyLeaf) {
    korva_test::HandBuiltTree m;
    std::vector<Eigen::Index> rows(30);
    for (int i = 0; i < 30; ++i) rows[static_cast<std::size_t>(i)] = i;
    // leaf() still works after construction because the encoded matrix, target and imputation
    // state stay in the struct. The assignment destroys the old tree, so leafIDs has to be
    // replaced with it.
    m.state.root = m.leaf(1, rows, {0, 2}, false);
    m.state.leafIDs = {1};
    m.settings.max_depth = 0;
    EXPECT_EQ(listed_ids(leaf_coefficients_text(m.settings, m.state, {})), std::vector<int>{1});
    EXPECT_EQ(listed_ids(leaf_coefficients_text(m.settings, m.state, {.leaves = 1})), std::vector<int>{1});
}

// A state without a root is reported as an attribute error, before the selection matters; bad
// selections on a fitted model are value errors.
TEST(LeafListing, NotFittedWithoutARoot) {
    EXPECT_THROW(leaf_coefficients_text(korva_test::default_settings(), KORVAState{}, {}), AttributeError);
}

TEST(LeafListing, OtherLeafSelectionsAreValueErrors) {
    const korva_test::HandBuiltTree m;
    // An unknown word, a fraction, a list mixing an id with text, and an empty Value: none of them
    // is read as "all".
    for (const Value& leaves : {Value("some"), Value(2.5), Value(ValueList{3, "x"}), Value()})
        EXPECT_THROW(leaf_coefficients_text(m.settings, m.state, {.leaves = leaves}), ValueError) << leaves.repr();
}

TEST(LeafListing, IdsThatAreNoTerminalNodeAreValueErrors) {
    const korva_test::HandBuiltTree m;  // terminal nodes 3, 4, 6 and 7; 1, 2 and 5 split
    struct Case {
        const char* what;
        Value leaves;
        const char* unknown;
    };
    // Ids of split nodes are refused just like absent ones. In the mixed list the valid 3 is left
    // out of the message, and 999 appears once, at its first position: [999, 2].
    const Case cases[] = {
        {"a split id", 5, "[5]"},
        {"no such node", 999, "[999]"},
        {"a negative id", -1, "[-1]"},
        {"listed with leaves, each named once", ValueList{3, 999, 2, 999}, "[999, 2]"},
    };
    for (const Case& c : cases) {
        // A try block instead of EXPECT_THROW, because the full message is compared; the failure
        // line is reached when nothing is thrown.
        try {
            (void)leaf_coefficients_text(m.settings, m.state, {.leaves = c.leaves});
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("leaves names no terminal node of this tree: ") + c.unknown +
                                                 "; its terminal nodes are [3, 4, 6, 7]")
                << c.what;
        }
    }
}

// Two categorical columns: tables follow catvar's order, rows ascend by encoding, no row labels.
TEST(EncodingTables, FollowCatvarOrderSortedByEncoding) {
    KORVAState state;
    const Table X({Column::text("shape", std::vector<std::string>{"sq", "tri", "sq", "circ", "tri", "circ"}),
                   Column::text("tone", std::vector<std::string>{"dark", "light", "light", "dark", "dark", "light"})});
    Eigen::VectorXd y(6);
    // The mean targets by shape are 1.5 for tri, 5.5 for sq and 8.5 for circ, which gives the
    // ascending order checked below. Each shape has two rows, so shrinking toward the overall mean
    // would not change that order.
    y << 5.0, 1.0, 6.0, 9.0, 2.0, 8.0;
    state.fitted_encoder = TargetEncoderWrapper({"shape", "tone"});
    state.fitted_encoder->fit(X, y);
    state.colnamesX = std::vector<std::string>{"shape", "tone"};
    // The reverse of the column order, so tone has to come first although shape is column 0.
    state.catvar = std::vector<int>{1, 0};
    const std::string text = reports::encoding_tables_text(state, true, 2, {"[Intercept]", "shape", "tone"});
    const auto tone = text.find("categorical variable: tone\n"), shape = text.find("categorical variable: shape\n");
    ASSERT_NE(tone, std::string::npos);
    ASSERT_NE(shape, std::string::npos);
    EXPECT_LT(tone, shape);
    // Shape is the last table, so the text from its heading to the end holds no rows of tone.
    const std::string shape_table = text.substr(shape + std::string("categorical variable: shape\n").size());
    // rfind with position 0 tests for a prefix: the header starts at once, with no space for row
    // labels before it.
    EXPECT_EQ(shape_table.rfind("Original Value  Encoded Value\n", 0), 0u) << shape_table;
    EXPECT_LT(shape_table.find(" tri "), shape_table.find(" sq "));
    EXPECT_LT(shape_table.find(" sq "), shape_table.find("circ "));
    // A name in parentheses gets no table. The next two calls list both names plainly but pass a
    // count of zero and a false flag, and either one is enough for an empty text.
    EXPECT_EQ(reports::encoding_tables_text(state, true, 2, {"(shape)", "tone"}).find("shape"), std::string::npos);
    EXPECT_EQ(reports::encoding_tables_text(state, true, 0, {"shape", "tone"}), "");
    EXPECT_EQ(reports::encoding_tables_text(state, false, 2, {"shape", "tone"}), "");
}

}  // namespace
