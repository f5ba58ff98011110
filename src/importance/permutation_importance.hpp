#pragma once
// Raw permutation importance of one column: the relative rise of the mean squared prediction error
// when the column's values are shuffled, floored at 0.
#include <Eigen/Core>

#include "korva_free/feature_importance.hpp"

namespace korva_free::importance {

// With MSPE_v the mean squared error of `predict` on X_data whose column v holds a uniform shuffle of
// X_v_original (drawn from the process-wide generator, never seeded), returns MSPE_v / MSPE − 1, or 0
// when that is negative (NaN stays NaN). Column v of X_data is set back from X_v_original on every
// exit, also when `predict` throws. ValueError when v is out of range, the lengths disagree with X_data,
// or MSPE is not a positive finite number.
double get_Perm_raw_imp(const PredictFunction& predict, Eigen::Index v, Eigen::Index n, Eigen::MatrixXd& X_data,
                        const Eigen::VectorXd& X_v_original, const Eigen::VectorXd& y_data, double MSPE);

}  // namespace korva_free::importance
