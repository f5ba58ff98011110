// Prediction, scoring, label handling and the errors of the logistic learners.
#include <gtest/gtest.h>

#include <cmath>

#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "platform/learn/logistic/logistic.hpp"
#include "platform/learn/logistic/logistic_cv.hpp"

using namespace korva_free;
using namespace korva_free::learn;

namespace {

// A small three-class problem with some overlap.
struct Problem {
    // One row per sample and one column per feature.
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
};

// The data come from sines and cosines, not a random generator, so each call returns the same 30
// rows and separate fits can be compared.
Problem three_classes() {
    Problem p;
    p.X.resize(30, 2);
    p.y.resize(30);
    for (int i = 0; i < 30; ++i) {
        // The classes cycle 0, 1, 2, which gives ten rows each and puts every class into any three
        // consecutive rows. The balanced-weight and explicit-fold tests depend on this.
        const int c = i % 3;
        // Class centres lie 1 apart while the sine swings by up to 0.9 either way, so neighbouring
        // classes overlap in this column.
        p.X(i, 0) = c + 0.9 * std::sin(1.7 * i);
        p.X(i, 1) = (c == 1 ? 1.0 : -0.5) + 0.8 * std::cos(2.3 * i);
        // Labels differ from the class positions 0, 1, 2, so code that mixes up the two is
        // exposed.
        p.y(i) = 10.0 * c;  // labels 0, 10, 20
    }
    return p;
}

// A fitted model with given coefficients, for checking the prediction formulas.
LogisticRegression with_coefficients(Eigen::VectorXd classes, Eigen::MatrixXd coef, Eigen::VectorXd intercept) {
    LogisticRegression m;
    m.classes_ = std::move(classes);
    m.coef_ = std::move(coef);
    m.intercept_ = std::move(intercept);
    // The column count is read from the member because the parameter coef has already been moved
    // from.
    m.n_features_in_ = m.coef_.cols();
    return m;
}

}  // namespace

TEST(LogisticPrediction, BinaryUsesTheLogisticOfThePositiveScore) {
    // The score is x0 - 2 * x1 + 0.5, so the three rows below give 0.5, 1 - 2 + 0.5 = -0.5 and -2
    // - 0.5 + 0.5 = -2.
    const auto m = with_coefficients(Eigen::Vector2d(3, 7), Eigen::RowVector2d(1.0, -2.0), Eigen::VectorXd::Constant(1, 0.5));
    const Eigen::MatrixXd X = (Eigen::MatrixXd(3, 2) << 0, 0, 1, 1, -2, 0.25).finished();
    const Eigen::MatrixXd scores = m.decision_function(X);
    // Two classes share a single score column, which belongs to the second class, 7. The loop
    // below relies on this shape, hence the assertion that stops the test.
    ASSERT_EQ(scores.cols(), 1);
    EXPECT_DOUBLE_EQ(scores(0, 0), 0.5);
    EXPECT_DOUBLE_EQ(scores(1, 0), -0.5);
    EXPECT_DOUBLE_EQ(scores(2, 0), -2.0);
    const Eigen::MatrixXd proba = m.predict_proba(X);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(proba(i, 1), 1.0 / (1.0 + std::exp(-scores(i, 0))));
        EXPECT_DOUBLE_EQ(proba(i, 0), 1.0 - proba(i, 1));
    }
    EXPECT_TRUE(m.predict_log_proba(X).isApprox(proba.array().log().matrix()));
    // A positive score selects the second class: 0.5 gives 7, while -0.5 and -2 give 3.
    EXPECT_EQ(m.predict(X), Eigen::Vector3d(7, 3, 3));
    // The predictions 7, 3, 3 match the given labels 7, 7, 3 in two rows of three.
    EXPECT_DOUBLE_EQ(m.score(X, Eigen::Vector3d(7, 7, 3)), 2.0 / 3.0);
}

