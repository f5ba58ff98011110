// Root data preparation: the categorical and missing-value reports, encoding of categories (missing
// ones included), imputation statistics, the scaling switches and the root scaler.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fit_run.hpp"
#include "korva_free/korva_regressor.hpp"
#include "training/root_preparation.hpp"
#include "training_data.hpp"

using namespace korva_free;
using korva_test::contains;
using korva_test::run_fit;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The text between the training notice and whatever the later steps print.
std::string report_of(const std::string& out) {
    const std::string from = "  - Number of features: ";
    std::size_t start = out.find(from);
    // Skips the rest of the feature-count line, so the result starts with the line after it. If
    // the marker is absent, the search yields npos, adding 1 wraps to 0, and the whole output is
    // returned.
    start = out.find('\n', start) + 1;
    return out.substr(start);
}

TEST(RootPreparation, MissingValuesAreCountedAndTabulated) {
    Eigen::MatrixXd X = korva_test::random_matrix(10, 4);
    const Eigen::VectorXd y = korva_test::linear_target(X);
    // Three gaps in one column of a 10 by 4 matrix: 3 of 40 cells is the 7.5% in the caution line,
    // and 3 of 10 rows is the 30.0 in the row for x1.
    X(2, 1) = X(5, 1) = X(9, 1) = kNaN;
    KORVARegressor model({.CV = "none"});
    const auto run = run_fit(model, X, y);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; whatever later steps print is ignored.
    EXPECT_EQ(report_of(run.out).rfind("  Caution: 3 missing values (7.5%) found. Missing values by feature:\n"
                                       "      # missing  % missing\n"
                                       "  x0          0        0.0\n"
                                       "  x1          3       30.0\n"
                                       "  x2          0        0.0\n"
                                       "  x3          0        0.0\n"
                                       "\n"
                                       "  Note: missing values are preserved during split search to learn from "
                                       "missingness itself.\n"
                                       "  - If numeric, they are median-imputed in the leaves.\n",
                                       0),
              0u)
        << run.out;
    ASSERT_TRUE(model.df_NAs.has_value());
    // Row 1 of the table is x1, since there is one row per feature in column order.
    EXPECT_EQ(model.df_NAs->column("# missing").number(1), 3);
    EXPECT_EQ(model.df_NAs->column("% missing").number(1), 30);
    ASSERT_TRUE(model.stat_vals.has_value());
    Eigen::VectorXd present(7);
    // Lists column 1 without rows 2, 5 and 9. After sorting, index 3 of these seven values is the
    // median, and an odd count means that no averaging is involved, so the comparison can be
    // exact.
    present << X(0, 1), X(1, 1), X(3, 1), X(4, 1), X(6, 1), X(7, 1), X(8, 1);
    std::sort(present.begin(), present.end());
    EXPECT_EQ((*model.stat_vals)[1], present[3]);
    ASSERT_TRUE(model.X_root_scaled.has_value());
    // The gaps are filled in the scaled root matrix, although the notice says that the split
    // search still sees them as missing.
    EXPECT_FALSE(model.X_root_scaled->array().isNaN().any());
    // No categorical columns were named, so all four positions are listed.
    EXPECT_EQ(model.root_nc_ix, (std::vector<int>{0, 1, 2, 3}));

    // A refit on complete data keeps nothing of the earlier imputation.
    const auto clean = run_fit(model, korva_test::random_matrix(10, 4), y);
    EXPECT_TRUE(contains(report_of(clean.out), "  - Number of missing values: 0\n"));
    EXPECT_FALSE(model.df_NAs.has_value());
    EXPECT_FALSE(model.stat_vals.has_value());
}

