// The fold error ratio (against scikit-learn's r2_score), its constant-fold error, the NaN tables and
// the statistics taken over them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "korva_free/errors.hpp"
#include "support/fixture_reader.hpp"
#include "support/vector_literal.hpp"
#include "validation/fold_score.hpp"

using korva_free::Column;
using korva_free::Table;
using korva_free::ValueError;
using namespace korva_free::validation;

namespace {

using korva_test::kInf;
using korva_test::kNaN;
using korva_test::vec;

// The expected values are exact in floating point, so they are compared without a tolerance. For
// the mean prediction, both sums of squares are 1 + 0 + 1 = 2, which gives 1.
TEST(FoldScore, RatioOfResidualToTotalSumOfSquares) {
    struct Case {
        const char* name;
        Eigen::VectorXd truth, prediction;
        double expected;
    };
    const Case cases[] = {
        {"perfect", vec({1, 2, 3}), vec({1, 2, 3}), 0.0},
        {"as good as the mean", vec({1, 2, 3}), vec({2, 2, 2}), 1.0},
        {"reversed: SSE 8 over SST 2", vec({1, 2, 3}), vec({3, 2, 1}), 4.0},
        {"one row, missed", vec({5}), vec({4}), kInf},
    };
    for (const Case& c : cases) EXPECT_EQ(cv_score(c.truth, c.prediction), c.expected) << c.name;
    // NaN results cannot go into the table above, because NaN never equals itself. A single row
    // gives NaN or infinity here, not the constant-fold error that two equal targets raise.
    EXPECT_TRUE(std::isnan(cv_score(vec({5}), vec({5})))) << "one exact row divides 0 by 0";
    EXPECT_TRUE(std::isnan(cv_score(vec({1, kNaN, 3}), vec({1, 2, 3})))) << "a missing target";
    EXPECT_TRUE(std::isnan(cv_score(vec({1, 2, 3}), vec({1, kNaN, 3})))) << "a missing prediction";
}

TEST(FoldScore, TargetsFarFromUnitSpreadScoreAsAtUnitSpread) {
    // Before: SST underflowed to 0 ("Constant y vector") or overflowed (NaN).
    for (const int e : {-1000, -530, 512, 1000}) {
        // Scaling by a power of two changes only the exponent, so the ratio must stay exactly 4.
        // Squares of values near 2^-1000 underflow and those near 2^512 overflow, so sums formed
        // directly would lose the ratio.
        const double scale = std::ldexp(1.0, e);
        EXPECT_EQ(cv_score(Eigen::VectorXd(vec({1, 2, 3}) * scale), Eigen::VectorXd(vec({3, 2, 1}) * scale)), 4.0)
            << e;
    }
    // Tiny but equal targets must still be recognised as constant, so handling the scale may not
    // create a spread.
    EXPECT_THROW(cv_score(vec({5e-300, 5e-300}), vec({1, 2})), ValueError);  // still constant
}

TEST(FoldScore, MatricesAndTablesPairWithVectorsElementByElement) {
    // A matrix with a single column, the shape a prediction may have instead of a vector.
    const Eigen::MatrixXd column = vec({1, 2, 3});
    const Eigen::MatrixXd reversed = vec({3, 2, 1});
    EXPECT_EQ(cv_score(column, vec({3, 2, 1})), 4.0);
    // The transpose is 1 × 3 against a vector of three elements; pairing goes by position, not by
    // shape.
    EXPECT_EQ(cv_score(vec({1, 2, 3}), Eigen::MatrixXd(reversed.transpose())), 4.0) << "a row pairs the same way";
    const Table table({Column::real("y", std::vector<double>{1.0, 2.0, 3.0})});
    EXPECT_EQ(cv_score(table, reversed), 4.0);
}

TEST(FoldScore, ConstantFoldIsAnError) {
    try {
        // Two equal targets make the total sum of squares 0, and here that raises an error instead
        // of returning infinity.
        cv_score(vec({5, 5}), vec({1, 2}));
        FAIL() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Constant y vector");
    }
}

TEST(FoldScore, EqualsOneMinusR2Score) {
    const auto fx = korva_test::Fixture::load(KORVA_FIXTURE_DIR "/validation/fold_score.txt");
    // The cases are numbered from 0 without gaps, as the first missing number ends the loop.
    for (int c = 0; fx.has("truth_" + std::to_string(c)); ++c) {
        const std::string k = std::to_string(c);
        const Eigen::VectorXd truth = fx.vector("truth_" + k), pred = fx.vector("pred_" + k);
        const double expected = fx.vector("ratio_" + k)[0];
        // scikit-learn forms 1 - SSE/SST, which loses the last bits of SSE/SST.
        EXPECT_NEAR(cv_score(truth, pred), expected, 4e-16 * std::max(1.0, expected)) << "case " << c;
    }
}

TEST(FoldTables, StartAllMissingAndStatisticsIgnoreMissingCells) {
    // A table without rows still keeps its column count.
    const Eigen::MatrixXd empty = nanMatrix(0, 3);
    EXPECT_EQ(empty.rows(), 0);
    EXPECT_EQ(empty.cols(), 3);
    EXPECT_TRUE(nanMatrix(2, 3).array().isNaN().all());

    // Column 0 is full, column 1 lacks its middle cell and column 2 stays empty, so each statistic
    // meets all three situations.
    Eigen::MatrixXd t = nanMatrix(3, 3);
    t(0, 0) = 0.2, t(1, 0) = 0.4, t(2, 0) = 0.6;
    t(0, 1) = 0.1, t(2, 1) = 0.3;
    EXPECT_DOUBLE_EQ(column_means(t)[0], 0.4);
    // The mean divides by the two cells present: (0.1 + 0.3) / 2 = 0.2. An empty column has no
    // mean and stays NaN.
    EXPECT_DOUBLE_EQ(column_means(t)[1], 0.2);
    EXPECT_TRUE(std::isnan(column_means(t)[2]));
    // Both cells lie 0.1 from their mean of 0.2; dividing by n - 1 would give about 0.141 instead.
    EXPECT_DOUBLE_EQ(column_spreads(t)[1], 0.1) << "population spread of the present cells";
    EXPECT_EQ(present_counts(t), Eigen::Vector3i(3, 2, 0));
    EXPECT_EQ(present_min(vec({kNaN, 0.3, kNaN, 0.2})), 0.2);
    EXPECT_TRUE(std::isnan(present_min(vec({kNaN, kNaN}))));

    // Each cell becomes one minus the error ratio, 1 - 0.1 = 0.9, and a missing cell stays
    // missing.
    const Eigen::MatrixXd R2 = R2_table(t);
    EXPECT_DOUBLE_EQ(R2(0, 1), 0.9);
    EXPECT_TRUE(std::isnan(R2(1, 1)));
}

}  // namespace