TEST(LogisticPrediction, MulticlassUsesTheSoftmaxAndTheFirstLargestScore) {
    const Eigen::MatrixXd coef = (Eigen::MatrixXd(3, 1) << 1.0, -1.0, 1.0).finished();
    const auto m = with_coefficients(Eigen::Vector3d(0, 1, 2), coef, Eigen::Vector3d(0.0, 0.0, 0.0));
    const Eigen::MatrixXd X = (Eigen::MatrixXd(2, 1) << 2.0, -1.0).finished();
    const Eigen::MatrixXd proba = m.predict_proba(X);
    // At x = 2 the scores are 2, -2, 2. Subtracting the largest leaves 0, -4, 0, so the
    // exponentials are 1, e, 1 and their sum is 2 + e. At x = -1 the scores are -1, 1, -1, and
    // class 1 wins outright.
    const double e = std::exp(-4.0);
    EXPECT_NEAR(proba(0, 0), 1.0 / (2.0 + e), 1e-15);
    EXPECT_NEAR(proba(0, 1), e / (2.0 + e), 1e-15);
    EXPECT_NEAR(proba.row(1).sum(), 1.0, 1e-15);
    // Row 0 ties classes 0 and 2: the first wins.
    EXPECT_EQ(m.predict(X), Eigen::Vector2d(0, 1));
}

TEST(LogisticPrediction, ErrorsBeforeFitAndOnAWrongFeatureCount) {
    LogisticRegression unfitted;
    EXPECT_THROW(unfitted.predict(Eigen::MatrixXd::Zero(2, 2)), AttributeError);
    const auto m = with_coefficients(Eigen::Vector2d(0, 1), Eigen::RowVector2d(1, 1), Eigen::VectorXd::Zero(1));
    try {
        m.predict_proba(Eigen::MatrixXd::Zero(2, 3));
        // Reached only if nothing was thrown. The explicit try block is used because the message
        // text is checked as well as the exception type.
        ADD_FAILURE();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "X has 3 features, but LogisticRegression is expecting 2 features as input.");
    }
}

