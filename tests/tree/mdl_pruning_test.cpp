// Description-length pruning against the numpy reference with lstsq refits
// (tools/reference/mdl_pruning_cases.py): every backward step's candidate and criterion, and the final
// model, on synthetic leaves (a signal with noise columns, pure noise, two signals, ties, a perfect fit).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "korva_free/errors.hpp"
#include "support/fixture_reader.hpp"
#include "tree/mdl_pruning.hpp"

namespace {

using namespace korva_free::tree;
using korva_test::Fixture;

// Replays the backward elimination of slopes on stored leaves one drop at a time, then runs the
// whole pruning on the same inputs and compares the end state. leaf_of turns a fixture into a
// Leaf, whose fields feed both drop_weakest_slope and MDL_coef_pruning. The replay carries the
// surviving columns and their coefficients from one step to the next, so an early mismatch can
// spread to later steps. Further tests check one leaf's outcome, the criterion's formula and
// floor, and the errors for mismatched shapes.
constexpr double kCriterionTol = 1e-8;

// std::stoi stops at the first character that is not part of an integer, so "2.7" would read as 2,
// and it throws when no number leads the token.
std::vector<int> int_list(const Fixture& fx, const std::string& key) {
    std::vector<int> out;
    for (const std::string& t : fx.tokens(key)) out.push_back(std::stoi(t));
    return out;
}

std::vector<double> as_list(const Eigen::VectorXd& v) { return {v.begin(), v.end()}; }

// The size check comes first because the loop indexes both vectors by the expected length. A
// failed ASSERT leaves only this helper, so the calling test carries on.
void expect_vector_near(const Eigen::VectorXd& expected, const Eigen::VectorXd& actual, double tol, const char* what) {
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (Eigen::Index i = 0; i < expected.size(); ++i) EXPECT_NEAR(expected[i], actual[i], tol) << what << "[" << i << "]";
}

// Coefficient vectors have the intercept at position 0, so the slope of column j of X sits at
// leaf_betas[j + 1]. The entries of cols_ix are zero-based columns without that shift.
struct Leaf {
    TruncationContext ctx{};
    Eigen::MatrixXd X{};
    Eigen::VectorXd y{}, leaf_betas{}, leaf_Y_hat{};
    std::vector<int> cols_ix{};
    std::vector<double> trunc_list{};
    LeafSigmas sigmas{};
    korva_free::Scaler scaler{};
};

Leaf leaf_of(const Fixture& fx) {
    Leaf l{.ctx = {.min_samples_trunc = static_cast<int>(fx.integer("min_samples_trunc"))},
           .X = fx.matrix("X"),
           .y = fx.vector("y"),
           .leaf_betas = fx.vector("leaf_betas"),
           .leaf_Y_hat = fx.vector("leaf_Y_hat"),
           .cols_ix = int_list(fx, "cols_ix"),
           .trunc_list = as_list(fx.vector("trunc_list"))};
    // Computed from the target rather than read from the fixture, so it has to follow the filling
    // of l.y.
    l.sigmas = get_leaf_sigmas(l.y);
    l.scaler = {.kind = korva_free::ScalerKind::robust, .center = fx.vector("center"), .scale = fx.vector("scale")};
    return l;
}

TEST(MDLPruning, EveryBackwardStepMatchesTheReference) {
    const auto files = korva_test::fixture_files("tree/mdl_pruning");
    // Without a minimum count, an empty fixture folder would let the loop pass with nothing
    // checked.
    ASSERT_GE(files.size(), 8u);
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const Fixture fx = Fixture::load(path);
        const Leaf l = leaf_of(fx);
        const Eigen::Index n = l.X.rows();
        const long steps = fx.integer("steps");
        if (!l.cols_ix.empty()) {
            // The parameter count includes the intercept: three active columns give 4.
            EXPECT_NEAR(description_length(n, static_cast<Eigen::Index>(l.cols_ix.size()) + 1, fx.number("leaf_SSE")),
                        fx.number("initial_criterion"), kCriterionTol);
        }

        std::vector<int> active = l.cols_ix;
        // The step function takes a compact vector, the intercept followed by the active slopes in
        // the order of active. With cols_ix {0, 2} it holds leaf_betas[0], leaf_betas[1] and
        // leaf_betas[3].
        Eigen::VectorXd current(static_cast<Eigen::Index>(active.size()) + 1);
        current[0] = l.leaf_betas[0];
        for (std::size_t k = 0; k < active.size(); ++k) current[static_cast<Eigen::Index>(k) + 1] = l.leaf_betas[active[k] + 1];
        for (long s = 0; s < steps; ++s) {
            const std::string key = "step" + std::to_string(s);
            const PruningCandidate c = drop_weakest_slope(l.ctx, active, current, l.X, l.y, l.trunc_list, l.sigmas);
            // Compared before the acceptance flag is read, so a rejected candidate is checked as
            // well.
            EXPECT_EQ(c.indices, int_list(fx, key + "_indices")) << key;
            EXPECT_NEAR(c.criterion, fx.number(key + "_criterion"), kCriterionTol) << key;
            if (!fx.boolean(key + "_accepted")) break;
            // Columns and coefficients advance together, keeping current one entry longer than
            // active.
            active = c.indices;
            current = c.betas;
        }

        // The same coefficients serve as the scaled and the unscaled input. Passing SST is what
        // makes SSR present in the result.
        const korva_free::MDLPruningResult r =
            MDL_coef_pruning(l.ctx, l.cols_ix, l.leaf_betas, l.leaf_betas, l.leaf_Y_hat, fx.number("leaf_SSE"), l.X,
                             l.y, l.trunc_list, l.sigmas, l.scaler, std::nullopt, fx.number("SST"));
        EXPECT_EQ(r.p_true, fx.integer("p_true"));
        expect_vector_near(fx.vector("Y_hat"), r.leaf_Y_hat, 1e-8, "Y_hat");
        EXPECT_NEAR(r.leaf_SSE, fx.number("SSE"), 1e-8);
        ASSERT_TRUE(r.SSR.has_value());
        EXPECT_NEAR(*r.SSR, fx.number("SSR"), 1e-8);
        if (l.cols_ix.empty()) {
            // Nothing to prune: the inputs come back, the unscaled coefficients included.
            EXPECT_EQ(r.leaf_betas, l.leaf_betas);
            EXPECT_EQ(r.leaf_betas_orig, l.leaf_betas);
            continue;
        }
        expect_vector_near(fx.vector("betas"), r.leaf_betas, 1e-8, "betas");
        expect_vector_near(fx.vector("betas_orig"), r.leaf_betas_orig, 1e-8, "betas_orig");
        // Slopes outside the final model are exactly zero.
        const Eigen::VectorXd expected = fx.vector("betas");
        for (Eigen::Index j = 1; j < expected.size(); ++j) {
            // The tolerance above would let a leftover of 1e-9 through; a dropped slope must be
            // exactly zero.
            if (expected[j] == 0.0) {
                EXPECT_EQ(r.leaf_betas[j], 0.0) << "slope " << j;
            }
        }
    }
}

