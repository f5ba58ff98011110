#include "training/fit.hpp"

#include <iostream>

#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "training/root_preparation.hpp"
#include "training/training_input.hpp"
#include "training/training_plan.hpp"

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
    static_cast<void>(root);
    throw NotImplementedError("fit after the root data preparation is not implemented yet");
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
