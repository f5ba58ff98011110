// The split search's triangular solves with one right-hand side: L⁻ᵀx from L given by rows agrees with
// LAPACK's solve from L given by columns, for the sizes the block fits meet and rows further apart.
#include <gtest/gtest.h>

#include <Eigen/Core>
#include <cmath>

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
