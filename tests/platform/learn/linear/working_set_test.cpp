#include <gtest/gtest.h>

#include "korva_free/warnings.hpp"
#include "platform/learn/learn_fixtures.hpp"
#include "platform/learn/linear/enet_path.hpp"

namespace {

using namespace korva_free::learn;
using korva_test::Fixture;
using korva_test::learn::relative_to_largest;

struct Case {
    const char* data;
    double l1_ratio;
    bool prune;
    int p0;
};

class WorkingSetPath : public ::testing::TestWithParam<Case> {};

// At a tight tolerance both solvers converge to the one solution of each (strictly convex or, for
// the lasso on these data, unique) problem, and the working-set path meets the same gap.
TEST_P(WorkingSetPath, ReachesTheCoordinateDescentSolutions) {
    const Case c = GetParam();
    const Fixture fx = Fixture::load(korva_test::learn::learn_fixture(std::string("data_") + c.data + ".txt"));
    const Eigen::MatrixXd X = fx.matrix("X");
    const Eigen::VectorXd y = fx.vector("y");
    const PathOptions options{.l1_ratio = c.l1_ratio, .n_alphas = 30, .max_iter = 100000, .tol = 1e-13,
                              .p0 = c.p0, .prune = c.prune};
    korva_free::CaptureWarnings warnings;
    const PathResult cd = enet_path(X, y, options);
    const PathResult ws = working_set_path(X, y, options);
    EXPECT_TRUE(warnings.caught().empty());
    EXPECT_EQ(ws.alphas, cd.alphas);
    EXPECT_LE(relative_to_largest(ws.coefs, cd.coefs), 1e-6);
    const double tol = 1e-13 * y.squaredNorm() / static_cast<double>(X.rows());
    EXPECT_LT(ws.dual_gaps.maxCoeff(), tol);
    // Same active sets wherever a coefficient is clearly away from zero.
    for (Eigen::Index i = 0; i < cd.coefs.size(); ++i) {
        if (std::abs(cd.coefs(i)) > 1e-6 * cd.coefs.cwiseAbs().maxCoeff()) {
            EXPECT_NE(ws.coefs(i), 0.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkingSetPath,
                         ::testing::Values(Case{"wide", 1.0, true, 10}, Case{"wide", 0.95, true, 10},
                                           Case{"wide", 0.5, false, 3}, Case{"cv_wide", 0.99, true, 10},
                                           Case{"cv_wide", 1.0, false, 1}, Case{"tall", 0.95, true, 2},
                                           Case{"tall", 1.0, true, 10}));

TEST(WorkingSetPathStop, UsesTheDualityGapOfTheFullProblem) {
    const Fixture fx = Fixture::load(korva_test::learn::learn_fixture("data_cv_wide.txt"));
    const Eigen::MatrixXd X = fx.matrix("X");
    const Eigen::VectorXd y = fx.vector("y");
    // Default tolerance: every penalty stops below tol * y'y / n on the full problem.
    const PathOptions options{.l1_ratio = 0.95, .n_alphas = 50};
    const PathResult ws = working_set_path(X, y, options);
    EXPECT_LT(ws.dual_gaps.maxCoeff(), 1e-4 * y.squaredNorm() / static_cast<double>(X.rows()));
    // A warm start at the solution needs no inner epochs.
    PathOptions again = options;
    again.alphas = ws.alphas.tail(1);
    again.coef_init = ws.coefs.col(ws.coefs.cols() - 1);
    EXPECT_EQ(working_set_path(X, y, again).n_iters[0], 0);
}

TEST(WorkingSetPathStop, AZeroTargetIsSolvedAtOnce) {
    // Coordinate descent, like scikit-learn, runs to its cap here because the tolerance tol * y'y is
    // zero; the working set accepts the exact optimum that a zero gap proves.
    const Eigen::MatrixXd X = Eigen::MatrixXd::Random(5, 12);
    korva_free::CaptureWarnings warnings;
    const PathResult ws = working_set_path(X, Eigen::VectorXd::Zero(5), {.l1_ratio = 1.0, .n_alphas = 3});
    EXPECT_TRUE(warnings.caught().empty());
    EXPECT_EQ(ws.coefs, Eigen::MatrixXd::Zero(12, 3));
    EXPECT_EQ(ws.n_iters, (std::vector<int>{0, 0, 0}));
}

}  // namespace
