// The scalers against scikit-learn 1.2 RobustScaler(), StandardScaler() and
// MinMaxScaler(feature_range=(-1, 1)) (tools/reference/scaler_cases.py).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "korva_free/errors.hpp"
#include "korva_free/scaler.hpp"
#include "support/fixture_reader.hpp"

using namespace korva_free;

namespace {

// Relative tolerance: callers multiply it by the size of the expected value. Where a fitted centre
// is expected to be exactly 0, the product is 0 as well, so the check then asks for equality.
constexpr double rel_tol = 1e-12;

// The prefix serves twice: it builds the fixture keys, such as "robust" + "_center", and it labels
// failures. Renaming one breaks the lookup of the stored reference values.
struct KindCase {
    ScalerKind kind;
    const char* prefix;
};
const KindCase kinds[] = {{ScalerKind::robust, "robust"}, {ScalerKind::standard, "standard"}, {ScalerKind::minmax, "minmax"}};

void expect_close(double expected, double actual, double tol, const std::string& what) {
    // NaN needs its own branch because a difference with NaN fails under every tolerance. An
    // expected NaN must be met by NaN, and the tolerance is not read in that case.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
        return;
    }
    EXPECT_NEAR(expected, actual, tol) << what;
}

// Transformed entries. scikit-learn's min-max transform computes x·(2/R) + min_, which carries an
// error of about |x|/R·eps (large on a large-offset column); robust and standard compute
// (x - centre)/scale as we do and are held to the plain relative tolerance.
void expect_transform(const KindCase& k, const Scaler& s, const Eigen::MatrixXd& X, const Eigen::MatrixXd& expected,
                      const Eigen::MatrixXd& actual, const std::string& what) {
    // A fatal assertion inside a helper returns from the helper only, so the calling test carries
    // on with its next check. The shapes are compared here because the loop below indexes both
    // matrices.
    ASSERT_EQ(actual.rows(), expected.rows());
    ASSERT_EQ(actual.cols(), expected.cols());
    for (Eigen::Index r = 0; r < X.rows(); ++r)
        for (Eigen::Index j = 0; j < X.cols(); ++j) {
            // The leading 1.0 keeps the tolerance from shrinking to nothing at entries near 0. For
            // a min-max column with half range 0.5 and an entry of 1e6, the size is 1 + 1e6/0.5 =
            // 2000001, which allows an error of about 2e-6.
            const double size = k.kind == ScalerKind::minmax ? 1.0 + std::fabs(X(r, j)) / s.scale[j]
                                                             : 1.0 + std::fabs(expected(r, j));
            expect_close(expected(r, j), actual(r, j), rel_tol * size,
                         what + " (" + std::to_string(r) + ", " + std::to_string(j) + ")");
        }
}

}  // namespace

TEST(ScalerReference, FittedCentresSpreadsAndTransformsMatchScikitLearn) {
    const auto files = korva_test::fixture_files("scalers");
    // Without this check an empty fixture folder would let the loop run zero times and the test
    // pass with nothing compared.
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        const auto fx = korva_test::Fixture::load(file);
        const Eigen::MatrixXd X = fx.matrix("X");
        // Query rows are only transformed. The scaler is fitted on X alone, so they show that the
        // training centre and spread are reused and not recomputed.
        const Eigen::MatrixXd Xq = fx.matrix("Xq");
        for (const KindCase& k : kinds) {
            const std::string what = file.filename().string() + " " + k.prefix;
            const Scaler s = fit_scaler(k.kind, X);
            EXPECT_EQ(s.kind, k.kind);
            // Fatal, since the loops below index the centre and scale up to X.cols().
            ASSERT_EQ(s.n_features(), X.cols());
            if (k.kind == ScalerKind::minmax) {
                // scikit-learn keeps data_min_ and scale_ = 2/R; our centre is min + R/2 and spread R/2.
                const Eigen::VectorXd data_min = fx.vector("minmax_data_min");
                const Eigen::VectorXd sk_scale = fx.vector("minmax_scale");
                for (Eigen::Index j = 0; j < X.cols(); ++j) {
                    // The two scales are reciprocals. With R = 4 the reference holds 2/4 = 0.5,
                    // ours holds 2, and 1/2 gives 0.5 again.
                    expect_close(sk_scale[j], 1.0 / s.scale[j], rel_tol * std::fabs(sk_scale[j]), what + " 2/R");
                    // Centre minus half range recovers the minimum: min 3 and R = 4 give 5 - 2 =
                    // 3. The tolerance includes the spread because a minimum near 0 is the small
                    // difference of two larger numbers, whose rounding error follows their size.
                    expect_close(data_min[j], s.center[j] - s.scale[j], rel_tol * (std::fabs(data_min[j]) + s.scale[j]),
                                 what + " data_min");
                }
            } else {
                const Eigen::VectorXd center = fx.vector(std::string(k.prefix) + "_center");
                const Eigen::VectorXd scale = fx.vector(std::string(k.prefix) + "_scale");
                for (Eigen::Index j = 0; j < X.cols(); ++j) {
                    expect_close(center[j], s.center[j], rel_tol * std::fabs(center[j]), what + " center");
                    expect_close(scale[j], s.scale[j], rel_tol * std::fabs(scale[j]), what + " scale");
                }
            }
            expect_transform(k, s, X, fx.matrix(std::string(k.prefix) + "_train"), s.transform(X), what + " train");
            expect_transform(k, s, Xq, fx.matrix(std::string(k.prefix) + "_query"), s.transform(Xq), what + " query");
        }
    }
}

