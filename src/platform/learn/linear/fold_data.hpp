#pragma once
// Row selection and centring shared by the cross-validated estimators.
#include <Eigen/Core>

#include "platform/learn/folds/folds.hpp"

namespace korva_free::learn::detail {

// The rows of X (entries of y) at the given positions, in that order, as new column-major storage.
Eigen::MatrixXd take_rows(const Eigen::MatrixXd& X, const IndexList& rows);
Eigen::VectorXd take_entries(const Eigen::VectorXd& y, const IndexList& rows);

// X and y centred by their means (or left as they are, with zero offsets, without an intercept), as
// scikit-learn's `_preprocess_data` prepares them.
struct CentredData {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
    Eigen::RowVectorXd X_offset;
    double y_offset = 0.0;
};
CentredData centre(Eigen::MatrixXd X, Eigen::VectorXd y, bool fit_intercept);

// Shape checks of a cross-validated fit: a non-empty X with as many rows as y, and folds whose
// positions are in range and whose training and test parts are not empty.
void check_cv_inputs(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const Folds& folds);

// Prediction of a fitted linear model, with the checks that it was fitted and has the right width.
Eigen::VectorXd linear_predict(const Eigen::MatrixXd& X, const Eigen::VectorXd& coef, double intercept,
                               bool fitted, const char* estimator);

}  // namespace korva_free::learn::detail
