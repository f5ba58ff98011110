// turbosolve without intercept on a system the caller has formed (as Sarvo forms it from a
// fold's Gram matrix): the same solution and notices as turbosolve on the design itself, and the
// design built only for the singular fallback.
#include "estimators/turbosolve/turbosolve_detail.hpp"
#include "support/capture_cout.hpp"
#include "design.hpp"
#include "platform/linalg/products.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using korva_free::TurbosolveOptions;

TEST(TurbosolveFormedSystem, SameBetasNoticesAndLazyDesign) {
    struct Case {
        const char* name;
        korva_test::Design design;
        TurbosolveOptions options;
        bool needs_design;  // the system is singular: least squares on the design
    };
    const Case cases[] = {
        {"LU route, automatic ridge", korva_test::make_design(30, 6, 41, "random", {}), {}, false},
        {"Cholesky route, automatic ridge", korva_test::make_design(30, 14, 42, "random", {}), {}, false},
        {"zero column rescued by the ridge", korva_test::make_design(40, 11, 32, "random", {"zero", "2"}), {}, false},
        {"zero column without ridge, Cholesky route",
         korva_test::make_design(40, 11, 32, "random", {"zero", "2"}), {.ridge = false}, true},
        {"zero column without ridge, LU route", korva_test::make_design(40, 5, 32, "random", {"zero", "2"}),
         {.ridge = false}, true},
        {"indefinite, symmetric solver", korva_test::make_design(40, 11, 31, "random", {}), {.ridge = -100.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TurbosolveOptions options = c.options;
        options.fit_intercept = false;
        options.SSE = false;
        std::string direct_notice, formed_notice;
        Eigen::VectorXd direct, formed;
        {
            korva_test::CaptureCout capture;
            direct = korva_free::turbosolve(c.design.X, c.design.y, options).betas;
            direct_notice = capture.text();
        }
        int designs_built = 0;
        {
            korva_test::CaptureCout capture;
            formed = korva_free::estimators::solve_formed_system(
                korva_free::linalg::gram(c.design.X), korva_free::linalg::transpose_times(c.design.X, c.design.y),
                options,
                [&] {
                    ++designs_built;
                    return c.design.X;
                },
                c.design.y);
            formed_notice = capture.text();
        }
        EXPECT_EQ(formed, direct);
        EXPECT_EQ(formed_notice, direct_notice);
        EXPECT_EQ(designs_built, c.needs_design ? 1 : 0);
    }
}

}  // namespace
