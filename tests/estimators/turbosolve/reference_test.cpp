// turbosolve against a step-by-step numpy/scipy reference (tools/reference/turbosolve_cases.py): the
// solver each shape and ridge setting selects, the betas, the SSE, the notice printed, and inputs
// left untouched.
#include "estimators/turbosolve/turbosolve_detail.hpp"
#include "korva_free/turbosolve.hpp"
#include "support/fixture_reader.hpp"
#include "design.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace {

using korva_free::Ridge;
using korva_free::TurbosolveOptions;
using korva_test::Fixture;

// Looked up with at(), so a token in a fixture that is not listed here throws instead of being
// taken for an empty notice.
const std::map<std::string, std::string> notice_text = {
    {"none", ""},
    {"ill_conditioned", "Gram matrix is not singular but severely ill-conditioned\n"},
    {"no_ridge", "Singular Gram and no ridge penalty. Fallback solver triggered.\n"},
    {"not_enough_ridge", "Singular Gram and not enough ridge penalty. Fallback solver triggered.\n"},
};

// Any kind other than "off" and "automatic" counts as a fixed penalty, and only then is
// "ridge_value" read, so fixtures for the two modes need not carry it.
Ridge ridge_of(const Fixture& fx) {
    const std::string kind = fx.text("ridge");
    if (kind == "off") return Ridge::off();
    if (kind == "automatic") return Ridge::automatic();
    return Ridge::fixed(fx.number("ridge_value"));
}

// The fixture stores the recipe and not the matrix. Size, seed, design and modifier order all
// affect the draws or the result, so each must be passed on unchanged.
korva_test::Design design_of(const Fixture& fx) {
    return korva_test::make_design(fx.integer("n"), fx.integer("p"), static_cast<std::uint64_t>(fx.integer("seed")),
                                   fx.text("design"), fx.tokens("modifiers"));
}

// The parameter is the path of one fixture file, so every file runs and reports as a test of its
// own.
class TurbosolveReference : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(TurbosolveReference, MatchesTheReference) {
    const Fixture fx = Fixture::load(GetParam());
    const korva_test::Design design = design_of(fx);
    // Exact equality is intended, and the test stops here on a mismatch: betas computed from a
    // different matrix could not be compared with the reference.
    ASSERT_EQ(korva_test::checksum(design), fx.number("checksum")) << "the generators disagree";
    // A full copy taken before the solve, compared bit for bit at the end to show that neither X
    // nor y was altered.
    const korva_test::Design before = design;

    const TurbosolveOptions options{.fit_intercept = fx.boolean("fit_intercept"),
                                    .ridge = ridge_of(fx),
                                    .ridge_scale = fx.number("ridge_scale"),
                                    .SSE = fx.boolean("SSE"),
                                    .verbose = static_cast<int>(fx.integer("verbose"))};
    korva_free::TurbosolveResult result;
    std::string printed;
    {
        std::ostringstream capture;
        result = korva_free::estimators::turbosolve(design.X, design.y, options, capture);
        printed = capture.str();
    }
    SCOPED_TRACE("reference path " + fx.text("path"));

    EXPECT_EQ(printed, notice_text.at(fx.text("notice")));
    // The sizes are asserted before the subtraction, since Eigen requires equal lengths. The
    // tolerance comes from the fixture and is relative to the largest expected beta, so small
    // coefficients are held to the scale of the whole vector.
    const Eigen::VectorXd expected = fx.vector("betas");
    ASSERT_EQ(result.betas.size(), expected.size());
    const double scale = expected.cwiseAbs().maxCoeff();
    EXPECT_LE((result.betas - expected).cwiseAbs().maxCoeff(), fx.number("tolerance") * scale);

    if (fx.is_none("sse")) {
        EXPECT_FALSE(result.SSE.has_value());
    } else {
        ASSERT_TRUE(result.SSE.has_value());
        const double sse = fx.number("sse");
        // The second term keeps the bound usable when the fit is nearly exact. With sse = 0 and a
        // squared norm of 100, the relative part vanishes but 1e-10 is still allowed for rounding
        // in the residuals.
        EXPECT_NEAR(*result.SSE, sse, 1e-8 * sse + 1e-12 * design.y.squaredNorm());
    }
    EXPECT_EQ(design.X, before.X);
    EXPECT_EQ(design.y, before.y);
}

// The file name without its extension becomes the test name. GoogleTest needs these names unique
// and made of letters, digits and underscores, which new fixture files must respect.
std::string case_name(const ::testing::TestParamInfo<std::filesystem::path>& info) {
    return info.param.stem().string();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TurbosolveReference,
                         ::testing::ValuesIn(korva_test::fixture_files("turbosolve")), case_name);

// Where the reference's slope is exactly zero (an all-zero column under the automatic ridge), the
// ordinary solve gives exactly zero too: the column's Gram row holds nothing but the penalty.
TEST(TurbosolveZeroColumn, AutomaticRidgeGivesAnExactZeroSlope) {
    for (const char* name : {"zero_column_automatic_k7", "zero_column_automatic_k12"}) {
        const Fixture fx = Fixture::load(std::filesystem::path(KORVA_FIXTURE_DIR) / "turbosolve" / (std::string(name) + ".txt"));
        const korva_test::Design design = design_of(fx);
        // The modifier list must begin with "zero j", since token 1 is taken as the column. The
        // slope then sits one place further on, after the intercept.
        const long zero_column = std::stol(fx.tokens("modifiers").at(1));
        const auto result = korva_free::turbosolve(design.X, design.y);
        EXPECT_EQ(result.betas(zero_column + 1), 0.0) << name;
        EXPECT_EQ(fx.vector("betas")(zero_column + 1), 0.0) << name;
    }
}

}  // namespace
