// AdaptiveNetCV: agreement with the scikit-learn walkthrough of tools/reference/sarvo_cases.py, the
// meaning of gamma, the fold rewrite, the parameter protocol and the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "estimators/estimator_folds.hpp"
#include "korva_free/adaptive_net_cv.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "platform/learn/linear/enet_cv.hpp"
#include "support/fixture_reader.hpp"
#include "support/lcg.hpp"

namespace {

using korva_free::AdaptiveNetCV;
using korva_free::AdaptiveNetCVOptions;
using korva_free::Number;
using korva_free::Value;
using korva_test::Fixture;

// Reads the full set of constructor options from the fixture, so these tests do not rely on the
// defaults.
AdaptiveNetCVOptions options_of(const Fixture& fx) {
    AdaptiveNetCVOptions o;
    o.l1_ratio = fx.number("param_l1_ratio");
    const std::string gamma = fx.text("param_gamma");
    // The fixture stores gamma as text. A first character that is a digit means a number, so "2"
    // becomes the integer 2, while "cv" is passed on as text.
    if (gamma.find_first_of("0123456789") == 0) {
        o.gamma = Number(static_cast<int>(fx.integer("param_gamma")));
    } else {
        o.gamma = gamma;
    }
    o.alphas = static_cast<int>(fx.integer("param_alphas"));
    o.cv_n_folds = static_cast<int>(fx.integer("param_cv_n_folds"));
    o.eps = fx.number("param_eps");
    o.fit_intercept = fx.boolean("param_fit_intercept");
    o.max_iter = static_cast<int>(fx.integer("param_max_iter"));
    o.tol = fx.number("param_tol");
    o.TS = fx.boolean("param_TS");
    return o;
}

// The sizes are asserted before the loop, which would otherwise read past the end of a shorter
// expected vector.
void expect_near(const Eigen::VectorXd& got, const Eigen::VectorXd& expected, double tol, const char* what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (Eigen::Index j = 0; j < got.size(); ++j) EXPECT_NEAR(got(j), expected(j), tol) << what << " " << j;
}

// The parameter is the path of one fixture file.
class AdaptiveReference : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(AdaptiveReference, MatchesScikitLearnWalkthrough) {
    const Fixture fx = Fixture::load(GetParam());
    // Only convergence warnings are silenced; other categories still show up.
    korva_free::SilenceWarnings quiet({korva_free::WarningCategory::Convergence});
    AdaptiveNetCV model(options_of(fx));
    model.fit(fx.matrix("X"), fx.vector("y"));
    // The fit may lower the fold count, so it is compared with the value expected afterwards.
    EXPECT_EQ(model.cv_n_folds, fx.integer("expected_cv_n_folds"));
    EXPECT_EQ(*model.gamma_, fx.number("expected_gamma"));
    // The pilot is held to 1e-9, and the final coefficients only to 1e-6.
    expect_near(model.stage1_->coef_, fx.vector("expected_pilot_coef"), 1e-9, "pilot");
    expect_near(*model.coef_, fx.vector("expected_coef"), 1e-6, "coef");
    EXPECT_NEAR(*model.intercept_, fx.number("expected_intercept"), 1e-6);
}

// Test names come from the file names, so these may contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, AdaptiveReference,
                         ::testing::ValuesIn(korva_test::fixture_files("sarvo", "adaptive_")),
                         [](const auto& info) { return info.param.stem().string(); });

// A problem with a sparse signal and, optionally, an all-zero column.
void make_problem(Eigen::Index n, Eigen::Index p, Eigen::MatrixXd& X, Eigen::VectorXd& y, unsigned seed = 5) {
    // Resizing lets a caller pass empty matrices or reuse old ones, since each entry is written
    // below.
    X.resize(n, p);
    y.resize(n);
    korva_test::Lcg rng(seed);
    for (Eigen::Index i = 0; i < n; ++i) {
        // Column j is scaled by 1 + j, so the features differ in size.
        for (Eigen::Index j = 0; j < p; ++j) X(i, j) = rng.uniform() * (1.0 + static_cast<double>(j));
        // Only the first and the last column enter the target, with slopes 3 and -0.5; the columns
        // between them carry no signal. The noise is drawn after the features of its row, so for
        // the same p and seed a larger n keeps the earlier rows.
        y(i) = 0.5 + 3.0 * X(i, 0) - 0.5 * X(i, p - 1) + 0.3 * rng.uniform();
    }
}

