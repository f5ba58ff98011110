// The root-to-leaf path of a profile on hand-built trees: directions and condition texts by split
// type and missing value, categorical conditions, the nodes passed and the end of the walk, and a
// tree that taking a path leaves unmarked.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "explain/root_to_leaf_path.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/node.hpp"
#include "korva_free/table.hpp"
#include "prediction/tree_fixture.hpp"

using namespace korva_free;
using namespace korva_free::explain;
using korva_test::split;

namespace {

// A missing value in this test is a quiet NaN, both in the profiles and in the encoded matrix. NaN
// compares unequal to itself, so the tests compare texts and node ids instead of the value.
const double NA = std::nan("");

// Leaves differ only by id. The value 0.0 is never compared, because the walk is checked through
// node ids.
std::unique_ptr<Node> leaf(int id) { return korva_test::constant_leaf(id, 0.0); }

// Preorder walk: the node, then its left subtree, then its right. The null check ends the
// recursion and also lets a split with one absent child be walked.
void for_each_node(const Node* node, const std::function<void(const Node&)>& f) {
    if (node == nullptr) return;
    f(*node);
    for_each_node(node->left.get(), f);
    for_each_node(node->right.get(), f);
}

// Collects the ids of nodes whose `visited` flag is set, in preorder. An empty result means that
// the tree carries no mark, which the tests require after a path is taken and also after one is
// refused.
std::vector<int> visited_ids(const Node& root) {
    std::vector<int> ids;
    for_each_node(&root, [&](const Node& n) {
        if (n.visited) ids.push_back(n.node_id);
    });
    return ids;
}

// Training predictors: age (numeric) and three categorical columns, encoded as listed. The last
// row has no encodings: its categories are on neither side of a split.
//   color  blue green red red blue green zzz   encoded 1 2 3 3 1 2 NaN
//   letter a    b     c   d   e    a     zzz   encoded 1 2 3 4 5 1 NaN
//   pair   a    b     c   d   a    b     zzz   encoded 1 2 3 4 1 2 NaN
struct Training {
    // A split's feature number is a position in this list, and the columns of both tables below
    // keep the same order.
    std::vector<std::string> colnamesX{"age", "color", "letter", "pair"};
    Table X_train_copy;
    Eigen::MatrixXd X_encoded;
    // Positions in `colnamesX`, so color, letter and pair are categorical and age is not.
    std::optional<std::vector<int>> catvar = std::vector<int>{1, 2, 3};

