// The single-profile explanation: the explain subsystem reports, the model keeps its new table of
// Shapley values.
#include "explain/explain.hpp"

#include "korva_free/korva_regressor.hpp"

namespace korva_free {

namespace {

void stored(KORVARegressor& model, explain::ExplainOutcome outcome) {
    if (outcome.SHAP_table) model.SHAP_table = std::move(outcome.SHAP_table);
}

}  // namespace

void KORVARegressor::explain(const Table& x_original, const ExplainOptions& options) {
    stored(*this, explain::explain(*this, *this, x_original, options));
}

void KORVARegressor::explain(const Series& x_original, const ExplainOptions& options) {
    stored(*this, explain::explain(*this, *this, x_original, options));
}

void KORVARegressor::explain(const Eigen::VectorXd& x_original, const ExplainOptions& options) {
    stored(*this, explain::explain(*this, *this, x_original, options));
}

}  // namespace korva_free
