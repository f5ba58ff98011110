#include "model/scaling.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "korva_free/errors.hpp"
#include "model/option_kinds.hpp"
#include "model/shared_routines.hpp"

namespace korva_free::model {

// The scalers treat a spread below 10·eps as none at all, which is right for a column that varies only
// by rounding but loses a column measured in tiny units (x · 1e-20). A column whose magnitude is far
// from 1 is therefore scaled as its copy at unit magnitude is: the scaler is fitted on it multiplied by
// a power of two and its centre and spread are mapped back, exactly, to the column's own units.
std::optional<Scaler> scale_X(const Eigen::MatrixXd& X, const std::optional<ScalerKind>& scaling) {
    if (!scaling) return std::nullopt;
    const ScalerKind kind = *scaling;
    std::vector<int> exponents(static_cast<std::size_t>(X.cols()));
    bool rescaled = false;
    for (Eigen::Index j = 0; j < X.cols(); ++j) {
        exponents[static_cast<std::size_t>(j)] = magnitude_exponent(X.col(j));
        rescaled = rescaled || exponents[static_cast<std::size_t>(j)] != 0;
    }
    if (!rescaled) return fit_scaler(kind, X);
    Eigen::MatrixXd unit_magnitude = X;
    for (Eigen::Index j = 0; j < X.cols(); ++j)
        unit_magnitude.col(j) *= std::ldexp(1.0, exponents[static_cast<std::size_t>(j)]);
    Scaler scaler = fit_scaler(kind, unit_magnitude);
    for (Eigen::Index j = 0; j < X.cols(); ++j) {
        scaler.center[j] = std::ldexp(scaler.center[j], -exponents[static_cast<std::size_t>(j)]);
        scaler.scale[j] = std::ldexp(scaler.scale[j], -exponents[static_cast<std::size_t>(j)]);
    }
    return scaler;
}

std::optional<Scaler> scale_X(const KORVASettings& settings, const Eigen::MatrixXd& X) {
    return scale_X(X, scaling_of(settings.scaling));
}

Eigen::VectorXd unscale_betas(double intercept, const Eigen::VectorXd& coefs, Eigen::Index p,
                              const std::optional<Scaler>& scaler,
                              const std::optional<std::vector<int>>& non_constant_ix) {
    if (coefs.size() != p)
        throw ValueError("unscale_betas: " + std::to_string(coefs.size()) + " coefficients for p = " + std::to_string(p));
    Eigen::VectorXd betas(p + 1);
    betas[0] = intercept;
    if (!scaler) {
        betas.tail(p) = coefs;
        return betas;
    }
    scaler->check_sizes();
    if (non_constant_ix && static_cast<Eigen::Index>(non_constant_ix->size()) != p)
        throw ValueError("unscale_betas: " + std::to_string(non_constant_ix->size()) +
                         " column positions for p = " + std::to_string(p));
    if (!non_constant_ix && scaler->n_features() != p)
        throw ValueError("unscale_betas: a scaler of " + std::to_string(scaler->n_features()) +
                         " columns for p = " + std::to_string(p));
    double shift = 0.0;
    for (Eigen::Index k = 0; k < p; ++k) {
        const Eigen::Index j = non_constant_ix ? (*non_constant_ix)[static_cast<std::size_t>(k)] : k;
        if (j < 0 || j >= scaler->n_features())
            throw ValueError("unscale_betas: column " + std::to_string(j) + " is out of range for a scaler of " +
                             std::to_string(scaler->n_features()) + " columns");
        // c·(x − L)/S = (c/S)·x − L·(c/S)
        const double slope = coefs[k] / scaler->scale[j];
        betas[k + 1] = slope;
        shift += scaler->center[j] * slope;
    }
    betas[0] = intercept - shift;
    return betas;
}

}  // namespace korva_free::model
