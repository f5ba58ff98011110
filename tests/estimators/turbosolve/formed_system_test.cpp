// turbosolve without intercept on a system the caller has formed (as Sarvo forms it from a
// fold's Gram matrix): the same solution and notices as turbosolve on the design itself, and the
// design built only where a route reads the rows, at most once.
#include "estimators/turbosolve/turbosolve_detail.hpp"
#include "design.hpp"
#include "platform/linalg/products.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using korva_free::TurbosolveOptions;

korva_test::Design scaled(korva_test::Design design, double factor) {
    design.X *= factor;
    return design;
}

TEST(TurbosolveFormedSystem, SameBetasNoticesAndLazyDesign) {
    struct Case {
        const char* name;
        korva_test::Design design;
        TurbosolveOptions options;
        // The rows are read when the system is singular (least squares on the design) or when a column's
        // sum of squares is tiny, to tell a zero column from one whose squares underflowed.
        bool needs_design;
    };
    const Case cases[] = {
        {"LU route, automatic ridge", korva_test::make_design(30, 6, 41, "random", {}), {}, false},
        {"Cholesky route, automatic ridge", korva_test::make_design(30, 14, 42, "random", {}), {}, false},
        {"zero column rescued by the ridge", korva_test::make_design(40, 11, 32, "random", {"zero", "2"}), {}, true},
        {"zero column without ridge, Cholesky route",
         korva_test::make_design(40, 11, 32, "random", {"zero", "2"}), {.ridge = false}, true},
        {"zero column without ridge, LU route", korva_test::make_design(40, 5, 32, "random", {"zero", "2"}),
         {.ridge = false}, true},
        {"indefinite, symmetric solver", korva_test::make_design(40, 11, 31, "random", {}), {.ridge = -100.0}, false},
        {"squares underflow: equilibrated least squares", scaled(korva_test::make_design(30, 6, 41, "random", {}), 1e-170),
         {}, true},
        {"squares overflow: equilibrated least squares", scaled(korva_test::make_design(30, 12, 42, "random", {}), 1e160),
         {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TurbosolveOptions options = c.options;
        options.fit_intercept = false;
        options.SSE = false;
        std::string direct_notice, formed_notice;
        Eigen::VectorXd direct, formed;
        {
            std::ostringstream capture;
            direct = korva_free::estimators::turbosolve(c.design.X, c.design.y, options, capture).betas;
            direct_notice = capture.str();
        }
        int designs_built = 0;
        {
            std::ostringstream capture;
            formed = korva_free::estimators::solve_formed_system(
                korva_free::linalg::gram(c.design.X), korva_free::linalg::transpose_times(c.design.X, c.design.y),
                options,
                [&] {
                    ++designs_built;
                    return c.design.X;
                },
                c.design.y, capture);
            formed_notice = capture.str();
        }
        EXPECT_EQ(formed, direct);
        EXPECT_EQ(formed_notice, direct_notice);
        EXPECT_EQ(designs_built, c.needs_design ? 1 : 0);
    }
}

}  // namespace
