// The LAPACK wrappers against numpy 1.24 / scipy 1.10 (fixtures from tools/reference/linalg_cases.py):
// solutions, factors, singular values and the LinAlgError messages of singular matrices.
#include "korva_free/errors.hpp"
#include "platform/linalg/linalg.hpp"
#include "support/fixture_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace {

using korva_free::LinAlgError;
using korva_test::Fixture;
namespace la = korva_free::linalg;

// The fixture reader splits a value at its blanks; this puts an error message back together with
// single spaces, so tokens "Singular" and "matrix" give "Singular matrix".
std::string joined(const Fixture& fx, const std::string& key) {
    std::string text;
    for (const auto& token : fx.tokens(key)) text += (text.empty() ? "" : " ") + token;
    return text;
}

// Largest entry-wise difference, relative to the largest expected entry.
double relative_error(const Eigen::MatrixXd& actual, const Eigen::MatrixXd& expected) {
    EXPECT_EQ(actual.rows(), expected.rows());
    EXPECT_EQ(actual.cols(), expected.cols());
    // EXPECT_EQ lets the function go on, and Eigen cannot subtract matrices of different shapes.
    // Infinity then fails any finite tolerance in the caller as well.
    if (actual.rows() != expected.rows() || actual.cols() != expected.cols()) return INFINITY;
    // The floor avoids 0/0 when the expected matrix is all zeros: an exact match gives 0, while a
    // stray 1e-10 gives about 1e290. The maximum needs at least one entry, so empty results must
    // be compared by size instead.
    const double scale = std::max(1e-300, expected.cwiseAbs().maxCoeff());
    return (actual - expected).cwiseAbs().maxCoeff() / scale;
}

// Any text other than "lower" selects the upper triangle.
la::Triangle triangle_of(const Fixture& fx) {
    return fx.text("triangle") == "lower" ? la::Triangle::Lower : la::Triangle::Upper;
}

la::Transpose transpose_of(const Fixture& fx) {
    return fx.boolean("transpose") ? la::Transpose::Yes : la::Transpose::No;
}

// Runs the fixture's operation on its right-hand side (a vector `b` or a matrix `B`).
Eigen::MatrixXd solve(const Fixture& fx) {
    const std::string op = fx.text("operation");
    const Eigen::MatrixXd A = fx.matrix("A");
    // These two operations take A alone and return before a right-hand side is looked up.
    if (op == "cholesky_lower") return la::cholesky_lower(A);
    if (op == "inverse") return la::inverse(A);
    // The key present decides whether the wrapper is called with a matrix or a vector, so both
    // forms get exercised. A vector result becomes a one-column matrix on return.
    if (fx.has("B")) {
        const Eigen::MatrixXd B = fx.matrix("B");
        if (op == "lu_solve") return la::lu_solve(A, B);
        if (op == "symmetric_solve") return la::symmetric_solve(A, B);
        if (op == "cholesky_solve") return la::cholesky_solve(A, B);
        if (op == "triangular_solve") return la::triangular_solve(A, B, triangle_of(fx), transpose_of(fx));
    } else {
        const Eigen::VectorXd b = fx.vector("b");
        if (op == "lu_solve") return la::lu_solve(A, b);
        if (op == "symmetric_solve") return la::symmetric_solve(A, b);
        if (op == "cholesky_solve") return la::cholesky_solve(A, b);
        if (op == "triangular_solve") return la::triangular_solve(A, b, triangle_of(fx), transpose_of(fx));
    }
    // Not a LinAlgError, so a misspelt operation also fails a test that expects a singular matrix.
    throw std::runtime_error("unknown operation " + op);
}

Eigen::MatrixXd expected_solution(const Fixture& fx) {
    // Follows the same choice as solve(), so that both sides have the same shape when
    // relative_error compares them.
    if (fx.has("B") || fx.text("operation") == "cholesky_lower" || fx.text("operation") == "inverse")
        return fx.matrix("expected");
    return fx.vector("expected");
}

class LinalgReference : public ::testing::TestWithParam<std::filesystem::path> {};

// Operations with a result layout of their own are handled first and return. What remains goes
// through solve(), either for its error message or for its solution.
TEST_P(LinalgReference, MatchesNumpyAndScipy) {
    const Fixture fx = Fixture::load(GetParam());
    const std::string op = fx.text("operation");
    const double tolerance = fx.number("tolerance");
    const bool fails = joined(fx, "error") != "none";

    if (op == "pairwise_sum") {  // numpy's summation order, bit for bit
        const Eigen::VectorXd v = fx.vector("values");
        // Equality, because another order can end on a neighbouring double: (1e16 + 1) + 1 stays
        // 1e16, while 1e16 + (1 + 1) is 1e16 + 2.
        EXPECT_EQ(la::pairwise_sum(v.data(), v.size()), fx.number("sum"));
        EXPECT_EQ(la::numpy_mean(v), fx.number("mean"));
        return;
    }
    if (op == "qr") {
        const auto mode = fx.text("mode") == "complete" ? la::QRMode::Complete : la::QRMode::Reduced;
        const la::QRResult qr = la::qr(fx.matrix("A"), mode);
        // Entry-wise, so signs count: flipping a column of Q and the matching row of R keeps the
        // product but fails here.
        EXPECT_LE(relative_error(qr.Q, fx.matrix("Q")), tolerance);
        EXPECT_LE(relative_error(qr.R, fx.matrix("R")), tolerance);
        return;
    }
    if (op == "lstsq") {
        const Eigen::MatrixXd A = fx.matrix("A");
        const std::optional<double> rcond = fx.optional_number("rcond");
        // Generic because the matrix and the vector call may return different result types. The
        // fixture's tolerance applies to the solution; singular values and residuals have fixed
        // bounds.
        const auto check = [&](const auto& result, const Eigen::MatrixXd& expected) {
            EXPECT_LE(relative_error(result.solution, expected), tolerance);
            EXPECT_EQ(result.rank, fx.integer("rank"));
            EXPECT_LE(relative_error(result.singular_values, fx.vector("singular_values")), 1e-12);
            if (joined(fx, "residuals") == "empty") EXPECT_EQ(result.residuals.size(), 0);
            else EXPECT_LE(relative_error(result.residuals, fx.vector("residuals")), 1e-10);
        };
        if (fx.has("B")) check(la::lstsq(A, fx.matrix("B"), rcond), fx.matrix("expected"));
        else check(la::lstsq(A, fx.vector("b"), rcond), fx.vector("expected"));
        return;
    }
    if (fails) {
        try {
            solve(fx);
            ADD_FAILURE() << "no LinAlgError for " << fx.path();
        } catch (const LinAlgError& e) {
            // The whole message is compared, so rewording an error breaks the fixtures.
            EXPECT_EQ(std::string(e.what()), joined(fx, "error"));
        }
        return;
    }
    EXPECT_LE(relative_error(solve(fx), expected_solution(fx)), tolerance);
}

// GoogleTest wants unique names of letters, digits and underscores, which binds the names of the
// fixture files.
std::string case_name(const ::testing::TestParamInfo<std::filesystem::path>& info) {
    return info.param.stem().string();
}

// One test per file found, so a new fixture of a known operation needs no code here.
INSTANTIATE_TEST_SUITE_P(Fixtures, LinalgReference, ::testing::ValuesIn(korva_test::fixture_files("linalg")),
                         case_name);

}  // namespace
