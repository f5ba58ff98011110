// Imputation statistics against numpy/scipy (tools/reference/column_stats_cases.py) and the filling of
// missing values from them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "korva_free/errors.hpp"
#include "model/imputation.hpp"
#include "support/fixture_reader.hpp"

using namespace korva_free;
using korva_free::model::fill_NAs;
using korva_free::model::get_col_stat;

namespace {

// Checks the two halves of imputation: get_col_stat reduces each non-categorical column to one
// number, and fill_NAs puts such numbers in place of missing entries. They are linked by position
// alone. With categorical columns, entry k belongs to the k-th remaining column; without them, it
// belongs to column k. Both sides must therefore use the same list of categorical columns.
const double nan_value = std::numeric_limits<double>::quiet_NaN();
// An empty optional stands for no categorical columns, so every column gets a statistic.
const std::optional<std::vector<int>> no_catvar;
const std::string stat_error = "stat must be one of {median, mean, mode, sd, min, max}";

// The fixture is loaded on the first call and shared by later ones; callers get a const reference,
// so no test can alter it for another.
const korva_test::Fixture& columns() {
    static const korva_test::Fixture fx = korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/stats/columns.txt");
    return fx;
}

// Equal entry by entry, missing where the other is missing.
bool same_entries(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
    // The sizes are compared first because Eigen does not allow entrywise comparison of arrays of
    // different shapes. NaN never equals NaN, hence the second branch.
    return a.rows() == b.rows() && a.cols() == b.cols() &&
           ((a.array() == b.array()) || (a.array().isNaN() && b.array().isNaN())).all();
}

// The tolerance is relative: an expected 2000 allows an error of 2e-9, and an expected 0 must be
// met exactly.
void expect_same(double expected, double actual, const std::string& what) {
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what;
    else
        EXPECT_NEAR(expected, actual, 1e-12 * std::fabs(expected)) << what;
}

}  // namespace

TEST(ColStat, EveryStatisticAgreesWithNumpyAndScipy) {
    struct Case {
        const char* stat;     // as a caller may write it
        const char* fixture;  // reference key
    };
    // Names are matched without regard to case, so several spellings share one reference key.
    const Case cases[] = {{"median", "nanmedian"}, {"Median", "nanmedian"}, {"mean", "nanmean"},
                          {"MEAN", "nanmean"},     {"sd", "nanstd"},        {"Sd", "nanstd"},
                          {"min", "nanmin"},       {"max", "nanmax"},       {"mode", "mode"}};
    const Eigen::MatrixXd X = columns().matrix("X");
    for (const Case& c : cases) {
        const Eigen::VectorXd expected = columns().vector(c.fixture);
        const Eigen::VectorXd got = get_col_stat(X, no_catvar, c.stat);
        // The loop below indexes got by column, so a wrong length has to end the test first.
        ASSERT_EQ(got.size(), X.cols()) << c.stat;
        for (Eigen::Index j = 0; j < X.cols(); ++j) expect_same(expected[j], got[j], std::string(c.stat) + " column " + std::to_string(j));
    }
    // Plain equality fails on NaN, so this line relies on each fixture column having a median.
    EXPECT_EQ(get_col_stat(X, no_catvar), get_col_stat(X, no_catvar, "median"));  // the default
}

TEST(ColStat, CategoricalColumnsHaveNoEntry) {
    const Eigen::MatrixXd X = columns().matrix("X").leftCols(4);
    const Eigen::VectorXd all = get_col_stat(X, no_catvar, "mean");
    // With columns 0 and 2 left out, the result closes up: its entries 0 and 1 are the means of
    // columns 1 and 3.
    const Eigen::VectorXd some = get_col_stat(X, std::vector<int>{0, 2}, "mean");
    ASSERT_EQ(some.size(), 2);
    EXPECT_EQ(some[0], all[1]);
    EXPECT_EQ(some[1], all[3]);
    // Every column categorical: nothing to compute, so not even a wrong name is an error.
    EXPECT_EQ(get_col_stat(X, std::vector<int>{0, 1, 2, 3}, "average").size(), 0);
}

