// The automatic ridge with an intercept penalises the centred slopes alone: offsets of the columns
// move nothing but the intercept, constant columns get exact zero slopes, and a non-finite fixed
// ridge is refused.
#include "korva_free/errors.hpp"
#include "estimators/turbosolve/turbosolve_detail.hpp"
#include "korva_free/turbosolve.hpp"
#include "design.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

using korva_free::turbosolve;

double spread(const Eigen::VectorXd& v) {
    return std::sqrt((v.array() - v.mean()).square().mean());
}

double relative_gap(const Eigen::VectorXd& a, const Eigen::VectorXd& b) {
    return (a - b).cwiseAbs().maxCoeff() / b.cwiseAbs().maxCoeff();
}

// y = 2·x0 − x1 + 0.5·x2 + 1 exactly, with x0 shifted: the slopes stay (2, −1, 0.5) and the intercept
// becomes 1 − 2·offset, for offsets up to a million times the column's spread.
TEST(TurbosolveAutomaticRidge, ShiftingAColumnMovesOnlyTheIntercept) {
    const auto design = korva_test::make_design(60, 3, 41, "random", {});
    const Eigen::VectorXd y = (design.X * Eigen::Vector3d(2.0, -1.0, 0.5)).array() + 1.0;
    const Eigen::Vector3d slopes(2.0, -1.0, 0.5);
    const double s = spread(design.X.col(0));
    for (const double offset : {0.0, 300.0, 1000.0, 1e5, 1e6 * s, -1e6 * s}) {
        Eigen::MatrixXd X = design.X;
        X.col(0).array() += offset;
        std::ostringstream capture;
        const auto betas = korva_free::estimators::turbosolve(X, y, {.SSE = false}, capture).betas;
        EXPECT_EQ(capture.str(), "") << offset;
        EXPECT_LE(relative_gap(betas.tail(3), slopes), 1e-9) << offset;
        const double intercept = 1.0 - 2.0 * offset;
        EXPECT_LE(std::abs(betas(0) - intercept), 1e-9 * std::max(1.0, std::abs(intercept))) << offset;
    }
}

// The same on noisy data along the Cholesky route, with several columns shifted at once: the slopes
// of the shifted problem agree with the unshifted ones, the intercept absorbs the offsets.
TEST(TurbosolveAutomaticRidge, OffsetsOfManyColumnsOnTheCholeskyRoute) {
    const auto design = korva_test::make_design(80, 12, 42, "random", {});
    const auto reference = turbosolve(design.X, design.y, {.SSE = false}).betas;
    Eigen::VectorXd offsets = Eigen::VectorXd::Zero(12);
    offsets(0) = 1e6 * spread(design.X.col(0));
    offsets(4) = -3e5;
    offsets(9) = 2.5e4;
    Eigen::MatrixXd X = design.X;
    X.rowwise() += offsets.transpose();
    const auto shifted = turbosolve(X, design.y, {.SSE = false}).betas;
    EXPECT_LE(relative_gap(shifted.tail(12), reference.tail(12)), 1e-9);
    const double intercept = reference(0) - offsets.dot(reference.tail(12));
    EXPECT_LE(std::abs(shifted(0) - intercept), 1e-9 * std::abs(intercept));
}

// Constant columns centre to exact zeros: their slopes are exactly zero, beside varying columns and
// when every column is constant (the intercept is then the mean of y), and nothing is printed.
TEST(TurbosolveAutomaticRidge, ConstantColumnsGetExactZeroSlopes) {
    struct Case {
        const char* name;
        long p;
        std::vector<long> constant;
    } const cases[] = {
        {"one constant column of three, LU", 3, {1}},
        {"two constant columns of eleven, Cholesky", 11, {0, 6}},
        {"every column constant, LU", 2, {0, 1}},
        {"every column constant, Cholesky", 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        auto design = korva_test::make_design(30, c.p, 43, "random", {});
        for (const long j : c.constant) design.X.col(j).setConstant(0.1 * static_cast<double>(j + 1));
        std::ostringstream capture;
        const auto betas = korva_free::estimators::turbosolve(design.X, design.y, {.SSE = false}, capture).betas;
        EXPECT_EQ(capture.str(), "") << c.name;
        for (const long j : c.constant) EXPECT_EQ(betas(j + 1), 0.0) << c.name << ", column " << j;
        if (static_cast<long>(c.constant.size()) == c.p) {
            EXPECT_DOUBLE_EQ(betas(0), design.y.mean()) << c.name;
        }
    }
}

TEST(TurbosolveAutomaticRidge, NonFiniteFixedRidgeIsAValueError) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double ridge;
        const char* message;
    } const cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "turbosolve: ridge must be a finite number, got nan"},
        {inf, "turbosolve: ridge must be a finite number, got inf"},
        {-inf, "turbosolve: ridge must be a finite number, got -inf"},
    };
    const auto design = korva_test::make_design(20, 3, 44, "random", {});
    for (const Case& c : cases) {
        for (const double ridge_scale : {1e-12, 0.0}) {
            try {
                turbosolve(design.X, design.y, {.ridge = c.ridge, .ridge_scale = ridge_scale});
                ADD_FAILURE() << c.message;
            } catch (const korva_free::ValueError& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
}

}  // namespace
