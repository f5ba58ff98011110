// Importance on models that `fit` has fitted: marginal importance against pandas for a single root
// model (Pearson) and a tree (Kendall), the engine on the model's batch prediction against the same
// engine on its public prediction, the ALE curve of a root linear model, and a run on the demo's
// table with a categorical predictor.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "importance/importance_test_support.hpp"
#include "korva_free/korva_regressor.hpp"
#include "platform/pyfmt/numpy_round.hpp"
#include "support/capture_cout.hpp"
#include "support/chart_harness.hpp"

namespace {

using korva_test::row_names;

using namespace korva_free;
using korva_test::CaptureCout;

// The tests fit a regressor with cross-validation off, then compare what its importance calls
// return, print and draw with fixtures, with a second engine or with the structure built into
// seeded data. `Regimes` and `Flats` generate that data, so which predictor must lead is known
// beforehand. Output capture starts before the fit, and the chart harness before any call that
// draws, because both only see what happens while they are alive. Each fitted model is then
// queried through its table of ranked rows, its public state or the recorded figure.
Table named(const Eigen::MatrixXd& X, const std::vector<std::string>& names) { return Table::from_matrix(X, names); }

TEST(FittedImportance, MarginalImportanceOfARootModelAndOfATreeEqualsPandas) {
    const auto fx = korva_test::importance_fixture("marginal.txt");
    struct Case {
        const char* method;
        int max_depth;
    };
    // The method name is not passed to the model; it only selects the fixture keys, and the fitted
    // depth decides which correlation is used.
    for (const Case c : {Case{"pearson", 0}, Case{"kendall", 2}}) {
        KORVARegressor model({.max_depth = c.max_depth, .CV = "none", .verboseCV = 0});
        CaptureCout out;
        model.fit(named(fx.matrix("X"), {"a", "b", "c", "d"}), Series(Column::real("y", fx.vector("y"))));
        // A fit allowed two levels could still stop at the root. Without this check the second
        // case could silently repeat the single-root path.
        ASSERT_EQ(*model.tree_depth == 0, c.max_depth == 0) << c.method;
        // Both roundings share one order fixture, so ranking has to use the unrounded scores: two
        // values that tie at 2 decimals must still come out in the order seen at 9.
        for (int rnd : {2, 9}) {
            const Table t = model.varImpMarg({.plot = false, .rnd = rnd});
            EXPECT_EQ(row_names(t), fx.tokens(std::string(c.method) + "_order")) << c.method;
            EXPECT_EQ(t.column(0).to_vector(), fx.vector(std::string(c.method) + "_rnd" + std::to_string(rnd)))
                << c.method << " rnd " << rnd;
        }
    }
}

// A piecewise-linear target on 300 rows of four predictors, one of them unused.
struct Regimes {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
    // Draws go row by row, four predictors and then the noise, so inserting a draw would change
    // all later values.
    Regimes() : X(300, 4), y(300) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        for (Eigen::Index i = 0; i < 300; ++i) {
            for (Eigen::Index j = 0; j < 4; ++j) X(i, j) = unit(rng);
            // The sign of x0 switches the slope of x1 between 3 and -1. With x1 = 0.5 and x2 =
            // 0.4, x0 = 0.2 gives 1.5 + 0.2 = 1.7 and x0 = -0.2 gives -0.5 + 0.2 = -0.3, before
            // noise of at most 0.05.
            y(i) = (X(i, 0) > 0 ? 3.0 * X(i, 1) : -X(i, 1)) + 0.5 * X(i, 2) + 0.05 * unit(rng);
        }
    }
};

