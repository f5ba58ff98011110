// Correlations against pandas 1.5 DataFrame.corr and scipy 1.10 kendalltau
// (tools/reference/correlation_cases.py): ties, missing values, a constant column, +inf and -inf.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "korva_free/errors.hpp"
#include "platform/stats/correlation.hpp"
#include "support/fixture_reader.hpp"

using namespace korva_free;
using stats::CorrelationMethod;

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();

const korva_test::Fixture& reference() {
    static const korva_test::Fixture fx =
        korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/stats/correlation.txt");
    return fx;
}

void expect_matrix(const Eigen::MatrixXd& expected, const Eigen::MatrixXd& actual, const std::string& what,
                   double tolerance) {
    ASSERT_EQ(expected.rows(), actual.rows()) << what;
    ASSERT_EQ(expected.cols(), actual.cols()) << what;
    for (Eigen::Index i = 0; i < expected.rows(); ++i)
        for (Eigen::Index j = 0; j < expected.cols(); ++j) {
            const std::string where = what + " (" + std::to_string(i) + ", " + std::to_string(j) + ")";
            if (std::isnan(expected(i, j)))
                EXPECT_TRUE(std::isnan(actual(i, j))) << where << ": " << actual(i, j);
            else
                EXPECT_NEAR(actual(i, j), expected(i, j), tolerance) << where;
        }
}

struct MethodCase {
    const char* name;
    CorrelationMethod method;
};
const MethodCase methods[] = {
    {"pearson", CorrelationMethod::pearson},
    {"spearman", CorrelationMethod::spearman},
    {"kendall", CorrelationMethod::kendall},
};

}  // namespace

// The pandas kernels are followed in their order of operations: every entry agrees to the last bit.
TEST(CorrelationReference, MatricesMatchPandasExactly) {
    for (const char* frame : {"X", "clean"}) {
        const Eigen::MatrixXd X = reference().matrix(frame);
        for (const MethodCase& m : methods) {
            const std::string key = std::string(frame) + "_" + m.name;
            expect_matrix(reference().matrix(key), stats::correlation_matrix(X, stats::correlation_method(m.name)), key, 0.0);
        }
    }
}

// Off the diagonal pandas' Kendall is scipy's kendalltau on the finite rows (up to the order of its
// two divisions); on it pandas writes 1 even for the constant column, where scipy has no tau.
TEST(CorrelationReference, KendallMatchesScipyOffTheDiagonal) {
    const Eigen::MatrixXd X = reference().matrix("X");
    Eigen::MatrixXd scipy = reference().matrix("X_scipy_kendalltau");
    Eigen::MatrixXd ours = stats::correlation_matrix(X, CorrelationMethod::kendall);
    EXPECT_EQ(ours(3, 3), 1.0);
    EXPECT_TRUE(std::isnan(scipy(3, 3)));
    ours.diagonal().setZero();
    scipy.diagonal().setZero();
    expect_matrix(scipy, ours, "kendalltau", 1e-15);
}

// One pair alone is the pair's entry of the matrix, to the last bit (the pandas kernels are not
// symmetric in their operands, so the order of the two vectors matters).
TEST(CorrelationPairs, APairIsItsMatrixEntry) {
    const Eigen::MatrixXd X = reference().matrix("X");
    for (const MethodCase& m : methods) {
        const Eigen::MatrixXd R = stats::correlation_matrix(X, m.method);
        for (Eigen::Index i = 0; i < X.cols(); ++i)
            for (Eigen::Index j = i + 1; j < X.cols(); ++j) {
                const double pair = stats::correlation(X.col(i), X.col(j), m.method);
                if (std::isnan(R(i, j)))
                    EXPECT_TRUE(std::isnan(pair)) << m.name << " " << i << " " << j;
                else
                    EXPECT_EQ(pair, R(i, j)) << m.name << " " << i << " " << j;
            }
    }
}

TEST(CorrelationPairs, DegeneratePairsGiveNaN) {
    struct Case {
        const char* name;
        Eigen::VectorXd x, y;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"no shared row", (Eigen::VectorXd(3) << 1, nan_value, 3).finished(),
         (Eigen::VectorXd(3) << nan_value, 2, nan_value).finished()},
        {"one shared row", (Eigen::VectorXd(3) << 1, 2, inf).finished(), (Eigen::VectorXd(3) << 4, nan_value, 6).finished()},
        {"constant on the shared rows", (Eigen::VectorXd(4) << 1, 5, 5, 5).finished(),
         (Eigen::VectorXd(4) << nan_value, 1, 2, 3).finished()},
        {"empty", Eigen::VectorXd(0), Eigen::VectorXd(0)},
    };
    for (const Case& c : cases)
        for (const MethodCase& m : methods)
            EXPECT_TRUE(std::isnan(stats::correlation(c.x, c.y, m.method))) << c.name << ", " << m.name;
}

// Two columns equal up to a positive factor correlate perfectly; reversed, perfectly negatively.
TEST(CorrelationPairs, MonotoneRelationsAreOne) {
    const Eigen::VectorXd x = (Eigen::VectorXd(6) << 0.5, -1.0, 3.0, 2.0, 2.0, 7.5).finished();
    for (const MethodCase& m : methods) {
        EXPECT_NEAR(stats::correlation(x, 3.0 * x, m.method), 1.0, 1e-15) << m.name;
        EXPECT_NEAR(stats::correlation(x, -x, m.method), -1.0, 1e-15) << m.name;
    }
}

TEST(CorrelationErrors, UnknownMethodAndLengthMismatch) {
    try {
        stats::correlation_method("Pearson");
        ADD_FAILURE() << "a capitalised method name was accepted";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "method must be either 'pearson', 'spearman', 'kendall', or a callable, 'Pearson' was supplied");
    }
    EXPECT_THROW(stats::correlation(Eigen::VectorXd::Zero(3), Eigen::VectorXd::Zero(4), CorrelationMethod::pearson),
                 ValueError);
}
