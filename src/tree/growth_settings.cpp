/*
 * Copies options and fitted root statistics into plain value structs. growth_settings is the
 * outermost step: it calls leaf_model_settings, which embeds the result of truncation_context, and
 * imputation. The truncation list is copied unresolved, and resolve_trunc_list later turns it into
 * numbers.
 */
#include "tree/growth_settings.hpp"

#include <type_traits>
#include <variant>

namespace korva_free::tree {

namespace {

// Callers pass an infinite fallback, so a root statistic that is not set becomes a bound that
// restricts nothing.
double value_or(const std::optional<double>& v, double fallback) { return v ? *v : fallback; }

}  // namespace

TruncationContext truncation_context(const KORVASettings& settings, const KORVAState& state) {
    // notStationary needs both the TS option and a state flag that is set and true; without TS the
    // state's flag has no effect.
    return {.min_samples_trunc = settings.min_samples_trunc,
            .TS = settings.TS,
            .notStationary = settings.TS && state.notStationary.value_or(false),
            .truncGlobal = settings.truncGlobal,
            .YLB_root0 = value_or(state.YLB_root0, -kInf),
            .YUB_root0 = value_or(state.YUB_root0, kInf),
            .y_LB = state.y_LB,
            .y_UB = state.y_UB};
}

LeafModelSettings leaf_model_settings(const KORVASettings& settings, const KORVAState& state) {
    return {.model_in_leaves = model::leaf_estimator_of(settings.model_in_leaves),
            .l1_ratio = settings.l1_ratio,
            .relax = settings.relax,
            .n_alphas = settings.n_alphas,
            .n_foldsEN = settings.n_foldsEN,
            .seEN = settings.seEN,
            .gamma = settings.gamma,
            .TS = settings.TS,
            .truncation = truncation_context(settings, state)};
}

Imputation imputation(const KORVAState& state) {
    // has_NAs records only whether df_NAs is set, not what it holds.
    return {.catvar = state.catvar,
            .non_categ_cols = state.non_categ_cols,
            .has_NAs = state.df_NAs.has_value(),
            .stat_vals = state.stat_vals};
}

GrowthSettings growth_settings(const KORVASettings& settings, const KORVAState& state) {
    // An unset max_depth becomes 2 here, and unset column names become an empty list, so growth
    // has no optional to test for either.
    return {.min_samples_split = settings.min_samples_split,
            .max_depth = settings.max_depth.value_or(2),
            .stoppingR2 = settings.stoppingR2,
            .trunc_list = settings.trunc_list,
            .MDL_leaves = settings.MDL_leaves,
            .EN_tol = settings.EN_tol,
            .scaling = model::scaling_of(settings.scaling),
            .verboseCV = settings.verboseCV,
            .Ymin_root = value_or(state.Ymin_root, -kInf),
            .Ymax_root = value_or(state.Ymax_root, kInf),
            .colnamesX = state.colnamesX.value_or(std::vector<std::string>{}),
            .leaf = leaf_model_settings(settings, state),
            .imputation = imputation(state)};
}

std::vector<double> default_trunc_list(bool TS) {
    // Only the first candidate depends on TS; the twelve negative ones are the same in both modes.
    return {TS ? 100.0 : 3.0, -0.01, -0.02, -0.04, -0.07, -0.11, -0.16, -0.22, -0.29, -0.37, -0.5, -1.0, -2.0};
}

std::vector<double> resolve_trunc_list(const TruncList& option, bool TS) {
    return std::visit(
        [TS](const auto& v) -> std::vector<double> {
            using T = std::decay_t<decltype(v)>;
            // v is a const reference, so without the decay no comparison would match and every
            // option would reach the last branch. Any string selects the built-in list, as its
            // text is not examined.
            if constexpr (std::is_same_v<T, std::string>) {
                return default_trunc_list(TS);
            } else if constexpr (std::is_same_v<T, Number>) {
                return {v.as_double()};
            } else {
                // The caller's order and duplicates are kept, and an empty list stays empty rather
                // than falling back to the built-in one.
                std::vector<double> out;
                out.reserve(v.size());
                for (const Number& x : v) out.push_back(x.as_double());
                return out;
            }
        },
        option);
}

}  // namespace korva_free::tree