    Training() {
        X_encoded.resize(7, 4);
        // The comma initializer fills row by row, so each source line is one training row in the
        // order age, color, letter, pair.
        X_encoded << 0, 1, 1, 1,  //
            10, 2, 2, 2,          //
            20, 3, 3, 3,          //
            30, 3, 4, 4,          //
            40, 1, 5, 1,          //
            50, 2, 1, 2,          //
            60, NA, NA, NA;
        // The raw categories stand in the same row order as the codes above. That pairing is what
        // links a code to its name: row 2 holds red and 3. Reordering one table alone would change
        // the expected condition texts.
        X_train_copy = Table({Column::real("age", Eigen::VectorXd(X_encoded.col(0))),
                              Column::text("color", std::vector<std::string>{"blue", "green", "red", "red", "blue",
                                                                             "green", "zzz"}),
                              Column::text("letter", std::vector<std::string>{"a", "b", "c", "d", "e", "a", "zzz"}),
                              Column::text("pair", std::vector<std::string>{"a", "b", "c", "d", "a", "b", "zzz"})});
    }
    // `rnd` is the number of decimals to which a threshold is rounded in a condition text: 3.14159
    // reads 3.14 with the default of 2.
    PathData data(int rnd = 2) const {
        return {.colnamesX = colnamesX, .X_train_copy = X_train_copy, .X_encoded = X_encoded, .catvar = catvar,
                .rnd = rnd};
    }
};

// Each case is a tree with a single split, so the path holds exactly one feature, one direction
// and one condition, and the walk ends in leaf 2 or 3.
TEST(RootToLeafPath, DirectionsAndConditionsOfOneSplit) {
    struct Case {
        const char* what;
        int type;
        int feature;
        double threshold;
        double value;
        const char* direction;
        const char* condition;
        int leaf;  // 2 left, 3 right
    };
    // A categorical condition names the smaller side of the split. With color at 2.5, blue and
    // green (1, 2) lie left and red (3) lies right, so a profile on the left reads "color ≠ red".
    // With pair at 2.5 both sides hold two categories, and the side of the profile is named. A
    // single name is written with = or ≠, several with "in" or "not in".
    const Case cases[] = {
        {"missing at a missing-vs-present split", 1, 0, kMissingSplitThreshold, NA, "NA", "age = NA", 2},
        {"present at a missing-vs-present split", 1, 0, kMissingSplitThreshold, 5.0, "NA", "age ≠ NA", 3},
        {"missing at type 2 goes right", 2, 0, 40.5, NA, "NA>", "age missing or > 40.5", 3},
        {"missing at type 3 goes left", 3, 0, 40.5, NA, "NA≤", "age missing or ≤ 40.5", 2},
        {"missing at a categorical type 2", 2, 1, 1.5, NA, "NA>", "color missing or > 1.5", 3},
        {"at or below, rounded half to even", 2, 0, 3.14159, 3.14159, "≤", "age ≤ 3.14", 2},
        {"above", 3, 0, 3.14159, 4.0, ">", "age > 3.14", 3},
        {"a whole threshold keeps its point", 2, 0, 3.0, 1.0, "≤", "age ≤ 3.0", 2},
        {"a threshold that rounds to zero", 2, 0, 0.0000123, 1.0, ">", "age > 0.0", 3},
        {"categorical, one against two", 2, 1, 1.5, 1.0, "≤", "color = blue", 2},
        {"categorical, two against one", 2, 1, 2.5, 1.0, "≤", "color ≠ red", 2},
        {"categorical, the profile's side above", 3, 1, 1.5, 3.0, ">", "color ≠ blue", 3},
        {"categorical, a tie names the profile's side", 2, 3, 2.5, 1.0, "≤", "pair in {a, b}", 2},
        {"categorical, a tie above", 2, 3, 2.5, 4.0, ">", "pair in {c, d}", 3},
        {"categorical, three against two", 2, 2, 3.5, 1.0, "≤", "letter not in {d, e}", 2},
    };
    const Training training;
    for (const Case& c : cases) {
        auto root = split(1, c.type, c.feature, c.threshold, leaf(2), leaf(3));
        // The other columns stay 0, so only the column of the split carries the value under test.
        Eigen::VectorXd x = Eigen::VectorXd::Zero(4);
        x(c.feature) = c.value;
        const RootToLeafPath path = get_root_to_leaf_path(*root, x, training.data());
        EXPECT_EQ(std::vector<int>{c.feature}, path.feat_ix_in_path) << c.what;
        EXPECT_EQ(std::vector<std::string>{c.direction}, path.direction_list) << c.what;
        EXPECT_EQ(std::vector<std::string>{c.condition}, path.printout_list) << c.what;
        EXPECT_EQ((std::vector<int>{1, c.leaf}), path.node_ids) << c.what;
        EXPECT_EQ(c.leaf, path.end->node_id) << c.what;
        EXPECT_TRUE(visited_ids(*root).empty()) << c.what;
    }
}

// The split and the value are those of the case "one against two" above, which reads "color =
// blue". With `catvar` unset the same column is treated as numeric and the threshold is printed.
TEST(RootToLeafPath, CategoriesNeedACategoricalColumn) {
    Training training;
    training.catvar.reset();
    auto root = split(1, 2, 1, 1.5, leaf(2), leaf(3));
    const RootToLeafPath path = get_root_to_leaf_path(*root, Eigen::Vector4d(0.0, 1.0, 1.0, 1.0), training.data());
    EXPECT_EQ(std::vector<std::string>{"color ≤ 1.5"}, path.printout_list);
}

// 1: age ≤ 40 → 2: color ≤ 2.5 (3: leaf, 4: leaf); 1 → 5: leaf.
std::unique_ptr<Node> two_level_tree() {
    return split(1, 2, 0, 40.0, split(2, 3, 1, 2.5, leaf(3), leaf(4)), leaf(5));
}

// The walk goes 30 ≤ 40 to node 2, then 3 > 2.5 to leaf 4. Red is the only category coded above
// 2.5, hence "color = red". The profile has two values although training has four columns: the
// tree splits on the first two alone.
TEST(RootToLeafPath, NamesEveryNodePassedAndLeavesTheTreeUnmarked) {
    const Training training;
    auto root = two_level_tree();
    const Eigen::Vector2d x(30.0, 3.0);
    const RootToLeafPath path = get_root_to_leaf_path(*root, x, training.data(1));
    EXPECT_EQ((std::vector<int>{0, 1}), path.feat_ix_in_path);
    EXPECT_EQ((std::vector<std::string>{"≤", ">"}), path.direction_list);
    EXPECT_EQ((std::vector<std::string>{"age ≤ 40.0", "color = red"}), path.printout_list);
    EXPECT_EQ((std::vector<int>{1, 2, 4}), path.node_ids);
    EXPECT_EQ(4, path.end->node_id);

    // A second profile's path is its own.
    const RootToLeafPath other = get_root_to_leaf_path(*root, Eigen::Vector2d(50.0, 1.0), training.data());
    // 50 > 40 leads straight to leaf 5, so neither node 2 nor a color condition appears, and
    // nothing of the first path is carried over.
    EXPECT_EQ((std::vector<int>{1, 5}), other.node_ids);
    EXPECT_EQ(5, other.end->node_id);
    EXPECT_TRUE(visited_ids(*root).empty());
}

TEST(RootToLeafPath, ARootWithoutThresholdGivesAnEmptyPathEndingAtTheRoot) {
    const Training training;
    auto root = leaf(1);
    const RootToLeafPath path = get_root_to_leaf_path(*root, Eigen::Vector2d(1.0, 1.0), training.data());
    EXPECT_TRUE(path.feat_ix_in_path.empty());
    EXPECT_TRUE(path.direction_list.empty());
    EXPECT_TRUE(path.printout_list.empty());
    EXPECT_EQ(std::vector<int>{1}, path.node_ids);
    // `end` is the address of the node in the caller's tree and not of a copy, so the tree has to
    // outlive the path.
    EXPECT_EQ(root.get(), path.end);
    EXPECT_FALSE(root->visited);
}

// 30 ≤ 40 leads to node 2, and 30 > 20 asks for its right child, which is null. The condition of
// that last split is still recorded, so here there are as many conditions as node ids, whereas a
// walk that reaches a leaf has one id more.
TEST(RootToLeafPath, AnAbsentChildEndsTheWalkOnItsSplit) {
    const Training training;
    auto root = split(1, 2, 0, 40.0, split(2, 2, 0, 20.0, leaf(3), nullptr), leaf(5));
    const Eigen::Vector2d x(30.0, 1.0);
    const RootToLeafPath path = get_root_to_leaf_path(*root, x, training.data());
    EXPECT_EQ((std::vector<std::string>{"age ≤ 40.0", "age > 20.0"}), path.printout_list);
    EXPECT_EQ((std::vector<int>{1, 2}), path.node_ids);
    EXPECT_EQ(2, path.end->node_id);
    EXPECT_TRUE(visited_ids(*root).empty());
}

TEST(RootToLeafPath, ASingleNumberIsTheSplitValueEverywhere) {
    Training training;
    training.colnamesX = {"letter"};
    // Names, raw table, encoded matrix and `catvar` are cut down together, so that position 0
    // means letter in each of them.
    training.X_train_copy = training.X_train_copy.select(std::vector<std::size_t>{2});
    training.X_encoded = Eigen::MatrixXd(training.X_encoded.col(2));
    training.catvar = std::vector<int>{0};
    auto root = split(1, 2, 0, 3.5, split(2, 2, 0, 1.5, leaf(3), leaf(4)), leaf(5));
    const RootToLeafPath path = get_root_to_leaf_path(*root, 2.0, training.data());
    EXPECT_EQ((std::vector<std::string>{"letter not in {d, e}", "letter ≠ a"}), path.printout_list);
    EXPECT_EQ((std::vector<int>{1, 2, 4}), path.node_ids);
    EXPECT_TRUE(visited_ids(*root).empty());
}

// The profile has length 1. The root reads position 0 and sends 30 left, and only then does node 2
// ask for position 1. The error therefore comes in the middle of the walk, and the tree must be
// free of marks even so.
TEST(RootToLeafPath, AProfileWithoutASplitsColumnIsRefusedAndNothingIsMarked) {
    const Training training;
    auto root = two_level_tree();
    // The root's column is there; the second split's is not.
    EXPECT_THROW(get_root_to_leaf_path(*root, Eigen::VectorXd(Eigen::VectorXd::Constant(1, 30.0)), training.data()),
                 ValueError);
    EXPECT_TRUE(visited_ids(*root).empty());
}

}  // namespace
