// The facade: construction, moves and the text form; every operation hands the settings, the state or
// a narrow record to the subsystem that does the work.
#include "korva_free/korva_regressor.hpp"

#include <iostream>
#include <ostream>

#include "importance/importance_call.hpp"
#include "importance/marginal_importance.hpp"
#include "importance/permutation_importance.hpp"
#include "korva_free/errors.hpp"
#include "model/settings.hpp"
#include "prediction/predict.hpp"
#include "reports/leaf_listing.hpp"
#include "reports/plot_tree.hpp"
#include "reports/printed_model.hpp"
#include "training/fit.hpp"
#include "tree/growth_settings.hpp"
#include "tree/mdl_pruning.hpp"

namespace korva_free {
KORVARegressor::KORVARegressor(const KORVAOptions& options)
    : KORVASettings(model::settings_from(options)), configured_(*this), settled_(*this) {}

KORVARegressor::~KORVARegressor() = default;

// The adapter refers back to its model, so a moved model points its adapter at its new place.
KORVARegressor::KORVARegressor(KORVARegressor&& other) noexcept
    : KORVASettings(std::move(other)),
      KORVAState(std::move(other)),
      configured_(std::move(other.configured_)),
      settled_(std::move(other.settled_)) {}

KORVARegressor& KORVARegressor::operator=(KORVARegressor&& other) noexcept {
    if (this == &other) return *this;
    KORVASettings::operator=(std::move(other));
    KORVAState::operator=(std::move(other));
    configured_ = std::move(other.configured_);
    settled_ = std::move(other.settled_);
    ale_wrapper = KorvaRegressorWrapper(this);
    return *this;
}

std::string KORVARegressor::repr() const {
    return std::string(class_name()) + "(" + model::settings_text(*this) + ")";
}

std::ostream& operator<<(std::ostream& os, const KORVARegressor& model) { return os << model.repr(); }

KORVASettings KORVARegressor::begin_fit() {
    configured_ = model::restart_settings(*this, configured_, settled_);
    return configured_;
}

void KORVARegressor::end_fit(KORVASettings settings, KORVAState state, std::exception_ptr error) {
    settled_ = settings;
    KORVASettings::operator=(std::move(settings));
    KORVAState::operator=(std::move(state));
    if (error) std::rethrow_exception(error);
}

void KORVARegressor::fit(const Table& X, const Series& Y, const FitOptions& options) {
    auto outcome = training::fit(begin_fit(), std::move(static_cast<KORVAState&>(*this)), X, Y, options);
    end_fit(std::move(outcome.settings), std::move(outcome.state), outcome.error);
}

void KORVARegressor::fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& Y, const FitOptions& options) {
    auto outcome = training::fit(begin_fit(), std::move(static_cast<KORVAState&>(*this)), X, Y, options);
    end_fit(std::move(outcome.settings), std::move(outcome.state), outcome.error);
}

void KORVARegressor::print_model(const PrintModelOptions& options) const {
    std::cout << reports::model_text(*this, *this, options);
}

void KORVARegressor::show_leaf_coefficients(const ShowLeafCoefficientsOptions& options) const {
    std::cout << reports::leaf_coefficients_text(*this, *this, options);
}

std::optional<std::vector<std::uint8_t>> KORVARegressor::plot_tree(const PlotTreeOptions& options) {
    return reports::plot_tree(*this, *this, options);
}

Table KORVARegressor::importance(const ImportanceOptions& options) {
    importance::ImportanceOutcome outcome = importance::importance(*this, *this, options);
    if (outcome.feature_colors) feature_colors = std::move(outcome.feature_colors);
    if (outcome.importance_local) importance_local = std::move(outcome.importance_local);
    if (outcome.error) std::rethrow_exception(outcome.error);
    return std::move(outcome.table);
}
Table KORVARegressor::varImpMarg(const VarImpMargOptions& options) { return importance::varImpMarg(*this, options); }

double KORVARegressor::get_Perm_raw_imp(Eigen::Index v, Eigen::Index n, Eigen::MatrixXd& X_data,
                                        const Eigen::VectorXd& X_v_original, const Eigen::VectorXd& y_data,
                                        double MSPE) const {
    // The model's own prediction, quiet, leaving the model as it is (no OOD_prob_vector is kept).
    const PredictFunction predict = [this](const Eigen::MatrixXd& rows) {
        return prediction::as_vector(prediction::predict(*this, *this, rows, {.OOD_info = false}));
    };
    return importance::get_Perm_raw_imp(predict, v, n, X_data, X_v_original, y_data, MSPE);
}

MDLPruningResult KORVARegressor::MDL_coef_pruning(const MDLPruningInput& in) const {
    if (in.n != in.leaf_X.rows() || in.p != in.leaf_X.cols())
        throw ValueError("MDL_coef_pruning: n = " + std::to_string(in.n) + " and p = " + std::to_string(in.p) +
                         " do not match leaf_X of " + std::to_string(in.leaf_X.rows()) + " rows and " +
                         std::to_string(in.leaf_X.cols()) + " columns");
    const tree::LeafSigmas sigmas{.sigma_YL = in.leaf_sigma_YL,
                                  .sigma_YH = in.leaf_sigma_YH,
                                  .Ymin = in.leaf_Ymin,
                                  .Ymax = in.leaf_Ymax};
    return tree::MDL_coef_pruning(tree::truncation_context(*this, *this), in.cols_ix, in.leaf_betas,
                                  in.leaf_betas_orig, in.leaf_Y_hat, in.leaf_SSE, in.leaf_X, in.leaf_y, in.trunc_list,
                                  sigmas, in.scaler, in.leaf_non_constant_ix, in.SST);
}

}  // namespace korva_free
