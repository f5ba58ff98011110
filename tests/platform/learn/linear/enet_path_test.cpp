/*
 * Computes elastic-net paths over a grid of penalties and compares grid, coefficients, epochs,
 * dual gaps and warnings with stored scikit-learn results. Each fixture names its data set and
 * holds the options of its case; enet_path returns one column of coefficients, one epoch count and
 * one gap per penalty, from the largest penalty down. Other tests set the Gram and residual forms
 * against each other, work out small grids by hand, and require both path solvers to reject bad
 * input with the same messages.
 */
#include "platform/learn/linear/enet_path.hpp"

#include <gtest/gtest.h>

#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "platform/learn/learn_fixtures.hpp"

namespace {

using namespace korva_free::learn;
using korva_free::ValueError;
using korva_free::WarningCategory;
using korva_test::Fixture;
using korva_test::learn::relative_to_largest;

// An absent vector is stored as the single word "none", which has to be recognised before the
// entry is read as numbers.
bool is_none(const Fixture& fx, const std::string& key) {
    return fx.tokens(key).size() == 1 && fx.tokens(key)[0] == "none";
}

PathOptions options_of(const Fixture& fx) {
    PathOptions options{.l1_ratio = fx.number("l1_ratio"),
                        .eps = fx.number("eps"),
                        .n_alphas = static_cast<int>(fx.integer("n_alphas")),
                        .max_iter = static_cast<int>(fx.integer("max_iter")),
                        .tol = fx.number("tol")};
    const std::string precompute = fx.text("precompute");
    if (precompute != "auto") options.precompute = precompute == "true";
    // An option that is not set keeps its default: without a given grid one is generated from the
    // ratio, eps and the number of penalties.
    if (!is_none(fx, "given_alphas")) options.alphas = fx.vector("given_alphas");
    if (!is_none(fx, "coef_init")) options.coef_init = fx.vector("coef_init");
    return options;
}

class EnetPathReference : public ::testing::TestWithParam<const char*> {};

// Same grid to 1e-13, same coefficients to 1e-8 of the largest, the same epochs per penalty and
// the convergence warning exactly when scikit-learn issued one.
TEST_P(EnetPathReference, MatchesScikitLearn) {
    const Fixture fx = Fixture::load(korva_test::learn::learn_fixture(std::string("path_") + GetParam() + ".txt"));
    const auto data = korva_test::learn::data_of(fx);
    // Capturing starts before the path is computed, so that every warning it raises can be
    // examined at the end.
    korva_free::CaptureWarnings warnings;
    const PathResult path = enet_path(data.X, data.y, options_of(fx));

    const Eigen::VectorXd alphas = fx.vector("alphas");
    ASSERT_EQ(path.alphas.size(), alphas.size());
    EXPECT_LE(((path.alphas - alphas).array().abs() / alphas.array()).maxCoeff(), 1e-13);
    const Eigen::MatrixXd coefs = fx.matrix("coefs");
    ASSERT_EQ(path.coefs.rows(), coefs.rows());
    ASSERT_EQ(path.coefs.cols(), coefs.cols());
    // The error is measured against the largest coefficient of the whole path, so tiny
    // coefficients are not held to their own size. A reference of zeros is compared absolutely.
    EXPECT_LE(relative_to_largest(path.coefs, coefs), 1e-8);
    // At the largest penalty the leading coordinate sits exactly on its threshold, so rounding alone
    // decides whether it leaves zero for one more epoch; from there on the epochs must agree.
    const Eigen::VectorXd n_iters = fx.vector("n_iters");
    EXPECT_LE(std::abs(path.n_iters[0] - static_cast<int>(n_iters[0])), 1);
    for (Eigen::Index i = 1; i < n_iters.size(); ++i) {
        EXPECT_EQ(path.n_iters[static_cast<std::size_t>(i)], static_cast<int>(n_iters[i])) << "penalty " << i;
    }
    const Eigen::VectorXd gaps = fx.vector("dual_gaps");
    // Gaps can be close to zero, where a relative bound would be meaningless, so the scale never
    // drops below 1.
    EXPECT_LE((path.dual_gaps - gaps).cwiseAbs().maxCoeff(), 1e-8 * std::max(1.0, gaps.cwiseAbs().maxCoeff()));

    bool warned = false;
    // Warnings of other categories do not count towards convergence.
    for (const auto& w : warnings.caught()) warned |= w.category == WarningCategory::Convergence;
    // The equality works both ways: a missing warning fails, and so does one on a path the
    // reference reports as converged.
    EXPECT_EQ(warned, !fx.boolean("converged"));
}

// Each name selects the fixture path_<name>.txt.
INSTANTIATE_TEST_SUITE_P(Cases, EnetPathReference,
                         ::testing::Values("tall_05", "tall_095", "tall_099", "tall_10", "wide_05", "wide_095",
                                           "wide_099", "wide_10", "tall_residual", "tall_tight", "wide_explicit",
                                           "tall_max_iter", "tiny_y", "zero_y"));

TEST(EnetPath, GramAndResidualKernelsAgree) {
    const Fixture fx = Fixture::load(korva_test::learn::learn_fixture("path_tall_05.txt"));
    const auto data = korva_test::learn::data_of(fx);
    // The tight tolerance brings both forms close to the same optimum, so that what remains
    // between them stays below 1e-9.
    PathOptions options{.l1_ratio = 0.8, .n_alphas = 30, .tol = 1e-12};
    options.precompute = true;
    const PathResult gram = enet_path(data.X, data.y, options);
    options.precompute = false;
    const PathResult residual = enet_path(data.X, data.y, options);
    // The grid must not depend on the form used, hence the exact comparison.
    EXPECT_EQ(gram.alphas, residual.alphas);
    EXPECT_LE(relative_to_largest(gram.coefs, residual.coefs), 1e-9);
}

TEST(EnetPath, AlphaGridCentresWhenFittingAnIntercept) {
    // The column means are 2.5 and 11 and the target's mean is 3. The raw products 37 and 129
    // therefore lose 4 * 2.5 * 3 = 30 and 4 * 11 * 3 = 132, which leaves 7 and -3.
    const Eigen::MatrixXd X = (Eigen::MatrixXd(4, 2) << 1, 10, 2, 11, 3, 13, 4, 10).finished();
    const Eigen::VectorXd y = (Eigen::VectorXd(4) << 1, 3, 2, 6).finished();
    // Centred X'y = (7, -3): alpha_max = 7 / (4 * 0.5).
    const Eigen::VectorXd grid = alpha_grid(X, y, {.l1_ratio = 0.5, .eps = 0.01, .n_alphas = 3});
    ASSERT_EQ(grid.size(), 3);
    // Three points spaced evenly in the logarithm from 3.5 down to 0.01 * 3.5 differ by a factor
    // of sqrt(0.01) = 0.1.
    EXPECT_NEAR(grid[0], 3.5, 1e-15);
    EXPECT_NEAR(grid[1], 0.35, 1e-16);
    EXPECT_NEAR(grid[2], 0.035, 1e-17);
    // Uncentred X'y = (37, 129); numpy's logspace of one point is its start, eps * alpha_max.
    const Eigen::VectorXd raw = alpha_grid(X, y, {.l1_ratio = 1.0, .fit_intercept = false, .n_alphas = 1});
    ASSERT_EQ(raw.size(), 1);
    // Without an intercept the raw product 129 counts, divided by 4 rows and a ratio of 1. The
    // single point is the small end of the grid, 32.25 * 1e-3 = 0.03225.
    EXPECT_NEAR(raw[0], 129.0 / 4 * 1e-3, 1e-17);
}

TEST(EnetPath, ExplicitGridRunsLargestFirstFromTheWarmStart) {
    const Fixture fx = Fixture::load(korva_test::learn::learn_fixture("path_wide_explicit.txt"));
    const auto data = korva_test::learn::data_of(fx);
    const PathResult path = enet_path(data.X, data.y, options_of(fx));
    // The comparison is strict, so the fixture's grid must hold distinct penalties.
    for (Eigen::Index i = 1; i < path.alphas.size(); ++i) EXPECT_GT(path.alphas[i - 1], path.alphas[i]);
    // The working-set solver sorts the same way.
    PathOptions options = options_of(fx);
    options.tol = 1e-12;
    const PathResult ws = working_set_path(data.X, data.y, options);
    // Only the order of the penalties is compared here, not the coefficients.
    EXPECT_EQ(ws.alphas, path.alphas);
}

TEST(EnetPath, RejectsInputsItCannotUse) {
    const Eigen::MatrixXd X = Eigen::MatrixXd::Ones(5, 3);
    const Eigen::VectorXd y = Eigen::VectorXd::Ones(5);
    struct Case {
        const char* what;
        Eigen::MatrixXd X;
        Eigen::VectorXd y;
        PathOptions options;
        const char* message;
    };
    PathOptions ridge{.l1_ratio = 0.0};
    PathOptions short_init{};
    // Two entries for three columns, so the warm start cannot be matched to the coefficients.
    short_init.coef_init = Eigen::VectorXd::Zero(2);
    PathOptions negative{};
    // The negative entry stands at index 1 both as given and after sorting from the largest, so
    // the index in the message is the same in either order.
    negative.alphas = (Eigen::VectorXd(2) << 0.1, -1.0).finished();
    const Case cases[] = {
        {"generated grid for l1_ratio 0", X, y, ridge,
         "Automatic alpha grid generation is not supported for l1_ratio=0. Please supply a grid by providing "
         "your estimator with the appropriate `alphas=` argument."},
        {"no rows", Eigen::MatrixXd(0, 3), Eigen::VectorXd(0), {},
         "Found array with 0 sample(s) (shape=(0, 3)) while a minimum of 1 is required."},
        {"no columns", Eigen::MatrixXd(5, 0), y, {},
         "Found array with 0 feature(s) (shape=(5, 0)) while a minimum of 1 is required."},
        {"rows and targets differ", X, Eigen::VectorXd::Ones(4), {},
         "Found input variables with inconsistent numbers of samples: [5, 4]"},
        {"warm start of the wrong length", X, y, short_init, "coef_init has 2 entries but X has 3 columns."},
        {"negative penalty", X, y, negative, "alphas[1] == -1.0, must be >= 0.0."},
    };
    for (const auto& c : cases) {
        // Every case runs through both solvers, which must raise the same error with the same
        // text, so callers can switch solvers without changing how they handle errors.
        for (const PathSolver solver : {PathSolver::coordinate_descent, PathSolver::working_set}) {
            try {
                regularization_path(solver, c.X, c.y, c.options);
                // The failure is recorded without leaving the loop, so the remaining cases and the
                // other solver still run.
                ADD_FAILURE() << c.what << ": no error";
            } catch (const ValueError& e) {
                EXPECT_STREQ(e.what(), c.message) << c.what;
            }
        }
    }
}

TEST(EnetPath, RidgeWithAnExplicitGridIsAllowed) {
    const Fixture fx = Fixture::load(korva_test::learn::learn_fixture("path_tall_05.txt"));
    const auto data = korva_test::learn::data_of(fx);
    // Five iterations may well end before convergence, which is why warnings are silenced. The
    // test asks only that a ratio of 0 is accepted when the grid is given.
    PathOptions options{.l1_ratio = 0.0, .max_iter = 5};
    options.alphas = Eigen::VectorXd::Constant(1, 1.0);
    korva_free::SilenceWarnings quiet;
    const PathResult path = enet_path(data.X, data.y, options);
    // One penalty gives one column of coefficients.
    EXPECT_EQ(path.coefs.cols(), 1);
    EXPECT_TRUE(path.coefs.allFinite());
}

}  // namespace
