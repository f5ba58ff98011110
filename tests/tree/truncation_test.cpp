// Leaf spreads, truncation constants, leaf bounds and clipping against the numpy reference
// (tools/reference/leaf_bounds_cases.py), and the rules the reference cases cannot isolate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "korva_free/errors.hpp"
#include "support/fixture_reader.hpp"
#include "tree/truncation.hpp"

namespace {

using namespace korva_free::tree;
using korva_test::Fixture;

// Follows a leaf's target from its spreads to a truncation constant, from there to the leaf's
// bounds, and on to clipped fitted values. The fixture test checks each stage against stored
// numbers, feeding one stage's result into the next, and then runs the whole chain again through
// get_Y_hat_star. The remaining tests use small hand-made inputs to pin down tie-breaking, the
// precedence of fixed constants, the order of clipping and degenerate input.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> as_list(const Eigen::VectorXd& v) { return {v.begin(), v.end()}; }

TruncationContext context_of(const Fixture& fx) {
    return {.min_samples_trunc = static_cast<int>(fx.integer("min_samples_trunc")),
            .TS = fx.boolean("TS"),
            .notStationary = fx.boolean("notStationary"),
            .truncGlobal = fx.boolean("truncGlobal"),
            .YLB_root0 = fx.number("YLB_root0"),
            .YUB_root0 = fx.number("YUB_root0"),
            .y_LB = fx.number("y_LB"),
            .y_UB = fx.number("y_UB")};
}

// The tolerance is relative above magnitude 1 and absolute below it: with rel = 1e-15, an expected
// 200 allows 2e-13 and an expected 0.01 allows 1e-15. Infinities are compared for equality,
// because the difference of two equal infinities is NaN and would fail. A NaN on either side
// fails.
void expect_close(double expected, double actual, double rel, const char* what) {
    if (std::isinf(expected)) {
        EXPECT_EQ(expected, actual) << what;
    } else {
        EXPECT_NEAR(expected, actual, rel * std::max(1.0, std::abs(expected))) << what;
    }
}

TEST(LeafBounds, AgreeWithNumpyOnEveryReferenceLeaf) {
    const auto files = korva_test::fixture_files("tree/leaf_bounds");
    // Guards against a missing or thinned-out fixture folder, where the loop would pass after
    // checking little or nothing.
    ASSERT_GE(files.size(), 20u);
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const Fixture fx = Fixture::load(path);
        const TruncationContext ctx = context_of(fx);
        const Eigen::MatrixXd X = fx.matrix("X");
        const Eigen::VectorXd betas = fx.vector("betas"), Y = fx.vector("Y");
        const std::vector<double> trunc_list = as_list(fx.vector("trunc_list"));

        // Spreads follow numpy's summation order, so they agree to the last bit.
        const LeafSigmas s = get_leaf_sigmas(Y);
        EXPECT_EQ(s.sigma_YL, fx.number("sigma_YL"));
        EXPECT_EQ(s.sigma_YH, fx.number("sigma_YH"));
        EXPECT_EQ(s.Ymin, fx.number("Ymin"));
        EXPECT_EQ(s.Ymax, fx.number("Ymax"));

        const Eigen::VectorXd Y_hat = fx.vector("Y_hat");
        // The slopes are the last X.cols() coefficients; an intercept ahead of them must not count
        // as selected.
        const std::size_t num_selected = selected_slopes(betas.tail(X.cols())).size();
        EXPECT_EQ(num_selected, static_cast<std::size_t>(fx.integer("num_selected")));
        const double t = truncation_constant(ctx, trunc_list, num_selected, s, Y, Y_hat);
        // Exact equality fits here, since the result is an entry of the list or a fixed constant
        // and not a computed value.
        EXPECT_EQ(t, fx.number("t_search"));

        const LeafBounds b = leaf_bounds(t, trunc_list, s, ctx.y_LB, ctx.y_UB);
        expect_close(fx.number("yLB"), b.yLB, 1e-15, "yLB");
        expect_close(fx.number("yUB"), b.yUB, 1e-15, "yUB");
        EXPECT_EQ(b.t_star, fx.number("t_star"));
        // The leaf's own bounds go in unchanged; the limits held in the context are applied only
        // at this stage.
        const EffectiveBounds e = effective_bounds(ctx, b.yLB, b.yUB);
        expect_close(fx.number("effective_LB"), e.LB, 1e-15, "effective_LB");
        expect_close(fx.number("effective_UB"), e.UB, 1e-15, "effective_UB");

        // The whole chain from coefficients: fitted values, fresh t*, bounds, clipping.
        const Eigen::VectorXd star = get_Y_hat_star(ctx, betas, X, trunc_list, s, Y);
        const Eigen::VectorXd expected_star = fx.vector("Y_hat_star");
        ASSERT_EQ(star.size(), expected_star.size());
        // Looser than the bounds' 1e-15, because fitted values also carry the rounding of the
        // products and sums over the columns of X.
        for (Eigen::Index i = 0; i < star.size(); ++i) expect_close(expected_star[i], star[i], 1e-13, "Y_hat_star");
        EXPECT_NEAR((Y - star).squaredNorm(), fx.number("SSE"), 1e-11 * std::max(1.0, fx.number("SSE")));
    }
}

