/*
 * Turns coefficients into decision scores, and those into probabilities, labels or a fold score.
 * Both the prediction methods and fold_score start from scores_of, so cross-validation and
 * prediction apply the same rules. The number of score columns selects the model: a single column
 * means two classes, more columns mean one per class. The LogisticModel methods pass through
 * check_features, which needs store_fit to have filled the attributes.
 */
#include "platform/learn/logistic/logistic_model.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "platform/linalg/pairwise_sum.hpp"

namespace korva_free::learn {
namespace {

// (n × p) times (p × rows of coef) gives one column per coefficient vector. The intercept is
// turned into a row and added to every sample, so it needs one entry per row of coef.
Eigen::MatrixXd scores_of(const LogisticCoefs& coefs, const Eigen::MatrixXd& X) {
    Eigen::MatrixXd scores = X * coefs.coef.transpose();
    scores.rowwise() += coefs.intercept.transpose();
    return scores;
}

// Row positions of the largest entry; the first on ties, as numpy's argmax.
Eigen::VectorXi argmax_rows(const Eigen::MatrixXd& scores) {
    Eigen::VectorXi best(scores.rows());
    for (Eigen::Index i = 0; i < scores.rows(); ++i) {
        Eigen::Index arg = 0;
        for (Eigen::Index k = 1; k < scores.cols(); ++k)
            if (scores(i, k) > scores(i, arg)) arg = k;
        best(i) = static_cast<int>(arg);
    }
    return best;
}

Eigen::VectorXi predicted_codes(const Eigen::MatrixXd& scores) {
    // A lone column has to be compared with zero, as argmax_rows would return 0 for every row. A
    // score of exactly 0, probability 0.5, gives code 0.
    if (scores.cols() == 1) return (scores.col(0).array() > 0.0).cast<int>();
    return argmax_rows(scores);
}

double neg_log_loss(const Eigen::MatrixXd& proba, const Eigen::VectorXi& codes) {
    // Clipping by eps keeps the logarithm finite: a true class with probability 0 costs about 36
    // instead of infinity.
    constexpr double eps = std::numeric_limits<double>::epsilon();
    Eigen::VectorXd losses(codes.size());
    for (Eigen::Index i = 0; i < codes.size(); ++i) {
        double picked, total;
        if (proba.cols() == 2) {
            // The scorer passes the positive column alone; log_loss clips it and rebuilds the pair.
            const double p1 = std::clamp(proba(i, 1), eps, 1.0 - eps);
            const double p0 = 1.0 - p1;
            total = p0 + p1;
            picked = codes(i) == 1 ? p1 : p0;
        } else {
            total = 0.0;
            // Clipping can move the sum of a row away from one, so the picked probability is
            // divided by the clipped total.
            for (Eigen::Index k = 0; k < proba.cols(); ++k) total += std::clamp(proba(i, k), eps, 1.0 - eps);
            picked = std::clamp(proba(i, codes(i)), eps, 1.0 - eps);
        }
        losses(i) = -std::log(picked / total);
    }
    // Negated so that greater is better, which is what the cell selection expects. A single row
    // with probability 0.8 for its class scores about -0.223.
    return -linalg::numpy_mean(losses);
}

}  // namespace

Eigen::MatrixXd probabilities_from_scores(const Eigen::MatrixXd& scores, int n_classes) {
    Eigen::MatrixXd proba(scores.rows(), n_classes);
    if (n_classes == 2) {
        for (Eigen::Index i = 0; i < scores.rows(); ++i) {
            // A very negative score makes exp overflow to infinity, and the quotient then becomes
            // 0, not NaN.
            const double p1 = 1.0 / (1.0 + std::exp(-scores(i, 0)));  // scipy's expit
            proba(i, 0) = 1.0 - p1;
            proba(i, 1) = p1;
        }
        return proba;
    }
    for (Eigen::Index i = 0; i < scores.rows(); ++i) {
        // Subtracting the row maximum makes the largest exponent 0, so exp cannot overflow and the
        // sum is at least 1. Scores 1000, 1001, 1001 become 0.368, 1, 1 and then about 0.155,
        // 0.422, 0.422.
        const double m = scores.row(i).maxCoeff();
        proba.row(i) = (scores.row(i).array() - m).exp();
        proba.row(i) /= proba.row(i).sum();
    }
    return proba;
}

void check_scoring(std::string_view scoring) {
    if (scoring != "neg_log_loss" && scoring != "accuracy")
        throw ValueError(fmt::format(
            "'{}' is not a valid scoring value. Valid options are 'accuracy' and 'neg_log_loss'.", scoring));
}

double fold_score(std::string_view scoring, const LogisticCoefs& coefs, int n_classes, const Eigen::MatrixXd& X,
                  const Eigen::VectorXi& codes) {
    // After this check, any name other than "neg_log_loss" must be "accuracy", so the code below
    // needs no further branch.
    check_scoring(scoring);
    const Eigen::MatrixXd scores = scores_of(coefs, X);
    if (scoring == "neg_log_loss") return neg_log_loss(probabilities_from_scores(scores, n_classes), codes);
    const Eigen::VectorXi predicted = predicted_codes(scores);
    // Needs at least one row, since zero rows would give 0/0.
    return (predicted.array() == codes.array()).cast<double>().sum() / static_cast<double>(codes.size());
}

void LogisticModel::check_features(const Eigen::MatrixXd& X) const {
    // Tested first because an unfitted model has n_features_in_ = 0 and would otherwise complain
    // about the feature count.
    if (!is_fitted())
        throw AttributeError(fmt::format("This {} instance is not fitted yet. Call 'fit' with appropriate arguments "
                                         "before using this estimator.",
                                         name_));
    if (X.cols() != n_features_in_)
        throw ValueError(fmt::format("X has {} features, but {} is expecting {} features as input.", X.cols(), name_,
                                     n_features_in_));
}

void LogisticModel::store_fit(const Eigen::VectorXd& classes, const LogisticCoefs& coefs, Eigen::Index n_features,
                              bool converged) {
    if (!converged)
        warn(WarningCategory::Convergence, "The max_iter was reached which means the coef_ did not converge",
             name_ + ".fit");
    // A fit that did not converge is kept too. Non-empty classes are what makes is_fitted true.
    classes_ = classes;
    coef_ = coefs.coef;
    intercept_ = coefs.intercept;
    n_features_in_ = n_features;
}

Eigen::MatrixXd LogisticModel::decision_function(const Eigen::MatrixXd& X) const {
    check_features(X);
    return scores_of({coef_, intercept_}, X);
}

Eigen::MatrixXd LogisticModel::predict_proba(const Eigen::MatrixXd& X) const {
    // The class count chooses between binomial and softmax, so replaced coefficients must keep
    // their shape: one row for two classes, otherwise one per class.
    return probabilities_from_scores(decision_function(X), static_cast<int>(classes_.size()));
}

Eigen::MatrixXd LogisticModel::predict_log_proba(const Eigen::MatrixXd& X) const {
    // Nothing is clipped here, so a probability that rounded to 0 gives minus infinity.
    return predict_proba(X).array().log().matrix();
}

Eigen::VectorXd LogisticModel::predict(const Eigen::MatrixXd& X) const {
    const Eigen::VectorXi codes = predicted_codes(decision_function(X));
    Eigen::VectorXd labels(codes.size());
    // Codes are positions in classes_: with classes 3 and 7, a score of 0.4 gives code 1 and label
    // 7.
    for (Eigen::Index i = 0; i < codes.size(); ++i) labels(i) = classes_(codes(i));
    return labels;
}

double LogisticModel::score(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) const {
    // Predicting first means an unfitted model or a wrong feature count is reported before a
    // length mismatch.
    const Eigen::VectorXd predicted = predict(X);
    if (predicted.size() != y.size())
        throw ValueError(fmt::format("Found input variables with inconsistent numbers of samples: [{}, {}]", y.size(),
                                     predicted.size()));
    if (y.size() == 0) return std::numeric_limits<double>::quiet_NaN();
    // Exact comparison of doubles works because predicted labels are copied unchanged from
    // classes_.
    return (predicted.array() == y.array()).cast<double>().sum() / static_cast<double>(y.size());
}

}  // namespace korva_free::learn
