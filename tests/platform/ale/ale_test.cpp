// Accumulated local effects: exact identities on a linear function (slopes, centring, one prediction
// call per feature), rows with a missing feature value, degenerate columns, the numpy reference of a
// polynomial's effects, and what the plot draws into its axes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "korva_free/errors.hpp"
#include "platform/ale/accumulated_local_effects.hpp"
#include "platform/ale/ale_plot.hpp"
#include "support/fixture_reader.hpp"
#include "support/lcg.hpp"
#include "support/random_tree.hpp"

namespace {

using namespace korva_free;
using korva_free::ale::Effects;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A prediction function that counts its calls and the rows it was given.
struct Counted {
    // The prediction itself. fn() wraps it, so a test can change the formula without touching the
    // counting.
    std::function<Eigen::VectorXd(const Eigen::MatrixXd&)> body;
    int calls = 0;
    Eigen::Index rows = 0;
    // The returned function holds a pointer to this object, not a copy, so the Counted must stay
    // alive and in place while the function is in use. Both counters add up over calls until a
    // test resets them.
    ale::PredictFunction fn() {
        return [this](const Eigen::MatrixXd& X) {
            ++calls;
            rows += X.rows();
            return body(X);
        };
    }
};

// The effects' weighted mean: over the interval midpoints (continuous) or the categories (discrete).
double weighted_mean(const Effects& e, bool continuous) {
    // Continuous effects stand at interval edges while e.size counts rows between them, so each
    // interval contributes the mean of its two edge effects. With eff {-2, 0, 2} and size {0, 2,
    // 2} the midpoints are -1 and 1, the sum is 2 * -1 + 2 * 1 = 0 and so is the mean.
    double sum = 0.0, weight = 0.0;
    for (std::size_t k = 0; k < e.values.size(); ++k) {
        // The first edge closes no interval, and e.eff[k - 1] would index before the start of the
        // vector.
        if (continuous && k == 0) continue;
        const double value = continuous ? (e.eff[k - 1] + e.eff[k]) / 2.0 : e.eff[k];
        sum += static_cast<double>(e.size[k]) * value;
        weight += static_cast<double>(e.size[k]);
    }
    // Needs at least one counted row. Empty effects, or a single point read as continuous, give 0
    // / 0 = NaN, and EXPECT_NEAR fails on that.
    return sum / weight;
}

TEST(AccumulatedLocalEffects, LinearFunctionGivesItsSlopeInOneCall) {
    const Eigen::MatrixXd X = korva_test::random_rows(150, 3, 7);
    // The zero slope covers a feature the function ignores, whose curve must stay flat.
    const Eigen::Vector3d beta(2.5, -1.25, 0.0);
    // The explicit return type evaluates the Eigen expression into a vector before the lambda
    // returns, so no expression over temporaries gets out. The constant 4.0 is in both predictions
    // of a row and must cancel in their difference.
    Counted f{[&](const Eigen::MatrixXd& M) -> Eigen::VectorXd { return (M * beta).array() + 4.0; }};
    for (Eigen::Index j = 0; j < 3; ++j)
        for (int grid : {1, 5, 20}) {
            // One Counted serves all nine pairs of feature and grid, so the counts start again for
            // each pair.
            f.calls = 0;
            f.rows = 0;
            const Effects e = ale::continuous_effects(X, j, grid, f.fn());
            EXPECT_EQ(f.calls, 1);
            EXPECT_EQ(f.rows, 2 * X.rows());  // both ends of every row
            // A grid of n intervals has n + 1 edges, so 5 gives 6 values. This is an ASSERT
            // because the checks below call front() and back() and index the vectors.
            ASSERT_EQ(e.values.size(), static_cast<std::size_t>(grid) + 1);
            // The outer edges are compared exactly: they must be the column's own extremes, not
            // values rebuilt by interpolation with a rounding error.
            EXPECT_EQ(e.values.front(), X.col(j).minCoeff());
            EXPECT_EQ(e.values.back(), X.col(j).maxCoeff());
            // The sizes add up to the row count, so no row is lost at an edge, the one holding the
            // minimum included. The leading 0 only keeps size aligned with values.
            EXPECT_EQ(std::accumulate(e.size.begin(), e.size.end(), Eigen::Index{0}), X.rows());
            EXPECT_EQ(e.size.front(), 0);
            // Moving feature j across an interval changes each row's prediction by beta(j) times
            // the width, so the mean change divided by the width is the slope. For j = 0 a width
            // of 0.2 must raise the effect by 0.5.
            for (std::size_t k = 1; k < e.values.size(); ++k)
                EXPECT_NEAR((e.eff[k] - e.eff[k - 1]) / (e.values[k] - e.values[k - 1]), beta(j), 1e-9);
            EXPECT_NEAR(weighted_mean(e, true), 0.0, 1e-12);
        }
}

TEST(AccumulatedLocalEffects, DiscreteLinearFunctionSpacesTheCategoriesBySlope) {
    Eigen::MatrixXd X = korva_test::random_rows(90, 2, 11);
    // The remainders 0 to 3 become -2.0, -0.5, 1.0 and 2.5. All four are exact in binary, which
    // lets the categories be compared with == below.
    for (Eigen::Index i = 0; i < X.rows(); ++i) X(i, 1) = static_cast<double>(i % 4) * 1.5 - 2.0;  // four values
    Counted f{[](const Eigen::MatrixXd& M) -> Eigen::VectorXd { return 3.0 * M.col(1) - M.col(0); }};
    const Effects e = ale::discrete_effects(X, 1, f.fn());
    EXPECT_EQ(f.calls, 1);
    EXPECT_EQ(e.values, (std::vector<double>{-2.0, -0.5, 1.0, 2.5}));
    // 90 rows are 4 * 22 + 2, so the remainders 0 and 1 occur once more than the others.
    EXPECT_EQ(e.size, (std::vector<Eigen::Index>{23, 23, 22, 22}));
    // Neighbouring categories lie 1.5 apart and the slope is 3, giving 4.5. The column 0 term
    // drops out because only column 1 is moved.
    for (std::size_t k = 1; k < 4; ++k) EXPECT_NEAR(e.eff[k] - e.eff[k - 1], 4.5, 1e-12);
    EXPECT_NEAR(weighted_mean(e, false), 0.0, 1e-12);
}

TEST(AccumulatedLocalEffects, RowsWithoutTheFeatureTakeNoPart) {
    Eigen::MatrixXd X = korva_test::random_rows(60, 2, 3);
    // Every third of the 60 rows loses its feature value, which leaves 40. They are copied in
    // their original order, so sums over them round the same way and the effects can be compared
    // exactly.
    Eigen::MatrixXd kept(40, 2);
    Eigen::Index next = 0;
    for (Eigen::Index i = 0; i < X.rows(); ++i)
        if (i % 3 == 0) X(i, 0) = kNaN;
        else kept.row(next++) = X.row(i);
    // The square and the product with column 1 make a row's difference depend on its own values
    // and interval, so a row wrongly counted or left out would shift the effects.
    const auto f = [](const Eigen::MatrixXd& M) -> Eigen::VectorXd {
        return M.col(0).array().square() + M.col(1).array() * M.col(0).array();
    };
    for (bool continuous : {true, false}) {
        const Effects with_missing = continuous ? ale::continuous_effects(X, 0, 8, f) : ale::discrete_effects(X, 0, f);
        const Effects without = continuous ? ale::continuous_effects(kept, 0, 8, f) : ale::discrete_effects(kept, 0, f);
        EXPECT_EQ(with_missing.values, without.values);
        EXPECT_EQ(with_missing.eff, without.eff);
        EXPECT_EQ(with_missing.size, without.size);
    }
    // With no usable value left the result is empty; it is not an error.
    X.col(0).setConstant(kNaN);
    EXPECT_TRUE(ale::continuous_effects(X, 0, 8, f).values.empty());
    EXPECT_TRUE(ale::discrete_effects(X, 0, f).values.empty());
}

TEST(AccumulatedLocalEffects, OneValueIsAFlatSinglePointWithoutPredictions) {
    Eigen::MatrixXd X = korva_test::random_rows(30, 2, 5);
    X.col(1).setConstant(0.25);
    Counted f{[](const Eigen::MatrixXd& M) -> Eigen::VectorXd { return M.col(1); }};
    // Both kinds must agree here: a constant column has no interval to cross and no neighbouring
    // category, so its effect is 0.
    for (const Effects& e : {ale::continuous_effects(X, 1, 20, f.fn()), ale::discrete_effects(X, 1, f.fn())}) {
        EXPECT_EQ(e.values, (std::vector<double>{0.25}));
        EXPECT_EQ(e.eff, (std::vector<double>{0.0}));
        // The single point carries all 30 rows, unlike the first edge of a longer continuous
        // curve, whose size is 0.
        EXPECT_EQ(e.size, (std::vector<Eigen::Index>{30}));
    }
    EXPECT_EQ(f.calls, 0);
}

TEST(AccumulatedLocalEffects, RefusesAFeatureOutsideTheTableAndAnEmptyGrid) {
    const Eigen::MatrixXd X = korva_test::random_rows(10, 2, 1);
    const auto f = [](const Eigen::MatrixXd& M) -> Eigen::VectorXd { return M.col(0); };
    // The table has columns 0 and 1, so 2 is the first index past the end.
    EXPECT_THROW(ale::continuous_effects(X, 2, 5, f), ValueError);
    EXPECT_THROW(ale::discrete_effects(X, -1, f), ValueError);
    EXPECT_THROW(ale::continuous_effects(X, 0, 0, f), ValueError);
    // Three predictions cannot answer for both interval ends of ten rows, which take 20.
    const auto short_answer = [](const Eigen::MatrixXd&) -> Eigen::VectorXd { return Eigen::VectorXd::Zero(3); };
    EXPECT_THROW(ale::continuous_effects(X, 0, 5, short_answer), ValueError);
}

// Must stay the same formula as the one behind the stored reference values. It reads columns 0 to
// 2; the row (1, 2, 3) gives 1 - 4 + 9 + 0.5 = 6.5. The product term makes the effect of column 0
// depend on column 1.
Eigen::VectorXd poly(const Eigen::MatrixXd& X) {
    Eigen::VectorXd out(X.rows());
    for (Eigen::Index i = 0; i < X.rows(); ++i)
        out(i) = X(i, 0) * X(i, 0) - 2.0 * X(i, 0) * X(i, 1) + 3.0 * X(i, 2) + 0.5;
    return out;
}

TEST(AccumulatedLocalEffects, PolynomialEqualsTheNumpyReference) {
    const auto fx = korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/ale/effects.txt");
    const Eigen::MatrixXd X = fx.matrix("X");
    int checked = 0;
    for (const std::string& key : fx.tokens("cases")) {
        // rfind from position 0 tests for the prefix only; cases with another prefix are skipped.
        if (key.rfind("poly_", 0) != 0) continue;
        const Eigen::Index j = fx.integer(key + "_feature");
        const Effects e = fx.text(key + "_kind") == "continuous"
                              ? ale::continuous_effects(X, j, static_cast<int>(fx.integer(key + "_grid")), poly)
                              : ale::discrete_effects(X, j, poly);
        const Eigen::VectorXd values = fx.vector(key + "_values"), eff = fx.vector(key + "_eff"),
                              size = fx.vector(key + "_size");
        // The loop indexes the reference by the computed length, so differing lengths must stop
        // the test first.
        ASSERT_EQ(e.values.size(), static_cast<std::size_t>(values.size())) << key;
        for (std::size_t k = 0; k < e.values.size(); ++k) {
            const Eigen::Index i = static_cast<Eigen::Index>(k);
            EXPECT_EQ(e.values[k], values(i)) << key;
            EXPECT_NEAR(e.eff[k], eff(i), 1e-12) << key << " at " << k;
            EXPECT_EQ(static_cast<double>(e.size[k]), size(i)) << key;
        }
        ++checked;
    }
    // Without this count the test would pass even if no case matched the prefix.
    EXPECT_EQ(checked, 5);
}

TEST(AlePlot, ContinuousCurveInTheGivenAxes) {
    chart::Figure fig = chart::Figure::subplots(10.0, 5.0, 1, 2);
    const Table X = Table::from_matrix(korva_test::random_rows(50, 2, 9), {"a", "b"});
    const auto f = [](const Eigen::MatrixXd& M) -> Eigen::VectorXd { return 2.0 * M.col(1); };
    const Effects e = ale::plot_ale(X, f, "b", ale::FeatureType::continuous, 10, fig, 1);
    // A continuous plot adds no axes of its own, and panel 0 must stay untouched because panel 1
    // was asked for.
    ASSERT_EQ(fig.axes.size(), 2u);
    EXPECT_TRUE(fig.ax(0).artists.empty());
    const auto lines = fig.ax(1).all<chart::Line>();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->x, e.values);
    EXPECT_EQ(lines[0]->y, e.eff);
    EXPECT_EQ(fig.ax(1).x.label, "b");
    EXPECT_EQ(fig.ax(1).title.text, "1D ALE Plot - Continuous");
    // An unknown column name and a panel index past the last one are both refused.
    EXPECT_THROW(ale::plot_ale(X, f, "c", ale::FeatureType::continuous, 10, fig, 1), ValueError);
    EXPECT_THROW(ale::plot_ale(X, f, "a", ale::FeatureType::continuous, 10, fig, 2), ValueError);
}