// The spreads scikit-learn treats as zero (constant, zero-IQR and few-ulp columns) are stored as 1,
// and a constant column maps to -1 under min-max, exactly.
TEST(ScalerReference, DegenerateSpreadsCountAsOne) {
    // Column 0 is constant, column 1 has a range of 2^-51, two steps of a double at 1.0, and
    // column 2 is constant but for one outlier.
    Eigen::MatrixXd X(5, 3);
    X << 2.5, 1.0, 5.0,  //
        2.5, 1.0 + 0x1p-52, 5.0,  //
        2.5, 1.0, -40.0,  //
        2.5, 1.0 + 0x1p-51, 5.0,  //
        2.5, 1.0, 5.0;
    for (const KindCase& k : kinds) {
        const Scaler s = fit_scaler(k.kind, X);
        const Eigen::MatrixXd Z = s.transform(X);
        if (k.kind == ScalerKind::minmax) {
            // A range counted as 1 is stored as its half, 0.5. The centre is then 2.5 + 0.5 = 3,
            // and (2.5 - 3)/0.5 is -1 with no rounding, which is why equality can be asked for.
            EXPECT_EQ(s.scale[0], 0.5) << k.prefix;
            EXPECT_EQ(Z(0, 0), -1.0) << k.prefix;
            EXPECT_EQ(s.scale[1], 0.5) << k.prefix;
        } else {
            EXPECT_EQ(s.scale[0], 1.0) << k.prefix;
            EXPECT_EQ(Z(0, 0), 0.0) << k.prefix;
            EXPECT_EQ(s.scale[1], 1.0) << k.prefix;
        }
    }
    // Checked outside the loop because only the robust spread collapses here. Sorted, the column
    // is -40, 5, 5, 5, 5, while its full range is 45, an ordinary spread for the other two kinds.
    EXPECT_EQ(fit_scaler(ScalerKind::robust, X).scale[2], 1.0);  // 25th and 75th percentiles are both 5
}

TEST(ScalerBehaviour, OneRowTransformAndInverseAgreeWithTheMatrixForms) {
    Eigen::MatrixXd X(5, 2);
    X << 1, 100, 2, 300, 4, 250, 8, 120, 16, 90;
    for (const KindCase& k : kinds) {
        const Scaler s = fit_scaler(k.kind, X);
        const Eigen::MatrixXd Z = s.transform(X);
        const Eigen::VectorXd row = X.row(2).transpose();
        // A difference of exactly 0 means the one-row form must do the same arithmetic in the same
        // order as the matrix form, not merely come close.
        EXPECT_EQ((s.transform(row) - Z.row(2).transpose()).cwiseAbs().maxCoeff(), 0.0) << k.prefix;
        EXPECT_EQ((s.transform(X.row(2)) - Z.row(2).transpose()).cwiseAbs().maxCoeff(), 0.0) << k.prefix;
        // The way back multiplies and adds after a division, so it may round; hence a tolerance
        // here and not equality.
        EXPECT_LT((s.inverse_transform(Z) - X).cwiseAbs().maxCoeff(), 1e-12) << k.prefix;
    }
}