TEST(AdaptiveNetCVGamma, ZeroIsThePlainCrossValidatedElasticNet) {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
    make_problem(40, 5, X, y);
    AdaptiveNetCV model({.gamma = 0});
    model.fit(X, y);
    EXPECT_EQ(*model.gamma_, 0.0);
    // Raising to the power 0 makes each weight 1; the tolerance of 0.0 asks for exactly that.
    // Dividing by such weights changes nothing, so the final coefficients equal those of the inner
    // model.
    EXPECT_TRUE(model.weights_->isOnes(0.0));
    EXPECT_EQ(*model.coef_, model.model_->coef_);

    // These settings repeat the defaults of AdaptiveNetCV: l1_ratio 0.5, eps 0.001, 50 penalties,
    // 100 iterations and tol 1e-4. If a default changes, this list has to change with it.
    korva_free::learn::ElasticNetCV plain({.l1_ratio = 0.5, .eps = 0.001, .n_alphas = 50, .fit_intercept = true,
                                           .precompute = false, .max_iter = 100, .tol = 1e-4});
    // The folds must be the same five over 40 rows, or the two searches could choose different
    // penalties and the exact comparison would fail.
    plain.fit(X, y, korva_free::estimators::estimator_folds(false, 5, 40));
    EXPECT_EQ(*model.coef_, plain.coef_);
    EXPECT_EQ(*model.intercept_, plain.intercept_);
}

TEST(AdaptiveNetCVGamma, ZeroPilotSlopeGivesZeroFinalSlope) {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
    make_problem(40, 4, X, y);
    // A column of zeros cannot explain the target, so the pilot gives it a slope of exactly zero.
    X.col(2).setZero();
    for (const korva_free::TextOrNumber& g : {korva_free::TextOrNumber(Number(0.5)), korva_free::TextOrNumber(Number(2)),
                                             korva_free::TextOrNumber(std::string("cv"))}) {
        AdaptiveNetCV model({.gamma = g});
        model.fit(X, y);
        ASSERT_EQ(model.stage1_->coef_(2), 0.0);
        EXPECT_EQ((*model.coef_)(2), 0.0);
        // With a positive exponent a zero slope gets an infinite weight. The check is conditional
        // because "cv" may choose the exponent 0, for which the weight is 1.
        if (*model.gamma_ > 0) {
            EXPECT_EQ((*model.weights_)(2), std::numeric_limits<double>::infinity());
        }
        // The infinite weight must end as a zero slope and must not leave NaN or infinity in the
        // coefficients.
        EXPECT_TRUE(model.coef_->allFinite());
    }
}

TEST(AdaptiveNetCVGamma, TextCvInAnyCaseChoosesAmongCandidates) {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
    make_problem(50, 6, X, y);
    // The default gamma is the text "cv", so this model is the lower-case reference for the other
    // spellings.
    AdaptiveNetCV lower;
    lower.fit(X, y);
    for (const char* text : {"CV", "Cv"}) {
        AdaptiveNetCV model({.gamma = std::string(text)});
        model.fit(X, y);
        EXPECT_EQ(*model.gamma_, *lower.gamma_) << text;
        EXPECT_EQ(*model.coef_, *lower.coef_) << text;
    }
    const double g = *lower.gamma_;
    EXPECT_TRUE(g == 0.0 || g == 0.5 || g == 1.0 || g == 2.0);
    // A fixed gamma equal to the winner reproduces the chosen fit.
    AdaptiveNetCV fixed({.gamma = Number(g)});
    // Running the winning exponent alone must give the same coefficients, which shows that the
    // search does not disturb the fit it keeps.
    fixed.fit(X, y);
    EXPECT_EQ(*fixed.coef_, *lower.coef_);

    // Other text is accepted by the constructor and refused only by fit.
    AdaptiveNetCV bad({.gamma = std::string("auto")});
    EXPECT_THROW(bad.fit(X, y), korva_free::TypeError);
}

TEST(AdaptiveNetCVFit, FoldCountRewritten) {
    struct Case {
        Eigen::Index n;
        int expected;
    };
    // The expected counts match half the sample size rounded down, but at least 2: 3 rows give 2,
    // 5 give 2 and 9 give 4. With 10 rows the default of 5 stays.
    for (const Case c : {Case{3, 2}, Case{5, 2}, Case{9, 4}, Case{10, 5}}) {
        Eigen::MatrixXd X;
        Eigen::VectorXd y;
        make_problem(c.n, 2, X, y);
        korva_free::SilenceWarnings quiet;  // tiny folds: convergence and undefined-R^2 notices
        AdaptiveNetCV model({.gamma = 1});
        model.fit(X, y);
        EXPECT_EQ(model.cv_n_folds, c.expected) << "n = " << c.n;
        // The new count replaces the parameter, so get_params no longer returns the value from
        // before the fit.
        EXPECT_EQ(model.get_params().at("cv_n_folds"), Value(c.expected)) << "n = " << c.n;
    }
}

