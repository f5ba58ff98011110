#include "training/fit.hpp"

#include <ostream>
#include <utility>

#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "model/smart_time.hpp"
#include "platform/clock/clock.hpp"
#include "prediction/predict.hpp"
#include "training/final_tree.hpp"
#include "training/road_choice.hpp"
#include "training/root_model.hpp"
#include "training/root_preparation.hpp"
#include "training/target_units.hpp"
#include "training/training_input.hpp"
#include "training/training_plan.hpp"
#include "training/training_report.hpp"
#include "tree/sorted_index.hpp"
#include "validation/depth_selection.hpp"
#include "validation/time_estimate.hpp"

namespace korva_free::training {
namespace {

// What an earlier fit left that this one must not inherit: its imputation and encoding, and its
// single root model.
KORVAState clear_earlier_fit(KORVAState&& previous) {
    KORVAState state = std::move(previous);
    state.stat_vals.reset();
    state.fitted_encoder.reset();
    state.df_NAs.reset();
    state.keepEN_root.reset();
    state.betas_LM.reset();
    state.betas_LM_orig.reset();
    state.SSE_LM.reset();
    state.Y_hat_LM.reset();
    state.trunc = KORVAState{}.trunc;
    return state;
}

void record_entry(KORVAState& state, const TrainingData& data, const FitOptions& options) {
    state.catvar = data.catvar;
    state.non_categ_cols = data.non_categ_cols;
    state.p_root = data.p;
    state.n_root = data.n;
    state.row_indices.resize(static_cast<std::size_t>(data.n));
    for (int i = 0; i < data.n; ++i) state.row_indices[static_cast<std::size_t>(i)] = i;
    state.df_NAs.reset();
    state.y_LB = options.y_LB;
    state.y_UB = options.y_UB;
    state.check_data = options.check_data;
    state.R2_CV_Avg.reset();
}

// The closing steps on every road: the total time (measured before the in-sample prediction), the
// in-sample R², the per-node summary, the counts and the training table, then the report.
void close_fit(const KORVASettings& settings, KORVAState& state, const TrainingData& data,
               const std::optional<validation::CrossValidatedR2>& cv_R2, std::ostream& out) {
    const std::string duration = model::get_smart_time(clock::wall_seconds() - data.start_time_Total);
    const prediction::Predictions fitted = prediction::predict(settings, state, data.X, out);
    if (fitted.OOD_prob_vector) state.OOD_prob_vector = *fitted.OOD_prob_vector;
    state.modelR2 = in_sample_R2(data.Y, prediction::as_vector(fitted));
    record_fitted_tree(state, data);
    out << training_report(settings, *state.modelR2, state.n_root, cv_R2, duration);
}

// Takes the first road that applies and fits its model: a single root linear model or a tree. Returns
// what cross-validation reports, when it ran.
std::optional<validation::CrossValidatedR2> fit_model(KORVASettings& settings, KORVAState& state,
                                                      const TrainingData& data, const TrainingPlan& plan,
                                                      const RootData& root, std::ostream& out) {
    const Road road = choose_road(data.n, data.p, settings.max_depth, settings.min_samples_split, plan.n_folds);
    out << road_notice(road, settings, data.n);
    std::optional<validation::CrossValidatedR2> cv_R2;
    switch (road) {
        case Road::inline_root:
            settings.max_depth = 0;
            store_depth0_model(state, fit_inline_root_model(settings, state, data, root, plan, out), data, root, plan);
            break;
        case Road::requested_depth0:
        case Road::no_split:
            settings.max_depth = 0;
            store_depth0_model(state, fit_root_model(settings, state, data, root, plan), data, root, plan);
            break;
        case Road::cross_validation: {
            // One sort of the working matrix serves every fold and then the final tree.
            tree::SortedIndex sorted_ix_dict = tree::sorted_index(root.dataset);
            validation::DepthChoice choice =
                validation::choose_depth(settings, state, root.dataset, sorted_ix_dict, plan.trunc_list, out);
            validation::apply_depth_choice(choice, settings, state);
            out << validation::depth_choice_report(settings, state, choice);
            cv_R2 = std::move(choice.R2);
            if (choice.depth == 0) {
                out << depth0_after_cross_validation_notice(settings);
                store_depth0_model(state, fit_root_model(settings, state, data, root, plan), data, root, plan);
            } else {
                state.root = grow_final_tree(settings, state, root.dataset, std::move(sorted_ix_dict), out);
            }
            break;
        }
        case Road::final_tree: {
            const bool default_depth = !settings.max_depth.has_value();
            if (default_depth) settings.max_depth = 2;
            out << final_tree_notice(settings, default_depth);
            state.root = grow_final_tree(settings, state, root.dataset, tree::sorted_index(root.dataset), out);
            break;
        }
    }
    return cv_R2;
}

// From the plan to the fitted model, in the fit's units (the caller's unless the target's spread is far
// from 1); the state is back in the caller's units when it returns or throws.
std::optional<validation::CrossValidatedR2> plan_and_fit(KORVASettings& settings, KORVAState& state,
                                                         const TrainingData& data, std::ostream& out) {
    FitUnits units(data, state);
    const TrainingPlan plan = settle_training_plan(settings, state, units.data(), out);
    units.planned();
    // The leaf solvers' convergence notices are not shown during training.
    const SilenceWarnings quiet({WarningCategory::Convergence});
    const RootData root = prepare_root_data(settings, state, units.data(), plan, out);
    return fit_model(settings, state, units.data(), plan, root, out);
}

void run(KORVASettings& settings, KORVAState& state, NamedInput input, const FitOptions& options,
         std::ostream& out) {
    state.nameY = input.nameY;
    const TrainingData data = check_input(std::move(input), options, out);
    record_entry(state, data, options);
    out << training_notice(data.n, data.p);
    reject_unusable_columns(data, options.check_data);
    warn_if_bounds_exclude_targets(data.Y, options.y_LB, options.y_UB);

    const auto cv_R2 = plan_and_fit(settings, state, data, out);
    close_fit(settings, state, data, cv_R2, out);
}

FitOutcome train(const KORVASettings& settings, KORVAState&& previous, NamedInput input, const FitOptions& options,
                 std::ostream& out) {
    FitOutcome fitted{settings, clear_earlier_fit(std::move(previous)), nullptr};
    try {
        run(fitted.settings, fitted.state, std::move(input), options, out);
    } catch (...) {
        fitted.error = std::current_exception();
    }
    return fitted;
}

}  // namespace

FitOutcome fit(const KORVASettings& settings, KORVAState&& previous, const Table& X, const Series& Y,
               const FitOptions& options, std::ostream& out) {
    out << banner(previous.version);
    return train(settings, std::move(previous), named_input(X, Y), options, out);
}

FitOutcome fit(const KORVASettings& settings, KORVAState&& previous, const Eigen::MatrixXd& X,
               const Eigen::VectorXd& Y, const FitOptions& options, std::ostream& out) {
    out << banner(previous.version);
    return train(settings, std::move(previous), named_input(X, Y), options, out);
}

}  // namespace korva_free::training