TEST(MDLPruning, DropsTheNoiseSlopesAndNeverTheLast) {
    const Fixture fx = Fixture::load(std::filesystem::path(KORVA_FIXTURE_DIR) / "tree/mdl_pruning/noise_slopes_dropped.txt");
    const Leaf l = leaf_of(fx);
    const korva_free::MDLPruningResult r = MDL_coef_pruning(l.ctx, l.cols_ix, l.leaf_betas, l.leaf_betas, l.leaf_Y_hat,
                                                            fx.number("leaf_SSE"), l.X, l.y, l.trunc_list, l.sigmas,
                                                            std::nullopt);
    EXPECT_EQ(r.p_true, 1);
    EXPECT_NE(r.leaf_betas[1], 0.0);  // the signal x1
    EXPECT_EQ(r.leaf_betas[2], 0.0);
    EXPECT_EQ(r.leaf_betas[3], 0.0);
    EXPECT_NEAR(r.leaf_betas[1], 2.0, 0.2);
    EXPECT_EQ(r.leaf_betas_orig, r.leaf_betas);  // no scaler: the data's units are the scaled ones
    EXPECT_FALSE(r.SSR.has_value());              // no SST given

    // A single active slope is final even when dropping it would look cheaper.
    const std::vector<int> one{2};
    const korva_free::MDLPruningResult single = MDL_coef_pruning(l.ctx, one, l.leaf_betas, l.leaf_betas, l.leaf_Y_hat,
                                                                 fx.number("leaf_SSE"), l.X, l.y, l.trunc_list, l.sigmas,
                                                                 std::nullopt);
    EXPECT_EQ(single.p_true, 1);
    // Column 2 has its slope at position 3, and the exact comparison requires the value given on
    // input. Column 0, at position 1, was not listed as active and comes back as zero.
    EXPECT_EQ(single.leaf_betas[3], l.leaf_betas[3]);
    EXPECT_EQ(single.leaf_betas[1], 0.0);
}

TEST(MDLPruning, CriterionFloorsTheSSE) {
    // Without a floor, an SSE of zero would send the logarithm to minus infinity; here 0 and 1e-20
    // both score as 1e-12 does.
    EXPECT_EQ(description_length(30, 2, 0.0), description_length(30, 2, 1e-12));
    EXPECT_EQ(description_length(30, 2, 1e-20), description_length(30, 2, 1e-12));
    const double n = 30.0, root = std::sqrt(n);
    // Worked through, 30·ln(0.4) is about -27.49, the parameter term adds 4.90 and the last term
    // 0.40, giving about -22.18.
    EXPECT_NEAR(description_length(30, 3, 12.0),
                n * std::log(12.0 / n) + 2 * 3 * (root - 1) / root + 2 * std::log(3.0) / root, 1e-12);
}

TEST(MDLPruning, RejectsInconsistentInputs) {
    const Eigen::MatrixXd X = Eigen::MatrixXd::Random(10, 2);
    const Eigen::VectorXd y = Eigen::VectorXd::Random(10);
    const Eigen::VectorXd betas = Eigen::VectorXd::Ones(3);
    const LeafSigmas s = get_leaf_sigmas(y);
    struct Case {
        const char* name;
        std::vector<int> cols_ix;
        Eigen::VectorXd betas, Y_hat;
    };
    // With two predictors the valid columns are 0 and 1 and the coefficient vector has 3 entries.
    // Each case breaks one of these sizes or ranges and keeps the rest consistent.
    const Case cases[] = {
        {"column out of range", {0, 2}, betas, y},
        {"coefficients for another width", {0}, Eigen::VectorXd::Ones(4), y},
        {"fitted values for another length", {0}, betas, Eigen::VectorXd::Ones(9)},
    };
    for (const Case& c : cases)
        EXPECT_THROW(MDL_coef_pruning({}, c.cols_ix, c.betas, c.betas, c.Y_hat, 1.0, X, y, {3.0}, s, std::nullopt),
                     korva_free::ValueError)
            << c.name;
}

}  // namespace
