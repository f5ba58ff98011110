// The split search's triangular solves with one right-hand side: L⁻ᵀx from L given by rows agrees with
// LAPACK's solve from L given by columns, for the sizes the block fits meet and rows further apart; and
// its symmetric kernels, which read only an upper triangle, agree with the full matrix, as does the
// column-major product that the block fits subtract; and their Cholesky factorisation.
#include <gtest/gtest.h>

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <cmath>
#include <vector>

#include "platform/linalg/symmetric_kernels.hpp"

namespace {

namespace la = korva_free::linalg;

TEST(TriangularKernels, TransposedSolveByRowsMatchesTheColumnSolve) {
    for (const Eigen::Index n : {1, 2, 5, 17, 41, 101}) {
        for (const Eigen::Index extra : {0, 3}) {
            SCOPED_TRACE(testing::Message() << "n " << n << ", ld " << n + extra);
            const Eigen::Index ld = n + extra;
            // A well-conditioned lower factor: a dominant positive diagonal, entries of both signs below it.
            Eigen::MatrixXd L = Eigen::MatrixXd::Zero(ld, n);
            for (Eigen::Index j = 0; j < n; ++j)
                for (Eigen::Index i = j; i < n; ++i)
                    L(i, j) = i == j ? 2.0 + std::cos(double(i)) : 0.3 * std::sin(1.0 + 3.0 * double(i) + 7.0 * double(j));
            Eigen::VectorXd b(n);
            for (Eigen::Index i = 0; i < n; ++i) b(i) = std::sin(0.5 + double(i)) * std::pow(10.0, double(i % 5) - 2.0);

            Eigen::VectorXd by_columns = b;
            la::lower_solve_in_place(L.data(), n, ld, by_columns.data(), 1, n, true);
            Eigen::MatrixXd rows = Eigen::MatrixXd::Zero(ld, n);  // row j of L starts at rows.data() + j·ld
            rows.topRows(n) = L.topRows(n).transpose();
            Eigen::VectorXd by_rows = b;
            const Eigen::VectorXd inverse_diagonal = L.topRows(n).diagonal().cwiseInverse();
            la::lower_transposed_solve_by_rows(rows.data(), n, ld, inverse_diagonal.data(), by_rows.data());

            EXPECT_LE((by_rows - by_columns).lpNorm<Eigen::Infinity>(), 1e-13 * by_columns.lpNorm<Eigen::Infinity>());
            const Eigen::MatrixXd Ln = L.topRows(n);
            EXPECT_LE((Ln.transpose() * by_rows - b).lpNorm<Eigen::Infinity>(), 1e-12 * b.lpNorm<Eigen::Infinity>());
        }
    }
}

}  // namespace

namespace {

// The symmetric product and quadratic form read the upper triangle alone: the lower one holds NaN here.
TEST(SymmetricKernels, ProductAndQuadraticFormFromTheUpperTriangleMatchTheFullMatrix) {
    for (const Eigen::Index n : {1, 2, 3, 5, 8, 17, 41, 101}) {
        for (const Eigen::Index extra : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "n " << n << ", ld " << n + extra);
            const Eigen::Index ld = n + extra;
            Eigen::MatrixXd S(n, n);
            for (Eigen::Index i = 0; i < n; ++i)
                for (Eigen::Index j = i; j < n; ++j)
                    S(i, j) = S(j, i) = i == j ? 3.0 + std::cos(double(i)) : std::sin(1.0 + 2.0 * double(i) + 5.0 * double(j));
            std::vector<double> upper(static_cast<std::size_t>(n * ld), std::nan(""));
            for (Eigen::Index i = 0; i < n; ++i)
                for (Eigen::Index j = i; j < n; ++j) upper[static_cast<std::size_t>(i * ld + j)] = S(i, j);
            Eigen::VectorXd x(n);
            for (Eigen::Index i = 0; i < n; ++i) x(i) = std::cos(0.3 + double(i)) * (i % 3 == 0 ? -1.0 : 1.0);

            Eigen::VectorXd y(n);
            la::symmetric_upper_times(upper.data(), n, ld, x.data(), y.data());
            const Eigen::VectorXd expected = S * x;
            const double scale = (S.cwiseAbs() * x.cwiseAbs()).maxCoeff();
            EXPECT_LE((y - expected).lpNorm<Eigen::Infinity>(), 1e-14 * scale);
            const double form = la::symmetric_quadratic_form(upper.data(), n, ld, x.data());
            EXPECT_NEAR(form, x.dot(expected), 1e-14 * x.cwiseAbs().dot(S.cwiseAbs() * x.cwiseAbs()));
        }
    }
}

}  // namespace

