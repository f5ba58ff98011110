// Data turbosolve cannot use as it stands: NaN or infinity is refused before any work on every path,
// and finite data of extreme scale, whose normal equations over- or underflow, is solved by least
// squares on the design matrix instead.
#include "korva_free/errors.hpp"
#include "estimators/turbosolve/turbosolve_detail.hpp"
#include "korva_free/turbosolve.hpp"
#include "design.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace {

using korva_free::Ridge;
using korva_free::turbosolve;
using korva_free::TurbosolveOptions;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(TurbosolveInputs, NonFiniteDataIsAValueErrorOnEveryPath) {
    struct Case {
        const char* name;
        long n, p;
        TurbosolveOptions options;
    } const cases[] = {
        {"LU, centred automatic ridge", 30, 4, {}},
        {"Cholesky, centred automatic ridge", 30, 12, {}},
        {"no intercept", 30, 4, {.fit_intercept = false}},
        {"ridge off", 30, 12, {.ridge = false}},
        {"fixed ridge", 30, 4, {.ridge = 2.5}},
        {"wide, small", 3, 30, {}},
        {"wide, large", 3, 3000, {}},
    };
    for (const Case& c : cases) {
        for (const double bad : {nan, inf, -inf}) {
            for (const bool in_y : {false, true}) {
                auto design = korva_test::make_design(c.n, c.p, 51, "random", {});
                (in_y ? design.y(1) : design.X(1, 2)) = bad;
                std::ostringstream capture;
                try {
                    (void)korva_free::estimators::turbosolve(design.X, design.y, c.options, capture);
                    ADD_FAILURE() << c.name << ": accepted " << bad;
                } catch (const korva_free::ValueError& e) {
                    EXPECT_EQ(std::string(e.what()), in_y ? "Input y contains NaN or infinity."
                                                          : "Input X contains NaN or infinity.")
                        << c.name;
                }
                EXPECT_EQ(capture.str(), "") << c.name;
            }
        }
    }
}

double relative_gap(const Eigen::VectorXd& a, const Eigen::VectorXd& b) {
    return (a - b).cwiseAbs().maxCoeff() / b.cwiseAbs().maxCoeff();
}

// X scaled by 1e±300: slopes scale by 1e∓300 and the intercept stays, as with unscaled data, where
// the Gram matrix would otherwise overflow to infinity or underflow to zero. A fixed ridge is
// compared with plain least squares on the huge data (the penalty vanishes beside its Gram) and
// keeps its meaning on the tiny data (the penalty dominates: slopes about zero).
TEST(TurbosolveScale, ExtremeScalesTakeTheLeastSquaresPath) {
    struct Case {
        const char* name;
        long p;
        TurbosolveOptions options;
    } const cases[] = {
        {"centred automatic ridge, LU", 3, {}},
        {"centred automatic ridge, Cholesky", 11, {}},
        {"no intercept", 4, {.fit_intercept = false}},
        {"ridge off", 11, {.ridge = false}},
    };
    for (const Case& c : cases) {
        const auto design = korva_test::make_design(40, c.p, 52, "random", {});
        const Eigen::VectorXd plain = turbosolve(design.X, design.y, c.options).betas;
        for (const double scale : {1e300, 1e-300, 1e200, 1e-160}) {
            std::ostringstream capture;
            Eigen::VectorXd betas =
                korva_free::estimators::turbosolve(design.X * scale, design.y, c.options, capture).betas;
            EXPECT_EQ(capture.str(), "") << c.name << " at " << scale;
            betas.tail(c.p) *= scale;
            EXPECT_LE(relative_gap(betas, plain), 1e-9) << c.name << " at " << scale;
            EXPECT_GT(betas.tail(c.p).cwiseAbs().maxCoeff(), 0.1) << c.name << " at " << scale;
        }
    }
    const auto design = korva_test::make_design(40, 3, 53, "random", {});
    const Eigen::VectorXd least_squares = turbosolve(design.X, design.y, {.ridge = false}).betas;
    Eigen::VectorXd huge = turbosolve(design.X * 1e300, design.y, {.ridge = 2.5}).betas;
    huge.tail(3) *= 1e300;
    EXPECT_LE(relative_gap(huge, least_squares), 1e-9);
    const Eigen::VectorXd tiny = turbosolve(design.X * 1e-300, design.y, {.ridge = 2.5}).betas;
    EXPECT_LE(tiny.tail(3).cwiseAbs().maxCoeff(), 1e-250);
}

}  // namespace
