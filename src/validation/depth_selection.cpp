/*
 * Runs the requested kind of cross-validation and, in a separate call, copies its outcome into the
 * settings and state. choose_depth takes both as const and lends one FoldWork to whichever loop
 * runs, so the score counts and the scaling switch gathered there can still be read once the loop
 * returns. apply_depth_choice does the writing afterwards and treats an empty optional as nothing
 * to copy.
 */
#include "validation/depth_selection.hpp"

#include <string>

#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "model/option_kinds.hpp"
#include "validation/fold_work.hpp"
#include "validation/progressive_cv.hpp"
#include "validation/standard_cv.hpp"

namespace korva_free::validation {

namespace {

constexpr int kDefaultFolds = 5;

// The choice rules average the fold scores: an infinite one makes its depth's mean infinite and a NaN
// one is left out, so a choice made while some were not finite may rest on little or nothing; the
// caller is told.
void warn_of_non_finite_scores(const FoldWork& work, int depth) {
    // With no score counted both counters are 0, so this exit also keeps the 0 == 0 case from
    // claiming that no score was finite.
    if (work.non_finite_scores() == 0) return;
    const std::string why =
        " (a prediction was NaN, or a test fold of one row has no spread to score against); ";
    const std::string d = std::to_string(depth);
    warn(WarningCategory::Runtime,
         work.non_finite_scores() == work.scores()
             ? "No fold score of the depth selection is a finite number" + why + "depth " + d +
                   " was taken without a score."
             : std::to_string(work.non_finite_scores()) + " of the " + std::to_string(work.scores()) +
                   " fold scores of the depth selection are not finite numbers" + why + "depth " + d +
                   " was chosen regardless.",
         "KORVARegressor::fit");
}

template <class T>
void assign_if_set(std::optional<T>& target, const std::optional<T>& value) {
    if (value) target = *value;
}

}  // namespace

DepthChoice choose_depth(const KORVASettings& settings, const KORVAState& state, const Eigen::MatrixXd& dataset,
                         const tree::SortedIndex& sorted_rows, const std::vector<double>& trunc_list,
                         std::ostream& out) {
    const model::DepthSearch search = model::depth_search_of(settings.CV);
    // Both refusals come before any fold is fitted, and the second also guards the value() call on
    // the depth list below.
    if (search == model::DepthSearch::none) throw ValueError(std::string(model::kDepthSearchError));
    if (settings.depth_list.is_auto()) throw ValueError("choose_depth: the depth list has not been settled");
    // Lives until the function returns and so spans every fold. Its list names the convergence
    // category alone, not the Runtime one used by the warning further down.
    const SilenceWarnings quiet({WarningCategory::Convergence});
    FoldWork work(settings, state, dataset, sorted_rows, trunc_list, out);
    const std::vector<int>& depth_list = settings.depth_list.value();
    DepthChoice choice;
    switch (search) {
        case model::DepthSearch::progressive: choice = progressive_cv(work, depth_list, settings.seDepth); break;
        case model::DepthSearch::standard:
            choice = standard_cv(work, settings.n_folds.is_auto() ? kDefaultFolds : settings.n_folds.value(),
                                 depth_list, settings.seDepth);
            break;
        case model::DepthSearch::none: break;  // refused above
    }
    // Pruning records the switch in the work, so it is carried into the result here, after the
    // loop's result has been assigned to `choice`; set earlier, that assignment would overwrite
    // it.
    if (work.scaling_switched()) choice.scaling = "none";
    warn_of_non_finite_scores(work, choice.depth);
    return choice;
}

void apply_depth_choice(const DepthChoice& choice, KORVASettings& settings, KORVAState& state) {
    // Written unconditionally, unlike the options below: a choice of 0 also replaces whatever
    // max_depth held.
    settings.max_depth = choice.depth;
    if (choice.truncGlobal) settings.truncGlobal = *choice.truncGlobal;
    if (choice.psi) settings.psi = *choice.psi;
    if (choice.scaling) settings.scaling = *choice.scaling;

    // Just the average goes into the state; the per-fold values and the sample-size text stay in
    // the choice.
    if (choice.R2) state.R2_CV_Avg = choice.R2->R2_CV_Avg;
    assign_if_set(state.CV_tot_minutes, choice.CV_tot_minutes);
    assign_if_set(state.n_root_cv_avg, choice.n_root_cv_avg);
    assign_if_set(state.n_in_folds, choice.n_in_folds);
    assign_if_set(state.regCV_R2_results, choice.regCV_R2_results);
    assign_if_set(state.CV_mean_scores, choice.CV_mean_scores);
    assign_if_set(state.CV_SE_mean_scores, choice.CV_SE_mean_scores);
    assign_if_set(state.ProCV_R2_results, choice.ProCV_R2_results);
    assign_if_set(state.ProCV_R2_results_GT, choice.ProCV_R2_results_GT);
    assign_if_set(state.ProCV_R2_results_both, choice.ProCV_R2_results_both);
    assign_if_set(state.ProCV_R2_results_psi01, choice.ProCV_R2_results_psi01);
    assign_if_set(state.ProCV_R2_Final_results_byFold, choice.ProCV_R2_Final_results_byFold);
    assign_if_set(state.depth_list_tested, choice.depth_list_tested);
}

}  // namespace korva_free::validation