TEST(RootPreparation, CategoricalReportByCount) {
    struct Case {
        int count;
        const char* expected;
    };
    // The counts sit on both sides of each switch: up to 5 features are named one per line, 6 to
    // 10 are given as indices, and from 11 on only the number is printed.
    const Case cases[] = {
        {5, "  - Categorical features:\n    - c0\n    - c1\n    - c2\n    - c3\n    - c4\n"},
        {6, "  - Categorical features at indices: [0, 1, 2, 3, 4, 5]\n"},
        {10, "  - Categorical features at indices: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]\n"},
        {11, "  - Number of categorical features: 11\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        std::vector<int> positions;
        for (int j = 0; j < c.count; ++j) {
            names.push_back("c" + std::to_string(j));
            positions.push_back(j);
        }
        EXPECT_EQ(training::categorical_report(names, positions), c.expected) << c.count;
    }
}

// 12 rows: two numeric columns and a colour whose values are `colours`.
Table colour_table(const std::vector<TextCell>& colours) {
    const Eigen::MatrixXd X = korva_test::random_matrix(12, 2);
    // The colour sits between the numeric columns at position 1, the index that the tests pass as
    // catvar. It must have 12 entries to match the other two columns.
    return Table({Column::real("a", korva_test::column_values(X, 0)), Column::text("colour", colours),
                  Column::real("b", korva_test::column_values(X, 1))});
}

Series colour_target() { return Series::from_vector(korva_test::linear_target(korva_test::random_matrix(12, 2)), "y"); }

TEST(RootPreparation, MissingCategoriesAreACategoryOfTheirOwn) {
    // An empty variant alternative stands for a missing text; here it occurs in rows 2 and 7.
    const std::vector<TextCell> colours{"red", "blue", std::monostate{}, "red", "green", "blue",
                                        "red", std::monostate{}, "green", "blue", "red", "green"};
    // Scaling is off so that the prepared matrix holds the category codes themselves and can be
    // compared with the encoding table.
    KORVARegressor model({.scaling = "none", .CV = "none"});
    const auto run = run_fit(model, colour_table(colours), colour_target(), {.catvar = std::vector<int>{1}});
    const std::string report = report_of(run.out);
    // Two gaps among 12 × 3 = 36 cells give 5.56%; the categorical column counts toward the total.
    EXPECT_EQ(report.rfind("  - Categorical features:\n    - colour\n  Caution: 2 missing values (5.56%) found.", 0), 0u)
        << report;
    EXPECT_TRUE(contains(report, "  - If categorical, they are treated as a separate category.\n"));
    // Both numeric columns are complete, so the line about median imputation must not appear.
    EXPECT_FALSE(contains(report, "If numeric"));
    ASSERT_TRUE(model.fitted_encoder.has_value());
    const Table& codes = model.fitted_encoder->encoding_table("colour");
    // The missing category has a row of its own under the text NaN, the first row of the table.
    // Its code must then appear in both rows that lacked a colour.
    EXPECT_EQ(codes.column("Original Value").text(0), "NaN");
    const double nan_code = codes.column("Encoded Value").number(0);
    EXPECT_EQ((*model.X_root_scaled)(2, 1), nan_code);
    EXPECT_EQ((*model.X_root_scaled)(7, 1), nan_code);
    // The imputation statistics skip the categorical column.
    EXPECT_EQ(model.stat_vals->size(), 2);
}

TEST(RootPreparation, ImbalancedCategoriesSwitchRobustScaling) {
    // Red fills 10 of 12 rows, about 83%, which is above the 75% limit for the notice.
    const std::vector<TextCell> mostly_red{"red", "red", "red", "blue", "red", "red",
                                           "red", "red", "red", "red", "blue", "red"};
    const char* const imbalance =
        "  ℹ️ High imbalance: over 75% of values in categorical variable 'colour' (index 1) belong to a single category.\n";
    const char* const switching =
        "  ℹ️ Switching to standard scaling to avoid incorrect scaling caused by zero IQR fallback in robust scaler.\n";
    struct Case {
        const char* scaling;
        bool switches;
    };
    // The imbalance is reported under all three settings, but only robust scaling is replaced,
    // because its interquartile range can be zero for such a column.
    for (const Case c : {Case{"RobS", true}, Case{"StdS", false}, Case{"none", false}}) {
        KORVARegressor model({.scaling = c.scaling, .CV = "none"});
        const auto run = run_fit(model, colour_table(mostly_red), colour_target(), {.catvar = std::vector<int>{1}});
        EXPECT_TRUE(contains(run.out, imbalance)) << c.scaling;
        EXPECT_EQ(contains(run.out, switching), c.switches) << c.scaling;
        if (c.switches) {
            // The setting is overwritten and stored in lower case, whatever case the caller used.
            EXPECT_EQ(model.scaling, "stds");
        }
    }
    KORVARegressor balanced({.CV = "none"});
    // Each colour takes 4 of 12 rows, about 33%, so the robust scaling that applies by default
    // stays in place.
    const std::vector<TextCell> mixed{"red", "blue", "green", "red", "blue", "green",
                                      "red", "blue", "green", "red", "blue", "green"};
    const auto run = run_fit(balanced, colour_table(mixed), colour_target(), {.catvar = std::vector<int>{1}});
    EXPECT_FALSE(contains(run.out, "High imbalance")) << run.out;
    EXPECT_EQ(balanced.scaling, "robs");
}

TEST(RootPreparation, FewRowsForceStandardScaling) {
    // Four rows override each of these choices, including none, so a scaler is present even though
    // the caller asked for no scaling.
    for (const char* scaling : {"none", "MinMaxS", "RobS"}) {
        KORVARegressor model({.scaling = scaling, .CV = "none"});
        const Eigen::MatrixXd X = korva_test::random_matrix(4, 3);
        run_fit(model, X, korva_test::linear_target(X));
        EXPECT_EQ(model.scaling, "stds") << scaling;
        ASSERT_TRUE(model.scaler_root.has_value()) << scaling;
        EXPECT_EQ(model.scaler_root->kind, ScalerKind::standard) << scaling;
        // With numeric and complete input, neither encoding nor imputation comes between, so
        // applying the stored scaler to X must give the prepared matrix.
        EXPECT_TRUE(model.X_root_scaled->isApprox(model.scaler_root->transform(X)));
    }
    // The counterpart with enough rows: the choice of none is respected, no scaler is stored, and
    // the matrix passes through unchanged, hence the exact comparison.
    KORVARegressor unscaled({.scaling = "none", .CV = "none"});
    const Eigen::MatrixXd X = korva_test::random_matrix(30, 2);
    run_fit(unscaled, X, korva_test::linear_target(X));
    EXPECT_FALSE(unscaled.scaler_root.has_value());
    EXPECT_EQ(*unscaled.X_root_scaled, X);
}

TEST(RootPreparation, ScalingAndStatisticErrorsComeFromTheirRoutines) {
    Eigen::MatrixXd X = korva_test::random_matrix(20, 2);
    const Eigen::VectorXd y = korva_test::linear_target(X);
    // X is still complete at this point, so the only invalid input is the scaling name.
    KORVARegressor scaling({.scaling = "log", .CV = "none"});
    EXPECT_EQ(run_fit(scaling, X, y).error, "scaling must be one of {'RobS', 'StdS', 'MinMaxS', 'none'}");
    // Imputation statistics are kept only for data with gaps, so one cell is made missing for the
    // invalid statistic name to come into play.
    X(3, 0) = kNaN;
    KORVARegressor stat({.NA_method = "average", .CV = "none"});
    EXPECT_EQ(run_fit(stat, X, y).error, "stat must be one of {median, mean, mode, sd, min, max}");
}

}  // namespace
