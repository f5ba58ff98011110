// The adapter that shows the model to the accumulated-local-effects plotter as a plain regressor.
#include "korva_free/korva_regressor.hpp"
#include "prediction/batch_prediction.hpp"

namespace korva_free {

Eigen::VectorXd KORVARegressor::KorvaRegressorWrapper::predict(const Table& X_df) const {
    outer_korva_instance->require_fitted();
    return prediction::predict_encoded_rows(outer_korva_instance->fitted_settings(), *outer_korva_instance, X_df);
}

}  // namespace korva_free
