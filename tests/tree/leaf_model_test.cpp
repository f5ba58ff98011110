// The leaf linear model: the estimator each case builds, the selection, truncation and clipping that
// follow its estimate, the unscaled coefficients, and the top-correlated feature.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "korva_free/adaptive_net_cv.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/sarvo.hpp"
#include "korva_free/warnings.hpp"
#include "leaf_data.hpp"
#include "model/scaling.hpp"
#include "model/shared_routines.hpp"
#include "tree/leaf_model.hpp"

namespace {

using namespace korva_free;
using namespace korva_free::tree;

// The fits and the expected bounds must use the same candidate list, because t* is chosen from it
// and the results are compared exactly.
const std::vector<double> kStandardList = default_trunc_list(false);

struct Problem {
    Eigen::MatrixXd X;
    Eigen::VectorXd Y;
    LeafSigmas sigmas;
};

Problem problem(Eigen::Index n, Eigen::Index p, double noise = 0.1, unsigned seed = 11) {
    const Eigen::MatrixXd ds = korva_test::linear_leaf(n, p, noise, seed);
    Problem pr{.X = ds.leftCols(p), .Y = ds.col(p), .sigmas = {}};
    // The sigmas have to come from this very target: the leaf bounds extend its minimum and
    // maximum by multiples of them.
    pr.sigmas = get_leaf_sigmas(pr.Y);
    return pr;
}

// The estimate the leaf model must reproduce: the estimator fitted directly.
struct DirectFit {
    double intercept;
    Eigen::VectorXd coef;
    std::optional<double> theta;
};
// Fits the estimator with the options the leaf model is expected to pass on. The standard-error
// multiplier is a separate argument because the leaf model varies it with the row count; the
// tolerance must match too, since the coefficients are compared bit for bit.
DirectFit sarvo_direct(const LeafModelSettings& s, const Problem& pr, Number se, double tol) {
    Sarvo m({.l1_ratio = s.l1_ratio, .relax = s.relax, .n_alphas = s.n_alphas, .cv_n_folds = s.n_foldsEN,
             .se_mult = se, .tol = tol, .TS = s.TS});
    m.fit(pr.X, pr.Y);
    return {*m.intercept_, *m.coef_, m.theta_star_};
}

// Selection, truncation and clipping follow from the estimate by the bounds rules.
void expect_truncated_consistently(const LeafModelSettings& s, const Problem& pr, const LeafFit& fit) {
    // Rebuilds all that follows the estimate from leaf_betas alone, in the order the leaf model
    // needs: raw predictions, selection, truncation constant, bounds, clipping, SSE. The intercept
    // is entry 0 and the slopes follow it.
    const Eigen::Index p = pr.X.cols();
    const Eigen::VectorXd slopes = fit.leaf_betas.tail(p);
    Eigen::VectorXd Y_hat = pr.X * slopes;
    Y_hat.array() += fit.leaf_betas[0];
    // cols_ix counts slopes from 0, while non_zero_betas_ix counts positions in the full vector
    // and includes the intercept. Slopes 0 and 2 therefore give {0, 2} and {0, 1, 3}.
    EXPECT_EQ(fit.cols_ix, selected_slopes(slopes));
    ASSERT_EQ(fit.non_zero_betas_ix.size(), fit.cols_ix.size() + 1);
    EXPECT_EQ(fit.non_zero_betas_ix[0], 0);
    for (std::size_t k = 0; k < fit.cols_ix.size(); ++k) EXPECT_EQ(fit.non_zero_betas_ix[k + 1], fit.cols_ix[k] + 1);
    // The constant is chosen from the unclipped predictions. leaf_bounds may still replace it when
    // the bounds cross, which is why the stored value is compared with b.t_star and not with t.
    const double t = truncation_constant(s.truncation, kStandardList, fit.cols_ix.size(), pr.sigmas, pr.Y, Y_hat);
    const LeafBounds b = leaf_bounds(t, kStandardList, pr.sigmas, s.truncation.y_LB, s.truncation.y_UB);
    EXPECT_EQ(fit.t_star, b.t_star);
    EXPECT_EQ(fit.leaf_yLB, b.yLB);
    EXPECT_EQ(fit.leaf_yUB, b.yUB);
    // The stored bounds and the clipping bounds can differ: global truncation narrows the latter
    // to the training range. Clipping must precede the SSE, which measures the clipped
    // predictions.
    clip_in_place(Y_hat, effective_bounds(s.truncation, b.yLB, b.yUB));
    EXPECT_EQ(fit.Y_hat_star, Y_hat);
    EXPECT_EQ(fit.leaf_SSE, model::SSE(pr.Y, Y_hat));
}

TEST(LeafModel, TinyNodeIsItsMean) {
    const Problem pr = problem(2, 3);
    // Two rows are too few for a regression, so the mean becomes the intercept and the slopes stay
    // in the vector as exact zeros.
    const LeafFit fit = fit_leaf_model({}, kStandardList, pr.X, pr.Y, pr.sigmas, std::nullopt, std::nullopt, 1e-4);
    EXPECT_EQ(fit.leaf_betas[0], (pr.Y[0] + pr.Y[1]) / 2);
    EXPECT_TRUE(fit.leaf_betas.tail(3).isZero(0));
    EXPECT_TRUE(fit.cols_ix.empty());
    // The intercept's position is listed even when no slope is selected.
    EXPECT_EQ(fit.non_zero_betas_ix, std::vector<int>{0});
    EXPECT_TRUE(fit.keepEN);
    // Fewer rows than min_samples_trunc.
    EXPECT_EQ(fit.t_star, 999.0);
    // Without a scaler there is nothing to undo, so both coefficient vectors agree.
    EXPECT_EQ(fit.leaf_betas_orig, fit.leaf_betas);
}

TEST(LeafModel, SarvoCasesFollowTheRowCount) {
    SilenceWarnings quiet({WarningCategory::Convergence});
    struct Case {
        const char* name;
        Eigen::Index n;
        bool relax;
        Number expected_se;
    };
    // The multiplier is 0 at eight rows and seEN, here 1, from the ten-row case on. It goes into
    // the direct fit, so a leaf model that switched at the wrong size would differ in its
    // coefficients.
    const Case cases[] = {{"few rows: no standard-error rule", 8, true, 0},
                          {"ten rows: seEN", 10, true, 1},
                          {"elastic net without relaxation", 40, false, 1},
                          {"relaxed lasso", 60, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LeafModelSettings s{.relax = c.relax};
        const Problem pr = problem(c.n, 3);
        const LeafFit fit = fit_leaf_model(s, kStandardList, pr.X, pr.Y, pr.sigmas, std::nullopt, std::nullopt, 1e-4);
        const DirectFit direct = sarvo_direct(s, pr, c.expected_se, 1e-4);
        EXPECT_EQ(fit.leaf_betas[0], direct.intercept);
        EXPECT_EQ(fit.leaf_betas.tail(3), direct.coef);
        // Without relaxation there is no factor and the estimate stands.
        EXPECT_EQ(fit.keepEN, !direct.theta || *direct.theta >= 0.1);
        // With a relaxation factor, keepEN depends on it: 0.1 or more keeps the estimate, while
        // 0.05 would clear the flag and open the leaf to pruning. The plain elastic net has no
        // factor, so the flag must be set.
        if (!c.relax) {
            EXPECT_TRUE(fit.keepEN);
        }
        expect_truncated_consistently(s, pr, fit);
    }
}

TEST(LeafModel, AdaptiveNetKeepsItsEstimate) {
    SilenceWarnings quiet({WarningCategory::Convergence});
    const LeafModelSettings s{.model_in_leaves = model::LeafEstimator::adaptive_net, .gamma = Number(1)};
    const Problem pr = problem(40, 3);
    const LeafFit fit = fit_leaf_model(s, kStandardList, pr.X, pr.Y, pr.sigmas, std::nullopt, std::nullopt, 1e-4);
    // The reference takes n_alphas as its alphas option and the same gamma, folds and tolerance.
    // There is no standard-error multiplier to pass, unlike in the direct Sarvo fit.
    AdaptiveNetCV direct({.l1_ratio = s.l1_ratio, .gamma = Number(1), .alphas = s.n_alphas,
                          .cv_n_folds = s.n_foldsEN, .tol = 1e-4});
    direct.fit(pr.X, pr.Y);
    EXPECT_EQ(fit.leaf_betas[0], *direct.intercept_);
    EXPECT_EQ(fit.leaf_betas.tail(3), *direct.coef_);
    // This estimate keeps the flag that holds off pruning.
    EXPECT_TRUE(fit.keepEN);
    expect_truncated_consistently(s, pr, fit);
}

TEST(LeafModel, UnscalesThroughTheLeafScalerColumns) {
    SilenceWarnings quiet({WarningCategory::Convergence});
    const Problem raw = problem(40, 4);
    // The scaler is fitted on all four raw columns although the model sees three of them. nc links
    // the two: slope 1 belongs to scaler column 2, so using the slope's own position would undo
    // the scaling with the wrong column.
    const Scaler scaler = fit_scaler(ScalerKind::robust, raw.X);
    const std::vector<int> nc{0, 2, 3};
    Problem pr = raw;
    pr.X = scaler.transform(raw.X)(Eigen::all, nc);
    const LeafFit fit = fit_leaf_model({}, kStandardList, pr.X, pr.Y, pr.sigmas, scaler, nc, 1e-4);
    EXPECT_EQ(fit.leaf_betas_orig, model::unscale_betas(fit.leaf_betas[0], fit.leaf_betas.tail(3), 3, scaler, nc));
    // The unscaled model predicts what the scaled one does, on the raw columns.
    const Eigen::VectorXd scaled_pred = (pr.X * fit.leaf_betas.tail(3)).array() + fit.leaf_betas[0];
    const Eigen::VectorXd raw_pred = (raw.X(Eigen::all, nc) * fit.leaf_betas_orig.tail(3)).array() + fit.leaf_betas_orig[0];
    // The two predictions take different arithmetic routes, so they agree up to rounding and not
    // bit for bit.
    EXPECT_LT((scaled_pred - raw_pred).cwiseAbs().maxCoeff(), 1e-12);
}

TEST(LeafModel, GlobalTruncationClipsToTheTrainingRangeOnly) {
    SilenceWarnings quiet({WarningCategory::Convergence});
    const Problem pr = problem(60, 2, 0.5);
    LeafModelSettings s{};
    s.truncation.truncGlobal = true;
    // The training range is set 0.5 inside the node's own range on both sides, so that the global
    // clip has values to cut. A range covering the whole node would leave the test without effect.
    s.truncation.YLB_root0 = pr.sigmas.Ymin + 0.5;
    s.truncation.YUB_root0 = pr.sigmas.Ymax - 0.5;
    const LeafFit fit = fit_leaf_model(s, kStandardList, pr.X, pr.Y, pr.sigmas, std::nullopt, std::nullopt, 1e-4);
    EXPECT_GE(fit.Y_hat_star.minCoeff(), s.truncation.YLB_root0);
    EXPECT_LE(fit.Y_hat_star.maxCoeff(), s.truncation.YUB_root0);
    EXPECT_LT(fit.leaf_yLB, s.truncation.YLB_root0);  // the stored bounds ignore the training range
    EXPECT_GT(fit.leaf_yUB, s.truncation.YUB_root0);
    expect_truncated_consistently(s, pr, fit);
}

TEST(LeafModel, CrossValidationFormGivesTheSameCoefficientsAndBounds) {
    SilenceWarnings quiet({WarningCategory::Convergence});
    const Problem pr = problem(30, 3);
    const LeafFit full = fit_leaf_model({}, kStandardList, pr.X, pr.Y, pr.sigmas, std::nullopt, std::nullopt, 1e-3);
    // The fold form takes no scaler and returns the part needed to predict unseen rows:
    // coefficients and bounds. Both forms get the same tolerance, so equality can be exact.
    const LeafFitCV cv = fit_leaf_model_cv({}, kStandardList, pr.X, pr.Y, pr.sigmas, 1e-3);
    EXPECT_EQ(cv.leaf_betas, full.leaf_betas);
    EXPECT_EQ(cv.leaf_yLB, full.leaf_yLB);
    EXPECT_EQ(cv.leaf_yUB, full.leaf_yUB);
    // A target of 29 values for 30 rows is rejected.
    EXPECT_THROW(fit_leaf_model_cv({}, kStandardList, pr.X, pr.Y.head(29), pr.sigmas, 1e-3), ValueError);
}

TEST(TopCorFeat, StrongestSignedCorrelationWins) {
    Eigen::MatrixXd ds(5, 4);
    ds << 1, 3, 5, 1.0,  //
        1, 1, 4, 2.0,    //
        1, 2, 3, 3.0,    //
        1, 5, 2, 4.0,    //
        1, 4, 1, 5.0;
    // The constant column counts as 0, "mixed" correlates at 6 / 10 = 0.6 and "down" at -1.
    // Strength is compared by absolute value, but the returned correlation keeps its sign.
    const TopCorFeat top = get_topcorfeat(ds, {"const", "mixed", "down"});
    EXPECT_EQ(top.topfeat, "down");
    EXPECT_NEAR(top.topcor, -1.0, 1e-15);

    // A constant column counts as 0 and loses to any correlation; equal strengths: the first wins.
    Eigen::MatrixXd tie(4, 3);
    tie << 7, 1, 1,  //
        7, 2, 2,     //
        7, 3, 3,     //
        7, 4, 4;
    EXPECT_EQ(get_topcorfeat(tie, {"c", "x"}).topfeat, "x");
    Eigen::MatrixXd twins(4, 3);
    twins << 1, -1, 1, 2, -2, 2, 3, -3, 3, 4, -4, 4;
    // The correlations are 1 and -1, equally strong, so replacing the leader on a tie would name
    // "down".
    const TopCorFeat first = get_topcorfeat(twins, {"up", "down"});
    EXPECT_EQ(first.topfeat, "up");
    EXPECT_NEAR(first.topcor, 1.0, 1e-15);
    // A constant target: every correlation is undefined, the first predictor is named with 0.
    const Eigen::MatrixXd flat = Eigen::MatrixXd::Ones(4, 3);
    EXPECT_EQ(get_topcorfeat(flat, {"a", "b"}).topfeat, "a");
    EXPECT_EQ(get_topcorfeat(flat, {"a", "b"}).topcor, 0.0);

    // The names must match the predictors, here three against two.
    EXPECT_THROW(get_topcorfeat(ds, {"a", "b"}), ValueError);
    // A matrix holding just the target offers no predictor to name.
    EXPECT_THROW(get_topcorfeat(Eigen::MatrixXd::Ones(3, 1), {}), ValueError);
}

}  // namespace
