// Public prediction: the prediction subsystem computes, the model stores the new OOD_prob_vector.
#include "prediction/predict.hpp"

#include <iostream>

#include "korva_free/korva_regressor.hpp"

namespace korva_free {

namespace {

// Replaces the model's vector only when this prediction produced one; otherwise the vector of an
// earlier call stays.
Eigen::VectorXd stored(KORVARegressor& model, prediction::Predictions predictions) {
    if (predictions.OOD_prob_vector) model.OOD_prob_vector = std::move(*predictions.OOD_prob_vector);
    return prediction::as_vector(predictions);
}

}  // namespace

// require_fitted() stops a model whose last fit failed or whose catvar has changed since the fit,
// while a model that was never fitted passes it. After a successful fit, fitted_settings() returns
// the settings that fit settled on, so settings assigned later do not alter the prediction.
Eigen::VectorXd KORVARegressor::predict(const Table& X, const PredictOptions& options) {
    require_fitted();
    return stored(*this, prediction::predict(fitted_settings(), *this, X, std::cout, options));
}

Eigen::VectorXd KORVARegressor::predict(const Eigen::MatrixXd& X, const PredictOptions& options) {
    require_fitted();
    return stored(*this, prediction::predict(fitted_settings(), *this, X, std::cout, options));
}

// The number is returned directly, without stored(), so this overload does not itself assign
// OOD_prob_vector.
double KORVARegressor::predict(const Eigen::VectorXd& x, const PredictOptions& options) {
    require_fitted();
    return prediction::predict_row(fitted_settings(), *this, x, std::cout, options);
}

double KORVARegressor::predict(const Series& x, const PredictOptions& options) {
    require_fitted();
    return prediction::predict_row(fitted_settings(), *this, x, std::cout, options);
}

double KORVARegressor::predict(double x, const PredictOptions& options) {
    require_fitted();
    return prediction::predict_value(fitted_settings(), *this, x, std::cout, options);
}

}  // namespace korva_free