TEST(FittedImportance, EngineOnTheBatchPredictionOfAFittedTree) {
    const Regimes data;
    KORVARegressor model({.max_depth = 2, .CV = "none", .verboseCV = 0});
    CaptureCout out;
    model.fit(data.X, data.y);
    ASSERT_GT(*model.tree_depth, 0);
    for (const char* kind : {"direct", "systemic"}) {
        const Table t = model.importance({.kind = kind, .plot = false, .ALE_plot = Value(), .rnd = 12});
        FeatureImportance fi;
        // This engine gets the same names and target and differs only in its prediction route, so
        // a mismatch below points to the prediction.
        fi.fit([&](const Eigen::MatrixXd& M) { return model.predict(M); }, named(data.X, *model.colnamesX), data.y);
        const Eigen::VectorXd shares =
            std::string(kind) == "direct" ? fi.direct_importance() : fi.systemic_importance({.plot_heatmap = false});
        ASSERT_EQ(t.n_rows(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            const std::string name = row_names(t)[k];
            // The table is ranked while `shares` is in column order; the last digit of the name
            // links them, "x2" giving 2. This works for up to ten predictors.
            const Eigen::Index j = name.back() - '0';
            EXPECT_EQ(t.column(0).number(k), pyfmt::numpy_round(shares(j), 12)) << kind << " " << name;
        }
        // The matrices are compared unrounded, so both prediction routes must agree to the last
        // bit.
        EXPECT_EQ(*model.importance_local, *fi.local_importance_matrix) << kind;
        EXPECT_EQ(row_names(t).front(), "x1") << kind;  // the predictor both regimes read most
        EXPECT_EQ(row_names(t).back(), "x3") << kind;
    }
}

TEST(FittedImportance, RootModelAleFollowsItsSlopes) {
    const Regimes data;
    KORVARegressor model({.max_depth = 0, .CV = "none", .verboseCV = 0});
    korva_test::ChartHarness h;
    CaptureCout out;
    model.fit(data.X, data.y);
    ASSERT_EQ(*model.tree_depth, 0);
    // No predictor may have been dropped, because the loop below reads the coefficient of
    // predictor j at position j + 1, after the intercept.
    ASSERT_EQ(model.root_nc_ix.size(), 4u);
    // `plot = false` suppresses the bar chart only; the ALE figure is still saved and is the
    // single one expected.
    model.importance({.plot = false});
    const chart::Figure& fig = h.only_saved().figure;
    for (std::size_t j = 0; j < 4; ++j) {
        const chart::Line& line = *fig.axes[j].all<chart::Line>().at(0);
        const double slope = (*model.betas_LM_orig)(static_cast<Eigen::Index>(j) + 1);
        // Differences between neighbouring points cancel any vertical centring of the curve, which
        // leaves the slope alone.
        for (std::size_t k = 1; k < line.x.size(); ++k)
            EXPECT_NEAR((line.y[k] - line.y[k - 1]) / (line.x[k] - line.x[k - 1]), slope, 1e-9) << j;
    }
}

// The quick-start demo's table: size, age (some missing), rooms and a text region.
struct Flats {
    Table X;
    Series y;
    Flats() {
        std::mt19937 rng(123);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::normal_distribution<double> noise(0.0, 0.5);
        const std::vector<std::string> regions = {"north", "south", "east", "west"};
        const std::size_t n = 200;
        std::vector<double> size(n), age(n), rooms(n), price(n);
        std::vector<std::string> region(n);
        for (std::size_t i = 0; i < n; ++i) {
            size[i] = 40.0 + 160.0 * unit(rng);
            age[i] = std::floor(60.0 * unit(rng));
            rooms[i] = 1.0 + std::floor(5.0 * unit(rng));
            region[i] = regions[i % regions.size()];
            // The slope is taken from the age before some ages are blanked, so the price stays
            // finite and follows the real age. A NaN age would fail the comparison and always pick
            // 1.5.
            const double slope = age[i] < 20.0 ? 3.0 : 1.5;
            price[i] = 50.0 + slope * size[i] + 8.0 * rooms[i] + (region[i] == "south" ? 40.0 : 0.0) + noise(rng);
            // Blanks rows 5, 22, 39 and so on up to 192, 12 of the 200.
            if (i % 17 == 5) age[i] = std::nan("");
        }
        // The column order matters: `catvar` and the panel checks address region as 3 and rooms as
        // 2.
        X = Table({Column::real("size_m2", size), Column::real("age", age), Column::real("rooms", rooms),
                   Column::text("region", region)});
        y = Series(Column::real("price", price));
    }
};

TEST(FittedImportance, DemoTableWithACategoricalPredictorAndMissingValues) {
    const Flats data;
    KORVARegressor model({.max_depth = 2, .CV = "none", .verboseCV = 0});
    korva_test::ChartHarness h;
    CaptureCout fit_out;
    model.fit(data.X, data.y, {.catvar = std::vector<int>{3}});
    // Opened after the fit, so the text examined below comes from the importance call alone.
    CaptureCout out;
    const Table t = model.importance({.kind = "model_class", .show_direction = true, .corAnalysis = true,
                                      .filename = std::string("demo")});
    EXPECT_EQ(t.names(), (std::vector<std::string>{"Signed Importance"}));
    EXPECT_EQ(row_names(t).front(), "size_m2");
    EXPECT_GT(t.column(0).number(0), 0.0);  // larger flats cost more
    const std::string text = out.text();
    EXPECT_NE(text.find("⚠️ Note: there are missing values in training data:\n"), std::string::npos);
    EXPECT_NE(text.find("- Numeric variables are median-imputed\nℹ️ Note: this step may introduce distortions.\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("Stage 2: Kendall Correlation Analysis\n"), std::string::npos);
    const auto saved = h.saved();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]->path, "ALE_plot_demo.png");
    EXPECT_EQ(saved[1]->path, "Model-Class_Importance_plot_demo.png");
    // The region panel is discrete and names its categories; rooms (5 values, 200 rows) is discrete too.
    const chart::Figure& ale = saved[0]->figure;
    ASSERT_EQ(ale.axes.size(), 4u + 2u);
    std::vector<std::string> regions = *ale.axes[3].x.tick_labels;
    // Sorted because the order of the categories on the axis is not what is being tested.
    std::sort(regions.begin(), regions.end());
    EXPECT_EQ(regions, (std::vector<std::string>{"east", "north", "south", "west"}));
    EXPECT_EQ(*ale.axes[2].x.tick_labels, (std::vector<std::string>{"1.0", "2.0", "3.0", "4.0", "5.0"}));
    EXPECT_FALSE(ale.axes[0].x.tick_labels.has_value());
}

}  // namespace
