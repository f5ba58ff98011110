#pragma once
// Scaling of the predictor columns of a linear model and the mapping of its coefficients back to the
// units of the data.
#include <Eigen/Core>
#include <optional>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "korva_free/scaler.hpp"

namespace korva_free::model {

// A scaler of the given kind fitted on the filled matrix X, or no scaler without a kind. A column
// whose largest magnitude is far from 1 (below 2^-30 or above 2^60) gets, in its own units, the
// centre and spread its copy at unit magnitude would get, so that a column in tiny units is not
// taken for a constant one.
std::optional<Scaler> scale_X(const Eigen::MatrixXd& X, const std::optional<ScalerKind>& scaling);
// The same for the model's (lower-cased) `scaling` setting: "robs", "stds", "minmaxs" or "none"; any
// other text raises ValueError "scaling must be one of {'RobS', 'StdS', 'MinMaxS', 'none'}".
std::optional<Scaler> scale_X(const KORVASettings& settings, const Eigen::MatrixXd& X);

// The intercept and slopes, in the data's units, of a model fitted on scaled columns: a vector of
// p + 1 with the intercept first. Coefficient k belongs to scaler column non_constant_ix[k] when
// given, else to column k. The scaler's own centre and spread are used, so the result predicts
// exactly what the scaled model predicts. Without a scaler the coefficients come back unchanged.
// ValueError when the lengths disagree or a position is out of range.
Eigen::VectorXd unscale_betas(double intercept, const Eigen::VectorXd& coefs, Eigen::Index p,
                              const std::optional<Scaler>& scaler,
                              const std::optional<std::vector<int>>& non_constant_ix = std::nullopt);

}  // namespace korva_free::model
