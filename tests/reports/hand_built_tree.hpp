/*
 * Makes a small training table from formulas, target-encodes it, and assembles a fitted state
 * around three fixed splits and four solved leaves, without calling fit. The constructor's order
 * matters: the encoder is fitted before the root threshold is read from it, the imputation
 * statistics are in the state before a leaf is solved, and a node's rows are routed before its
 * children are built. The helpers read the struct's own matrix, target and state, so a test can
 * also call them later to build another leaf. No random numbers are used, so the data is the same
 * on each run.
 */
#pragma once
// A depth-2 model built by hand, as `fit` would leave it: 30 training rows of a numeric predictor
// with missing values ("age"), a categorical one with a missing category ("color") and a numeric
// one ("income"); a root split on color, an age split with missing values going left (≤*) and a
// missing-versus-present age split; four leaves with least-squares models (node 6 a constant).
#include <Eigen/QR>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "model/imputation.hpp"
#include "report_support.hpp"

namespace korva_test {

struct HandBuiltTree {
    korva_free::KORVASettings settings = default_settings();
    korva_free::KORVAState state;
    Eigen::MatrixXd X_encoded;
    Eigen::VectorXd y;

    HandBuiltTree() {
        using namespace korva_free;
        const int n = 30;
        const char* colors[] = {"red", "green", "blue", "black", "white"};
        const double level[] = {2.0, 4.0, 6.0, 8.0, 10.0};
        std::vector<double> age, income;
        std::vector<TextCell> color;
        y.resize(n);
        for (int i = 0; i < n; ++i) {
            // Four ages are missing, and df_NAs below states that count by hand; changing these
            // rows means changing it too.
            const bool age_missing = i == 4 || i == 13 || i == 22 || i == 29;
            const bool color_missing = i == 9 || i == 27;
            // Present ages are whole numbers from 20 to 64. Since 7 and 45 share no factor, no age
            // repeats within 30 rows; row 7, for example, gets 20 + 49 % 45 = 24.
            age.push_back(age_missing ? std::numeric_limits<double>::quiet_NaN() : 20.0 + (i * 7) % 45);
            income.push_back(1000.0 + 37.0 * i + 250.0 * ((i * 3) % 4));
            // A missing category is stored as the text "NaN", not as an empty cell, which is why
            // df_NAs counts zero for color.
            color.emplace_back(color_missing ? std::string("NaN") : std::string(colors[i % 5]));
            // The target needs a finite age even where the predictor is missing, since a NaN here
            // would spread into y and the fits.
            const double a = age_missing ? 40.0 : age.back();
            // The sine term stands in for noise, repeatable yet not linear in the predictors. Row
            // 0 has none of it: 2.0 + 0.08 × 20 + 0.002 × 1000 = 5.6.
            y(i) = (color_missing ? 9.0 : level[i % 5]) + 0.08 * a + 0.002 * income.back() + 0.6 * std::sin(1.7 * i);
        }
        const Table X({Column::real("age", age), Column::text("color", color), Column::real("income", income)});
        TargetEncoderWrapper encoder({"color"});
        encoder.fit(X, y);
        X_encoded = encoder.transform(X).to_matrix();

        settings.max_depth = 2;
        settings.scaling = "none";
        settings.n_folds = 5;
        state.colnamesX = std::vector<std::string>{"age", "color", "income"};
        // Together with non_categ_cols this splits the three columns without overlap; the indices
        // refer to the order in colnamesX.
        state.catvar = std::vector<int>{1};
        state.non_categ_cols = {0, 2};
        state.df_NAs = Table({Column::integer("NAs", {4, 0, 0})});
        // leaf() hands the state to model::fill_NAs, so the column medians are set before the
        // first leaf is built.
        state.stat_vals = model::get_col_stat(X_encoded, state.catvar, "median");
        state.fitted_encoder = encoder;
        state.p_root = 3;
        state.n_root = n;

        // Root: color at the midpoint between the encodings of green and blue.
        const Table& mapping = encoder.encoding_table("color");
        // Taking the midpoint from the fitted encodings keeps the split between the two colours
        // even if the encoder's numbers change.
        const double green = encoding_of(mapping, "green"), blue = encoding_of(mapping, "blue");
        std::vector<Eigen::Index> all(n);
        for (int i = 0; i < n; ++i) all[static_cast<std::size_t>(i)] = i;
        // The arguments are id, split type, feature index, threshold and depth. Ids run depth
        // first: 2 to 4 under the left child, 5 to 7 under the right.
        auto root = split_node(1, 2, 1, (green + blue) / 2, 0);
        const auto [rows_2, rows_5] = route(*root, all);
        // Ages are whole numbers, so none can tie with 40.5.
        root->left = split_node(2, 3, 0, 40.5, 1);
        // For type 1, route() looks at missingness alone, so this threshold has no effect on where
        // rows go.
        root->right = split_node(5, 1, 0, kMissingSplitThreshold, 1);
        const auto [rows_3, rows_4] = route(*root->left, rows_2);
        const auto [rows_6, rows_7] = route(*root->right, rows_5);
        // The index lists set the leaf models: age; age and income; a constant; and all three
        // columns. Node 6 gets the constant because the missing-age side has no age to fit.
        root->left->left = leaf(3, rows_3, {0}, false);
        root->left->right = leaf(4, rows_4, {0, 2}, false);
        root->right->left = leaf(6, rows_6, {}, false);
        root->right->right = leaf(7, rows_7, {0, 1, 2}, true);
        state.root = std::move(root);
        state.leafIDs = {3, 4, 6, 7};
        state.tree_depth = 2;

        std::vector<std::int64_t> leaf_of(n, 0);
        // The splits send each row to exactly one leaf, so each initial 0 is overwritten.
        for (const auto& [id, rows] : {std::pair{3, rows_3}, {4, rows_4}, {6, rows_6}, {7, rows_7}})
            for (const Eigen::Index r : rows) leaf_of[static_cast<std::size_t>(r)] = id;
        state.df_Leaf_X_train_original_Y_Yhat =
            Table({Column::integer("Node_ID", leaf_of), Column::real("age", age), Column::text("color", color),
                   Column::real("income", income), Column::real("y", y), Column::real("y_hat", Eigen::VectorXd(y))});
    }

