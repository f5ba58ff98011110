// The leaf of a grown tree: the node fields for small node matrices (all-constant columns, one row,
// missing values, a constant column, no scaling), pruning outside cross-validation only, R² and the
// F-test p-value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>
#include <variant>

#include "korva_free/errors.hpp"
#include "leaf_data.hpp"
#include "platform/distributions/distributions.hpp"
#include "tree/leaf_model.hpp"
#include "tree/leaf_recipe.hpp"
#include "tree/mdl_pruning.hpp"

namespace {

using namespace korva_free;
using namespace korva_free::tree;

// The tests compare the whole output with this text, its line break included, so an extra or
// repeated note fails too.
constexpr const char* kConstantNote =
    "ℹ️ Note: all columns are constant in this leaf. Only the mean target can be learned.\n";

// Consecutive row numbers of the full data set. A start other than 0 shows that the leaf stores
// the given numbers and not positions within its own matrix.
std::vector<Eigen::Index> rows_from(Eigen::Index first, Eigen::Index n) {
    std::vector<Eigen::Index> rows(static_cast<std::size_t>(n));
    std::iota(rows.begin(), rows.end(), first);
    return rows;
}

// Default settings plus one name per predictor, x0 onwards; build_leaf rejects a count that does
// not fit the matrix.
GrowthSettings settings_for(Eigen::Index p) {
    GrowthSettings s{};
    for (Eigen::Index j = 0; j < p; ++j) s.colnamesX.push_back("x" + std::to_string(j));
    return s;
}

// The SSE of a model that predicts the mean, and so the total against which R² is measured.
double sum_of_squares_about_mean(const Eigen::VectorXd& y) { return (y.array() - y.mean()).square().sum(); }

// A leaf whose regularised fit keeps a slope that pruning then drops (an almost ridge-like penalty
// keeps the weak columns, and the chosen relaxation is a least-squares refit).
Eigen::MatrixXd prunable_leaf() {
    Eigen::MatrixXd ds = korva_test::linear_leaf(30, 3, 0.5, 2);
    ds.col(3) += 0.35 * ds.col(1);
    return ds;
}

TEST(LeafRecipe, PrunesOutsideCrossValidationOnly) {
    const Eigen::MatrixXd ds = prunable_leaf();
    GrowthSettings s = settings_for(3);
    // The low l1_ratio weakens the part of the penalty that sets slopes to zero, leaving weak
    // slopes for pruning to remove.
    s.leaf.l1_ratio = 0.1;
    const Eigen::MatrixXd X = ds.leftCols(3);
    const Eigen::VectorXd Y = ds.col(3);

    // The same steps by hand: robust scaling of all columns, the leaf model, pruning.
    const Scaler scaler = fit_scaler(ScalerKind::robust, X);
    const Eigen::MatrixXd Xs = scaler.transform(X);
    const LeafSigmas sig = get_leaf_sigmas(Y);
    // No column is constant here, so the slope positions and the matrix columns coincide.
    const std::vector<int> nc{0, 1, 2};
    const std::vector<double> list = default_trunc_list(false);
    // The tolerance 1e-4 is what the automatic rule gives at depth 1, the depth passed to
    // build_leaf below. Another value could stop the fit elsewhere and break the exact
    // comparisons.
    const LeafFit fit = fit_leaf_model(s.leaf, list, Xs, Y, sig, scaler, nc, 1e-4);
    // Together with the later check on p_true this guards the data: if the estimate were kept or
    // no slope dropped, a pruned leaf would look the same as an unpruned one.
    ASSERT_FALSE(fit.keepEN);
    const double SST = sum_of_squares_about_mean(Y);
    // Pruning starts from the fit's selection, both coefficient forms, clipped predictions and
    // SSE, and uses the same scaler and column map to return coefficients in the data's units
    // again.
    const MDLPruningResult pruned = MDL_coef_pruning(s.leaf.truncation, fit.cols_ix, fit.leaf_betas,
                                                     fit.leaf_betas_orig, fit.Y_hat_star, fit.leaf_SSE, Xs, Y, list,
                                                     sig, scaler, nc, SST);
    ASSERT_LT(static_cast<std::size_t>(pruned.p_true), fit.cols_ix.size());

    std::ostringstream out;
    const auto leaf = build_leaf(s, ds, rows_from(10, 30), /*in_cv=*/false, /*depth=*/1, /*node_id=*/4, out);
    EXPECT_TRUE(is_terminal(*leaf));
    // The fields that describe the model come from the pruned result, while the selection, t* and
    // the bounds below still come from the fit before it.
    EXPECT_EQ(*leaf->betas, pruned.leaf_betas);
    EXPECT_EQ(*leaf->betas_orig, pruned.leaf_betas_orig);
    EXPECT_EQ(*leaf->p_true, pruned.p_true);
    EXPECT_EQ(*leaf->Y_hat, pruned.leaf_Y_hat);
    EXPECT_EQ(*leaf->SSE, pruned.leaf_SSE);
    EXPECT_EQ(*leaf->sarvo_feats, fit.cols_ix);  // the selection before pruning
    EXPECT_EQ(*leaf->trunc_star, fit.t_star);    // pruning leaves the bounds alone
    EXPECT_EQ(*leaf->yLB, fit.leaf_yLB);
    EXPECT_EQ(*leaf->yUB, fit.leaf_yUB);
    EXPECT_FALSE(leaf->keepEN);

    // The part of the variation the pruned model explains; dividing it by SST gives 1 - SSE / SST.
    const double SSR = SST - pruned.leaf_SSE;
    EXPECT_NEAR(std::get<double>(*leaf->R2), SSR / SST, 1e-12);
    const int k = pruned.p_true;
    // The F statistic has k and 30 - k - 1 degrees of freedom, for example 2 and 27 with two
    // slopes left. k must be the count after pruning, or both mean squares would be wrong.
    const double F = (SSR / k) / (pruned.leaf_SSE / (30.0 - k - 1));
    // The p-value is the upper tail, hence one minus the distribution function.
    EXPECT_NEAR(*leaf->Fpval, 1.0 - distributions::f_cdf(F, k, 30.0 - k - 1), 1e-15);

    EXPECT_EQ(*leaf->n, 30);
    EXPECT_EQ(*leaf->row_indices, rows_from(10, 30));
    EXPECT_EQ(leaf->node_id, 4);
    EXPECT_EQ(*leaf->y_leaf, Y);
    EXPECT_EQ(*leaf->ybar, Y.mean());
    EXPECT_EQ(*leaf->ymin, sig.Ymin);
    EXPECT_EQ(*leaf->ymax, sig.Ymax);
    EXPECT_EQ(*leaf->sigma_yL, sig.sigma_YL);
    EXPECT_EQ(*leaf->sigma_yH, sig.sigma_YH);
    EXPECT_EQ(*leaf->X_node, X);
    EXPECT_EQ(*leaf->X_node_scaled, Xs);
    EXPECT_EQ(leaf->scaler->center, scaler.center);
    EXPECT_EQ(*leaf->nc_ix, nc);
    // The target is built as 2 · x0 plus weaker terms, so x0 correlates most.
    EXPECT_EQ(*leaf->topfeat, "x0");
    // The fields that describe a split or a place in the tree stay empty, although the depth is
    // passed in.
    EXPECT_FALSE(leaf->d || leaf->ds || leaf->threshold || leaf->left);

    // Inside cross-validation the leaf keeps the regularised estimate.
    const auto cv_leaf = build_leaf(s, ds, rows_from(10, 30), /*in_cv=*/true, 1, 4, out);
    // The fold leaf matches the fit before pruning throughout: its coefficients, its count of
    // selected slopes and its SSE.
    EXPECT_EQ(*cv_leaf->betas, fit.leaf_betas);
    EXPECT_EQ(*cv_leaf->p_true, static_cast<int>(fit.cols_ix.size()));
    EXPECT_EQ(*cv_leaf->SSE, fit.leaf_SSE);
}

TEST(LeafRecipe, AllConstantColumnsLearnTheMean) {
    struct Case {
        const char* name;
        Eigen::VectorXd Y;
        bool inCV;
        bool truncGlobal;
        bool expect_note;
        bool expect_dash;
    };
    Eigen::VectorXd varying(5), flat = Eigen::VectorXd::Constant(5, 2.0);
    // The mean is 4 and the squares about it sum to 9 + 0 + 4 + 16 + 1 = 30, so R² is a true 0.
    // The flat target has a sum of 0, which leaves R² undefined and gives the dash.
    varying << 1.0, 4.0, 2.0, 8.0, 5.0;
    const Case cases[] = {{"varying targets", varying, false, false, true, false},
                          {"constant targets", flat, false, false, true, true},
                          {"inside cross-validation", varying, true, false, false, false},
                          {"global truncation", varying, false, true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Eigen::MatrixXd ds(5, 3);
        ds.col(0).setConstant(3.0);
        ds.col(1).setConstant(-1.0);
        ds.col(2) = c.Y;
        GrowthSettings s = settings_for(2);
        s.leaf.truncation.truncGlobal = c.truncGlobal;
        // The root range 1.5 to 7 lies inside the varying targets' 1 to 8, so global truncation
        // moves both bounds. The cap of 7.5 lies between 7 and 8: it decides the upper bound of
        // the varying targets when the root range is not applied.
        s.Ymin_root = 1.5;
        s.Ymax_root = 7.0;
        s.leaf.truncation.y_UB = 7.5;
        std::ostringstream out;
        const auto leaf = build_leaf(s, ds, rows_from(0, 5), c.inCV, 2, 9, out);
        EXPECT_EQ(out.str(), c.expect_note ? kConstantNote : "");

        const double ybar = c.Y.mean();
        // The vector holds the intercept alone, with no zeros for the constant columns.
        EXPECT_EQ(*leaf->betas, Eigen::VectorXd::Constant(1, ybar));
        EXPECT_FALSE(leaf->betas_orig.has_value());
        EXPECT_EQ(*leaf->p_true, 0);
        EXPECT_EQ(*leaf->Fpval, 1.0);
        // This branch uses a fixed t* of 0.1, the factor repeated in the expected bounds below.
        EXPECT_EQ(*leaf->trunc_star, 0.1);
        EXPECT_FALSE(leaf->keepEN);
        EXPECT_TRUE(leaf->sarvo_feats->empty());
        EXPECT_TRUE(leaf->nc_ix->empty());
        EXPECT_EQ(*leaf->Y_hat, Eigen::VectorXd::Constant(5, ybar));
        EXPECT_EQ(*leaf->SSE, sum_of_squares_about_mean(c.Y));
        if (c.expect_dash) {
            EXPECT_EQ(std::get<std::string>(*leaf->R2), "-");
        } else {
            EXPECT_EQ(std::get<double>(*leaf->R2), 0.0);
        }
        const LeafSigmas sig = get_leaf_sigmas(c.Y);
        // The lower and upper sides have their own sigma. The flat target has no spread, so both
        // of its bounds stay at 2.
        double yLB = sig.Ymin - 0.1 * sig.sigma_YL, yUB = sig.Ymax + 0.1 * sig.sigma_YH;
        // The root range tightens the bounds and cannot widen them: the larger lower and the
        // smaller upper value win. The cap of 7.5 is then applied on top.
        if (c.truncGlobal) {
            yLB = std::max(yLB, 1.5);
            yUB = std::min(yUB, 7.0);
        }
        EXPECT_EQ(*leaf->yLB, yLB);
        EXPECT_EQ(*leaf->yUB, std::min(yUB, 7.5));
        // A scaler is stored even though no column varies.
        EXPECT_TRUE(leaf->scaler.has_value());
        // A fold tree's leaf keeps no scaled copy of its rows: nothing explains it.
        if (c.inCV) EXPECT_FALSE(leaf->X_node_scaled.has_value());
        else EXPECT_EQ(leaf->X_node_scaled->rows(), 5);
    }
}

TEST(LeafRecipe, OneRowLeaf) {
    Eigen::MatrixXd ds(1, 3);
    ds << 0.5, 2.0, 7.0;
    std::ostringstream out;
    const auto leaf = build_leaf(settings_for(2), ds, {42}, false, 1, 3, out);
    // One row has no variation about its mean, so R² is undefined and no slope is tested: a dash,
    // and a p-value of 1.
    EXPECT_EQ(std::get<std::string>(*leaf->R2), "-");
    EXPECT_EQ(*leaf->Fpval, 1.0);
    EXPECT_EQ(*leaf->p_true, 0);
    EXPECT_EQ(*leaf->betas, Eigen::Vector3d(7.0, 0.0, 0.0));  // one row: every column counts, the mean model
    // No spread: the bounds cross at t* = 999 and fall back to half the smallest positive candidate.
    EXPECT_EQ(*leaf->trunc_star, 1.5);
    // The sigmas are 0 for a single target, so any multiple of them leaves both bounds at 7.
    EXPECT_EQ(*leaf->yLB, 7.0);
    EXPECT_EQ(*leaf->yUB, 7.0);
    EXPECT_EQ(*leaf->Y_hat, Eigen::VectorXd::Constant(1, 7.0));
}

TEST(LeafRecipe, UnscaledLeavesStoreNoScaler) {
    const Eigen::MatrixXd ds = korva_test::linear_leaf(25, 2);
    struct Case {
        const char* name;
        std::optional<ScalerKind> scaling;
        bool TS, notStationary;
        std::optional<double> expected_trunc;
    };
    // The second case asks for robust scaling and still gets none: being a non-stationary series
    // overrides the option, and t* is 100.
    const Case cases[] = {{"scaling none", std::nullopt, false, false, std::nullopt},
                          {"non-stationary series", ScalerKind::robust, true, true, 100.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrowthSettings s = settings_for(2);
        s.scaling = c.scaling;
        // The series flag lives in the leaf settings and again in the truncation settings. Both
        // are set together so that the fit and its bounds follow the same rule.
        s.leaf.TS = s.leaf.truncation.TS = c.TS;
        s.leaf.truncation.notStationary = c.notStationary;
        std::ostringstream out;
        const auto leaf = build_leaf(s, ds, rows_from(0, 25), false, 0, 1, out);
        EXPECT_FALSE(leaf->scaler.has_value());
        EXPECT_FALSE(leaf->X_node_scaled.has_value());
        // Unscaled: the coefficients in the data's units are the model's own.
        EXPECT_EQ(*leaf->betas_orig, *leaf->betas);
        // The unscaled case without a series chooses t* from its data, so it has no fixed value to
        // compare.
        if (c.expected_trunc) {
            EXPECT_EQ(*leaf->trunc_star, *c.expected_trunc);
        }
    }
}

TEST(LeafRecipe, MissingValuesAreFilledForTheModelOnly) {
    Eigen::MatrixXd ds = korva_test::linear_leaf(24, 3);
    ds(3, 1) = std::numeric_limits<double>::quiet_NaN();
    ds.col(2).setConstant(5.0);  // a constant column: no slope of its own
    GrowthSettings s = settings_for(3);
    // There is one fill value per predictor, the constant column included, so a column number
    // finds its value directly. The missing entry in column 1 gets 0.25.
    s.imputation = {.has_NAs = true, .stat_vals = Eigen::Vector3d(0.0, 0.25, 5.0)};
    std::ostringstream out;
    const auto leaf = build_leaf(s, ds, rows_from(0, 24), false, 3, 1, out);
    // The leaf keeps the raw rows with their gap. The fill goes into the copy used for the model
    // and comes before scaling, so the stored value is the scaled 0.25 and not 0.25 itself.
    EXPECT_TRUE(std::isnan((*leaf->X_node)(3, 1)));
    EXPECT_FALSE(leaf->X_node_scaled->hasNaN());
    const Scaler& scaler = *leaf->scaler;
    EXPECT_DOUBLE_EQ((*leaf->X_node_scaled)(3, 1), (0.25 - scaler.center[1]) / scaler.scale[1]);
    // Column 2 does not vary and is left out, so the slopes belong to columns 0 and 1.
    EXPECT_EQ(*leaf->nc_ix, (std::vector<int>{0, 1}));
    EXPECT_EQ(leaf->betas->size(), 3);  // intercept and one slope per non-constant column
    EXPECT_EQ(leaf->betas_orig->size(), 3);
    EXPECT_EQ(*leaf->topfeat, "x0");
}

TEST(LeafRecipe, RejectsInconsistentInputs) {
    const Eigen::MatrixXd ds = korva_test::linear_leaf(8, 2);
    std::ostringstream out;
    // Seven row numbers cannot describe eight rows; the second call fails for want of predictor
    // names.
    EXPECT_THROW(build_leaf(settings_for(2), ds, rows_from(0, 7), true, 0, 1, out), ValueError);
    EXPECT_THROW(build_leaf(GrowthSettings{}, ds, rows_from(0, 8), true, 0, 1, out), ValueError);  // no column names
}

TEST(LeafTolerance, OptionOrDepth) {
    struct Case {
        // Holds either 'auto' or a number that remembers whether it was written as an integer or a
        // real.
        AutoOr<Number> option;
        int depth;
        double expected;
    };
    // Only a real number is a tolerance: an integer, 1 or 0, takes the depth rule as 'auto' does.
    const Case cases[] = {{auto_value, 0, 1e-05}, {auto_value, 1, 0.0001}, {auto_value, 2, 0.001},
                          {auto_value, 7, 0.001}, {0.02, 0, 0.02},         {0.02, 5, 0.02},
                          {1, 0, 1e-05},          {1, 2, 0.001},           {0, 1, 0.0001},
                          {1.0, 2, 1.0}};
    // The depth rule gives 1e-5 at the root, 1e-4 at depth 1 and 1e-3 from depth 2 on, so depth 7
    // equals depth 2. The type decides as well: at depth 2 the integer 1 gives 0.001, while 1.0 is
    // taken as the tolerance itself.
    for (const Case& c : cases) EXPECT_EQ(leaf_tolerance(c.option, c.depth), c.expected) << c.depth;
}

}  // namespace
