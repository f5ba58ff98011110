/*
 * Scores features by how much a model's predictions move when a feature is perturbed. Fitting
 * stores the data, the predictor, the mask of used columns and the baseline predictions; both
 * kinds of importance then go through one scoring routine that works on the used columns only.
 * Systemic importance first standardizes the data and builds correlations, so that a perturbation
 * can propagate to related features, and keeps that state on the object for later calls. Fitting
 * must come first, and fitting again discards the standardization.
 */
#include "korva_free/feature_importance.hpp"

#include <cmath>
#include <iostream>

#include "importance/impact_heatmap.hpp"
#include "importance/importance_scores.hpp"
#include "importance/perturbation_loop.hpp"
#include "importance/perturbation_primitives.hpp"
#include "importance/standardization.hpp"
#include "korva_free/errors.hpp"

namespace korva_free {
namespace {

// The prediction function as one that returns a matrix (one column for plain predictions), as the
// prescreen compares every output.
importance::MatrixPredictor as_matrix_predictor(const std::variant<PredictFunction, MultiOutputPredictFunction>& p) {
    // The function is copied into the lambda, so the result does not depend on the lifetime of p.
    // Its vector of predictions converts to a one-column matrix.
    if (const auto* plain = std::get_if<PredictFunction>(&p))
        return [fn = *plain](const Eigen::MatrixXd& X) -> Eigen::MatrixXd { return fn(X); };
    return std::get<MultiOutputPredictFunction>(p).predict;
}

// Mimics the error Python raises for a keyword a method does not accept, so the caller passes
// whether the option was given, not its value.
void refuse_keyword(bool given, const char* method, const char* keyword) {
    if (given)
        throw TypeError(std::string(method) + "() got an unexpected keyword argument '" + keyword + "'");
}

}  // namespace

FeatureImportance::FeatureImportance(const FeatureImportanceOptions& options)
    : corr_method(options.corr_method), target_class_index(options.target_class_index), verbose(options.verbose) {}

// The unnamed vector is accepted but not read: scoring uses the model's own predictions as its
// baseline, so no target is needed.
FeatureImportance& FeatureImportance::fit(const PredictFunction& predict_fn, const Table& X,
                                          const std::optional<Eigen::VectorXd>&, const ImportanceFitOptions& options) {
    return fit_data(predict_fn, FitData::of(X), options);
}

FeatureImportance& FeatureImportance::fit(const PredictFunction& predict_fn, const Eigen::MatrixXd& X,
                                          const std::optional<Eigen::VectorXd>&, const ImportanceFitOptions& options) {
    return fit_data(predict_fn, FitData::of(X), options);
}

FeatureImportance& FeatureImportance::fit(const MultiOutputPredictFunction& predict_fn, const Table& X,
                                          const std::optional<Eigen::VectorXd>&, const ImportanceFitOptions& options) {
    return fit_data(predict_fn, FitData::of(X), options);
}

FeatureImportance& FeatureImportance::fit(const MultiOutputPredictFunction& predict_fn, const Eigen::MatrixXd& X,
                                          const std::optional<Eigen::VectorXd>&, const ImportanceFitOptions& options) {
    return fit_data(predict_fn, FitData::of(X), options);
}

// The text flags are taken here because the numeric matrix no longer shows which columns held
// text; standardize needs them later.
FeatureImportance::FitData FeatureImportance::FitData::of(const Table& X) {
    std::vector<bool> text;
    for (const Column& c : X.columns()) text.push_back(!c.is_numeric());
    return {X.names(), X.to_matrix(), std::move(text)};
}

// A bare matrix has no names, so three columns become x0, x1 and x2, and no column is flagged as
// text.
FeatureImportance::FitData FeatureImportance::FitData::of(const Eigen::MatrixXd& X) {
    std::vector<std::string> names;
    for (Eigen::Index j = 0; j < X.cols(); ++j) names.push_back("x" + std::to_string(j));
    return {std::move(names), X, std::vector<bool>(static_cast<std::size_t>(X.cols()))};
}

FeatureImportance& FeatureImportance::fit_data(const Predictor& predictor, FitData data,
                                               const ImportanceFitOptions& options) {
    // Read before data.X is moved into X_full_; from then on X refers to the stored matrix.
    p_orig = data.X.cols();
    feature_names_ = std::move(data.names);
    X_full_ = std::move(data.X);
    const Eigen::MatrixXd& X = X_full_;
    text_columns_ = std::move(data.text_columns);
    // Must be set before predict_fn_ is called below, which throws without a predictor. Its
    // presence is also what require_fitted takes as the sign of a fitted object.
    predictor_ = predictor;
    mask_used_ = options.prescreen ? importance::detect_used_features(as_matrix_predictor(predictor), X)
                                   : std::vector<bool>(static_cast<std::size_t>(p_orig), true);
    feature_names_used_.clear();
    for (std::size_t j = 0; j < mask_used_.size(); ++j)
        if (mask_used_[j]) feature_names_used_.push_back(feature_names_[j]);
    // Drops what an earlier fit derived from other data. With standardized false, the next
    // systemic call has to rebuild these values.
    mu_.reset();
    sigma_.reset();
    corr_.reset();
    standardized = false;
    Z_ = used_part();
    y_pred_orig_ = predict_fn_(X);
    // With perm_optimal off, one rotation by half the rows is fixed here for this row count; with
    // it on, the field stays empty and is handed to the loop that way.
    perm_optimal_ = options.perm_optimal ? std::nullopt
                                         : std::optional(importance::half_length_rotation(X.rows()));
    scores_direct_ = Eigen::VectorXd::Zero(Z_.cols());
    scores_systemic_ = Eigen::VectorXd::Zero(Z_.cols());
    local_importance_matrix.reset();
    return *this;
}

// The single route to the model after the prescreen, reducing a multi-output model to one column.
// The index is checked against the actual output, and negative values are refused too: three
// columns allow 0, 1 and 2.
Eigen::VectorXd FeatureImportance::predict_fn_(const Eigen::MatrixXd& X_in) const {
    if (!predictor_) throw AttributeError("'FeatureImportance' object has no attribute 'predict_fn_'");
    if (const auto* plain = std::get_if<PredictFunction>(&*predictor_)) return (*plain)(X_in);
    const Eigen::MatrixXd preds = std::get<MultiOutputPredictFunction>(*predictor_).predict(X_in);
    if (target_class_index < 0 || target_class_index >= preds.cols())
        throw ValueError("target_class_index " + std::to_string(target_class_index) +
                         " is out of range for predictions with " + std::to_string(preds.cols()) + " columns");
    return preds.col(target_class_index);
}

// Maps positions among the used columns to original ones: a mask of true, false, true gives 0, 2,
// so column 1 of Z_ is original feature 2.
std::vector<Eigen::Index> FeatureImportance::used_columns() const {
    std::vector<Eigen::Index> used;
    for (std::size_t j = 0; j < mask_used_.size(); ++j)
        if (mask_used_[j]) used.push_back(static_cast<Eigen::Index>(j));
    return used;
}

// Copies from the untouched X_full_, so the result is on the original scale even while Z_ holds
// standardized values.
Eigen::MatrixXd FeatureImportance::used_part() const { return X_full_(Eigen::all, used_columns()); }

void FeatureImportance::require_fitted(const char* attribute) const {
    if (!predictor_) throw AttributeError(std::string("'FeatureImportance' object has no attribute '") + attribute + "'");
}

// Runs the perturbation loop for both kinds of importance and returns one raw score per used
// column. Propagation needs both the caller's request and an existing correlation matrix; without
// either, the loop gets none.
Eigen::VectorXd FeatureImportance::score(bool propagate, importance::ErrorMetric metric, bool return_local) {
    const std::vector<Eigen::Index> used = used_columns();
    const PredictFunction predict = [this](const Eigen::MatrixXd& X) { return predict_fn_(X); };
    const importance::LoopData data{.X_full = X_full_, .used = used, .Z = Z_, .y_pred_orig = y_pred_orig_,
                                    .rotation = perm_optimal_, .predict = predict};
    // Unit scales, passed as sigma when the data are not standardized.
    const Eigen::VectorXd ones = Eigen::VectorXd::Ones(Z_.cols());
    std::optional<importance::Propagation> propagation;
    if (propagate && corr_)
        propagation.emplace(importance::Propagation{.corr = *corr_, .corr_tol = corr_tol_.value_or(NAN),
                                                    .sigma = standardized && sigma_ ? *sigma_ : ones});
    importance::PerturbationRun run = importance::compute_importances(data, propagation, metric, return_local);
    colors_toPlot = std::move(run.colors);
    // A run that returns no directions or no local values leaves those fields as they were.
    if (run.directions.size() > 0) directions = std::move(run.directions);
    if (run.local) local_importance_matrix = std::move(run.local);
    return run.raw_scores;
}

Eigen::VectorXd FeatureImportance::direct_importance(const DirectImportanceOptions& options) {
    // Checked before the fitted state, so an unknown metric is reported even on an unfitted
    // object.
    const importance::ErrorMetric metric = importance::checked_metric(options.metric);
    require_fitted("Z_");
    // The raw scores are kept as they come; spreading over the full feature list and normalizing
    // apply only to the returned copy.
    scores_direct_ = score(false, metric, options.return_local);
    const Eigen::VectorXd spread = importance::spread_scores(scores_direct_, mask_used_);
    return options.normalize ? importance::normalized_shares(spread, options.tol) : spread;
}

// Needs corr_quantile to be set, as it is dereferenced unchecked. corr_tol_ goes in as the user's
// threshold or empty, and is replaced by the one the preparation returns.
void FeatureImportance::standardize(std::ostream& out) {
    // Only text columns the model uses count; one that the prescreen dropped does not matter.
    bool all_numeric = true;
    for (std::size_t j = 0; j < mask_used_.size(); ++j)
        if (mask_used_[j] && j < text_columns_.size() && text_columns_[j]) all_numeric = false;
    // Starts from used_part() rather than Z_, which may already be standardized by an earlier
    // call.
    importance::Standardization s = importance::prepare_standardization_and_correlations(
        {.X_used = used_part(), .all_numeric = all_numeric, .corr_method = corr_method, .corr_tol = corr_tol_,
         .corr_quantile = *corr_quantile, .seed = seed, .verbose = verbose, .out = out});
    mu_ = std::move(s.mu);
    sigma_ = std::move(s.sigma);
    corr_ = std::move(s.corr);
    corr_tol_ = s.corr_tol;
    Z_ = std::move(s.Z);
    standardized = true;
    corr_masked_ = std::move(s.corr_masked);
}

Eigen::VectorXd FeatureImportance::systemic_importance(const SystemicImportanceOptions& options) {
    return importance::systemic_importance(*this, options, std::cout);
}

ValueDict FeatureImportance::get_importance_dict(const ImportanceDictOptions& options) {
    (void)importance::checked_metric(options.metric);  // refused before the keywords are
    Eigen::VectorXd scores;
    if (options.systemic) {
        SystemicImportanceOptions o{.metric = options.metric, .normalize = options.normalize};
        // An option left unset keeps the default of the option struct, so the defaults are not
        // repeated here.
        if (options.corr_quantile) o.corr_quantile = *options.corr_quantile;
        o.tau = options.tau;
        if (options.plot_heatmap) o.plot_heatmap = *options.plot_heatmap;
        o.filename = options.filename;
        if (options.return_local) o.return_local = *options.return_local;
        if (options.tol) o.tol = *options.tol;
        scores = systemic_importance(o);
    } else {
        // The direct path refuses these four options if given, in this order, instead of ignoring
        // them; the first one found is the one named in the error.
        refuse_keyword(options.corr_quantile.has_value(), "direct_importance", "corr_quantile");
        refuse_keyword(options.tau.has_value(), "direct_importance", "tau");
        refuse_keyword(options.plot_heatmap.has_value(), "direct_importance", "plot_heatmap");
        refuse_keyword(options.filename.has_value(), "direct_importance", "filename");
        DirectImportanceOptions o{.metric = options.metric, .normalize = options.normalize};
        if (options.return_local) o.return_local = *options.return_local;
        if (options.tol) o.tol = *options.tol;
        scores = direct_importance(o);
    }
    ValueDict dict;
    for (std::size_t i = 0; i < feature_names_.size() && i < static_cast<std::size_t>(scores.size()); ++i)
        dict[feature_names_[i]] = scores(static_cast<Eigen::Index>(i));
    return dict;
}

namespace importance {

Eigen::VectorXd systemic_importance(FeatureImportance& fi, const SystemicImportanceOptions& options,
                                    std::ostream& out) {
    const ErrorMetric metric = checked_metric(options.metric);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(options.corr_quantile >= 0.0 && options.corr_quantile <= 1.0))
        throw ValueError("corr_quantile must be in [0,1]");
    fi.require_fitted("X_full_");
    fi.tau_user_defined = options.tau.has_value();
    // Cached standardization is reused only if the threshold and the quantile both match the
    // stored ones. An empty tau differs from any stored threshold, so a call without tau
    // recomputes once one is stored.
    if (options.tau != fi.corr_tol_ || fi.corr_quantile != options.corr_quantile) fi.standardized = false;
    if (!fi.standardized) {
        // Both must be stored before standardize, which reads them from the object.
        fi.corr_tol_ = options.tau;
        fi.corr_quantile = options.corr_quantile;
        fi.standardize(out);
    }
    // Without a single nonzero entry in the masked correlations nothing can propagate. Scoring
    // then returns to the columns on their original scale, and clearing the flag makes the next
    // call prepare the standardized data again.
    fi.has_active_propagation = fi.corr_masked_ && (fi.corr_masked_->array() != 0.0).any();
    if (!fi.has_active_propagation) {
        fi.Z_ = fi.used_part();
        fi.standardized = false;
    }
    fi.scores_systemic_ = fi.score(fi.has_active_propagation, metric, options.return_local);
    Eigen::VectorXd result = spread_scores(fi.scores_systemic_, fi.mask_used_);
    if (options.normalize) result = normalized_shares(result, options.tol);
    // The heatmap needs only the masked matrix, so it is drawn even if all its entries are zero.
    // Its rows stand for used columns, hence the used names.
    if (options.plot_heatmap && fi.corr_masked_)
        plot_impact_propagation_heatmap(
            *fi.corr_masked_, fi.feature_names_used_,
            heatmap_title(fi.tau_user_defined, fi.corr_tol_.value_or(NAN), fi.corr_quantile.value_or(NAN)),
            options.filename, out);
    return result;
}

}  // namespace importance

}  // namespace korva_free
