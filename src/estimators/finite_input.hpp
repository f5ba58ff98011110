#pragma once
// The finiteness check the regression estimators make before fitting: NaN or ±inf in the data would
// otherwise turn into NaN coefficients or into errors about parameters the caller never set.
#include <Eigen/Core>

namespace korva_free::estimators {

// ValueError "Input X contains NaN or infinity." (or "Input y contains NaN or infinity.").
void require_finite(const Eigen::MatrixXd& X, const Eigen::VectorXd& y);

}  // namespace korva_free::estimators
