#pragma once
// A fitted logistic model and its prediction methods, shared by the plain and the cross-validated
// learner: scikit-learn's LogisticRegression prediction with the binomial model for two classes and
// the softmax for more. The fold scorers of the cross-validated learner live here as well.
#include <Eigen/Core>

#include <string>
#include <string_view>

#include "platform/learn/logistic/logistic_solver.hpp"

namespace korva_free::learn {

class LogisticModel {
public:
    virtual ~LogisticModel() = default;

    // Learned attributes, writable: a caller may replace coef_ and intercept_ after fit and the
    // prediction methods use the new values.
    Eigen::VectorXd classes_;    // sorted distinct training labels
    Eigen::MatrixXd coef_;       // 1 × p for two classes, K × p otherwise
    Eigen::VectorXd intercept_;  // one per row of coef_ (zeros without an intercept)
    Eigen::Index n_features_in_ = 0;

    bool is_fitted() const { return classes_.size() > 0; }

    // X · coef_ᵀ + intercept_: n × 1 for two classes (the positive class's score), n × K otherwise.
    Eigen::MatrixXd decision_function(const Eigen::MatrixXd& X) const;
    // Class probabilities, one column per entry of classes_.
    Eigen::MatrixXd predict_proba(const Eigen::MatrixXd& X) const;
    Eigen::MatrixXd predict_log_proba(const Eigen::MatrixXd& X) const;
    // The label of the largest score (the first on ties; the positive class when its score is > 0).
    Eigen::VectorXd predict(const Eigen::MatrixXd& X) const;
    // Share of rows whose predicted label equals y.
    double score(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) const;

protected:
    explicit LogisticModel(std::string name) : name_(std::move(name)) {}
    LogisticModel(const LogisticModel&) = default;
    LogisticModel(LogisticModel&&) = default;
    LogisticModel& operator=(const LogisticModel&) = default;
    LogisticModel& operator=(LogisticModel&&) = default;
    void check_features(const Eigen::MatrixXd& X) const;
    // Keeps a finished fit as the learned attributes; warns (ConvergenceWarning) first when a solve
    // stopped at max_iter.
    void store_fit(const Eigen::VectorXd& classes, const LogisticCoefs& coefs, Eigen::Index n_features,
                   bool converged);

private:
    std::string name_;  // class name in messages
};

// Binomial or softmax probabilities from decision scores (n × rows), as predict_proba makes them.
Eigen::MatrixXd probabilities_from_scores(const Eigen::MatrixXd& scores, int n_classes);

// A fold score: "neg_log_loss" (minus the mean log-loss of the rows, probabilities clipped to
// [eps, 1 − eps] and renormalised as scikit-learn's log_loss does) or "accuracy"; unweighted.
// `codes` are class positions. ValueError for another scoring name.
double fold_score(std::string_view scoring, const LogisticCoefs& coefs, int n_classes, const Eigen::MatrixXd& X,
                  const Eigen::VectorXi& codes);
// ValueError unless the scoring name is one fold_score knows.
void check_scoring(std::string_view scoring);

}  // namespace korva_free::learn
