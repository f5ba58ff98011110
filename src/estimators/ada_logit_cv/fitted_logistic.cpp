/*
 * Lets a fitted logistic learner be stored as plain data and still predict like the learner it
 * came from. After a fit, fitted_logistic moves the learned arrays out of the learner into a
 * FittedLogistic and records in cross_validated which kind it was. Each prediction method then
 * goes through with_learner, which reads that flag, rebuilds a learner of the same kind from the
 * stored attributes and calls the matching method on it.
 */
#include "estimators/ada_logit_cv/fitted_logistic.hpp"

#include <utility>

namespace korva_free {
namespace {

// The learner of the fit's kind with its learned attributes, so that prediction (and its messages)
// is the learner's own.
template <class Learner>
Learner learner_of(const FittedLogistic& fit) {
    // The settings keep their defaults here: just the four learned attributes below are copied in,
    // so this learner serves prediction and does not carry the original fit's options.
    Learner learner;
    learner.classes_ = fit.classes_;
    learner.coef_ = fit.coef_;
    learner.intercept_ = fit.intercept_;
    learner.n_features_in_ = fit.n_features_in_;
    return learner;
}

// Both branches must return the same type for auto to be deduced, which holds because the callers'
// lambdas take the common base LogisticModel. The learner is a temporary that dies when the call
// ends, so a method must return its result by value. The arrays are copied again on each call.
template <class Method>
auto with_learner(const FittedLogistic& fit, const Method& method) {
    if (fit.cross_validated) return method(learner_of<learn::LogisticRegressionCV>(fit));
    return method(learner_of<learn::LogisticRegression>(fit));
}

// Empties the learner's classes, slopes and intercepts by moving them, so the learner cannot
// predict afterwards. The iteration count is passed in separately because the parameter is the
// base type.
FittedLogistic common_attributes(learn::LogisticModel& learner, bool cross_validated, int n_iter) {
    FittedLogistic fit;
    fit.cross_validated = cross_validated;
    fit.classes_ = std::move(learner.classes_);
    fit.coef_ = std::move(learner.coef_);
    fit.intercept_ = std::move(learner.intercept_);
    fit.n_features_in_ = learner.n_features_in_;
    fit.n_iter_ = n_iter;
    return fit;
}

}  // namespace

Eigen::VectorXd FittedLogistic::predict(const Eigen::MatrixXd& X) const {
    return with_learner(*this, [&](const learn::LogisticModel& m) { return m.predict(X); });
}

Eigen::MatrixXd FittedLogistic::predict_proba(const Eigen::MatrixXd& X) const {
    return with_learner(*this, [&](const learn::LogisticModel& m) { return m.predict_proba(X); });
}

Eigen::MatrixXd FittedLogistic::predict_log_proba(const Eigen::MatrixXd& X) const {
    return with_learner(*this, [&](const learn::LogisticModel& m) { return m.predict_log_proba(X); });
}

Eigen::MatrixXd FittedLogistic::decision_function(const Eigen::MatrixXd& X) const {
    return with_learner(*this, [&](const learn::LogisticModel& m) { return m.decision_function(X); });
}

double FittedLogistic::score(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) const {
    return with_learner(*this, [&](const learn::LogisticModel& m) { return m.score(X, y); });
}

namespace estimators {

FittedLogistic fitted_logistic(learn::LogisticRegression&& learner) {
    // A named rvalue reference is an lvalue, so it binds to the helper's plain reference and the
    // moves happen in there.
    return common_attributes(learner, false, learner.n_iter_);
}

FittedLogistic fitted_logistic(learn::LogisticRegressionCV&& learner) {
    FittedLogistic fit = common_attributes(learner, true, learner.n_iter_);
    // The helper has moved nothing but base attributes, so the search results are still intact
    // here. They are kept for inspection; learner_of does not hand them back for prediction.
    fit.Cs_ = std::move(learner.Cs_);
    fit.l1_ratios_ = std::move(learner.l1_ratios_);
    fit.C_ = learner.C_;
    fit.l1_ratio_ = learner.l1_ratio_;
    fit.scores_ = std::move(learner.scores_);
    fit.coefs_paths_ = std::move(learner.coefs_paths_);
    return fit;
}

}  // namespace estimators
}  // namespace korva_free
