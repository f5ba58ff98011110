// Model-class importance by ghost variables: the formula on a linear prediction function against
// numpy.linalg.solve, the signs of the directions, missing values (filled for the ghost fit, kept
// missing in the prediction input), degenerate scores, categorical ghosts and the count of calls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "importance/fitted_model.hpp"
#include "importance/ghost_importance.hpp"
#include "importance/importance_test_support.hpp"
#include "importance/working_data.hpp"
#include "support/capture_cout.hpp"
#include "support/chart_harness.hpp"

namespace {

using namespace korva_free;
using korva_free::importance::GhostImportance;
using korva_free::importance::ghost_importance;

// Ghost scores are tested directly, through `ghost_importance` with small prediction lambdas, and
// through `importance` on linear models built by hand. The lambdas double as probes: they count
// calls or keep the matrices they receive, which shows one prediction on the untouched data and
// then one per predictor, in column order, with that column replaced. `X` is what the prediction
// sees, missing cells included, while `X_filled` serves the ghost fit; where nothing is missing
// the tests pass the same matrix for both.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// An empty optional stands for "no categorical column" in the calls whose data are purely numeric.
const std::optional<std::vector<int>> no_categories;

TEST(GhostImportance, LinearPredictionEqualsTheNumpyFormula) {
    const auto fx = korva_test::importance_fixture("importance_call.txt");
    const Eigen::MatrixXd X = fx.matrix("ghost_X");
    const Eigen::VectorXd beta = fx.vector("ghost_beta"), y = fx.vector("ghost_y");
    const double b0 = fx.number("ghost_b0");
    int calls = 0;
    // The explicit return type forces the Eigen expression to be evaluated before the lambda
    // returns. With a deduced type it would return a lazy expression that refers to objects
    // already gone.
    const std::function<Eigen::VectorXd(const Eigen::MatrixXd&)> f = [&](const Eigen::MatrixXd& M) -> Eigen::VectorXd {
        ++calls;
        return (M * beta).array() + b0;
    };
    const GhostImportance g =
        ghost_importance({.X = X, .X_filled = X, .y = y, .catvar = no_categories, .show_direction = true, .predict = f});
    // One baseline prediction plus one for each of the four ghosts; predicting the baseline again
    // inside the loop would raise the count.
    EXPECT_EQ(calls, 1 + 4);
    korva_test::expect_close(fx.vector("ghost_IMP"), g.IMP, 1e-10, "IMP");
    korva_test::expect_close(fx.vector("ghost_rel"), g.rel_importance, 1e-10, "shares");
    for (Eigen::Index v = 0; v < 4; ++v) {
        const double sign = beta(v) > 0 ? 1.0 : beta(v) < 0 ? -1.0 : 0.0;
        // Only the sign is compared, with zero as its own class, so a predictor with coefficient 0
        // must get a direction of exactly 0.
        EXPECT_EQ(g.feature_colors(v) > 0 ? 1.0 : g.feature_colors(v) < 0 ? -1.0 : 0.0, sign) << v;
    }
    EXPECT_EQ(g.IMP(2), 0.0);  // a predictor the prediction ignores moves nothing
}

TEST(GhostImportance, TheModelClassKindOfAFittedLinearModel) {
    const auto fx = korva_test::importance_fixture("importance_call.txt");
    KORVARegressor model;
    // The hand-built model computes the same b0 + X·β as the lambda in the previous test, so the
    // same fixture scores apply to the full call.
    korva_test::make_linear(model, fx.matrix("ghost_X"), fx.vector("ghost_y"), fx.number("ghost_b0"),
                            fx.vector("ghost_beta"));
    korva_test::CaptureCout out;
    // Rounding to 12 decimals keeps the rounding error well under the 1e-10 tolerance used below.
    const Table t = model.importance({.kind = "model_class", .show_direction = true, .plot = false,
                                      .ALE_plot = Value(), .rnd = 12});
    const Eigen::VectorXd rel = fx.vector("ghost_rel");
    // Ranked x1, x0, x3, x2 with the signs of β.
    const std::vector<Eigen::Index> order = {1, 0, 3, 2};
    for (std::size_t k = 0; k < order.size(); ++k) {
        // The table holds the share times the sign of its coefficient. A zero coefficient takes +1
        // here, which changes nothing because its share is 0.
        const double expected = rel(order[k]) * (fx.vector("ghost_beta")(order[k]) < 0 ? -1.0 : 1.0);
        EXPECT_NEAR(t.column(0).number(k), expected, 1e-10) << k;
    }
    EXPECT_FALSE(model.importance_local.has_value());  // the ghost kind sets only the directions
    ASSERT_TRUE(model.feature_colors.has_value());
    EXPECT_EQ(model.feature_colors->size(), 4);
    // Without directions the colours are zeros.
    model.importance({.kind = "model_class", .plot = false, .ALE_plot = Value()});
    EXPECT_EQ(*model.feature_colors, Eigen::VectorXd::Zero(4));
}

TEST(GhostImportance, DirectionDividesByTheMovedShareAndCount) {
    // Seven rows; the ghost of x0 is b·x1 through the origin, and every row it misses counts as moved.
    Eigen::MatrixXd X(7, 2);
    // The comma initializer fills row by row, so the columns agree except in the fourth row, where
    // x0 is 5 and x1 is 4. That one row pulls b away from 1 and makes all seven rows miss.
    X << 1, 1, 2, 2, 3, 3, 5, 4, 5, 5, 6, 6, 7, 7;
    const Eigen::VectorXd y = Eigen::VectorXd::LinSpaced(7, 0.0, 6.0);
    const std::function<Eigen::VectorXd(const Eigen::MatrixXd&)> f = [](const Eigen::MatrixXd& M) -> Eigen::VectorXd {
        return 2.0 * M.col(0);
    };
    const GhostImportance g =
        ghost_importance({.X = X, .X_filled = X, .y = y, .catvar = no_categories, .show_direction = true, .predict = f});
    const Eigen::MatrixXd others = X.col(1);
    // Least squares without an intercept, with the diagonal enlarged by a relative 1e-12 as the
    // ghost fit does. Here b = 144 / 140, about 1.0286.
    const double b = (others.col(0).dot(X.col(0))) / (others.col(0).squaredNorm() * (1.0 + 1e-12));
    double dot = 0.0;
    int moved = 0;
    for (Eigen::Index i = 0; i < 7; ++i) {
        const double d = b * X(i, 1) - X(i, 0);
        const double s = d > 0 ? 1.0 : d < 0 ? -1.0 : 0.0;
        moved += s != 0.0;
        // The prediction is 2·x0, so moving x0 by d changes it by 2d, and multiplying by the sign
        // of d adds 2|d|. The seven rows sum to about 3.1429.
        dot += s * 2.0 * d;
    }
    // The sum is divided by the share of moved rows and again by their number: 3.1429 / (7 / 7) /
    // 7, about 0.449.
    EXPECT_NEAR(g.feature_colors(0), dot / (moved / 7.0) / moved, 1e-12);
}

TEST(GhostImportance, MissingCellsStayMissingInThePredictionInput) {
    Eigen::MatrixXd X(6, 3);
    // The missing cells are row 1 of column 1 and row 3 of column 2; `filled` differs from `X` in
    // just these two.
    X << 1, 2, 0.5, 2, kNaN, 1.0, 3, 6, 1.5, 4, 8, kNaN, 5, 9, 2.5, 6, 13, 3.0;
    Eigen::MatrixXd filled = X;
    filled(1, 1) = 7.0;
    filled(3, 2) = 1.5;
    std::vector<Eigen::MatrixXd> inputs;
    const std::function<Eigen::VectorXd(const Eigen::MatrixXd&)> f = [&](const Eigen::MatrixXd& M) -> Eigen::VectorXd {
        inputs.push_back(M);
        // Missing values of column 1 count as zero, so the prediction stays finite although NaN
        // reaches it. Column 2 is not read.
        return M.col(0).array() + M.col(1).array().isNaN().select(0.0, M.col(1).array());
    };
    const Eigen::VectorXd y = Eigen::VectorXd::Ones(6);
    ghost_importance({.X = X, .X_filled = filled, .y = y, .catvar = no_categories, .predict = f});
    ASSERT_EQ(inputs.size(), 4u);
    // Plain equality would fail on this column, since its NaN is not equal to itself.
    EXPECT_TRUE(korva_test::same_values(inputs[0].col(1), X.col(1)));
    // Input v carries the ghost of column v - 1. Its own missing cells are checked too: at v = 2
    // the cell (1, 1) lies in the replaced column and must still be NaN.
    for (std::size_t v = 1; v <= 3; ++v) {
        EXPECT_TRUE(std::isnan(inputs[v](1, 1))) << v;
        EXPECT_TRUE(std::isnan(inputs[v](3, 2))) << v;
        for (Eigen::Index j = 0; j < 3; ++j)
            if (j != static_cast<Eigen::Index>(v - 1))
                for (Eigen::Index i = 0; i < 6; ++i)
                    if (!std::isnan(X(i, j))) {
                        // Outside the replaced column the prediction must see the original values;
                        // missing cells are skipped because NaN never compares equal.
                        EXPECT_EQ(inputs[v](i, j), X(i, j));
                    }
    }
}

TEST(GhostImportance, DegenerateScores) {
    const Eigen::MatrixXd X = (Eigen::MatrixXd(5, 2) << 1, 2, 2, 1, 3, 5, 4, 3, 5, 4).finished();
    const Eigen::VectorXd y = Eigen::VectorXd::Constant(5, 1.0);
    // A constant prediction: every IMP is zero and so is every share.
    const std::function<Eigen::VectorXd(const Eigen::MatrixXd&)> constant = [](const Eigen::MatrixXd& M) {
        // The constant equals `y`, so the residuals and the movements are both zero, and neither
        // the scores nor their shares may turn into 0 / 0.
        return Eigen::VectorXd::Constant(M.rows(), 1.0);
    };
    GhostImportance g = ghost_importance({.X = X, .X_filled = X, .y = y, .catvar = no_categories, .predict = constant});
    EXPECT_EQ(g.IMP, Eigen::VectorXd::Zero(2));
    EXPECT_EQ(g.rel_importance, Eigen::VectorXd::Zero(2));
    // A perfect fit: the scores are left unscaled, and their shares are those of the raw squares.
    const std::function<Eigen::VectorXd(const Eigen::MatrixXd&)> exact = [](const Eigen::MatrixXd& M) -> Eigen::VectorXd {
        return M.col(0);
    };
    // The target equals the prediction, so the mean squared residual is 0 and dividing by it would
    // give infinity instead of a finite score.
    const Eigen::VectorXd y_exact = X.col(0);
    g = ghost_importance({.X = X, .X_filled = X, .y = y_exact, .catvar = no_categories, .predict = exact});
    EXPECT_TRUE(std::isfinite(g.IMP(0)));
    EXPECT_GT(g.IMP(0), 0.0);
    EXPECT_EQ(g.IMP(1), 0.0);
    EXPECT_EQ(g.rel_importance, (Eigen::VectorXd(2) << 1.0, 0.0).finished());
}

TEST(GhostImportance, CategoricalGhostTakesValuesOfItsColumn) {
    Eigen::MatrixXd X(30, 2);
    for (Eigen::Index i = 0; i < 30; ++i) {
        X(i, 0) = static_cast<double>(i % 3) + 0.01 * static_cast<double>(i % 5);
        // The groups 0, 1, 2 of column 0 map to 2.5, 7.0, 4.0, which no straight line follows, so
        // a purely linear ghost would produce values outside these three.
        X(i, 1) = i % 3 == 0 ? 2.5 : i % 3 == 1 ? 7.0 : 4.0;  // a target-encoded category
    }
    std::vector<Eigen::VectorXd> ghosts;
    const std::function<Eigen::VectorXd(const Eigen::MatrixXd&)> f = [&](const Eigen::MatrixXd& M) -> Eigen::VectorXd {
        // Only column 1 is kept from each call. Entry 0 is the untouched data, entry 1 comes from
        // the ghost of column 0, and entry 2 is the categorical ghost itself.
        ghosts.push_back(M.col(1));
        return M.col(0) + M.col(1);
    };
    const std::optional<std::vector<int>> catvar = std::vector<int>{1};
    ghost_importance({.X = X, .X_filled = X, .y = X.col(0), .catvar = catvar, .predict = f});
    ASSERT_EQ(ghosts.size(), 3u);
    // Exact comparison is right because a categorical ghost must take over existing codes, not
    // approximate them.
    for (double v : ghosts[2]) EXPECT_TRUE(v == 2.5 || v == 7.0 || v == 4.0) << v;
}

TEST(GhostImportance, RowsWithMissingValuesAreFilledFromTheModelsStatisticsAsPredictionFillsThem) {
    Eigen::MatrixXd X(40, 3);
    for (Eigen::Index i = 0; i < 40; ++i) {
        X(i, 0) = static_cast<double>(i) / 10.0;
        X(i, 1) = std::sin(static_cast<double>(i));
        X(i, 2) = X(i, 0) * 0.5 + 0.1 * std::cos(3.0 * static_cast<double>(i));
    }
    KORVARegressor model;
    korva_test::make_linear(model, X, X.col(0) - X.col(1), 0.0, (Eigen::VectorXd(3) << 1.0, -1.0, 0.5).finished());
    // As fit leaves a model trained with missing values: their counts and one statistic per column.
    model.df_NAs = Table({Column::integer("# missing", std::vector<std::int64_t>{0, 1, 1})});
    // The 2.0 lies above every value column 2 has in the new rows, about 1.05 at most, so finding
    // it in the filled matrix proves it came from the model and not from the new data.
    model.stat_vals = Eigen::Vector3d(0.25, -0.5, 2.0);
    // A copy, so the cells blanked below do not alter the rows the model was built on.
    Eigen::MatrixXd X_new = X.topRows(20);
    X_new(4, 1) = kNaN;
    X_new(7, 2) = kNaN;
    const ImportanceOptions options{.kind = "model_class", .X = X_new, .y = Eigen::VectorXd(X_new.col(0)),
                                    .plot = false, .ALE_plot = Value()};
    const importance::WorkingData d = importance::working_data(model, options);
    // Runs the two preparation steps by hand, in the order they depend on each other, to inspect
    // the filled matrix before the full call.
    const Eigen::MatrixXd filled = importance::filled_rows(model, d);
    EXPECT_EQ(filled(4, 1), -0.5);
    EXPECT_EQ(filled(7, 2), 2.0);
    EXPECT_EQ(filled.row(0), X_new.row(0));
    // The model predicts those rows from the same statistics, so every score is a number.
    korva_test::CaptureCout out;
    const Table t = model.importance(options);
    for (std::size_t r = 0; r < t.n_rows(); ++r) EXPECT_TRUE(std::isfinite(t.column(0).number(r))) << r;
}

}  // namespace
