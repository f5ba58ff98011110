#pragma once
// Ridge regression with a cross-validated penalty (scikit-learn 1.2's RidgeCV given explicit folds):
// every candidate penalty is fitted on each training part and scored by R^2 on its test part; the
// candidate with the highest mean R^2 wins (the first on ties, a NaN mean counting as the worst) and
// is refitted on all rows.
#include <Eigen/Core>

#include <vector>

#include "platform/learn/folds/folds.hpp"

namespace korva_free::learn {

struct RidgeCVOptions {
    std::vector<double> alphas = {0.1, 1.0, 10.0};  // candidate penalties, tried in this order
    bool fit_intercept = true;                      // centre X and y by the training means
};

// Ridge: minimises ||y - Xw - b||^2 + alpha ||w||^2 (b only with an intercept).
struct RidgeFit {
    Eigen::VectorXd coef;
    double intercept = 0.0;
};
RidgeFit ridge_fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, double alpha, bool fit_intercept);

class RidgeCV {
public:
    RidgeCV() = default;
    explicit RidgeCV(RidgeCVOptions options) : options_(std::move(options)) {}

    RidgeCV& fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const Folds& folds);
    Eigen::VectorXd predict(const Eigen::MatrixXd& X) const;

    const RidgeCVOptions& options() const { return options_; }
    bool is_fitted() const { return fitted_; }

    double alpha_ = 0.0;            // the chosen penalty
    double best_score_ = 0.0;       // its mean R^2 over the folds
    Eigen::VectorXd mean_scores_;   // mean R^2 per candidate, in candidate order
    Eigen::VectorXd coef_;          // slopes of the refit on all rows
    double intercept_ = 0.0;        // intercept of the refit

private:
    RidgeCVOptions options_;
    bool fitted_ = false;
};

}  // namespace korva_free::learn
