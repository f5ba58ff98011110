#include "model/scaling.hpp"

#include <string>

#include "korva_free/errors.hpp"

namespace korva_free::model {

std::optional<Scaler> scale_X(const Eigen::MatrixXd& X, std::string_view scaling) {
    if (scaling == "none") return std::nullopt;
    return fit_scaler(scaler_kind(scaling), X);
}

std::optional<Scaler> scale_X(const KORVASettings& settings, const Eigen::MatrixXd& X) {
    return scale_X(X, settings.scaling);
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
