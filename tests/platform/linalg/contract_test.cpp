// What the wrappers promise beyond the reference values: shape errors, empty inputs, non-finite
// input to least squares, the BLAS products, and OpenBLAS held to one thread.
#include "korva_free/errors.hpp"
#include "platform/linalg/linalg.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <string>

// Calls the linear-algebra wrappers with small matrices whose entries follow from their indices,
// and compares the results with plain Eigen products, known constants or the exact error text.
// Tests of functions that write into caller-owned storage first fill it with a marker value, call
// the function on a block, then look for the marker outside that block. The tests share no state
// except the process-wide OpenBLAS thread count, which the function declared here reports. That
// count is read after a solve has run.
extern "C" int openblas_get_num_threads(void);

namespace {

using korva_free::LinAlgError;
using korva_free::ValueError;
namespace la = korva_free::linalg;

// Entries depend on the indices alone, so runs repeat exactly and a narrower matrix equals the
// leading columns of a wider one: sample_matrix(37, 1) is column 0 of sample_matrix(37, 6).
Eigen::MatrixXd sample_matrix(Eigen::Index rows, Eigen::Index cols) {
    Eigen::MatrixXd M(rows, cols);
    for (Eigen::Index i = 0; i < rows; ++i)
        for (Eigen::Index j = 0; j < cols; ++j) M(i, j) = std::sin(1.0 + 3.0 * double(i) + 7.0 * double(j));
    return M;
}

TEST(LinalgShapes, MismatchesAreValueErrors) {
    const Eigen::MatrixXd square = sample_matrix(3, 3), wide = sample_matrix(3, 4);
    const Eigen::VectorXd b3 = Eigen::VectorXd::Ones(3), b4 = Eigen::VectorXd::Ones(4);
    struct Case {
        const char* name;
        // One signature for calls that return different types; the lambda drops the result, since
        // the throw alone is of interest.
        std::function<void()> call;
    };
    // Each row breaks a single rule. The wide matrix is 3×4 and goes with b3 where squareness is
    // under test, so the right-hand side fits its rows. For lstsq and transpose_times it goes with
    // b4, which matches the 4 columns but not the 3 rows.
    const Case cases[] = {
        {"lu_solve on a wide matrix", [&] { la::lu_solve(wide, b3); }},
        {"lu_solve with a long right-hand side", [&] { la::lu_solve(square, b4); }},
        {"cholesky_lower on a wide matrix", [&] { la::cholesky_lower(wide); }},
        {"cholesky_solve with a long right-hand side", [&] { la::cholesky_solve(square, b4); }},
        {"triangular_solve with a long right-hand side",
         [&] { la::triangular_solve(square, b4, la::Triangle::Lower); }},
        {"symmetric_solve on a wide matrix", [&] { la::symmetric_solve(wide, b3); }},
        {"inverse of a wide matrix", [&] { la::inverse(wide); }},
        {"lstsq with a long right-hand side", [&] { la::lstsq(wide, b4); }},
        {"transpose_times with a long vector", [&] { la::transpose_times(wide, b4); }},
    };
    // EXPECT_THROW does not stop the loop, so one run reports each failing row by name.
    for (const Case& c : cases) EXPECT_THROW(c.call(), ValueError) << c.name;
}

TEST(LinalgShapes, ErrorMessagesNameTheDimensions) {
    try {
        la::lu_solve(sample_matrix(3, 3), Eigen::VectorXd::Ones(4));
        // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "lu_solve: the right-hand side has 4 rows but the matrix has 3");
    }
}

TEST(LinalgEmpty, EmptySystemsGiveEmptyOrZeroSolutions) {
    EXPECT_EQ(la::lu_solve(Eigen::MatrixXd(0, 0), Eigen::VectorXd(0)).size(), 0);
    const auto no_rows = la::lstsq(Eigen::MatrixXd(0, 3), Eigen::VectorXd(0));
    // With no equations any x fits; the zero vector is the one of least norm.
    EXPECT_EQ(no_rows.solution, Eigen::VectorXd::Zero(3));
    EXPECT_EQ(no_rows.rank, 0);
    EXPECT_EQ(la::lstsq(Eigen::MatrixXd(4, 0), Eigen::VectorXd::Ones(4)).solution.size(), 0);
    // Complete mode owes a full 3×3 Q even with no columns to factor. The identity meets that, and
    // R keeps the shape 3×0 of the input.
    const la::QRResult qr = la::qr(Eigen::MatrixXd(3, 0), la::QRMode::Complete);
    EXPECT_EQ(qr.Q, Eigen::MatrixXd::Identity(3, 3));
    EXPECT_EQ(qr.R.rows(), 3);
    EXPECT_EQ(qr.R.cols(), 0);
}

TEST(LinalgLstsq, NonFiniteInputIsALinAlgError) {
    Eigen::MatrixXd A = sample_matrix(6, 3);
    Eigen::VectorXd b = Eigen::VectorXd::Ones(6);
    A(2, 1) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(la::lstsq(A, b), LinAlgError);
    // The matrix is finite again, so the second failure can come from b alone.
    A(2, 1) = 0.0;
    b(4) = std::numeric_limits<double>::infinity();
    try {
        la::lstsq(A, b);
        FAIL();
    } catch (const LinAlgError& e) {
        // The text speaks of the SVD although the infinity sits in the right-hand side; both
        // inputs lead to the same error type.
        EXPECT_STREQ(e.what(), "SVD did not converge in Linear Least Squares");
    }
}

TEST(LinalgProducts, GramAndTransposeTimesMatchTheDirectProducts) {
    const Eigen::MatrixXd X = sample_matrix(37, 6);
    const Eigen::VectorXd y = sample_matrix(37, 1).col(0);
    const Eigen::MatrixXd direct = X.transpose() * X;
    const Eigen::MatrixXd G = la::gram(X);
    EXPECT_LE((G - direct).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_EQ(G, G.transpose());  // both triangles filled, exactly symmetric
    EXPECT_LE((la::transpose_times(X, y) - X.transpose() * y).cwiseAbs().maxCoeff(), 1e-12);

    // Written into a block of a larger matrix, nothing outside the block is touched.
    Eigen::MatrixXd big = Eigen::MatrixXd::Constant(8, 8, -5.0);
    la::write_gram(X, big.bottomRightCorner(6, 6));
    // Exact equality: the product written with the larger matrix's stride of 8 must have the same
    // bits as the one gram returns.
    EXPECT_EQ(Eigen::MatrixXd(big.bottomRightCorner(6, 6)), G);
    // The block covers rows and columns 2 to 7, so the top two rows and the left two columns
    // together are the whole outside.
    EXPECT_TRUE((big.topRows(2).array() == -5.0).all());
    EXPECT_TRUE((big.leftCols(2).array() == -5.0).all());
}

TEST(LinalgProducts, BlocksOfRowsAccumulateToTheWholeProducts) {
    const Eigen::MatrixXd X = sample_matrix(37, 6);
    const Eigen::VectorXd y = sample_matrix(37, 1).col(0);
    // The upper triangle is left alone until mirror_lower copies the lower one over it.
    Eigen::MatrixXd G = Eigen::MatrixXd::Zero(6, 6);
    // A marker in the strict upper triangle; it must survive both accumulation steps.
    G(0, 5) = 7.0;
    Eigen::VectorXd Xy = Eigen::VectorXd::Zero(6);
    // Rows 0 to 19, then 20 to 36: each of the 37 rows is added once. G and Xy must start at zero
    // because the calls add to what is there.
    for (const auto& [first, count] : {std::pair<Eigen::Index, Eigen::Index>{0, 20}, {20, 17}}) {
        la::add_gram_lower(X.middleRows(first, count), G);
        la::add_transpose_times(X.middleRows(first, count), y.segment(first, count), Xy);
    }
    EXPECT_EQ(G(0, 5), 7.0);
    la::mirror_lower(G);
    EXPECT_EQ(G, G.transpose());
    // A tolerance, not equality, since summing in two blocks may round differently from one
    // product.
    EXPECT_LE((G - X.transpose() * X).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_LE((Xy - X.transpose() * y).cwiseAbs().maxCoeff(), 1e-12);
}

TEST(LinalgProducts, GeneralProductOfBlocks) {
    const Eigen::MatrixXd A = sample_matrix(9, 4), B = sample_matrix(4, 3);
    // A block with an outer stride of its own, written into a block of a larger matrix.
    Eigen::MatrixXd big = Eigen::MatrixXd::Constant(12, 5, -1.0);
    // A 7×4 block inside columns of length 9, times 4×3, lands in rows 2 to 8 and columns 1 to 3.
    la::write_product(A.topRows(7), B, big.block(2, 1, 7, 3));
    EXPECT_LE((Eigen::MatrixXd(big.block(2, 1, 7, 3)) - A.topRows(7) * B).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_TRUE((big.topRows(2).array() == -1.0).all());
    EXPECT_TRUE((big.col(0).array() == -1.0).all());
    // The target has the outer shape 9×4 of the product, so the inner sizes 4 and 9 are the one
    // mismatch.
    EXPECT_THROW(la::write_product(A, A, big.block(0, 0, 9, 4)), ValueError);
    // Eigen leaves these entries uninitialised. A sum over no terms is zero, so the call has to
    // write zeros and not return early.
    Eigen::MatrixXd empty_inner(3, 2);
    la::write_product(Eigen::MatrixXd(3, 0), Eigen::MatrixXd(0, 2), empty_inner);
    EXPECT_EQ(empty_inner, Eigen::MatrixXd::Zero(3, 2));
}

TEST(LinalgProducts, NoRowsGiveZeroProducts) {
    EXPECT_EQ(la::gram(Eigen::MatrixXd(0, 3)), Eigen::MatrixXd::Zero(3, 3));
    EXPECT_EQ(la::transpose_times(Eigen::MatrixXd(0, 3), Eigen::VectorXd(0)), Eigen::VectorXd::Zero(3));
}

TEST(LinalgThreads, OpenBlasRunsOnOneThread) {
    la::lu_solve(sample_matrix(4, 4), Eigen::VectorXd::Ones(4));
    EXPECT_EQ(openblas_get_num_threads(), 1);
}

TEST(LinalgCholesky, FactorReproducesTheMatrix) {
    const Eigen::MatrixXd M = sample_matrix(9, 5);
    // sin(a + b) = sin a · cos b + cos a · sin b, so M has rank at most 2 and MᵀM alone is
    // singular. The identity lifts each eigenvalue to at least 1, which makes the matrix positive
    // definite.
    const Eigen::MatrixXd A = M.transpose() * M + Eigen::MatrixXd::Identity(5, 5);
    const Eigen::MatrixXd L = la::cholesky_lower(A);
    EXPECT_LE((L * L.transpose() - A).cwiseAbs().maxCoeff(), 1e-12);
    // A precision of 0.0 accepts exact zeros alone, so leftovers of A above the diagonal would
    // fail.
    EXPECT_TRUE(L.triangularView<Eigen::StrictlyUpper>().toDenseMatrix().isZero(0.0));
}

}  // namespace