TEST(AdaptiveNetCVFit, WithoutInterceptPredictsThroughTheOrigin) {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
    make_problem(40, 3, X, y);
    AdaptiveNetCV model({.fit_intercept = false});
    model.fit(X, y);
    EXPECT_EQ(*model.intercept_, 0.0);
    // The product is turned into a vector first, so that two plain vectors are compared entry by
    // entry.
    EXPECT_EQ(model.predict(X), Eigen::VectorXd(X * *model.coef_));
}

TEST(AdaptiveNetCVFit, NonFiniteDataRaisesValueError) {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
    make_problem(30, 3, X, y);
    // One missing target value is enough for the whole fit to be refused.
    y(4) = std::numeric_limits<double>::quiet_NaN();
    korva_free::SilenceWarnings quiet;
    AdaptiveNetCV model;
    EXPECT_THROW(model.fit(X, y), korva_free::ValueError);
}

TEST(AdaptiveNetCVPredict, ScoreAndErrors) {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
    make_problem(60, 4, X, y);
    AdaptiveNetCV model;
    EXPECT_THROW(model.predict(X), korva_free::AttributeError);
    // The target is one value short of the 60 rows.
    EXPECT_THROW(model.fit(X, y.head(59)), korva_free::ValueError);
    // Four columns but no rows: an empty sample is refused as well. The same object is fitted
    // properly afterwards, so these failures must not stop a later fit.
    EXPECT_THROW(model.fit(Eigen::MatrixXd(0, 4), Eigen::VectorXd(0)), korva_free::ValueError);
    model.fit(X, y);
    const Eigen::VectorXd pred = model.predict(X);
    EXPECT_EQ(pred, Eigen::VectorXd((X * *model.coef_).array() + *model.intercept_));
    // The score is R^2, one minus the squared residuals over the squared deviations from the mean
    // of y.
    const double r2 = 1.0 - (y - pred).squaredNorm() / (y.array() - y.mean()).square().sum();
    EXPECT_NEAR(model.score(X, y), r2, 1e-12);
    EXPECT_GT(r2, 0.9);
    // The model was fitted on four columns, so five are refused.
    EXPECT_THROW(model.predict(Eigen::MatrixXd::Zero(3, 5)), korva_free::ValueError);
}

TEST(AdaptiveNetCVParams, NineParametersDefaultsAndTextForm) {
    AdaptiveNetCV model;
    const korva_free::ValueDict params = model.get_params();
    std::vector<std::string> keys;
    std::vector<std::string> values;
    for (const auto& [k, v] : params) {
        keys.push_back(k);
        values.push_back(v.repr());
    }
    // The names come in byte order, which puts upper case first: "TS" stands before "alphas".
    EXPECT_EQ(keys, (std::vector<std::string>{"TS", "alphas", "cv_n_folds", "eps", "fit_intercept", "gamma", "l1_ratio",
                                              "max_iter", "tol"}));
    EXPECT_EQ(values, (std::vector<std::string>{"False", "50", "5", "0.001", "True", "'cv'", "0.5", "100", "0.0001"}));
    EXPECT_EQ(model.repr(), "AdaptiveNetCV()");

    korva_free::ValueDict change;
    change["gamma"] = 1;
    change["l1_ratio"] = 0.9;
    // set_params returns the model itself and not a copy, which allows calls to be chained.
    EXPECT_EQ(&model.set_params(change), &model);
    EXPECT_EQ(std::get<Number>(model.gamma), Number(1));
    EXPECT_EQ(model.get_params().at("gamma").repr(), "1");
    // The text form lists only the settings that differ from their defaults.
    EXPECT_EQ(model.repr(), "AdaptiveNetCV(gamma=1, l1_ratio=0.9)");

    korva_free::ValueDict unknown;
    // "alpha" is close to the real name "alphas", but names have to match exactly.
    unknown["alpha"] = 1.0;
    EXPECT_THROW(model.set_params(unknown), korva_free::ValueError);
    korva_free::ValueDict wrong;
    // A known name with a value of the wrong type gives a TypeError, whereas the unknown name
    // above gives a ValueError.
    wrong["max_iter"] = "many";
    EXPECT_THROW(model.set_params(wrong), korva_free::TypeError);
}

}  // namespace
