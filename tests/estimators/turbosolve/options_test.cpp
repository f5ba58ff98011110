// The parts of turbosolve that need no reference run: how `ridge` reads, the input errors, the
// path boundaries, the sampled ridge positions and the automatic penalty, and degenerate shapes.
#include "estimators/turbosolve/turbosolve_detail.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/turbosolve.hpp"
#include "support/fixture_reader.hpp"
#include "design.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <type_traits>

namespace {

using korva_free::Ridge;
using korva_free::turbosolve;
using korva_free::ValueError;
namespace estimators = korva_free::estimators;

// Booleans pick a mode, any number is a penalty, and nothing else converts.
static_assert(Ridge(true) == Ridge::automatic());
// These checks run at compile time, so a constructor change that makes an int read as a bool, or
// the reverse, stops the build instead of quietly changing a fit.
static_assert(Ridge(false) == Ridge::off());
static_assert(Ridge(1) == Ridge::fixed(1.0));
static_assert(Ridge(0) == Ridge::fixed(0.0));
static_assert(Ridge(0.5) == Ridge::fixed(0.5));
static_assert(Ridge(2.5f) == Ridge::fixed(2.5));
static_assert(Ridge(3L) == Ridge::fixed(3.0));
// A pointer converts implicitly to bool, so a plain bool constructor would accept a string literal
// and read it as true, the automatic mode.
static_assert(!std::is_convertible_v<const char*, Ridge>);
static_assert(!std::is_convertible_v<std::nullptr_t, Ridge>);

TEST(TurbosolveRidge, DesignatedInitialisersReadNaturally) {
    EXPECT_TRUE(korva_free::TurbosolveOptions{}.ridge.is_automatic());
    EXPECT_TRUE((korva_free::TurbosolveOptions{.ridge = true}.ridge.is_automatic()));
    EXPECT_TRUE((korva_free::TurbosolveOptions{.ridge = false}.ridge.is_off()));
    EXPECT_EQ((korva_free::TurbosolveOptions{.ridge = 0.5}.ridge.penalty()), 0.5);
    EXPECT_EQ((korva_free::TurbosolveOptions{.ridge = 1}.ridge.penalty()), 1.0);
    EXPECT_FALSE(Ridge::automatic().penalty().has_value());
}

// The two spellings of a fixed penalty of 1 must agree bit for bit. The lower bound on the other
// difference proves that 1 did not select the automatic mode, whose betas on this design are
// measurably different.
TEST(TurbosolveRidge, TheNumberOneIsAPenaltyNotTrue) {
    const auto design = korva_test::make_design(20, 3, 5, "random", {});
    const auto one = turbosolve(design.X, design.y, {.ridge = 1}).betas;
    const auto fixed = turbosolve(design.X, design.y, {.ridge = Ridge::fixed(1.0)}).betas;
    const auto automatic = turbosolve(design.X, design.y, {.ridge = true}).betas;
    EXPECT_EQ(one, fixed);
    EXPECT_GT((one - automatic).cwiseAbs().maxCoeff(), 1e-6);
}

// FAIL() returns from the test, so if the empty matrix is accepted the mismatch below is not
// tried. The empty case has matching sizes, 0 and 0, so only the row check can refuse it.
TEST(TurbosolveInputs, EmptyOrMismatchedInputIsAValueError) {
    try {
        turbosolve(Eigen::MatrixXd(0, 3), Eigen::VectorXd(0));
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "turbosolve: X has no rows; at least one observation is needed");
    }
    try {
        turbosolve(Eigen::MatrixXd::Ones(5, 2), Eigen::VectorXd::Ones(4));
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "turbosolve: y has 4 entries but X has 5 rows");
    }
}

// The ratio has to be compared without integer division: 201 / 40 would truncate to 5 and miss the
// wide path, although 5.025 is above the limit. The square case shows that a large k alone is not
// enough when n is just as large.
TEST(TurbosolvePaths, WideBoundariesAreStrict) {
    struct Case {
        Eigen::Index n, k;
        bool wide;
    } const cases[] = {
        {400, 2000, false},  // k / n = 5 exactly, k = 2000
        {401, 2001, true},   // k > 2000 with k / n < 5
        {2001, 2001, false}, // n = k is never wide
        {40, 200, false},    // k / n = 5
        {40, 201, true},     // k / n = 5.025
        {1, 5, false},       // k / n = 5
        {1, 6, true},
    };
    for (const Case& c : cases) EXPECT_EQ(estimators::takes_wide_path(c.n, c.k), c.wide) << c.n << " x " << c.k;
}

