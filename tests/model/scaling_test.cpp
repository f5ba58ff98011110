// Scaling of predictor columns and the mapping of scaled coefficients back to the data's units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "korva_free/errors.hpp"
#include "model/option_kinds.hpp"
#include "model/scaling.hpp"

using namespace korva_free;
using korva_free::model::scale_X;
using korva_free::model::scaling_of;
using korva_free::model::unscale_betas;

namespace {

// Columns with different offsets and spreads, some skewed, none constant.
Eigen::MatrixXd random_columns(std::mt19937& gen, int n, int p) {
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> offset(-1e4, 1e4), spread(1e-3, 1e3);
    Eigen::MatrixXd X(n, p);
    for (int j = 0; j < p; ++j) {
        const double o = offset(gen), s = spread(gen);
        for (int i = 0; i < n; ++i) {
            const double z = normal(gen);
            X(i, j) = o + s * (j % 2 == 0 ? z : z * z * z);
        }
    }
    return X;
}

// Ascending, non-empty random subset of 0 … p-1.
std::vector<int> random_subset(std::mt19937& gen, int p) {
    std::vector<int> all(static_cast<std::size_t>(p));
    for (int j = 0; j < p; ++j) all[static_cast<std::size_t>(j)] = j;
    std::shuffle(all.begin(), all.end(), gen);
    all.resize(std::uniform_int_distribution<std::size_t>(1, all.size())(gen));
    std::sort(all.begin(), all.end());
    return all;
}

}  // namespace

// For every kind, the unscaled intercept and slopes predict what the scaled model predicts, on the
// training rows and on new rows beyond the training range.
TEST(UnscaleBetas, ReproducesTheScaledModelForEveryKind) {
    std::mt19937 gen(123);
    std::normal_distribution<double> coef(0.0, 5.0);
    for (const char* scaling : {"robs", "stds", "minmaxs"}) {
        for (int trial = 0; trial < 40; ++trial) {
            const int p = 1 + trial % 6;
            const Eigen::MatrixXd X = random_columns(gen, 30, p);
            const std::optional<Scaler> scaler = scale_X(X, scaling_of(scaling));
            ASSERT_TRUE(scaler);
            const std::vector<int> cols = random_subset(gen, p);
            const auto k = static_cast<Eigen::Index>(cols.size());
            Eigen::VectorXd c(k);
            for (Eigen::Index i = 0; i < k; ++i) c[i] = coef(gen);
            const double b0 = coef(gen);
            const Eigen::VectorXd betas = unscale_betas(b0, c, k, scaler, cols);
            ASSERT_EQ(betas.size(), k + 1);

            Eigen::MatrixXd rows(40, p);
            rows << X, 3.0 * random_columns(gen, 10, p);
            const Eigen::MatrixXd Z = scaler->transform(rows);
            for (Eigen::Index r = 0; r < rows.rows(); ++r) {
                double scaled = b0, unscaled = betas[0], size = std::fabs(b0) + std::fabs(betas[0]);
                for (Eigen::Index i = 0; i < k; ++i) {
                    const auto j = static_cast<Eigen::Index>(cols[static_cast<std::size_t>(i)]);
                    scaled += c[i] * Z(r, j);
                    unscaled += betas[i + 1] * rows(r, j);
                    size += std::fabs(c[i] * Z(r, j)) + std::fabs(betas[i + 1] * rows(r, j));
                }
                ASSERT_NEAR(scaled, unscaled, 1e-9 * (1.0 + size)) << scaling << " trial " << trial << " row " << r;
            }
        }
    }
}

TEST(UnscaleBetas, HandWorkedCases) {
    // Min-max: values 10 and 30, c = 4, b0 = 1 -> slope 4 / (20 / 2) = 0.4, intercept 1 - 4·(2·10/20 + 1) = -7.
    Eigen::MatrixXd X(2, 1);
    X << 10, 30;
    const auto minmax = scale_X(X, scaling_of("minmaxs"));
    const Eigen::VectorXd b = unscale_betas(1.0, Eigen::VectorXd::Constant(1, 4.0), 1, minmax);
    EXPECT_DOUBLE_EQ(b[1], 0.4);
    EXPECT_DOUBLE_EQ(b[0], -7.0);
    EXPECT_DOUBLE_EQ(b[0] + b[1] * 30.0, 1.0 + 4.0 * minmax->transform(X)(1, 0));

    // Robust with a zero interquartile range: spread 1, the slope is the coefficient and the
    // intercept drops by median × coefficient.
    Eigen::MatrixXd R(5, 1);
    R << 2, 2, 2, 9, -4;
    const Eigen::VectorXd r = unscale_betas(0.5, Eigen::VectorXd::Constant(1, 3.0), 1, scale_X(R, scaling_of("robs")));
    EXPECT_EQ(r[1], 3.0);
    EXPECT_EQ(r[0], 0.5 - 2.0 * 3.0);

    // The positions pick the scaler's columns in the given order.
    Eigen::MatrixXd S(3, 3);
    S << 0, 100, 10, 1, 200, 20, 2, 300, 40;
    const auto standard = scale_X(S, scaling_of("stds"));
    const Eigen::VectorXd s = unscale_betas(0.0, (Eigen::VectorXd(2) << 1, 1).finished(), 2, standard, std::vector<int>{0, 2});
    EXPECT_DOUBLE_EQ(s[1], 1.0 / standard->scale[0]);
    EXPECT_DOUBLE_EQ(s[2], 1.0 / standard->scale[2]);
}

