/*
 * Builds, moves and prints the model object and connects its members to the free functions that do
 * the work. Construction normalises the options once in settings_from; afterwards the members read
 * the settings and the fitted state at each call, so a later assignment to a field takes effect.
 * The imputation, encoding and scaling members add the needed fields to their arguments and
 * forward to detail. Fitting, prediction, reports, plots, explanations, importance and coefficient
 * pruning throw NotImplementedError through not_implemented.
 */
#include "korva_free/korva_regressor.hpp"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "model/encoding.hpp"
#include "model/imputation.hpp"
#include "model/scaling.hpp"
#include "model/shared_routines.hpp"

namespace korva_free {
namespace {

// Takes its argument by value and changes that copy, so the caller's options stay as they were.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Wraps whichever alternative the variant holds, so every alternative type must be convertible to
// Value.
template <class... Ts>
Value variant_value(const std::variant<Ts...>& v) {
    return std::visit([](const auto& x) { return Value(x); }, v);
}

// An unset option becomes a default-constructed Value, so repr still lists the setting instead of
// leaving it out.
Value optional_value(const std::optional<int>& v) { return v ? Value(*v) : Value(); }

// Being noreturn, it lets functions with a return type consist of this call alone, without a
// return statement after it.
[[noreturn]] void not_implemented(const char* operation) {
    throw NotImplementedError(std::string(operation) + " is not implemented yet");
}

// Hands back the same options it was given, so the warning can be raised inside a constructor's
// initialiser list.
const KORVAOptions& warn_deprecated(const KORVAOptions& options) {
    warn(WarningCategory::Future,
         "KORVA is deprecated and it will be discontinued in version 4.0.0; use KORVARegressor instead.",
         "KORVA.__init__");
    return options;
}

// Construction stores the settings: three texts lower-cased, 'auto' of truncGlobal and psi settled.
KORVASettings settings_from(const KORVAOptions& o) {
    // Designated initialisers must follow the order in which KORVASettings declares its fields, so
    // a new setting has to be added at the matching place. An unset truncGlobal becomes false and
    // an unset psi becomes 1. NA_method is copied with its case unchanged, unlike model_in_leaves,
    // scaling and CV.
    return {
        .min_samples_split = o.min_samples_split,
        .max_depth = o.max_depth,
        .stoppingR2 = o.stoppingR2,
        .model_in_leaves = lower(o.model_in_leaves),
        .l1_ratio = o.l1_ratio,
        .relax = o.relax,
        .min_samples_trunc = o.min_samples_trunc,
        .trunc_list = o.trunc_list,
        .truncGlobal = o.truncGlobal.value_or(false),
        .psi = o.psi.value_or(Number(1)),
        .scaling = lower(o.scaling),
        .NA_method = o.NA_method,
        .n_alphas = o.n_alphas,
        .n_foldsEN = o.n_foldsEN,
        .seEN = o.seEN,
        .EN_tol = o.EN_tol,
        .MDL_leaves = o.MDL_leaves,
        .gamma = o.gamma,
        .CV = lower(o.CV),
        .n_folds = o.n_folds,
        .seDepth = o.seDepth,
        .depth_list = o.depth_list,
        .TS = o.TS,
        .verboseCV = o.verboseCV,
    };
}

}  // namespace

// No option text is checked here; an unknown CV, for example, is stored and raises an error only
// when depth_search_of reads it.
KORVARegressor::KORVARegressor(const KORVAOptions& options) : KORVASettings(settings_from(options)) {}

KORVARegressor::~KORVARegressor() = default;

// The adapter refers back to its model, so a moved model points its adapter at its new place.
KORVARegressor::KORVARegressor(KORVARegressor&& other) noexcept
    : KORVASettings(std::move(other)), KORVAState(std::move(other)) {}

KORVARegressor& KORVARegressor::operator=(KORVARegressor&& other) noexcept {
    // Without this exit, a self-assignment would move the settings and the state onto themselves.
    if (this == &other) return *this;
    // Moving from other twice is sound because each base assignment takes only its own part: the
    // settings first, then the state, which is still intact.
    KORVASettings::operator=(std::move(other));
    KORVAState::operator=(std::move(other));
    // The wrapper keeps a pointer to its model, so it is built anew around this object; a wrapper
    // taken from other would send its predictions there.
    ale_wrapper = KorvaRegressorWrapper(this);
    return *this;
}

// Lists the settings as they are now, not as the caller wrote them: the lower-cased texts and the
// settled truncGlobal and psi appear, and so do later assignments. This list is separate from the
// one in settings_from, so a new setting must be added to both.
std::string KORVARegressor::repr() const {
    const std::pair<const char*, Value> items[] = {
        {"min_samples_split", min_samples_split},
        {"max_depth", optional_value(max_depth)},
        {"stoppingR2", stoppingR2},
        {"model_in_leaves", model_in_leaves},
        {"l1_ratio", l1_ratio},
        {"relax", relax},
        {"min_samples_trunc", min_samples_trunc},
        {"trunc_list", variant_value(trunc_list)},
        {"truncGlobal", truncGlobal},
        {"psi", psi},
        {"scaling", scaling},
        {"NA_method", NA_method},
        {"n_alphas", n_alphas},
        {"n_foldsEN", n_foldsEN},
        {"seEN", seEN},
        {"EN_tol", EN_tol},
        {"MDL_leaves", MDL_leaves},
        {"gamma", variant_value(gamma)},
        {"CV", CV},
        {"n_folds", n_folds},
        {"seDepth", seDepth},
        {"depth_list", depth_list},
        {"TS", TS},
        {"verboseCV", verboseCV},
    };
    std::string text = std::string(class_name()) + "(";
    bool first = true;
    for (const auto& [name, value] : items) {
        // The separator goes before each item except the first, which gives name=value pairs with
        // no trailing comma.
        if (!first) text += ", ";
        first = false;
        text += name;
        text += '=';
        text += value.repr();
    }
    return text + ")";
}

std::ostream& operator<<(std::ostream& os, const KORVARegressor& model) { return os << model.repr(); }

// The argument of the base constructor is evaluated first, so the deprecation warning is raised
// before any part of the model is built.
KORVA::KORVA(const KORVAOptions& options) : KORVARegressor(warn_deprecated(options)) {}

// Goes through the stored pointer, so the model must still exist at the address the wrapper was
// built with.
Eigen::VectorXd KORVARegressor::KorvaRegressorWrapper::predict(const Table& X_df) const {
    return outer_korva_instance->predict2(X_df);
}

// The result has one entry for each column outside the model's catvar, so its positions match the
// columns of X only when catvar is not set.
Eigen::VectorXd KORVARegressor::get_col_stat(const Eigen::MatrixXd& X, std::string_view stat) const {
    return detail::get_col_stat(X, catvar, stat);
}

// The three fill_NAs members pass the same fitted fields and differ only in the input they take.
// Whether training had missing values is read from df_NAs being set, not from its content.
Eigen::MatrixXd KORVARegressor::fill_NAs(const Eigen::MatrixXd& X) const {
    return detail::fill_NAs(X, catvar, non_categ_cols, df_NAs.has_value(), stat_vals);
}

Eigen::VectorXd KORVARegressor::fill_NAs(const Eigen::VectorXd& row) const {
    return detail::fill_NAs(row, catvar, non_categ_cols, df_NAs.has_value(), stat_vals);
}

Eigen::MatrixXd KORVARegressor::fill_NAs(const Table& X) const {
    return detail::fill_NAs(X, catvar, non_categ_cols, df_NAs.has_value(), stat_vals);
}

// Passes the optional training table on unopened, so a model without one gets its error from the
// function called.
EncodedTrainingData KORVARegressor::get_X_encoded(const std::optional<Table>& x_original,
                                                  const std::optional<Table>& x2_original) const {
    return detail::get_X_encoded(df_Leaf_X_train_original_Y_Yhat, catvar, fitted_encoder, x_original, x2_original);
}

// Hands over the scaling text as it stands at this call, so it must be lower-case even when it was
// assigned after construction.
std::optional<Scaler> KORVARegressor::scale_X(const Eigen::MatrixXd& X) const { return detail::scale_X(X, scaling); }

// Works only from the scaler and positions it is given and reads no field of the model, so the
// caller must pass the scaler that the coefficients were fitted with.
Eigen::VectorXd KORVARegressor::unscale_betas(double intercept, const Eigen::VectorXd& coefs, Eigen::Index p,
                                              const std::optional<Scaler>& scaler,
                                              const std::optional<std::vector<int>>& non_constant_ix) const {
    return detail::unscale_betas(intercept, coefs, p, scaler, non_constant_ix);
}

// From here to smart_round_str the members read nothing of the model, so their results depend on
// the arguments alone.
double KORVARegressor::precision_round(double number, int digits) { return detail::precision_round(number, digits); }

std::vector<std::string> KORVARegressor::get_names(const std::vector<std::string>& names) {
    return detail::get_names(names);
}

std::vector<Eigen::Index> KORVARegressor::non_constant_cols(const Eigen::MatrixXd& X) {
    return detail::non_constant_cols(X);
}

double KORVARegressor::SSE(const Eigen::VectorXd& y, const Eigen::VectorXd& y_hat) { return detail::SSE(y, y_hat); }

std::string KORVARegressor::smart_round_str(const Value& x, const SmartRoundOptions& options) {
    return detail::smart_round_str(x, options);
}

// Operations whose subsystems have not landed yet.
void KORVARegressor::fit(const Table&, const Series&, const FitOptions&) { not_implemented("KORVARegressor.fit"); }
void KORVARegressor::fit(const Eigen::MatrixXd&, const Eigen::VectorXd&, const FitOptions&) {
    not_implemented("KORVARegressor.fit");
}
Eigen::VectorXd KORVARegressor::predict(const Table&, const PredictOptions&) { not_implemented("KORVARegressor.predict"); }
Eigen::VectorXd KORVARegressor::predict(const Eigen::MatrixXd&, const PredictOptions&) {
    not_implemented("KORVARegressor.predict");
}
Eigen::VectorXd KORVARegressor::predict2(const Table&, bool) const { not_implemented("KORVARegressor._predict2"); }
Eigen::VectorXd KORVARegressor::predict2(const Eigen::MatrixXd&, bool) const {
    not_implemented("KORVARegressor._predict2");
}
void KORVARegressor::print_model(const PrintModelOptions&) const { not_implemented("KORVARegressor.print_model"); }
void KORVARegressor::show_leaf_coefficients(const ShowLeafCoefficientsOptions&) const {
    not_implemented("KORVARegressor.show_leaf_coefficients");
}
void KORVARegressor::plot_tree(const PlotTreeOptions&) { not_implemented("KORVARegressor.plot_tree"); }
void KORVARegressor::explain(const Table&, const ExplainOptions&) { not_implemented("KORVARegressor.explain"); }
void KORVARegressor::compare(const Table&, const Table&, const CompareOptions&) {
    not_implemented("KORVARegressor.compare");
}
Table KORVARegressor::importance(const ImportanceOptions&) { not_implemented("KORVARegressor.importance"); }
Table KORVARegressor::varImpMarg(const VarImpMargOptions&) { not_implemented("KORVARegressor.varImpMarg"); }
MDLPruningResult KORVARegressor::MDL_coef_pruning(const MDLPruningInput&) const {
    not_implemented("KORVARegressor.MDL_coef_pruning");
}

}  // namespace korva_free
