// The engine's fit and direct importance: names and copies, the permutation modes, the prediction
// wrapper, the scores of a known linear function against numpy, colours, local importance,
// normalisation with its noise floor, and one batch prediction per used feature.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "importance/importance_test_support.hpp"
#include "importance/perturbation_primitives.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/korva_state.hpp"
#include "model/settings.hpp"
#include "prediction/batch_prediction.hpp"
#include "support/random_tree.hpp"

namespace {

using korva_free::FeatureImportance;
using korva_free::Table;
using korva_test::CountedPredictor;
using korva_test::expect_close;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

const Eigen::Vector3d kBeta(3.0, 0.0, -1.0);
Eigen::VectorXd linear(const Eigen::MatrixXd& X) { return X * kBeta; }

TEST(FeatureImportanceFit, NamesCopiesAndBaseline) {
    Eigen::MatrixXd X(5, 3);
    X << 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0, 2, 3, 3, 3;
    FeatureImportance fi;
    EXPECT_EQ(fi.corr_tol_, 0.0);
    EXPECT_EQ(fi.seed, 123);
    fi.fit(linear, X, std::nullopt);
    EXPECT_EQ(fi.feature_names_, (std::vector<std::string>{"x0", "x1", "x2"}));
    EXPECT_EQ(fi.feature_names_used_, fi.feature_names_);
    EXPECT_EQ(fi.mask_used_, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(fi.X_full_, X);
    EXPECT_EQ(fi.Z_, X);
    EXPECT_EQ(fi.y_pred_orig_, linear(X));
    EXPECT_FALSE(fi.perm_optimal_.has_value());
    EXPECT_EQ(fi.scores_direct_.size(), 3);
    EXPECT_FALSE(fi.local_importance_matrix.has_value());
    EXPECT_FALSE(fi.standardized);

    const Table named = Table::from_matrix(X, {"a", "b", "c"});
    fi.fit(linear, named, Eigen::VectorXd::Zero(5), {.perm_optimal = false});
    EXPECT_EQ(fi.feature_names_, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(*fi.perm_optimal_, (std::vector<Eigen::Index>{3, 4, 0, 1, 2}));
}

TEST(FeatureImportanceFit, MultiOutputPredictionsUseTheTargetClassColumn) {
    const korva_free::MultiOutputPredictFunction proba{[](const Eigen::MatrixXd& X) {
        Eigen::MatrixXd out(X.rows(), 2);
        out.col(0) = X.col(0);
        out.col(1) = 10.0 * X.col(1);
        return out;
    }};
    const Eigen::MatrixXd X = Eigen::MatrixXd::Random(6, 2);
    FeatureImportance fi;
    fi.fit(proba, X, std::nullopt);
    EXPECT_EQ(fi.y_pred_orig_, 10.0 * X.col(1));
    fi.target_class_index = 0;  // read at every call of the wrapper
    EXPECT_EQ(fi.predict_fn_(X), X.col(0));
    FeatureImportance first({.target_class_index = 0});
    first.fit(proba, X, std::nullopt, {.prescreen = true});
    EXPECT_EQ(first.y_pred_orig_, X.col(0));
    EXPECT_EQ(first.mask_used_, (std::vector<bool>{true, true}));  // the prescreen sees both outputs
    first.target_class_index = 2;
    EXPECT_THROW(first.predict_fn_(X), korva_free::ValueError);
}

// The permuted column of each mode, as the loop builds it.
Eigen::VectorXd permuted(const Eigen::VectorXd& col, bool rotate) {
    if (rotate) return col(korva_free::importance::half_length_rotation(col.size()));
    return korva_free::importance::cyclic_permutation_column(col);
}

TEST(DirectImportance, LinearFunctionScoresAndColoursMatchTheReference) {
    const auto fx = korva_test::importance_fixture("linear.txt");
    const Eigen::MatrixXd X = fx.matrix("X");
    for (const bool rotate : {false, true}) {
        const std::string mode = rotate ? "rotation" : "cyclic";
        FeatureImportance fi;
        fi.fit(linear, X, std::nullopt, {.perm_optimal = !rotate});
        for (const std::string metric : {"mae", "mse", "rmse"}) {
            const std::string key = mode + "_" + metric;
            fi.direct_importance({.metric = metric, .normalize = false});
            expect_close(fx.vector(key + "_raw"), fi.scores_direct_, 1e-12, key + " raw");
            expect_close(fx.vector(key + "_colors"), *fi.colors_toPlot, 1e-12, key + " colours");
            expect_close(fx.matrix(key + "_local"), *fi.local_importance_matrix, 1e-12, key + " local");
            EXPECT_EQ(fi.scores_direct_(1), 0.0) << key;  // the ignored feature scores exactly 0
            EXPECT_EQ(*fi.directions, Eigen::Vector3d(1.0, 0.0, -1.0)) << key;
        }
        // MAE is the mean absolute shift of each feature's term.
        fi.direct_importance({.normalize = false});
        for (Eigen::Index j = 0; j < 3; ++j) {
            const Eigen::VectorXd shift = kBeta(j) * (permuted(X.col(j), rotate) - X.col(j));
            EXPECT_NEAR(fi.scores_direct_(j), shift.cwiseAbs().mean(), 1e-12) << mode << " feature " << j;
        }
    }
}

TEST(DirectImportance, OneBatchPredictionPerUsedFeature) {
    CountedPredictor counted(linear);
    const Eigen::MatrixXd X = Eigen::MatrixXd::Random(50, 3);
    FeatureImportance fi;
    fi.fit(counted.fn(), X, std::nullopt);
    EXPECT_EQ(counted.calls, 1);  // the baseline
    fi.direct_importance();
    EXPECT_EQ(counted.calls, 4);
    fi.fit(counted.fn(), X, std::nullopt, {.prescreen = true});
    EXPECT_EQ(counted.calls, 4 + 3 + 2);  // prescreen baseline, one per feature, then the baseline
    EXPECT_EQ(fi.mask_used_, (std::vector<bool>{true, false, true}));
    fi.direct_importance();
    EXPECT_EQ(counted.calls, 9 + 2);  // the dropped feature is not perturbed
}

TEST(DirectImportance, DroppedFeaturesScoreZeroAtTheirOwnPositions) {
    const Eigen::MatrixXd X = Eigen::MatrixXd::Random(40, 3);
    const auto reads_last_two = [](const Eigen::MatrixXd& M) -> Eigen::VectorXd { return M.col(1) - 2.0 * M.col(2); };
    FeatureImportance fi;
    fi.fit(reads_last_two, X, std::nullopt, {.prescreen = true});
    const Eigen::VectorXd shares = fi.direct_importance();
    ASSERT_EQ(shares.size(), 3);
    EXPECT_EQ(shares(0), 0.0);
    EXPECT_NEAR(shares.sum(), 1.0, 1e-15);
    ASSERT_EQ(fi.scores_direct_.size(), 2);
    EXPECT_EQ(fi.feature_names_used_, (std::vector<std::string>{"x1", "x2"}));
    // Used feature 0 is full-table column 1: its shift and colour come from that column.
    EXPECT_NEAR(fi.scores_direct_(0), (permuted(X.col(1), false) - X.col(1)).cwiseAbs().mean(), 1e-12);
    EXPECT_GT((*fi.colors_toPlot)(0), 0.0);
    EXPECT_LT((*fi.colors_toPlot)(1), 0.0);
    EXPECT_EQ(fi.local_importance_matrix->cols(), 2);
}

TEST(DirectImportance, NormalisationAndNoiseFloor) {
    struct Case {
        const char* name;
        Eigen::Vector3d weights;  // f = X·weights on columns permuted into known shifts
        double tol;
        bool normalize;
        Eigen::Vector3d expected;
    };
    // Columns whose rank-cyclic shifts have mean absolute value 1: [0, 1] patterns.
    Eigen::MatrixXd X(2, 3);
    X << 0, 0, 0, 1, 1, 1;
    const Case cases[] = {
        {"shares", {6, 3, 1}, 1e-16, true, {0.6, 0.3, 0.1}},
        {"floor_renormalises", {6, 3, 1}, 0.2, true, {2.0 / 3.0, 1.0 / 3.0, 0.0}},
        {"one_positive_score_gets_one", {0, 5, 0}, 1e-16, true, {0, 1, 0}},
        {"all_zero_unnormalised", {0, 0, 0}, 1e-16, true, {0, 0, 0}},
        {"raw_without_normalize", {6, 3, 1}, 0.2, false, {6, 3, 1}},
        {"floor_above_every_share_keeps_the_shares", {6, 3, 1}, 0.9, true, {0.6, 0.3, 0.1}},
    };
    for (const Case& c : cases) {
        FeatureImportance fi;
        const Eigen::Vector3d w = c.weights;
        fi.fit([w](const Eigen::MatrixXd& M) -> Eigen::VectorXd { return M * w; }, X, std::nullopt);
        const Eigen::VectorXd got = fi.direct_importance({.normalize = c.normalize, .tol = c.tol});
        expect_close(c.expected, got, 1e-15, c.name);
    }
}

TEST(DirectImportance, MissingValuesAndMissingPredictions) {
    Eigen::MatrixXd X(4, 2);
    X << 1, 5, nan, 6, 3, 7, 4, 8;
    FeatureImportance fi;
    // Row 0's prediction is missing: every score that averages over it is NaN, and so is the total.
    fi.fit(
        [](const Eigen::MatrixXd& M) -> Eigen::VectorXd {
            Eigen::VectorXd y = M.col(1);
            y(0) = nan;
            return y;
        },
        X, std::nullopt);
    const Eigen::VectorXd got = fi.direct_importance();
    EXPECT_TRUE(std::isnan(got(0)) && std::isnan(got(1)));
    EXPECT_TRUE(std::isnan((*fi.colors_toPlot)(1)));  // 0 × NaN in the signed sum
    EXPECT_TRUE(std::isnan((*fi.directions)(1)));
    // A row whose old or new value is missing is unmoved for the colour and NaN in the local matrix.
    fi.fit([](const Eigen::MatrixXd& M) -> Eigen::VectorXd { return M.col(0).array().isNaN().select(0.0, M.col(0)); },
           X, std::nullopt);
    fi.direct_importance();
    const Eigen::MatrixXd& local = *fi.local_importance_matrix;
    EXPECT_TRUE(std::isnan(local(1, 0)));
    EXPECT_TRUE(std::isfinite((*fi.colors_toPlot)(0)));
}

TEST(DirectImportance, ErrorsAndUnfittedEngine) {
    FeatureImportance fresh;
    EXPECT_THROW(fresh.direct_importance(), korva_free::AttributeError);
    FeatureImportance fi;
    fi.fit(linear, Eigen::MatrixXd::Random(5, 3), std::nullopt);
    try {
        fi.direct_importance({.metric = "mad"});
        FAIL() << "no error";
    } catch (const korva_free::ValueError& e) {
        EXPECT_STREQ(e.what(), "metric must be one of {mae, mse, rmse}");
    }
    EXPECT_FALSE(fi.colors_toPlot.has_value());  // refused before any work
    EXPECT_NO_THROW(fi.direct_importance({.metric = "RMSE"}));
    // A prediction function that answers with the wrong number of values is refused, not read past.
    fi.fit([](const Eigen::MatrixXd&) -> Eigen::VectorXd { return Eigen::VectorXd::Zero(2); },
           Eigen::MatrixXd::Random(5, 3), std::nullopt);
    EXPECT_THROW(fi.direct_importance(), korva_free::ValueError);
}

TEST(DirectImportance, SingleRowMovesNothing) {
    FeatureImportance fi;
    fi.fit(linear, Eigen::MatrixXd::Ones(1, 3), std::nullopt, {.perm_optimal = false});
    EXPECT_EQ(fi.direct_importance(), Eigen::Vector3d::Zero());
    EXPECT_EQ(*fi.colors_toPlot, Eigen::Vector3d::Zero());
}

// The features a tree refers to: its split features and the columns of its leaf models.
void referenced(const korva_free::Node& node, std::vector<bool>& used) {
    if (korva_free::is_terminal(node)) {
        for (int c : *node.nc_ix) used[static_cast<std::size_t>(c)] = true;
        return;
    }
    used[static_cast<std::size_t>(*node.feature_index)] = true;
    referenced(*node.left, used);
    referenced(*node.right, used);
}

TEST(DirectImportance, ScoresATreeThroughTheBatchPrediction) {
    // A depth-3 tree over the first 10 of 13 predictors (unscaled leaves): the last three are never read.
    constexpr Eigen::Index p = 13;
    korva_free::KORVAState state;
    state.root = korva_test::RandomTree(10, 99).build(3);
    state.p_root = static_cast<int>(p);
    state.stat_vals = Eigen::VectorXd::Zero(p);
    state.YLB_root0 = -20.0;
    state.YUB_root0 = 20.0;
    const korva_free::KORVASettings settings = korva_free::model::settings_from({.max_depth = 3, .scaling = "none"});
    CountedPredictor counted(
        [&](const Eigen::MatrixXd& X) -> Eigen::VectorXd { return korva_free::prediction::predict_encoded_rows(settings, state, X); });
    std::vector<bool> used(static_cast<std::size_t>(p), false);
    referenced(*state.root, used);

    FeatureImportance fi;
    fi.fit(counted.fn(), korva_test::random_rows(300, p, 5, 0.05), std::nullopt);
    const Eigen::VectorXd shares = fi.direct_importance();
    EXPECT_EQ(counted.calls, 1 + static_cast<int>(p));  // the baseline, then one batch per feature
    EXPECT_NEAR(shares.sum(), 1.0, 1e-12);
    for (Eigen::Index j = 0; j < p; ++j)
        if (!used[static_cast<std::size_t>(j)]) {
            EXPECT_EQ(shares(j), 0.0) << "feature " << j << " is never read";
        }
}

}  // namespace
