// The explanation reports: the single-profile explanation (the model keeps its new table of Shapley
// values) and the two-profile comparison; the model keeps the node summary a path diagram rebuilt.
#include "explain/compare/compare.hpp"
#include "explain/explain.hpp"

#include <iostream>

#include "korva_free/korva_regressor.hpp"

namespace korva_free {

namespace {

void stored(KORVARegressor& model, explain::ExplainOutcome outcome) {
    if (outcome.SHAP_table) model.SHAP_table = std::move(outcome.SHAP_table);
    if (outcome.summary) model.summary = std::move(*outcome.summary);
}

void stored(KORVARegressor& model, explain::CompareOutcome outcome) {
    if (outcome.summary) model.summary = std::move(*outcome.summary);
}

}  // namespace

void KORVARegressor::explain(const Table& x_original, const ExplainOptions& options) {
    require_fitted();
    stored(*this, explain::explain(fitted_settings(), *this, x_original, std::cout, options));
}

void KORVARegressor::explain(const Series& x_original, const ExplainOptions& options) {
    require_fitted();
    stored(*this, explain::explain(fitted_settings(), *this, x_original, std::cout, options));
}

void KORVARegressor::explain(const Eigen::VectorXd& x_original, const ExplainOptions& options) {
    require_fitted();
    stored(*this, explain::explain(fitted_settings(), *this, x_original, std::cout, options));
}

void KORVARegressor::compare(const ProfileInput& x1, const ProfileInput& x2, const CompareOptions& options) {
    require_fitted();
    stored(*this, explain::compare(fitted_settings(), *this, x1, x2, std::cout, options));
}

}  // namespace korva_free