// The fixture lists its sizes under "ks" and the positions for each size under "k" followed by
// that number. The lengths are asserted first because the inner loop indexes both lists together.
TEST(TurbosolveRidge, SampledPositionsMatchNumpyLinspace) {
    const korva_test::Fixture fx =
        korva_test::Fixture::load(std::filesystem::path(KORVA_FIXTURE_DIR) / "turbosolve_ridge_samples.txt");
    for (const std::string& k : fx.tokens("ks")) {
        const auto& expected = fx.tokens("k" + k);
        const std::vector<Eigen::Index> indices = estimators::ridge_sample_indices(std::stol(k));
        ASSERT_EQ(indices.size(), expected.size()) << k;
        for (std::size_t i = 0; i < indices.size(); ++i)
            ASSERT_EQ(indices[i], std::stol(expected[i])) << "k = " << k << ", sample " << i;
    }
    // The examples worth knowing by heart.
    const auto k1002 = estimators::ridge_sample_indices(1002);
    // With k = 1002 the 1001 samples are 1.001 apart and are cut down to whole positions: sample
    // 999 falls at 999.999 and gives 999, sample 1000 falls at 1001. Position 1000 is therefore
    // skipped, which the penalty test below relies on.
    EXPECT_EQ(k1002[999], 999);
    EXPECT_EQ(k1002[1000], 1001);
    const auto k3001 = estimators::ridge_sample_indices(3001);
    // Here the step is exactly 3000 / 1000 = 3. A product that rounded to just under 3·i would be
    // cut to 3·i − 1 and fail.
    for (int i = 0; i <= 1000; ++i) ASSERT_EQ(k3001[i], 3 * i);
}

TEST(TurbosolveRidge, AutomaticPenaltyAveragesTheDiagonalOrItsSample) {
    // k <= 1000: every entry counts.
    Eigen::VectorXd small(4);
    // The mean is (10 + 1 + 2 + 3) / 4 = 4, which the scale then multiplies.
    small << 10.0, 1.0, 2.0, 3.0;
    EXPECT_DOUBLE_EQ(estimators::automatic_ridge_penalty(small, 1e-12), 1e-12 * 4.0);
    // k = 1002: entry 1000 is left out of the average, entry 1001 is in.
    Eigen::VectorXd big = Eigen::VectorXd::Zero(1002);
    // A huge value at the skipped position makes the omission visible: had it been sampled, the
    // penalty would be near 1000 instead of exactly zero.
    big(1000) = 1e6;
    EXPECT_EQ(estimators::automatic_ridge_penalty(big, 1.0), 0.0);
    // The divisor is the number of samples, 1001, and not k = 1002: 1001 / 1001 = 1, times the
    // scale 0.5, gives 0.5.
    big(1001) = 1001.0;
    EXPECT_DOUBLE_EQ(estimators::automatic_ridge_penalty(big, 0.5), 0.5);
}

// The mean is 16 / 4 = 4 and the squared residuals are 9 + 4 + 0 + 25 = 38. SSE is dereferenced
// without being requested, so this also depends on it being on by default.
TEST(TurbosolveShapes, InterceptOnlyFitsTheMean) {
    Eigen::VectorXd y(4);
    y << 1.0, 2.0, 4.0, 9.0;
    const auto result = turbosolve(Eigen::MatrixXd(4, 0), y);
    ASSERT_EQ(result.betas.size(), 1);
    EXPECT_NEAR(result.betas(0), 4.0, 1e-10);
    EXPECT_NEAR(*result.SSE, 38.0, 1e-9);
}

// With nothing to fit, the residual is y itself: 1 + 4 + 4 = 9. Small whole numbers make the sum
// exact, hence the equality check.
TEST(TurbosolveShapes, NoCoefficientsLeaveTheWholeSumOfSquares) {
    Eigen::VectorXd y(3);
    y << 1.0, -2.0, 2.0;
    const auto result = turbosolve(Eigen::MatrixXd(3, 0), y, {.fit_intercept = false});
    EXPECT_EQ(result.betas.size(), 0);
    EXPECT_EQ(*result.SSE, 9.0);
}

TEST(TurbosolveShapes, ExactFitWithAndWithoutIntercept) {
    // y = 2 + 3·x1 - x2 exactly: both routes recover it, and the SSE is (nearly) zero.
    const auto design = korva_test::make_design(12, 2, 9, "random", {});
    const Eigen::VectorXd y = (2.0 + (design.X * Eigen::Vector2d(3.0, -1.0)).array()).matrix();
    const auto with = turbosolve(design.X, y, {.ridge = false});
    EXPECT_LE((with.betas - Eigen::Vector3d(2.0, 3.0, -1.0)).cwiseAbs().maxCoeff(), 1e-12);
    // The SSE is a sum of squares, so coefficient errors around 1e-12 correspond to a bound around
    // 1e-24.
    EXPECT_LE(*with.SSE, 1e-24);
    // A leading column of ones plays the part of the intercept, so the coefficients come back in
    // the same order, 2, 3, −1, and both fits can be held to one expected vector.
    Eigen::MatrixXd A(12, 3);
    A << Eigen::VectorXd::Ones(12), design.X;
    const auto without = turbosolve(A, y, {.fit_intercept = false, .ridge = false, .SSE = false});
    EXPECT_LE((without.betas - Eigen::Vector3d(2.0, 3.0, -1.0)).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_FALSE(without.SSE.has_value());
}


}  // namespace
