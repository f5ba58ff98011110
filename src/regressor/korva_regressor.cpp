// The facade: construction, moves and the text form; every operation hands the settings, the state or
// a narrow record to the subsystem that does the work.
#include "korva_free/korva_regressor.hpp"

#include <iostream>
#include <ostream>

#include "importance/importance_call.hpp"
#include "importance/marginal_importance.hpp"
#include "importance/permutation_importance.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/value.hpp"
#include "model/settings.hpp"
#include "prediction/predict.hpp"
#include "prediction/fitted_state.hpp"
#include "reports/leaf_listing.hpp"
#include "reports/plot_tree.hpp"
#include "reports/tree_diagram.hpp"
#include "reports/printed_model.hpp"
#include "training/fit.hpp"
#include "tree/growth_settings.hpp"
#include "tree/mdl_pruning.hpp"

namespace korva_free {
namespace {

// Built with the first model, so that a move, which must not throw, only copies them.
const KORVASettings& default_settings() {
    static const KORVASettings defaults = model::settings_from({});
    return defaults;
}

}  // namespace

KORVARegressor::KORVARegressor(const KORVAOptions& options)
    : KORVASettings(model::settings_from(options)), configured_(*this), settled_(*this) {
    default_settings();
}

KORVARegressor::~KORVARegressor() = default;

// The adapter refers back to its model, so a moved model points its adapter at its new place.
KORVARegressor::KORVARegressor(KORVARegressor&& other) noexcept
    : KORVASettings(std::move(other)),
      KORVAState(std::move(other)),
      configured_(std::move(other.configured_)),
      settled_(std::move(other.settled_)),
      fit_state_(other.fit_state_),
      fitted_catvar_(std::move(other.fitted_catvar_)) {
    other.reset_to_defaults();
}

KORVARegressor& KORVARegressor::operator=(KORVARegressor&& other) noexcept {
    if (this == &other) return *this;
    KORVASettings::operator=(std::move(other));
    KORVAState::operator=(std::move(other));
    configured_ = std::move(other.configured_);
    settled_ = std::move(other.settled_);
    fit_state_ = other.fit_state_;
    fitted_catvar_ = std::move(other.fitted_catvar_);
    ale_wrapper = KorvaRegressorWrapper(this);
    other.reset_to_defaults();
    return *this;
}

// Moved-from strings and tables would make a later fit fail on an empty CV text. The default settings
// are short texts, so copying them allocates nothing.
void KORVARegressor::reset_to_defaults() noexcept {
    KORVASettings::operator=(default_settings());
    KORVAState::operator=(KORVAState{});
    configured_ = settled_ = static_cast<const KORVASettings&>(*this);
    fit_state_ = FitState::never;
    fitted_catvar_.reset();
}

void KORVARegressor::require_fitted() const {
    if (fit_state_ == FitState::failed) throw prediction::not_fitted_error();
    if (fit_state_ == FitState::fitted && catvar != fitted_catvar_)
        throw AttributeError("catvar was changed after fit: the model was fitted with catvar=" +
                             Value(fitted_catvar_).repr() + " and now holds " + Value(catvar).repr() +
                             "; assign it back or fit again");
}

const KORVASettings& KORVARegressor::fitted_settings() const {
    return fit_state_ == FitState::fitted ? settled_ : static_cast<const KORVASettings&>(*this);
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
    fit_state_ = FitState::fitted;
    fitted_catvar_ = catvar;
}

// Until a fit has succeeded the model counts as unfitted, also when the fit stops before it reaches
// the model's state.
void KORVARegressor::fit(const Table& X, const Series& Y, const FitOptions& options) {
    fit_state_ = FitState::failed;
    auto outcome = training::fit(begin_fit(), std::move(static_cast<KORVAState&>(*this)), X, Y, options, std::cout);
    end_fit(std::move(outcome.settings), std::move(outcome.state), outcome.error);
}

void KORVARegressor::fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& Y, const FitOptions& options) {
    fit_state_ = FitState::failed;
    auto outcome = training::fit(begin_fit(), std::move(static_cast<KORVAState&>(*this)), X, Y, options, std::cout);
    end_fit(std::move(outcome.settings), std::move(outcome.state), outcome.error);
}

void KORVARegressor::print_model(const PrintModelOptions& options) const {
    require_fitted();
    std::cout << reports::model_text(fitted_settings(), *this, options);
}

void KORVARegressor::show_leaf_coefficients(const ShowLeafCoefficientsOptions& options) const {
    require_fitted();
    std::cout << reports::leaf_coefficients_text(fitted_settings(), *this, options);
}

std::optional<std::vector<std::uint8_t>> KORVARegressor::plot_tree(const PlotTreeOptions& options) {
    require_fitted();
    // A path diagram drawn through the public call shows the nodes the caller marked as visited.
    const std::vector<int> path_ids = options.indiv && root ? reports::visited_node_ids(*root) : std::vector<int>{};
    reports::TreePlot plot = reports::plot_tree(fitted_settings(), *this, options, std::cout, path_ids);
    if (plot.summary) summary = std::move(*plot.summary);
    return std::move(plot.png);
}

Table KORVARegressor::importance(const ImportanceOptions& options) {
    require_fitted();
    importance::ImportanceOutcome outcome = importance::importance(fitted_settings(), *this, options, std::cout);
    if (outcome.feature_colors) feature_colors = std::move(outcome.feature_colors);
    if (outcome.importance_local) importance_local = std::move(outcome.importance_local);
    if (outcome.error) std::rethrow_exception(outcome.error);
    return std::move(outcome.table);
}
Table KORVARegressor::varImpMarg(const VarImpMargOptions& options) {
    require_fitted();
    return importance::varImpMarg(*this, options);
}

double KORVARegressor::get_Perm_raw_imp(Eigen::Index v, Eigen::Index n, Eigen::MatrixXd& X_data,
                                        const Eigen::VectorXd& X_v_original, const Eigen::VectorXd& y_data,
                                        double MSPE) const {
    require_fitted();
    // The model's own prediction, quiet, leaving the model as it is (no OOD_prob_vector is kept).
    const PredictFunction predict = [this](const Eigen::MatrixXd& rows) {
        return prediction::as_vector(
            prediction::predict(fitted_settings(), *this, rows, std::cout, {.OOD_info = false}));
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