TEST(UnscaleBetas, NoScalerAndInconsistentLengths) {
    EXPECT_FALSE(scale_X(Eigen::MatrixXd::Random(4, 2), scaling_of("none")));
    const Eigen::VectorXd c = (Eigen::VectorXd(2) << 1.5, -2).finished();
    EXPECT_EQ(unscale_betas(3.0, c, 2, std::nullopt), (Eigen::VectorXd(3) << 3.0, 1.5, -2).finished());

    const auto scaler = scale_X(Eigen::MatrixXd::Random(6, 3), scaling_of("robs"));
    EXPECT_THROW((void)unscale_betas(0.0, c, 3, scaler), ValueError);                        // p disagrees
    EXPECT_THROW((void)unscale_betas(0.0, c, 2, scaler), ValueError);                        // 2 of 3 columns, no positions
    EXPECT_THROW((void)unscale_betas(0.0, c, 2, scaler, std::vector<int>{0}), ValueError);   // one position for two
    EXPECT_THROW((void)unscale_betas(0.0, c, 2, scaler, std::vector<int>{0, 3}), ValueError);  // out of range
}

TEST(ScaleX, KindsAndTheScalingError) {
    const Eigen::MatrixXd X = Eigen::MatrixXd::Random(8, 2);
    EXPECT_EQ(scale_X(X, scaling_of("robs"))->kind, ScalerKind::robust);
    EXPECT_EQ(scale_X(X, scaling_of("stds"))->kind, ScalerKind::standard);
    EXPECT_EQ(scale_X(X, scaling_of("minmaxs"))->kind, ScalerKind::minmax);
    try {
        (void)scale_X(X, scaling_of("minmax"));
        ADD_FAILURE() << "minmax was accepted";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "scaling must be one of {'RobS', 'StdS', 'MinMaxS', 'none'}");
    }
}

// A column in tiny units (its copy at unit magnitude times 2^-70) is scaled exactly as that copy:
// same scaled values, centre and spread in its own units; before, its spread fell below the zero
// threshold and the column was left unscaled.
TEST(ScaleX, ColumnsFarFromUnitMagnitudeAreScaledAsAtUnitMagnitude) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-1.5, 1.5);
    Eigen::MatrixXd unit(40, 3);
    for (Eigen::Index i = 0; i < unit.size(); ++i) unit.data()[i] = u(gen);
    unit(0, 0) = 1.5;  // every column's largest magnitude in [1, 2)
    unit(0, 1) = -1.25;
    unit(0, 2) = 1.75;
    for (const int e : {-70, -1000, 500, 900}) {
        Eigen::MatrixXd far = unit;
        far.col(1) *= std::ldexp(1.0, e);
        for (const char* kind : {"robs", "stds", "minmaxs"}) {
            const Scaler at_unit = *scale_X(unit, scaling_of(kind));
            const Scaler scaler = *scale_X(far, scaling_of(kind));
            EXPECT_EQ(scaler.transform(far), at_unit.transform(unit)) << kind << " " << e;
            EXPECT_EQ(scaler.center[1], std::ldexp(at_unit.center[1], e)) << kind << " " << e;
            EXPECT_EQ(scaler.scale[1], std::ldexp(at_unit.scale[1], e)) << kind << " " << e;
            EXPECT_EQ(scaler.scale[0], at_unit.scale[0]) << kind << " " << e;
        }
    }
    // A column that differs from a constant only by rounding keeps the zero-spread rule.
    Eigen::MatrixXd rounding(4, 1);
    rounding << 0.3, 0.1 + 0.2, 0.3, 0.3;
    EXPECT_EQ(scale_X(rounding, scaling_of("stds"))->scale[0], 1.0);
}

TEST(UnscaleBetas, MismatchedScalerIsAValueError) {
    Scaler s;
    s.center = Eigen::VectorXd::Zero(2);
    s.scale = Eigen::VectorXd::Ones(1);
    try {
        (void)unscale_betas(0.0, Eigen::VectorXd::Ones(2), 2, s);
        ADD_FAILURE();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Scaler has 2 centers but 1 scales");
    }
}