TEST(LogisticFit, RefusesWhatScikitLearnRefuses) {
    const Eigen::MatrixXd X = Eigen::MatrixXd::Random(4, 2);
    // Each row pairs one unacceptable input with the exact message it must produce; the first
    // field only labels a failure.
    struct Case {
        const char* what;
        // A vector of dynamic size, so that the last case can hold three labels against the four
        // rows of X.
        Eigen::VectorXd y;
        LogisticRegressionOptions options;
        const char* message;
    } cases[] = {
        {"continuous labels", Eigen::Vector4d(0, 0.5, 1, 1), {}, "Unknown label type: 'continuous'"},
        {"one class", Eigen::Vector4d(2, 2, 2, 2), {},
         "This solver needs samples of at least 2 classes in the data, but the data contains only one class: 2.0"},
        {"class weight text", Eigen::Vector4d(0, 1, 0, 1), {.class_weight = ClassWeight(std::string("even"))},
         "The 'class_weight' parameter of LogisticRegression must be an instance of 'dict', a str among "
         "{'balanced'} or None. Got 'even' instead."},
        {"class missing from the map", Eigen::Vector4d(0, 1, 0, 1),
         {.class_weight = ClassWeight(std::map<double, double>{{0.0, 2.0}, {5.0, 1.0}})},
         "The classes, [1.0], are not in class_weight"},
        {"solver name", Eigen::Vector4d(0, 1, 0, 1), {.solver = "adam"},
         "The 'solver' parameter of LogisticRegression must be a str among {'lbfgs', 'liblinear', 'newton-cg', "
         "'newton-cholesky', 'sag', 'saga'}. Got 'adam' instead."},
        {"l1 ratio", Eigen::Vector4d(0, 1, 0, 1), {.l1_ratio = 1.5}, "l1_ratio must be between 0 and 1; got (l1_ratio=1.5)"},
        {"length", Eigen::Vector3d(0, 1, 0), {}, "Found input variables with inconsistent numbers of samples: [4, 3]"},
    };
    for (auto& c : cases) {
        try {
            // Construction and fit share the try block, so an option may be refused at either
            // point.
            LogisticRegression(c.options).fit(X, c.y);
            ADD_FAILURE() << c.what;
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
}

TEST(LogisticFit, BalancedWeightsEqualExplicitOnes) {
    // "balanced" is n / (K * count): 30 / (3 * 10) = 1 here, so it equals no weights at all, while
    // doubling one class's weight changes the fit.
    const Problem p = three_classes();
    // Both models use the same C and L1 ratio, which leaves the class weighting as the only
    // difference.
    LogisticRegression plain({.C = 0.7, .l1_ratio = 0.3}), balanced({.C = 0.7, .l1_ratio = 0.3,
                                                                     .class_weight = ClassWeight(std::string("balanced"))});
    plain.fit(p.X, p.y);
    balanced.fit(p.X, p.y);
    EXPECT_TRUE(plain.coef_.isApprox(balanced.coef_, 1e-12));
    // The map names class 10 alone and the fit is expected to accept that, with classes 0 and 20
    // left out. The map in the refusal table differs in that its key 5 matches no label.
    LogisticRegression doubled({.C = 0.7, .l1_ratio = 0.3, .class_weight = ClassWeight(std::map<double, double>{{10.0, 2.0}})});
    doubled.fit(p.X, p.y);
    // Without this check, a fit that ignored class weights altogether would pass the comparison
    // above.
    EXPECT_FALSE(plain.coef_.isApprox(doubled.coef_, 1e-3));
    EXPECT_EQ(doubled.classes_, Eigen::Vector3d(0, 10, 20));
    // Adding one constant to all softmax intercepts leaves the probabilities unchanged, so a
    // convention is needed to make them comparable.
    EXPECT_NEAR(doubled.intercept_.sum(), 0.0, 1e-12);  // softmax intercepts come back centred
}

TEST(LogisticFit, WarnsWhenTheIterationLimitStopsIt) {
    const Problem p = three_classes();
    CaptureWarnings capture;
    // C = 100 means a weak penalty, and a single iteration is too few to converge on it.
    LogisticRegression({.C = 100.0, .max_iter = 1}).fit(p.X, p.y);
    // A hard assertion, because the next lines index the first warning. It also requires that the
    // warning is issued once only.
    ASSERT_EQ(capture.caught().size(), 1u);
    EXPECT_EQ(capture.caught()[0].category, WarningCategory::Convergence);
    EXPECT_EQ(capture.caught()[0].message, "The max_iter was reached which means the coef_ did not converge");
}

TEST(LogisticCV, IntegerGridIsTheLogarithmicGrid) {
    // Five points from -4 to 4 give the exponents -4, -2, 0, 2, 4.
    const std::vector<double> grid = logspace(-4.0, 4.0, 5);
    ASSERT_EQ(grid.size(), 5u);
    const double expected[] = {1e-4, 1e-2, 1.0, 1e2, 1e4};
    // The tolerance scales with each entry because the grid spans eight orders of magnitude.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(grid[static_cast<std::size_t>(i)], expected[i], 1e-15 * expected[i]);
    const Problem p = three_classes();
    LogisticRegressionCVOptions options;
    // An integer asks for that many grid points instead of listing the values; after the fit, Cs_
    // must equal the grid built above exactly.
    options.Cs = 5;
    options.cv = 3;
    LogisticRegressionCV model(options);
    model.fit(p.X, p.y);
    EXPECT_EQ(model.Cs_, grid);
    EXPECT_EQ(model.scores_.size(), 3u);
    EXPECT_EQ(model.coefs_paths_[0][0][0].rows(), 3);
    EXPECT_EQ(model.coefs_paths_[0][0][0].cols(), 3);  // two slopes and the intercept
}

TEST(LogisticCV, ThreadsGiveTheSameResult) {
    const Problem p = three_classes();
    LogisticRegressionCVOptions options;
    // Three values of C, two L1 ratios and three folds give 18 combinations to spread over the
    // threads.
    options.Cs = std::vector<double>{0.05, 0.5, 5.0};
    options.l1_ratios = {0.2, 0.8};
    options.scoring = "neg_log_loss";
    options.cv = 3;
    LogisticRegressionCV serial(options);
    serial.fit(p.X, p.y);
    // Only the number of jobs changes between the two models.
    options.n_jobs = 4;
    LogisticRegressionCV threaded(options);
    threaded.fit(p.X, p.y);
    // Equality is exact, so results may depend neither on which thread computes a cell nor on the
    // order in which cells finish.
    for (std::size_t f = 0; f < serial.scores_.size(); ++f) EXPECT_EQ(serial.scores_[f], threaded.scores_[f]);
    EXPECT_EQ(serial.coef_, threaded.coef_);
    EXPECT_EQ(serial.C_, threaded.C_);
    EXPECT_EQ(serial.l1_ratio_, threaded.l1_ratio_);
}

TEST(LogisticCV, ExplicitFoldsAndTheirErrors) {
    const Problem p = three_classes();
    LogisticRegressionCVOptions options;
    options.Cs = std::vector<double>{0.1, 1.0};
    Folds folds(2);
    // Fold 0 gets rows 0 to 14 in its second list and 15 to 29 in its first; fold 1 gets the
    // reverse. As the classes cycle, each half holds five rows of every class.
    for (Eigen::Index i = 0; i < 30; ++i) (i < 15 ? folds[0] : folds[1]).second.push_back(i);
    for (Eigen::Index i = 0; i < 30; ++i) (i < 15 ? folds[1] : folds[0]).first.push_back(i);
    options.cv = folds;
    LogisticRegressionCV model(options);
    model.fit(p.X, p.y);
    EXPECT_EQ(model.scores_.size(), 2u);
    // Valid rows are 0 to 29, so 30 is the first index out of range.
    folds[1].second.push_back(30);
    options.cv = folds;
    EXPECT_THROW(LogisticRegressionCV(options).fit(p.X, p.y), ValueError);
    // An empty list of folds leaves nothing to score and must be refused too.
    options.cv = Folds{};
    EXPECT_THROW(LogisticRegressionCV(options).fit(p.X, p.y), ValueError);
}

// A column far from zero changes only the intercept: the same slopes, the intercept moved by
// coef · offset, and the same number of Newton steps (the solver works on centred columns), for two
// classes and for the softmax, with and without an L1 part.
TEST(LogisticFit, OffsetsOfAColumnMoveOnlyTheIntercept) {
    const Problem base = three_classes();
    for (const bool binary : {false, true}) {
        Eigen::VectorXd y = base.y;
        // Labels 10 and 20 become 1 and label 0 stays 0, giving 20 rows against 10.
        if (binary) y = (base.y.array() > 5.0).cast<double>();
        for (const double l1_ratio : {0.0, 0.7}) {
            // The tight tolerance brings both fits close enough to the optimum for their slopes to
            // be compared at 1e-7.
            LogisticRegression plain({.C = 2.0, .l1_ratio = l1_ratio, .max_iter = 200, .tol = 1e-8});
            plain.fit(base.X, y);
            for (const double offset : {1e3, 1e6, -1e6}) {
                Eigen::MatrixXd X = base.X;
                X.col(1).array() += offset;
                LogisticRegression shifted({.C = 2.0, .l1_ratio = l1_ratio, .max_iter = 200, .tol = 1e-8});
                shifted.fit(X, y);
                const std::string what = (binary ? "binary" : "softmax") + std::string(", l1_ratio ") +
                                         std::to_string(l1_ratio) + ", offset " + std::to_string(offset);
                EXPECT_LE((shifted.coef_ - plain.coef_).cwiseAbs().maxCoeff(), 1e-7) << what;
                // Equal scores need w * (x + offset) + b' = w * x + b, hence b' = b - w * offset.
                Eigen::VectorXd moved = plain.intercept_ - plain.coef_.col(1) * offset;
                // Softmax intercepts are returned centred, so the expected ones must be centred
                // again after the shift. With two classes there is one intercept, and subtracting
                // its mean would wipe it out.
                if (!binary) moved.array() -= moved.mean();
                // A slope error is multiplied by the offset in the intercept: 1e-7 in a slope
                // becomes about 0.1 at an offset of 1e6, so the bound grows likewise.
                EXPECT_LE((shifted.intercept_ - moved).cwiseAbs().maxCoeff(), 1e-7 * (1.0 + std::abs(offset)))
                    << what;
                // Rounding in the shifted column may move the stopping test by one step, so the
                // counts need not be identical.
                EXPECT_LE(std::abs(shifted.n_iter_ - plain.n_iter_), 1) << what;
            }
        }
    }
}