TEST(ColStat, AWrongNameRaisesTheExactMessage) {
    for (const char* bad : {"average", "", "medians", "std"}) {
        try {
            (void)get_col_stat(Eigen::MatrixXd::Ones(3, 2), no_catvar, bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const ValueError& e) {
            EXPECT_EQ(e.what(), stat_error) << bad;
        }
    }
}

TEST(ColStat, TiesMissingValuesAndAColumnWithoutValues) {
    Eigen::MatrixXd X(6, 2);
    // Column 0 reads 1, 2, 2, 3, 3, missing; column 1 has no value at all.
    X << 1, nan_value, 2, nan_value, 2, nan_value, 3, nan_value, 3, nan_value, nan_value, nan_value;
    // 2 and 3 both occur twice, and the smaller one wins.
    EXPECT_EQ(get_col_stat(X.leftCols(1), no_catvar, "mode")[0], 2.0);
    // The mean of the five values is 2.2 and the squared deviations add up to 2.8. Dividing by 5
    // gives 0.56; the sample formula, dividing by 4, would give 0.7.
    EXPECT_NEAR(get_col_stat(X.leftCols(1), no_catvar, "sd")[0], std::sqrt(0.56), 1e-15);
    for (const char* stat : {"median", "mean", "mode", "sd"}) EXPECT_TRUE(std::isnan(get_col_stat(X, no_catvar, stat)[1])) << stat;
    // The minimum and maximum of a column without values raise an error, whereas the other four
    // statistics give NaN.
    EXPECT_THROW((void)get_col_stat(X, no_catvar, "min"), ValueError);
    EXPECT_THROW((void)get_col_stat(X, no_catvar, "max"), ValueError);
}

TEST(FillNAs, FillsOnlyNonCategoricalColumnsFromTheirOwnEntries) {
    Eigen::MatrixXd X(3, 4);
    X << nan_value, nan_value, 1, nan_value,  //
        5, 2, nan_value, 4,                   //
        nan_value, 3, 2, nan_value;
    const Eigen::MatrixXd before = X;
    const std::vector<int> catvar{0, 2};
    const std::vector<int> non_categ{1, 3};
    // 10 goes to column 1 and 30 to column 3, following non_categ. Reading the entries by column
    // number would run past the end at column 3.
    const Eigen::VectorXd stat_vals = (Eigen::VectorXd(2) << 10, 30).finished();
    // The flag says that training had missing values. Only then are the statistics needed and
    // applied.
    const Eigen::MatrixXd out = fill_NAs(X, catvar, non_categ, true, stat_vals);
    EXPECT_EQ(out(0, 1), 10.0);
    EXPECT_EQ(out(0, 3), 30.0);
    EXPECT_EQ(out(2, 3), 30.0);
    EXPECT_TRUE(std::isnan(out(0, 0)));  // categorical: left as it is
    EXPECT_TRUE(std::isnan(out(1, 2)));
    EXPECT_EQ(out(1, 0), 5.0);
    EXPECT_TRUE(same_entries(X, before));  // the input is never changed

    // Without categorical predictors entry j belongs to column j.
    const Eigen::VectorXd per_column = (Eigen::VectorXd(4) << -1, -2, -3, -4).finished();
    const Eigen::MatrixXd all = fill_NAs(X, no_catvar, {}, true, per_column);
    EXPECT_EQ(all(0, 0), -1.0);
    EXPECT_EQ(all(1, 2), -3.0);
    EXPECT_EQ(all(2, 3), -4.0);
    EXPECT_FALSE(all.array().isNaN().any());
}

TEST(FillNAs, RowsTablesAndTheNothingToDoCases) {
    const Eigen::VectorXd stat_vals = (Eigen::VectorXd(3) << 7, 8, 9).finished();
    Eigen::MatrixXd X(2, 3);
    X << 1, nan_value, 3, nan_value, 5, 6;
    // Single rows are accepted both as a row of a matrix and as a plain vector, and each comes
    // back as a vector.
    const Eigen::VectorXd row = fill_NAs(X.row(0), no_catvar, {}, true, stat_vals);
    EXPECT_EQ(row, (Eigen::VectorXd(3) << 1, 8, 3).finished());
    const Eigen::VectorXd plain = X.row(1).transpose();
    EXPECT_EQ(fill_NAs(plain, no_catvar, {}, true, stat_vals), (Eigen::VectorXd(3) << 7, 5, 6).finished());

    // Trained without missing values: a query's missing values stay.
    const Eigen::MatrixXd kept = fill_NAs(X, no_catvar, {}, false, std::nullopt);
    EXPECT_TRUE(std::isnan(kept(0, 1)));
    EXPECT_EQ(kept(1, 1), 5.0);

    const Table t({Column::real("a", std::vector<double>{nan_value, 2}), Column::text("b", std::vector<std::string>{"4", "x"})});
    // The whole table is converted to numbers first, so a bad cell is an error even in a column
    // with nothing to fill.
    EXPECT_THROW((void)fill_NAs(t, no_catvar, {}, true, stat_vals), ValueError);  // "x" is not a number
    const Table numeric({Column::real("a", std::vector<double>{nan_value, 2}), Column::text("b", std::vector<std::string>{"4", "5"})});
    // A text column of digits is converted and needs no filling. The third statistic has no column
    // here and is ignored.
    EXPECT_EQ(fill_NAs(numeric, no_catvar, {}, true, stat_vals), (Eigen::MatrixXd(2, 2) << 7, 4, 2, 5).finished());
}

TEST(FillNAs, InconsistentStateIsAClearError) {
    Eigen::MatrixXd X(1, 3);
    X << nan_value, 1, nan_value;
    EXPECT_THROW((void)fill_NAs(X, no_catvar, {}, true, Eigen::VectorXd::Zero(2)), ValueError);  // no entry for column 2
    // Column 5 does not exist in a matrix of three columns, so the list of non-categorical columns
    // is checked against the matrix.
    EXPECT_THROW((void)fill_NAs(X, std::vector<int>{1}, {0, 5}, true, Eigen::VectorXd::Zero(2)), ValueError);
    // Statistics that were never set count as missing state, hence AttributeError; statistics that
    // do not fit the data give ValueError.
    EXPECT_THROW((void)fill_NAs(X, no_catvar, {}, true, std::nullopt), AttributeError);
}