    // Linear search for the category text. An unknown category throws, so a misspelled name stops
    // construction instead of giving a wrong threshold.
    static double encoding_of(const korva_free::Table& mapping, const std::string& category) {
        for (std::size_t r = 0; r < mapping.n_rows(); ++r)
            if (mapping.column("Original Value").text(r) == category) return mapping.column("Encoded Value").number(r);
        throw std::runtime_error("no category " + category);
    }

    // Leaves both children null; the caller links them once the rows have been routed.
    static std::unique_ptr<korva_free::Node> split_node(int id, int type, int feature, double threshold, int depth) {
        auto node = std::make_unique<korva_free::Node>();
        node->node_id = id;
        node->split_type = type;
        node->feature_index = feature;
        node->threshold = threshold;
        node->d = depth;
        return node;
    }

    // The rows that go left and right at a split: type 1 missing left; 2 ≤ left, missing right;
    // 3 ≤ or missing left.
    std::pair<std::vector<Eigen::Index>, std::vector<Eigen::Index>> route(const korva_free::Node& node,
                                                                         const std::vector<Eigen::Index>& rows) const {
        std::pair<std::vector<Eigen::Index>, std::vector<Eigen::Index>> out;
        for (const Eigen::Index r : rows) {
            const double v = X_encoded(r, *node.feature_index);
            // A comparison with NaN is false, so type 2 sends missing values right without a
            // separate test, while type 3 has to add one to send them left.
            const bool left = *node.split_type == 1 ? std::isnan(v) : (v <= *node.threshold || (*node.split_type == 3 && std::isnan(v)));
            (left ? out.first : out.second).push_back(r);
        }
        return out;
    }

    // A leaf with the least-squares model of its filled rows on `nc_ix` (the mean when empty).
    std::unique_ptr<korva_free::Node> leaf(int id, const std::vector<Eigen::Index>& rows, std::vector<int> nc_ix,
                                           bool keepEN) const {
        using namespace korva_free;
        const auto m = static_cast<Eigen::Index>(rows.size());
        Eigen::MatrixXd X_node(m, X_encoded.cols());
        Eigen::VectorXd y_leaf(m);
        for (Eigen::Index i = 0; i < m; ++i) {
            X_node.row(i) = X_encoded.row(rows[static_cast<std::size_t>(i)]);
            y_leaf(i) = y(rows[static_cast<std::size_t>(i)]);
        }
        // Filling works into a separate matrix: the fit uses the filled values, while the node
        // stores X_node with its gaps.
        const Eigen::MatrixXd filled = model::fill_NAs(state, X_node);
        Eigen::MatrixXd A(m, static_cast<Eigen::Index>(nc_ix.size()) + 1);
        // The column of ones makes betas(0) the intercept and betas(c + 1) the slope of nc_ix[c].
        // With an empty list it is the whole matrix, and the solution is the mean of y_leaf.
        A.col(0).setOnes();
        for (std::size_t c = 0; c < nc_ix.size(); ++c) A.col(static_cast<Eigen::Index>(c) + 1) = filled.col(nc_ix[c]);
        const Eigen::VectorXd betas = A.colPivHouseholderQr().solve(y_leaf);
        const Eigen::VectorXd Y_hat = A * betas;
        auto node = std::make_unique<Node>();
        node->node_id = id;
        node->betas = betas;
        // The models are fitted on unscaled data, so both coefficient vectors are equal until a
        // test changes one.
        node->betas_orig = betas;
        node->p_true = static_cast<int>(nc_ix.size());
        node->SSE = (y_leaf - Y_hat).squaredNorm();
        node->Y_hat = Y_hat;
        node->y_leaf = y_leaf;
        node->ybar = y_leaf.mean();
        node->n = static_cast<int>(m);
        node->row_indices = rows;
        node->X_node = X_node;
        // Moved late because the matrix size, the column loop and p_true above still read the
        // list.
        node->nc_ix = std::move(nc_ix);
        node->keepEN = keepEN;
        return node;
    }
};

}  // namespace korva_test
