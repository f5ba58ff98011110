// The engine's primitives: the rank-cyclic permutation (worked examples and 1000 random columns
// against numpy), the half-length rotation, the used-feature prescreen and the correlation matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "importance/perturbation_primitives.hpp"
#include "korva_free/errors.hpp"
#include "support/fixture_reader.hpp"

namespace {

using namespace korva_free::importance;
// Used below both as an input value and as the expected result for a missing entry.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

Eigen::VectorXd vec(std::initializer_list<double> v) {
    Eigen::VectorXd out(static_cast<Eigen::Index>(v.size()));
    Eigen::Index i = 0;
    for (double x : v) out(i++) = x;
    return out;
}

// Equal entry by entry, NaN equal to NaN.
void expect_same(const Eigen::VectorXd& expected, const Eigen::VectorXd& actual, const std::string& what) {
    // ASSERT leaves only this helper, not the calling test. It is needed before the loop, which
    // reads both vectors up to the length of the expected one.
    ASSERT_EQ(expected.size(), actual.size()) << what;
    // NaN is never equal to itself, so plain EXPECT_EQ would fail on matching missing entries and
    // they are tested apart.
    for (Eigen::Index i = 0; i < expected.size(); ++i)
        if (std::isnan(expected(i))) EXPECT_TRUE(std::isnan(actual(i))) << what << " entry " << i;
        else EXPECT_EQ(expected(i), actual(i)) << what << " entry " << i;
}

TEST(RankCyclicPermutation, WorkedExamples) {
    struct Case {
        const char* name;
        Eigen::VectorXd col, expected;
    };
    // Each value is replaced by the one n/2 places higher in sorted order, rounded down and
    // wrapping at the end. In the first case n is 5 and the shift 2: 30 has rank 2 and takes rank
    // 4, which is 50; 40 has rank 3 and wraps to rank 0, which is 10. Missing values sort above
    // all numbers, and equal values rank by row. With one value the shift is 0, so it stays.
    const Case cases[] = {
        {"five_values", vec({30, 10, 50, 20, 40}), vec({50, 30, 20, 40, 10})},
        {"even_count_swaps_halves", vec({4, 1, 3, 2}), vec({2, 3, 1, 4})},
        {"two_values", vec({5, 7}), vec({7, 5})},
        {"missing_takes_the_top_place", vec({1, nan, 2}), vec({2, 1, nan})},
        {"ties_in_row_order", vec({2, 2, 1, 3}), vec({3, 1, 2, 2})},
        {"one_value", vec({4}), vec({4})},
        {"empty", Eigen::VectorXd(0), Eigen::VectorXd(0)},
    };
    for (const Case& c : cases) expect_same(c.expected, cyclic_permutation_column(c.col), c.name);
}

TEST(RankCyclicPermutation, EqualsNumpyOnRandomColumnsWithTiesAndMissingValues) {
    const auto fx = korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/importance/permutations.txt");
    // The loop ends at the first number without a column, so a short or empty fixture would pass
    // unnoticed. The count after it guards against that.
    int columns = 0;
    for (int i = 0; fx.has("col" + std::to_string(i)); ++i, ++columns)
        expect_same(fx.vector("perm" + std::to_string(i)), cyclic_permutation_column(fx.vector("col" + std::to_string(i))),
                    "column " + std::to_string(i));
    EXPECT_EQ(columns, 1000);
}

TEST(RankCyclicPermutation, NoRowKeepsItsPlace) {
    // The value 1 occurs twice, so a row could receive an equal value from another row. The test
    // therefore compares row numbers and not values.
    const Eigen::VectorXd col = vec({3, 1, 4, 1, 5, 9, 2, 6});
    const auto order = rank_cyclic_order(col);
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_NE(order[i], static_cast<Eigen::Index>(i));
}

TEST(HalfLengthRotation, RollsTheRowsByHalfTheirCount) {
    using V = std::vector<Eigen::Index>;
    // Entry i is the row (i - n/2) mod n: for five rows the shift is 2, so entry 0 is row 3 and
    // entry 2 is row 0. A single row has the shift 0 and maps to itself.
    EXPECT_EQ(half_length_rotation(5), (V{3, 4, 0, 1, 2}));
    EXPECT_EQ(half_length_rotation(4), (V{2, 3, 0, 1}));
    EXPECT_EQ(half_length_rotation(2), (V{1, 0}));
    EXPECT_EQ(half_length_rotation(1), (V{0}));
}

// A prediction function that counts its calls.
struct Counted {
    int calls = 0;
    std::function<Eigen::MatrixXd(const Eigen::MatrixXd&)> body;
    // The returned function holds a pointer to this object, so the object must stay alive and in
    // place while the function is in use.
    MatrixPredictor fn() {
        return [this](const Eigen::MatrixXd& X) {
            ++calls;
            return body(X);
        };
    }
};

Eigen::MatrixXd table4() {
    Eigen::MatrixXd X(5, 4);
    // Each column has a role: 0 and 2 rise from row to row, 1 is constant, and 3 is constant but
    // for row 3. Changing a value here changes the flags expected below.
    X << 1, 7, 0.5, 3,  //
        2, 7, 1.5, 3,   //
        3, 7, 2.5, 3,   //
        4, 7, 3.5, 1,   //
        5, 7, 4.5, 3;
    return X;
}

TEST(UsedFeaturePrescreen, FlagsTheFeaturesAPredictionReads) {
    struct Case {
        const char* name;
        std::function<Eigen::MatrixXd(const Eigen::MatrixXd&)> f;
        double tol;
        std::vector<bool> expected;
    };
    // A feature counts as used when overwriting its column with the row-0 value moves some
    // prediction by more than tol. In the first case the last row falls from 2 * 4.5 = 9 to 2 *
    // 0.5 = 1, so column 2 is flagged and the others are not.
    const Case cases[] = {
        {"reads_column_2_only", [](const Eigen::MatrixXd& X) -> Eigen::MatrixXd { return 2.0 * X.col(2); }, 1e-16,
         {false, false, true, false}},
        // Column 1 is constant: replacing it by its row-0 value changes nothing, although it is read.
        {"constant_column_is_unused", [](const Eigen::MatrixXd& X) -> Eigen::MatrixXd { return X.col(1) + X.col(0); },
         1e-16, {true, false, false, false}},
        // Column 3 moves one prediction by exactly 0.5 (row 3: 1 -> 3, weight 0.25): not above tol.
        {"move_equal_to_tol_is_no_move",
         [](const Eigen::MatrixXd& X) -> Eigen::MatrixXd { return 0.25 * X.col(3) + 0.6 * X.col(0); }, 0.5,
         {true, false, false, false}},
        // Every output of a multi-output prediction counts.
        {"second_output_counts",
         [](const Eigen::MatrixXd& X) -> Eigen::MatrixXd {
             Eigen::MatrixXd out(X.rows(), 2);
             out.col(0) = X.col(0);
             out.col(1) = X.col(2);
             return out;
         },
         1e-16, {true, false, true, false}},
        // A change only in rows whose baseline is missing is no change.
        {"missing_baseline_rows_do_not_count",
         [](const Eigen::MatrixXd& X) -> Eigen::MatrixXd {
             // Only row 3 has a value other than 3 in column 3, so only its baseline is missing.
             // Overwriting that column with 3 turns the missing value into 4, but the row is left
             // out of the comparison and column 3 stays unflagged. Column 0 still moves the other
             // rows.
             Eigen::VectorXd out = X.col(0);
             for (Eigen::Index i = 0; i < X.rows(); ++i)
                 if (X(i, 3) != 3.0) out(i) = std::numeric_limits<double>::quiet_NaN();
             return out;
         },
         1e-16, {true, false, false, false}},
    };
    for (const Case& c : cases) {
        // A new counter for each case, so the number of calls starts from zero.
        Counted counted{.body = c.f};
        const Eigen::MatrixXd X = table4();
        EXPECT_EQ(detect_used_features(counted.fn(), X, c.tol, true), c.expected) << c.name;
        EXPECT_EQ(counted.calls, 5) << c.name;  // baseline and one call per feature
        // The prescreen overwrites columns to do its work, and the caller's table must come out of
        // it unchanged.
        EXPECT_EQ(X, table4()) << c.name;
    }
}

TEST(UsedFeaturePrescreen, SingleRowUsesNothingAndNoRowsIsAnError) {
    const MatrixPredictor sum = [](const Eigen::MatrixXd& X) -> Eigen::MatrixXd { return X.rowwise().sum(); };
    // With one row, overwriting a column with its row-0 value changes nothing, so no feature is
    // flagged even though the sum reads all three.
    EXPECT_EQ(detect_used_features(sum, Eigen::MatrixXd::Ones(1, 3)), (std::vector<bool>{false, false, false}));
    // Without rows there is no row-0 value to overwrite with, so this is an error and not a list
    // of unused features.
    EXPECT_THROW(detect_used_features(sum, Eigen::MatrixXd(0, 3)), korva_free::ValueError);
}

TEST(CorrelationMatrix, ZeroDiagonalNanForConstantColumnsNoneWithoutMethod) {
    Eigen::MatrixXd Z(4, 3);
    // Column 1 is twice column 0, so all three methods must give 1 for that pair. Column 2 is
    // constant, so its correlations are undefined.
    Z << 1, 2, 5,  //
        2, 4, 5,   //
        3, 6, 5,   //
        5, 10, 5;
    // Leaving out the method is a valid choice and gives no matrix, whereas an unknown name,
    // tested at the end, is an error.
    EXPECT_FALSE(compute_correlations(std::nullopt, Z).has_value());
    for (const char* method : {"pearson", "spearman", "kendall"}) {
        const Eigen::MatrixXd c = *compute_correlations(std::string(method), Z);
        // The diagonal is zero and not the usual 1, so a feature does not count as correlated with
        // itself.
        EXPECT_EQ(c(0, 0), 0.0) << method;
        EXPECT_EQ(c(2, 2), 0.0) << method;  // zero even where the correlation is undefined
        EXPECT_NEAR(c(0, 1), 1.0, 1e-15) << method;
        EXPECT_NEAR(c(1, 0), 1.0, 1e-15) << method;
        EXPECT_TRUE(std::isnan(c(0, 2)) && std::isnan(c(2, 1))) << method;
    }
    EXPECT_THROW(compute_correlations(std::string("cosine"), Z), korva_free::ValueError);
}

}  // namespace
