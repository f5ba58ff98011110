/*
 * Fills an error table with one row per fold and one column per candidate depth, then reduces it
 * to a chosen depth. Within a fold a single tree is grown and scored at the largest depth, then
 * cut in place to ever smaller depths, so scoring has to run from deep to shallow. Columns are
 * matched to depths by position alone, which is why the depth list must be ascending. The driver
 * then averages the columns, applies the choice rules and computes R² for the winning column.
 */
#include "validation/standard_cv.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <ostream>
#include <string>

#include "model/smart_time.hpp"
#include "platform/clock/clock.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "platform/stats/descriptive.hpp"
#include "tree/walks.hpp"
#include "validation/cv_summary.hpp"
#include "validation/fold_score.hpp"

namespace korva_free::validation {

namespace {

// Replaces the caller's seDepth for a non-stationary series, whether that was larger or smaller;
// the message about an increase is printed only in the latter case.
constexpr double kNonStationarySE = 0.25;
constexpr int kMaxSeriesFolds = 4;

// The depth-0 model's error: its test predictions clipped to its bounds (and the fold's training
// range under global truncation).
double root_model_error(FoldWork& work, const FoldData& fold) {
    const FoldRootModel root = work.fit_root_model(fold);
    const KORVAState& state = work.state();
    // The fold's own bounds are intersected with those of the state: a root lower bound of -1 and
    // a state bound of 0 give 0.
    tree::EffectiveBounds bounds{.LB = std::max(root.YLB_root, state.y_LB), .UB = std::min(root.YUB_root, state.y_UB)};
    if (work.settings().truncGlobal) {
        bounds.LB = std::max(bounds.LB, root.sigmas.Ymin);
        bounds.UB = std::min(bounds.UB, root.sigmas.Ymax);
    }
    Eigen::VectorXd yhat = root.Y_hat;
    tree::clip_in_place(yhat, bounds);
    return work.score(fold.y_test, yhat);
}

// The smaller depths of a fold, deepest first: the list without one 0 (when it is the minimum) and
// without one occurrence of its maximum.
std::vector<int> smaller_depths(std::vector<int> depths) {
    // Works on its own copy: {0, 2, 4, 6} becomes {4, 2} and {3, 5} becomes {3}. The list needs at
    // least one entry besides a 0, since the second erase must find an element.
    const int mindepth = *std::min_element(depths.begin(), depths.end());
    if (mindepth == 0) depths.erase(std::find(depths.begin(), depths.end(), 0));
    depths.erase(std::max_element(depths.begin(), depths.end()));
    std::sort(depths.rbegin(), depths.rend());
    return depths;
}

// For depths {0, 2, 4, 6} the columns are filled in the order 0 (root model), 3 (depth 6), 2
// (depth 4) and 1 (depth 2).
void score_fold(FoldWork& work, const FoldData& fold, const std::vector<int>& depth_list, Eigen::Index i,
                Eigen::MatrixXd& result) {
    const int verbose = work.verbose();
    const int fold_number = static_cast<int>(i) + 1;
    const Eigen::Index last = result.cols() - 1;
    const int mindepth = *std::min_element(depth_list.begin(), depth_list.end());
    const int maxdepth = *std::max_element(depth_list.begin(), depth_list.end());
    // True for the first depth line of the fold; the depth-0 line uses it up when there is one.
    bool insert_enter_b4_maxdepth = true;
    if (mindepth == 0) {
        if (verbose > 2) work.out() << depth_line(true, fold_number, 0);
        result(i, 0) = root_model_error(work, fold);
        insert_enter_b4_maxdepth = false;
    }

    if (verbose > 2) work.out() << depth_line(insert_enter_b4_maxdepth, fold_number, maxdepth);
    const double psi = work.settings().psi.as_double();
    const std::unique_ptr<Node> tree = work.grow(fold, maxdepth);
    // Scored before any pruning, because prune() changes this same tree.
    result(i, last) = work.score(fold.y_test, work.predict(*tree, fold, psi));

    // Growth can stop short of maxdepth, so the depth actually reached is measured once, while the
    // tree is still whole.
    const int tree_depth = tree::get_tree_depth(*tree);
    Eigen::Index column = last;
    for (const int depth : smaller_depths(depth_list)) {
        // Steps left in time with the descending depths. When 0 is a candidate the loop ends at
        // column 1 and leaves the root model's score in place.
        --column;
        if (depth < tree_depth) {
            work.prune(*tree, fold, depth);
            result(i, column) = work.score(fold.y_test, work.predict(*tree, fold, psi));
        } else {
            // The tree never got deeper than this candidate, so there is nothing to cut and the
            // full tree's score holds. With a reached depth of 3 and candidates {2, 4, 6}, depth 4
            // copies the score of 6 and depth 2 is pruned.
            result(i, column) = result(i, last);
        }
    }
}

// R² of column c: the mean of its present folds, or in time-series mode their mean weighted by the
// training-fold sizes.
double column_R2(const Eigen::MatrixXd& R2, Eigen::Index c, bool TS, const std::vector<int>& n_in_folds) {
    if (!TS) return stats::nanmean(R2.col(c));
    // Training sizes 50, 100 and 150 give weights 1/6, 1/3 and 1/2. Skipped folds are part of the
    // total, and the weights stay aligned with the rows of the table.
    const double total = std::accumulate(n_in_folds.begin(), n_in_folds.end(), 0.0);
    std::vector<double> CV_fold_weigths;
    for (const int size : n_in_folds) CV_fold_weigths.push_back(size / total);
    return weighted_fold_mean(R2.col(c), CV_fold_weigths);
}

}  // namespace

StandardFolds standard_folds(FoldWork& work, int n_folds, const learn::Folds& fold_set, const std::vector<int>& depth_list) {
    double start_time1 = clock::wall_seconds();
    // Starting from NaN lets a skipped fold count as absent rather than as a perfect error of 0.
    StandardFolds out{.result = nanMatrix(n_folds, static_cast<Eigen::Index>(depth_list.size())), .n_in_folds = {}};
    const int p = work.p();
    Eigen::Index i = 0;
    for (const learn::Fold& split : fold_set) {
        const FoldData fold = work.prepare(split);
        // Recorded before the size check so that entry i always describes row i.
        out.n_in_folds.push_back(fold.n2);
        // An intercept and p slopes need more than p + 1 rows to leave any residual freedom: with
        // 5 predictors, 6 rows are skipped and 7 are used.
        if (fold.n2 <= p + 1) {
            work.out() << "    n (" << fold.n2 << ") ≤ p + 1 (" << p + 1 << ") in this fold: skip\n";
            ++i;
            continue;
        }
        score_fold(work, fold, depth_list, i, out.result);
        print_fold_end(work.verbose(), static_cast<int>(i) + 1, n_folds, clock::wall_seconds() - start_time1,
                       work.out());
        ++i;
        start_time1 = clock::wall_seconds();
    }
    return out;
}

DepthChoice standard_cv(FoldWork& work, int n_folds, const std::vector<int>& depth_list, const Number& seDepth) {
    DepthChoice choice;
    const auto num_depths = static_cast<Eigen::Index>(depth_list.size());
    // Leaving here keeps CV_tot_minutes unset, so expected_minutes() later makes no estimate.
    if (num_depths == 1) {
        choice.depth = depth_list[0];
        return choice;
    }
    const double start_time0 = clock::wall_seconds();
    const KORVASettings& settings = work.settings();
    const bool verbose = settings.verboseCV > 0;
    const bool TS = settings.TS;
    double se_multiplier = seDepth.as_double();
    learn::Folds fold_set;
    if (verbose) work.out() << "  > Standard CV started.\n";
    if (TS) {
        const int old_n_folds = n_folds;
        // Ten requested folds become 4 on 200 rows and 3 on 3 rows.
        n_folds = static_cast<int>(std::min<Eigen::Index>({n_folds, kMaxSeriesFolds, work.n()}));
        if (verbose && n_folds < old_n_folds)
            work.out() << "   - Number of folds: reduced from " << old_n_folds << " to " << n_folds
                       << " for a more robust time series split CV\n";
        else if (verbose)
            work.out() << "   - Number of folds: " << n_folds << '\n';
        if (work.state().notStationary.value_or(false)) se_multiplier = kNonStationarySE;
    } else if (verbose) {
        work.out() << "   - Number of folds: " << n_folds << '\n';
    }
    if (verbose) {
        work.out() << "   - Depths to test: " << list_text(depth_list) << '\n';
        work.out() << "   - Total models to fit: " << num_depths * n_folds << '\n';
        if (TS && se_multiplier > seDepth.as_double())
            work.out() << "  seDepth increased from " << seDepth.repr() << " to " << pyfmt::repr(se_multiplier)
                       << " for a more parsimonious non-stationary time series CV.\n";
    }
    // Must follow the reduction above, so that the split and the table's row count agree.
    fold_set = TS ? learn::time_series_split(work.n(), n_folds)
                  : learn::kfold_shuffled(work.n(), n_folds, static_cast<std::uint32_t>(work.state().seed));

    const StandardFolds folds = standard_folds(work, n_folds, fold_set, depth_list);
    // Taken before the choice of depth, so it covers the folds and their setup; the time estimate
    // divides it by the work done.
    choice.CV_tot_minutes = (clock::wall_seconds() - start_time0) / 60.0;
    if (verbose)
        work.out() << "\n > Standard CV completed. Time elapsed: "
                   << model::get_smart_time(clock::wall_seconds() - start_time0) << "\n\n";
    record_fold_sizes(choice, folds.n_in_folds, TS);

    const Eigen::MatrixXd R2 = R2_table(folds.result);
    const Eigen::VectorXd means = column_means(folds.result);
    // Stored before the early return, so a run in which no fold scored still hands back its
    // tables.
    choice.regCV_R2_results = R2;
    choice.CV_mean_scores = means;
    if (means.array().isNaN().all()) return choice;  // nothing scored: depth 0

    // The shortcut keeps column 0 and leaves CV_SE_mean_scores unwritten.
    Eigen::Index column = 0;
    if (!first_depth_shortcut(means)) {
        const Eigen::VectorXd SE = standard_errors(folds.result);
        choice.CV_SE_mean_scores = SE;
        column = within_se_column(means, SE, se_multiplier);
    }
    choice.depth = depth_list[static_cast<std::size_t>(column)];
    choice.R2 = cross_validated_R2(column_R2(R2, column, TS, folds.n_in_folds), R2.col(column), choice);
    return choice;
}

}  // namespace korva_free::validation