namespace {

TEST(TriangularKernels, SolvesWithTheDiagonalsReciprocalsMatchTheColumnSolve) {
    for (const Eigen::Index n : {1, 2, 5, 17, 101}) {
        for (const bool transposed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "n " << n << (transposed ? ", transposed" : ""));
            const Eigen::Index ld = n + 2;
            Eigen::MatrixXd L = Eigen::MatrixXd::Zero(ld, n);
            for (Eigen::Index j = 0; j < n; ++j)
                for (Eigen::Index i = j; i < n; ++i)
                    L(i, j) = i == j ? 1.5 + std::sin(double(i)) : 0.2 * std::cos(2.0 + double(i) - 3.0 * double(j));
            Eigen::VectorXd b(n);
            for (Eigen::Index i = 0; i < n; ++i) b(i) = std::cos(0.7 * double(i)) * std::pow(10.0, double(i % 4) - 1.0);
            Eigen::VectorXd expected = b, got = b;
            la::lower_solve_in_place(L.data(), n, ld, expected.data(), 1, n, transposed);
            const Eigen::VectorXd inverse_diagonal = L.topRows(n).diagonal().cwiseInverse();
            la::lower_solve_with_inverse_diagonal(L.data(), n, ld, inverse_diagonal.data(), got.data(), transposed);
            EXPECT_LE((got - expected).lpNorm<Eigen::Infinity>(), 1e-13 * expected.lpNorm<Eigen::Infinity>());
        }
    }
}

}  // namespace

namespace {

// y − A·x over column counts on both sides of the four-column groups, with columns further apart than
// the rows; the padding between columns holds NaN, so reading past a column's rows shows.
TEST(SymmetricKernels, SubtractTimesMatchesTheMatrixVectorProduct) {
    for (const Eigen::Index rows : {1, 3, 4, 41}) {
        for (const Eigen::Index cols : {0, 1, 3, 4, 5, 9, 41}) {
            SCOPED_TRACE(testing::Message() << rows << " × " << cols);
            const Eigen::Index ld = rows + 2;
            Eigen::MatrixXd A = Eigen::MatrixXd::Constant(ld, cols, std::nan(""));
            for (Eigen::Index j = 0; j < cols; ++j)
                for (Eigen::Index i = 0; i < rows; ++i) A(i, j) = std::sin(1.0 + 3.0 * double(i) - 2.0 * double(j));
            Eigen::VectorXd x(cols), y(rows);
            for (Eigen::Index j = 0; j < cols; ++j) x(j) = std::cos(0.4 + double(j)) * std::pow(10.0, double(j % 3) - 1.0);
            for (Eigen::Index i = 0; i < rows; ++i) y(i) = 0.5 - double(i % 2);
            const Eigen::VectorXd expected = y - A.topRows(rows) * x;
            la::subtract_times(A.data(), rows, cols, ld, x.data(), y.data());
            const double scale = cols == 0 ? 1.0 : (A.topRows(rows).cwiseAbs() * x.cwiseAbs()).maxCoeff() + 1.0;
            EXPECT_LE((y - expected).lpNorm<Eigen::Infinity>(), 1e-14 * scale);
        }
    }
}

}  // namespace

namespace {

// The Cholesky factor over the lower triangle, on both sides of the 64 columns where the factorisation
// by panels hands over to LAPACK's, for sizes around the panels' four columns and their eight-row
// steps. The strict upper triangle holds NaN: it must be neither read nor written.
TEST(CholeskyInPlace, FactorsTheLowerTriangleAndLeavesTheUpperOne) {
    for (const Eigen::Index n : {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 17, 41, 63, 64, 101}) {
        for (const Eigen::Index extra : {0, 3}) {
            SCOPED_TRACE(testing::Message() << "n " << n << ", ld " << n + extra);
            const Eigen::Index ld = n + extra;
            Eigen::MatrixXd X(n + 5, n);
            for (Eigen::Index i = 0; i < X.rows(); ++i)
                for (Eigen::Index j = 0; j < n; ++j) X(i, j) = std::sin(1.0 + 0.7 * double(i) + 1.3 * double(j * j));
            const Eigen::MatrixXd S = X.transpose() * X + Eigen::MatrixXd::Identity(n, n);
            Eigen::MatrixXd A = Eigen::MatrixXd::Constant(ld, n, std::nan(""));
            for (Eigen::Index j = 0; j < n; ++j)
                for (Eigen::Index i = j; i < n; ++i) A(i, j) = S(i, j);
            ASSERT_TRUE(la::cholesky_in_place(A.data(), n, ld));
            Eigen::MatrixXd L = Eigen::MatrixXd::Zero(n, n);
            for (Eigen::Index j = 0; j < n; ++j)
                for (Eigen::Index i = 0; i < n; ++i) {
                    if (i >= j) L(i, j) = A(i, j);
                    else EXPECT_TRUE(std::isnan(A(i, j))) << "upper entry " << i << ", " << j;
                }
            const Eigen::MatrixXd expected = S.llt().matrixL();
            EXPECT_LE((L - expected).cwiseAbs().maxCoeff(), 1e-12 * expected.cwiseAbs().maxCoeff());
        }
    }
}

TEST(CholeskyInPlace, ReportsTheFirstPivotThatIsNotPositive) {
    for (const Eigen::Index n : {1, 6, 41, 70}) {
        for (const Eigen::Index bad : {Eigen::Index{0}, n / 2, n - 1}) {
            for (const double pivot : {0.0, -1e-300}) {
                SCOPED_TRACE(testing::Message() << "n " << n << ", pivot " << bad << " = " << pivot);
                // The identity but for one diagonal entry, with a coupling to the entry before it that
                // leaves the leading minors positive up to there.
                Eigen::MatrixXd A = Eigen::MatrixXd::Identity(n, n);
                A(bad, bad) = pivot;
                if (bad > 0) A(bad, bad - 1) = 0.5;
                EXPECT_FALSE(la::cholesky_in_place(A.data(), n, n));
            }
        }
    }
}

}  // namespace
