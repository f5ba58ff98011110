// The three notices of turbosolve, printed exactly, once, and only when verbose > 0.
#include "estimators/turbosolve/turbosolve_detail.hpp"
#include "korva_free/turbosolve.hpp"
#include "design.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using korva_free::Ridge;
using korva_free::TurbosolveOptions;

// The trailing newline is part of the expected text. The captured stream is compared whole, so a
// notice printed twice, or with extra words around it, fails as surely as a missing one.
constexpr const char* ill_conditioned = "Gram matrix is not singular but severely ill-conditioned\n";
constexpr const char* no_ridge = "Singular Gram and no ridge penalty. Fallback solver triggered.\n";
constexpr const char* not_enough = "Singular Gram and not enough ridge penalty. Fallback solver triggered.\n";

// Gram eigenvalues of these designs (with their intercept) run from about 6 to 420 with none within 5
// of 100, so a ridge of -100 leaves the matrix indefinite but not singular.
korva_test::Design indefinite_design(long p = 11) { return korva_test::make_design(40, p, 31, "random", {}); }
// Column 2 is zeroed before y is drawn up, so y does not depend on it and its Gram row is all
// zeros. With the intercept, p = 11 gives k = 12 and the Cholesky route, while p = 5 gives k = 6
// and LU.
korva_test::Design zero_column_design(long p) { return korva_test::make_design(40, p, 32, "random", {"zero", "2"}); }

// The same singular design yields different text depending on why no penalty was added: a ridge
// switched off reports no ridge at all, while a number or automatic ridge that adds nothing
// positive reports too little.
TEST(TurbosolveNotices, PrintedExactlyWhenVerbose) {
    struct Case {
        const char* name;
        korva_test::Design design;
        TurbosolveOptions options;
        std::string expected;
    };
    const Case cases[] = {
        {"indefinite Gram, k >= 10", indefinite_design(), {.ridge = -100.0}, ill_conditioned},
        {"indefinite Gram, k < 10: LU solves it quietly", indefinite_design(5), {.ridge = -100.0}, ""},
        {"ridge off, Cholesky route", zero_column_design(11), {.ridge = false}, no_ridge},
        {"ridge off, LU route", zero_column_design(5), {.ridge = Ridge::off()}, no_ridge},
        {"ridge 0 is a number", zero_column_design(11), {.ridge = 0}, not_enough},
        {"automatic ridge kept out by ridge_scale 0", zero_column_design(5), {.ridge_scale = 0.0}, not_enough},
        {"fixed ridge kept out by a negative ridge_scale", zero_column_design(11),
         {.ridge = 2.5, .ridge_scale = -1.0}, not_enough},
        {"automatic ridge rescues the zero column", zero_column_design(11), {}, ""},
        {"verbose 0 silences the fallback", zero_column_design(11), {.ridge = false, .verbose = 0}, ""},
        {"verbose 0 silences the symmetric solver", indefinite_design(), {.ridge = -100.0, .verbose = 0}, ""},
        {"verbose 2 prints the same line", zero_column_design(5), {.ridge = false, .verbose = 2}, no_ridge},
    };
    // The finiteness check runs for silent cases too: verbose 0 may drop the message but must
    // still deliver usable betas from the fallback.
    for (const Case& c : cases) {
        std::ostringstream capture;
        const auto result = korva_free::estimators::turbosolve(c.design.X, c.design.y, c.options, capture);
        EXPECT_EQ(capture.str(), c.expected) << c.name;
        EXPECT_TRUE(result.betas.allFinite()) << c.name;
    }
}

// The intercept is betas(0), so column 2 has its slope at betas(3). The bound is relative to the
// largest beta because a least-squares fallback reaches zero only up to rounding, unlike the
// ordinary ridge solve.
TEST(TurbosolveNotices, FallbackGivesTheZeroColumnAZeroSlope) {
    const auto design = zero_column_design(11);
    std::ostringstream capture;
    const auto result = korva_free::estimators::turbosolve(design.X, design.y, {.ridge = false}, capture);
    EXPECT_LE(std::abs(result.betas(3)), 1e-12 * result.betas.cwiseAbs().maxCoeff());
}

}  // namespace
