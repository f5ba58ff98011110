#pragma once
// The per-column statistics of each scaler kind, computed in scikit-learn 1.2's order of operations.
#include <Eigen/Core>

#include "korva_free/scaler.hpp"

namespace korva_free::scalers {

struct CenterSpread {
    double center;
    double spread;
};

// scikit-learn's `_handle_zeros_in_scale` without a mask: spreads below 10·eps count as 1.
double handle_zero_spread(double spread);

CenterSpread robust_column(const Eigen::Ref<const Eigen::VectorXd>& x);
CenterSpread standard_column(const Eigen::Ref<const Eigen::VectorXd>& x);
CenterSpread minmax_column(const Eigen::Ref<const Eigen::VectorXd>& x);
CenterSpread fit_column(ScalerKind kind, const Eigen::Ref<const Eigen::VectorXd>& x);

}  // namespace korva_free::scalers