TEST(ScalerBehaviour, ScalingTextsAndShapeErrors) {
    EXPECT_EQ(scaler_kind("robs"), ScalerKind::robust);
    EXPECT_EQ(scaler_kind("stds"), ScalerKind::standard);
    EXPECT_EQ(scaler_kind("minmaxs"), ScalerKind::minmax);
    // The lookup takes the lower-case texts only, so "RobS" is refused although the message lists
    // that spelling. "none" is refused too, as it names no scaler kind.
    for (const char* bad : {"minmax", "RobS", "none", ""}) {
        try {
            (void)scaler_kind(bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), "scaling must be one of {'RobS', 'StdS', 'MinMaxS', 'none'}");
        }
    }
    const Scaler s = fit_scaler("stds", Eigen::MatrixXd::Random(6, 3));
    try {
        (void)s.transform(Eigen::MatrixXd::Zero(2, 2));
        ADD_FAILURE() << "a two-column matrix was accepted";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "X has 2 features, but StandardScaler is expecting 3 features as input.");
    }
    EXPECT_THROW((void)s.transform(Eigen::VectorXd::Zero(4)), ValueError);
    EXPECT_THROW((void)fit_scaler(ScalerKind::robust, Eigen::MatrixXd(0, 3)), ValueError);
    EXPECT_THROW((void)fit_scaler(ScalerKind::minmax, Eigen::MatrixXd(4, 0)), ValueError);
}

// Hand-built scalers whose centre and scale differ in length are refused before any entry is read.
TEST(ScalerBehaviour, MismatchedCentreAndScaleAreAValueError) {
    Scaler s;
    s.center = Eigen::VectorXd::Zero(3);
    s.scale = Eigen::VectorXd::Ones(2);
    const char* message = "Scaler has 3 centers but 2 scales";
    // The inputs have three columns and so agree with the centre; the refusal can only come from
    // the two scales.
    const std::function<void()> uses[] = {
        [&] { (void)s.transform(Eigen::MatrixXd::Zero(4, 3)); },
        [&] { (void)s.transform(Eigen::VectorXd::Zero(3)); },
        [&] { (void)s.inverse_transform(Eigen::MatrixXd::Zero(4, 3)); },
    };
    for (const auto& use : uses) {
        try {
            use();
            ADD_FAILURE() << "accepted";
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

// Values whose squares overflow: the standard scaler still finds the spread (a constant column's is
// 1), and scaling by a power of two moves centre and spread by exactly that factor.
TEST(ScalerBehaviour, StandardScalerOnHugeValues) {
    Eigen::MatrixXd X(5, 3);
    X << 1, 7, 2, 2, 7, 4, 4, 7, 8, 8, 7, 16, 16, 7, 32;
    const Scaler plain = fit_scaler(ScalerKind::standard, X);
    // A power of two changes only the exponent, so exact comparison is fair. At 2^600 a square is
    // near 2^1200, beyond the double limit of about 2^1024. The negative factor flips the centre
    // but must leave the spread positive.
    for (const double factor : {0x1p600, 0x1p1000, -0x1p900}) {
        const Scaler huge = fit_scaler(ScalerKind::standard, X * factor);
        for (Eigen::Index j : {0, 2}) {
            EXPECT_EQ(huge.center[j], plain.center[j] * factor) << factor;
            EXPECT_EQ(huge.scale[j], plain.scale[j] * std::fabs(factor)) << factor;
        }
        EXPECT_EQ(huge.center[1], 7 * factor);
        EXPECT_EQ(huge.scale[1], 1.0) << "a constant column";
        EXPECT_TRUE(huge.transform(X * factor).allFinite()) << factor;
    }
    Eigen::MatrixXd constant = Eigen::MatrixXd::Constant(4, 1, 3e200);
    EXPECT_EQ(fit_scaler(ScalerKind::standard, constant).scale[0], 1.0);
    // Exact zeros need the mean of four equal values to come out as 3e200 itself; a centre off by
    // one rounding step would leave a huge remainder over a scale of 1.
    EXPECT_EQ(fit_scaler(ScalerKind::standard, constant).transform(constant), Eigen::MatrixXd::Zero(4, 1));
}