// The first candidate has weight 1. After that the weight is 1.02 + 0.0001·(i − 1), or 1.03 +
// 0.001·(i − 1) for TS, so i = 12 gives 1.0211 and 1.041.
TEST(LeafBounds, SearchWeightsGrowFromTheSecondCandidate) {
    struct Case {
        std::size_t i;
        bool TS;
        double expected;
    };
    const Case cases[] = {{0, false, 1.0},   {1, false, 1.02},  {2, false, 1.0201}, {12, false, 1.0211},
                          {0, true, 1.0},    {1, true, 1.03},   {2, true, 1.031},   {12, true, 1.041}};
    for (const Case& c : cases) EXPECT_NEAR(penalty_coef(c.i, c.TS), c.expected, 1e-15) << c.i << " TS " << c.TS;
}

TEST(LeafBounds, SearchTiesGoToTheEarlierCandidate) {
    // A perfect fit clips to SSE 0 under every admissible candidate; the first one is too narrow.
    const Eigen::VectorXd Y = Eigen::VectorXd::LinSpaced(25, 0.0, 24.0);
    const LeafSigmas s = get_leaf_sigmas(Y);
    const TruncationContext ctx{};
    // A negative constant moves both bounds inward, which rules out -400. Both 1.0 and 0.5 leave
    // the perfect fit untouched, so the tie goes to 1.0 by its place in the list, not by its size.
    EXPECT_EQ(truncation_constant(ctx, {-400.0, 1.0, 0.5}, 1, s, Y, Y), 1.0);
    EXPECT_EQ(truncation_constant(ctx, {-400.0, -500.0}, 1, s, Y, Y), -400.0);  // nothing admissible: the first
}

