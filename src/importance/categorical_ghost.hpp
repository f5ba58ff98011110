#pragma once
// The ghost of a categorical feature: its category predicted from the other features by a
// class-weighted logistic classifier, as model-class importance replaces a feature by its ghost.
#include <Eigen/Core>

namespace korva_free::importance {

// For each row, the code of the most probable category (the first in the classes' order on ties).
// Classes are the codes' texts (Python's repr: 1.0, 10.0, nan) in ascending text order, so 10.0
// comes before 2.0; the classifier is L2-penalised logistic regression (C = 1) with balanced class
// weights and at most 1000 iterations. ValueError for missing values in X, for a y of another length
// and for fewer than two categories.
Eigen::VectorXd get_categ_predic(const Eigen::MatrixXd& X, const Eigen::VectorXd& y);

}  // namespace korva_free::importance