TEST(AlePlot, DiscreteCategoriesAtPositionsWithTheirSizesOnASecondaryAxes) {
    chart::Figure fig = chart::Figure::subplots(10.0, 5.0, 1, 2);
    Eigen::MatrixXd values = korva_test::random_rows(20, 2, 4);
    // The categories 1.0, 2.0 and 4.5 get 5, 10 and 5 rows.
    for (Eigen::Index i = 0; i < 20; ++i) values(i, 0) = i < 5 ? 1.0 : i < 15 ? 2.0 : 4.5;
    const Table X = Table::from_matrix(values, {"a", "b"});
    const auto f = [](const Eigen::MatrixXd& M) -> Eigen::VectorXd { return M.col(0); };
    const Effects e = ale::plot_ale(X, f, "a", ale::FeatureType::discrete, 3, fig, 0);
    // The two panels plus the axes for the sizes, which is appended last and shares cell 0 with
    // its host.
    ASSERT_EQ(fig.axes.size(), 3u);
    const chart::Axes& sizes = fig.axes.back();
    EXPECT_TRUE(sizes.secondary);
    EXPECT_EQ(sizes.cell, 0);
    const auto bars = sizes.all<chart::Rectangle>();
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[1]->height, 10.0);
    const auto lines = fig.ax(0).all<chart::Line>();
    ASSERT_EQ(lines.size(), 1u);
    // Categories are drawn at 0, 1, 2, evenly spaced although 4.5 lies further from 2.0 than 2.0
    // from 1.0. The real values appear only as tick labels and in the returned effects.
    EXPECT_EQ(lines[0]->x, (std::vector<double>{0.0, 1.0, 2.0}));
    EXPECT_EQ(*fig.ax(0).x.tick_labels, (std::vector<std::string>{"1.0", "2.0", "4.5"}));
    EXPECT_EQ(e.values, (std::vector<double>{1.0, 2.0, 4.5}));
}

}  // namespace
