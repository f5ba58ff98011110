#include "prediction/predict2.hpp"

#include "korva_free/errors.hpp"

namespace korva_free::prediction {

// The tree walk lands with tree growth; until then the batch prediction reports that it is missing.
Eigen::VectorXd predict2(const KORVASettings&, const KORVAState&, const Table&, bool) {
    throw NotImplementedError("KORVARegressor._predict2 is not implemented yet");
}

Eigen::VectorXd predict2(const KORVASettings&, const KORVAState&, const Eigen::MatrixXd&, bool) {
    throw NotImplementedError("KORVARegressor._predict2 is not implemented yet");
}

}  // namespace korva_free::prediction
