// Marginal importance on a hand-built fitted state: the ranked shares against pandas' correlations
// (Pearson for a root model, Kendall for a tree), rounding as numpy rounds, missing correlations,
// and the bar chart it shows.
#include <gtest/gtest.h>

#include <cmath>

#include "importance/importance_test_support.hpp"
#include "importance/marginal_importance.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/korva_regressor.hpp"
#include "support/chart_harness.hpp"

namespace {

using korva_test::row_names;

using korva_free::Column;
using korva_free::KORVAState;
using korva_free::Table;
using namespace korva_free::chart;

// The fitted state varImpMarg reads: names, the training table (leaf, predictors, target, fits), depth.
KORVAState fitted_state(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, int depth,
                        std::vector<std::string> names = {"a", "b", "c", "d"}) {
    // The table follows a fixed layout: node, predictors, target, fits. The caller must supply at
    // least one name per column of X, because the loop indexes names without a check; the four
    // default names suit a fixture with four predictors.
    KORVAState state;
    std::vector<Column> columns{Column::integer("Node_ID", std::vector<std::int64_t>(y.size(), 1))};
    for (Eigen::Index j = 0; j < X.cols(); ++j)
        columns.push_back(Column::real(names[static_cast<std::size_t>(j)], Eigen::VectorXd(X.col(j))));
    columns.push_back(Column::real("y", y));
    columns.push_back(Column::real("y_hat", Eigen::VectorXd::Zero(y.size())));
    state.df_Leaf_X_train_original_Y_Yhat = Table(columns);
    // The names are moved only after the loop above has used them to label the columns.
    state.colnamesX = std::move(names);
    state.nameY = "y";
    state.tree_depth = depth;
    return state;
}

TEST(MarginalImportance, RankedSharesEqualPandasCorrelations) {
    const auto fx = korva_test::importance_fixture("marginal.txt");
    struct Case {
        const char* method;
        int depth;
    };
    // The method name is used only to find the fixture keys. The call itself gets just the depth,
    // from which it must choose the correlation: 0 for Pearson, 2 for Kendall.
    for (const Case c : {Case{"pearson", 0}, Case{"kendall", 2}}) {
        const KORVAState state = fitted_state(fx.matrix("X"), fx.vector("y"), c.depth);
        // Both roundings are held to the same expected order, so rounding to two digits must not
        // disturb the ranking.
        for (int rnd : {2, 9}) {
            const Table t = korva_free::importance::varImpMarg(state, {.plot = false, .rnd = rnd});
            ASSERT_EQ(t.n_cols(), 1u);
            EXPECT_EQ(t.names(), (std::vector<std::string>{"Importance"}));
            EXPECT_EQ(row_names(t), fx.tokens(std::string(c.method) + "_order")) << c.method;
            const Eigen::VectorXd expected = fx.vector(std::string(c.method) + "_rnd" + std::to_string(rnd));
            // Exact equality is intended: a different rounding of a halfway case would be missed
            // by a tolerance of the same size.
            EXPECT_EQ(t.column(0).to_vector(), expected) << c.method << " rnd " << rnd;
        }
    }
}

TEST(MarginalImportance, BarChartOfTheRanking) {
    const auto fx = korva_test::importance_fixture("marginal.txt");
    korva_test::ChartHarness h;
    korva_free::KORVARegressor model;
    // The cast assigns only the state part of the model, which is all that the method needs; no
    // training takes place.
    static_cast<KORVAState&>(model) = fitted_state(fx.matrix("X"), fx.vector("y"), 0);
    const Table t = model.varImpMarg();
    EXPECT_TRUE(h.saved().empty());  // shown, never written
    ASSERT_EQ(h.shown().size(), 1u);
    EXPECT_TRUE(h.dir.files().empty());
    const Axes& ax = h.shown()[0]->figure.ax();
    EXPECT_EQ(ax.title.text, "KORVA™ Variable Individual Importance Scores (by Pearson's rho)");
    EXPECT_EQ(ax.x.label, "Relative Individual Importance");
    EXPECT_TRUE(ax.y.label.empty());
    // The ticks follow the ranking from most to least important. The inverted axis checked next
    // puts the first of them at the top.
    EXPECT_EQ(*ax.y.tick_labels, (std::vector<std::string>{"b", "d", "c", "a"}));
    EXPECT_TRUE(ax.y.inverted);
    EXPECT_TRUE(ax.spines.bottom && !ax.spines.left && !ax.spines.right && !ax.spines.top);
    // The bars come in the same order as the ticks, so bar 0 is the top score and bar 3 the
    // lowest.
    const auto bars = ax.all<Rectangle>();
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_TRUE(bars[0]->horizontal);
    EXPECT_EQ(bars[0]->face.hex(), "#ff4500");  // the most important shown bar: orange-red
    EXPECT_EQ(bars[3]->face.hex(), "#00008b");  // the least: dark blue
    EXPECT_GT(bars[0]->width, bars[1]->width);
    // The depth decides the method and the title.
    static_cast<KORVAState&>(model).tree_depth = 1;
    model.varImpMarg({.plot = true});
    EXPECT_EQ(h.shown()[1]->figure.ax().title.text, "KORVA™ Variable Individual Importance Scores (by Kendall's tau)");
}

TEST(MarginalImportance, TopTenBarsAndEqualSharesAllDarkBlue) {
    korva_test::ChartHarness h;
    // All twelve predictors hold the same values 0 to 5 and the target is twice that, so each has
    // the correlation 1 and the share 1/12, or 0.0833 at four digits.
    Eigen::MatrixXd X(6, 12);
    for (Eigen::Index j = 0; j < 12; ++j)
        for (Eigen::Index i = 0; i < 6; ++i) X(i, j) = static_cast<double>(i);
    std::vector<std::string> names;
    for (int j = 0; j < 12; ++j) names.push_back("f" + std::to_string(j));
    const Eigen::VectorXd y = X.col(0) * 2.0;
    // The table lists all twelve predictors, while the chart is cut to the first ten.
    const Table t = korva_free::importance::varImpMarg(fitted_state(X, y, 0, names), {.rnd = 4});
    EXPECT_EQ(t.n_rows(), 12u);
    // A sort by name would put f10 before f2, so this order also shows that ties are not broken
    // alphabetically.
    EXPECT_EQ(row_names(t), names);  // equal shares keep predictor order
    const auto bars = h.shown().at(0)->figure.ax().all<Rectangle>();
    ASSERT_EQ(bars.size(), 10u);
    // With equal shares there is no range to spread the color scale over, and each bar gets the
    // color of the least important one.
    for (const auto* bar : bars) EXPECT_EQ(bar->face.hex(), "#00008b");
}

TEST(MarginalImportance, OneUndefinedCorrelationMakesEveryShareMissing) {
    Eigen::MatrixXd X(5, 3);
    // A constant column has no defined correlation. Its missing value enters the sum by which all
    // the shares are divided, so p and r become missing too, and the rows stay in predictor order.
    X << 1, 5, 2, 2, 5, 1, 3, 5, 4, 4, 5, 3, 5, 5, 5;  // the second predictor is constant
    const Eigen::VectorXd y = (Eigen::VectorXd(5) << 1, 3, 2, 5, 4).finished();
    const Table t = korva_free::importance::varImpMarg(fitted_state(X, y, 2, {"p", "q", "r"}), {.plot = false});
    EXPECT_EQ(row_names(t), (std::vector<std::string>{"p", "q", "r"}));
    for (double v : t.column(0).reals()) EXPECT_TRUE(std::isnan(v));
    // A single predictor correlated with the target gets everything, and one dark-blue bar.
    korva_test::ChartHarness h;
    // The correlation here is 0.8, and dividing it by the sum of itself gives exactly 1. One bar
    // is again a case of equal shares, hence the dark blue.
    const Table one = korva_free::importance::varImpMarg(fitted_state(X.leftCols(1), y, 0, {"p"}));
    EXPECT_EQ(one.column(0).reals(), std::vector<double>{1.0});
    EXPECT_EQ(h.shown().at(0)->figure.ax().all<Rectangle>().at(0)->face.hex(), "#00008b");
}

TEST(MarginalImportance, NeedsAFittedModel) {
    // An empty state has no training table to read. The free function and the model's method must
    // both refuse it with the same error type.
    EXPECT_THROW(korva_free::importance::varImpMarg(KORVAState{}), korva_free::AttributeError);
    korva_free::KORVARegressor model;
    EXPECT_THROW(model.varImpMarg(), korva_free::AttributeError);
}

}  // namespace
