// The fast search against the straightforward one on nodes that stress its numerics: uncentred
// columns and targets, near-collinear columns (their sides go back to turbosolve), columns that are
// constant within a side, missing values during cross-validation, with the solver notices on.
#include <gtest/gtest.h>

#include <cmath>

#include "split_problem.hpp"

namespace {

using korva_test::generated;
using korva_test::SplitProblem;

double target(const Eigen::VectorXd& x, double noise) {
    return 10.0 * (x(0) > 0.5) + 3.0 * x(1) * (x(2) > 0.4) + 2.0 * x(3) + noise;
}

double target2(const Eigen::VectorXd& x, double noise) { return 4.0 * (x(0) > 0.5) + x(1) + noise; }

struct Case {
    const char* name;
    void (*shape)(SplitProblem&);
    bool needs_turbosolve;  // some side is too ill-conditioned for the small solve
    bool delegated = false;  // the whole node goes to the reference search
};

const Case cases[] = {
    {"a column shifted by 1e5", [](SplitProblem& pr) { pr.dataset.col(2).array() += 1e5; }, false},
    {"columns shifted by 1e6 and scaled by 1e-3",
     [](SplitProblem& pr) { pr.dataset.col(1) = 1e6 + 1e-3 * pr.dataset.col(1).array(); }, false},
    {"a target far from zero", [](SplitProblem& pr) { pr.dataset.col(4).array() += 1e6; }, false},
    {"two nearly collinear columns",
     [](SplitProblem& pr) {
         for (Eigen::Index i = 0; i < pr.dataset.rows(); ++i)
             pr.dataset(i, 3) = pr.dataset(i, 0) + 1e-9 * std::sin(static_cast<double>(i));
     },
     true},
    {"every column a function of one six-valued code: sides where no column varies",
     [](SplitProblem& pr) {
         for (Eigen::Index i = 0; i < pr.dataset.rows(); ++i) {
             const double k = std::floor(6.0 * pr.dataset(i, 0));
             pr.dataset.row(i).head(4) << k, k * k, std::sin(k), std::fmod(k, 2.0);
         }
     },
     true},
    {"a binary column beside continuous ones",
     [](SplitProblem& pr) { pr.dataset.col(1) = (pr.dataset.col(1).array() > 0.7).cast<double>(); }, false},
    {"values whose squares overflow", [](SplitProblem& pr) { pr.dataset.col(3) *= 1e160; }, false, true},
    {"a target whose squares underflow", [](SplitProblem& pr) { pr.dataset.col(4) *= 1e-160; }, false, true},
    {"a target far below one", [](SplitProblem& pr) { pr.dataset.col(4) *= 1e-60; }, false},
    {"missing values during cross-validation",
     [](SplitProblem& pr) {
         pr.inCV = true;
         for (Eigen::Index i = 0; i < pr.dataset.rows(); i += 6) pr.dataset(i, i % 4) = std::nan("");
     },
     false},
};

TEST(SplitSearchConditioning, FastEqualsReferenceAtEveryNode) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplitProblem pr = generated(240, 4, 29, target);
        c.shape(pr);
        korva_test::settle(pr);
        const bool inCV = pr.inCV;
        pr.inCV = inCV;
        int nodes = 0;
        const auto stats = korva_test::compare_down(pr, c.name, [&](int, const auto&) { ++nodes; });
        EXPECT_GE(nodes, 3);
        EXPECT_EQ(stats.exact_sides > 0, c.needs_turbosolve);
        EXPECT_EQ(stats.delegated, c.delegated);
    }
}

}  // namespace

namespace {

// Columns so small that their cross-products underflow: turbosolve leaves every fit, the node's
// included, to least squares on the equilibrated design, and so does the fast search for its sides.
TEST(SplitSearchConditioning, ColumnsWhoseSquaresUnderflow) {
    korva_test::SplitProblem pr = korva_test::generated(40, 2, 31, target2);
    pr.dataset.leftCols(2) *= 1e-170;
    korva_test::settle(pr);
    const auto run = korva_test::both_searches(pr);
    ASSERT_TRUE(run.split);
    EXPECT_EQ(run.split->feature_index, 0);
    EXPECT_GT(run.stats.exact_sides, 0);
}

}  // namespace
