#include "korva_free/feature_importance.hpp"

#include "korva_free/errors.hpp"

namespace korva_free {

FeatureImportance::FeatureImportance(const FeatureImportanceOptions& options)
    : corr_method(options.corr_method), target_class_index(options.target_class_index), verbose(options.verbose) {}

FeatureImportance& FeatureImportance::fit(const PredictFunction&, const Table&, const Eigen::VectorXd&,
                                          const ImportanceFitOptions&) {
    throw NotImplementedError("FeatureImportance.fit is not implemented yet");
}

Eigen::VectorXd FeatureImportance::direct_importance(const DirectImportanceOptions&) {
    throw NotImplementedError("FeatureImportance.direct_importance is not implemented yet");
}

Eigen::VectorXd FeatureImportance::systemic_importance(const SystemicImportanceOptions&) {
    throw NotImplementedError("FeatureImportance.systemic_importance is not implemented yet");
}

ValueDict FeatureImportance::get_importance_dict(const ImportanceDictOptions&) {
    throw NotImplementedError("FeatureImportance.get_importance_dict is not implemented yet");
}

}  // namespace korva_free