// The cases are built to overlap: the first meets all three conditions and the second meets the
// last two, so the expected values prove the precedence. None of 999, 100 and 0.1 is in the list,
// so a result taken from the search could not pass.
TEST(LeafBounds, FixedConstantsComeBeforeTheSearch) {
    const Eigen::VectorXd Y = Eigen::VectorXd::LinSpaced(30, -3.0, 5.0);
    const Eigen::VectorXd Y_hat = 1.5 * Y;
    const LeafSigmas s = get_leaf_sigmas(Y);
    const std::vector<double> list{3.0, -0.5, -1.0};
    struct Case {
        const char* name;
        TruncationContext ctx;
        std::size_t num_selected;
        // Number of leading rows handed over; 30 against a minimum of 31 triggers the first rule.
        Eigen::Index rows;
        double expected;
    };
    const Case cases[] = {
        {"few rows beat everything", {.min_samples_trunc = 31, .TS = true, .notStationary = true}, 0, 30, 999.0},
        {"non-stationary series", {.TS = true, .notStationary = true}, 0, 30, 100.0},
        {"no selected slope", {}, 0, 30, 0.1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(truncation_constant(c.ctx, list, c.num_selected, s, Y.head(c.rows), Y_hat.head(c.rows)), c.expected) << c.name;
}

TEST(LeafBounds, ClippingRaisesFirstAndKeepsMissingValues) {
    // With the lower bound above the upper one, the order of steps shows: 4 is raised to 5, then
    // cut to 3. Cutting first would end at 5.
    const EffectiveBounds crossed{.LB = 5.0, .UB = 3.0};
    EXPECT_EQ(clip_value(4.0, crossed), 3.0);
    EXPECT_EQ(clip_value(-10.0, crossed), 3.0);
    EXPECT_TRUE(std::isnan(clip_value(kNaN, crossed)));
    Eigen::VectorXd v(4);
    v << -2.0, 0.5, 9.0, kNaN;
    clip_in_place(v, {.LB = -1.0, .UB = 1.0});
    EXPECT_EQ(v[0], -1.0);
    EXPECT_EQ(v[1], 0.5);
    EXPECT_EQ(v[2], 1.0);
    EXPECT_TRUE(std::isnan(v[3]));
}

TEST(LeafBounds, GlobalTruncationClipsButIsNotStored) {
    const LeafSigmas s{.sigma_YL = 1.0, .sigma_YH = 1.0, .Ymin = 0.0, .Ymax = 10.0};
    const LeafBounds b = leaf_bounds(3.0, {3.0}, s, -kInfinity, kInfinity);
    // The bounds lie t times the spread beyond the observed range: 0 − 3·1 and 10 + 3·1. The
    // infinite limits passed in leave them as they are.
    EXPECT_EQ(b.yLB, -3.0);
    EXPECT_EQ(b.yUB, 13.0);
    const TruncationContext ctx{.truncGlobal = true, .YLB_root0 = -1.0, .YUB_root0 = 11.0, .y_UB = 12.0};
    const EffectiveBounds e = effective_bounds(ctx, b.yLB, b.yUB);
    EXPECT_EQ(e.LB, -1.0);
    // The tightest of the three upper limits holds: 13 from the leaf, 12 from y_UB, 11 from the
    // root range.
    EXPECT_EQ(e.UB, 11.0);
}

TEST(LeafSigmas, DegenerateTargets) {
    EXPECT_THROW(get_leaf_sigmas(Eigen::VectorXd()), korva_free::ValueError);
    const LeafSigmas one = get_leaf_sigmas(Eigen::VectorXd::Constant(1, 4.0));
    // A single value has no deviation, so its spreads are 0 and not NaN.
    EXPECT_EQ(one.sigma_YL, 0.0);
    EXPECT_EQ(one.sigma_YH, 0.0);
    EXPECT_EQ(one.Ymin, 4.0);
    EXPECT_EQ(one.Ymax, 4.0);
    Eigen::VectorXd with_missing(5);
    with_missing << 1.0, 2.0, kNaN, 4.0, 5.0;
    const LeafSigmas missing = get_leaf_sigmas(with_missing);
    // One missing value turns all four results into NaN. An ordinary running minimum or maximum
    // could skip it, as comparisons with NaN are false.
    EXPECT_TRUE(std::isnan(missing.sigma_YL) && std::isnan(missing.sigma_YH));
    EXPECT_TRUE(std::isnan(missing.Ymin) && std::isnan(missing.Ymax));
}

TEST(SelectedSlopes, RelativeToTheLargestMagnitude) {
    Eigen::VectorXd slopes(4);
    slopes << 1.0, 1e-10, -2e-9, 0.0;
    // The result holds positions, not values. Against a largest magnitude of 1, 1e-10 is dropped
    // as negligible, while -2e-9 is kept, judged by its size without the sign.
    EXPECT_EQ(selected_slopes(slopes), (std::vector<int>{0, 2}));
    // With all slopes zero there is no scale to compare with, and none may count as selected;
    // truncation_constant relies on that count for its no-slope rule.
    EXPECT_TRUE(selected_slopes(Eigen::VectorXd::Zero(3)).empty());
    EXPECT_TRUE(selected_slopes(Eigen::VectorXd()).empty());
}

}  // namespace
