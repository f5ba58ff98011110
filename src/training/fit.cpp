#include "training/fit.hpp"

#include <iostream>

#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "training/road_choice.hpp"
#include "training/root_model.hpp"
#include "training/root_preparation.hpp"
#include "training/training_input.hpp"
#include "training/training_plan.hpp"
#include "validation/depth_selection.hpp"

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
    state.R2_CV_Avg.reset();
}

void run(KORVASettings& settings, KORVAState& state, NamedInput input, const FitOptions& options) {
    state.nameY = input.nameY;
    const TrainingData data = check_input(std::move(input), options);
    record_entry(state, data, options);
    std::cout << training_notice(data.n, data.p);
    reject_unusable_columns(data, options.check_data);

    const TrainingPlan plan = settle_training_plan(settings, state, data);
    // The leaf solvers' convergence notices are not shown during training.
    const SilenceWarnings quiet({WarningCategory::Convergence});
    const RootData root = prepare_root_data(settings, state, data, plan);

    const Road road = choose_road(data.n, data.p, settings.max_depth, settings.min_samples_split, plan.n_folds);
    std::cout << road_notice(road, settings, data.n);
    switch (road) {
        case Road::inline_root:
            settings.max_depth = 0;
            store_depth0_model(state, fit_inline_root_model(settings, state, data, root, plan), data, root, plan);
            break;
        case Road::requested_depth0:
        case Road::no_split:
            settings.max_depth = 0;
            store_depth0_model(state, fit_root_model(settings, state, data, root, plan), data, root, plan);
            break;
        case Road::cross_validation: {
            const validation::DepthChoice choice = validation::choose_depth(settings, state, root.dataset, plan.trunc_list);
            settings.max_depth = choice.depth;
            if (choice.depth == 0) {
                std::cout << depth0_after_cross_validation_notice(settings);
                store_depth0_model(state, fit_root_model(settings, state, data, root, plan), data, root, plan);
            } else {
                throw NotImplementedError("growing the final tree is not implemented yet");
            }
            break;
        }
        case Road::final_tree:
            throw NotImplementedError("growing the final tree is not implemented yet");
    }
}

FitOutcome train(const KORVASettings& settings, KORVAState&& previous, NamedInput input, const FitOptions& options) {
    FitOutcome out{settings, clear_earlier_fit(std::move(previous)), nullptr};
    try {
        run(out.settings, out.state, std::move(input), options);
    } catch (...) {
        out.error = std::current_exception();
    }
    return out;
}

}  // namespace

FitOutcome fit(const KORVASettings& settings, KORVAState&& previous, const Table& X, const Series& Y,
               const FitOptions& options) {
    std::cout << banner(previous.version);
    return train(settings, std::move(previous), named_input(X, Y), options);
}

FitOutcome fit(const KORVASettings& settings, KORVAState&& previous, const Eigen::MatrixXd& X,
               const Eigen::VectorXd& Y, const FitOptions& options) {
    std::cout << banner(previous.version);
    return train(settings, std::move(previous), named_input(X, Y), options);
}

}  // namespace korva_free::training
