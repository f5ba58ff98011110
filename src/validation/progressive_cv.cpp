/*
 * Picks a tree depth by cross-validation with as many folds as candidate depths and, outside
 * time-series mode, the prediction option as well. A single candidate is returned at once, and a
 * first training fold that is too small sends the job to standard_cv. Otherwise progressive_folds
 * fills the error tables while dropping depths, and one of two choosers turns those tables into a
 * DepthChoice. An early stop inside the loop brings its own finished choice and bypasses the
 * choosers.
 */
#include "validation/progressive_cv.hpp"

#include <ostream>

#include "korva_free/errors.hpp"
#include "model/smart_time.hpp"
#include "platform/clock/clock.hpp"
#include "platform/stats/descriptive.hpp"
#include "validation/cv_summary.hpp"
#include "validation/fold_score.hpp"
#include "validation/progressive_loop.hpp"
#include "validation/standard_cv.hpp"

namespace korva_free::validation {

namespace {

// Band width, in standard errors, for non-stationary series; a wider band lets eliminate() drop a
// deeper depth that is merely close to the worst one.
constexpr double kNonStationarySE = 0.5;

// The smallest training fold: the first one of forward-chaining folds, n (k − 1) // k of k-fold.
Eigen::Index first_training_fold(Eigen::Index n, Eigen::Index k, bool TS) {
    // Integer arithmetic still gives the smallest fold when n does not divide evenly: with n = 103
    // and k = 4, time-series mode yields 20 + 3 = 23 rows and shuffled folds yield 309 / 4 = 77.
    return TS ? n / (k + 1) + n % (k + 1) : n * (k - 1) / k;
}

void print_start(const std::vector<int>& depth_list, std::ostream& out) {
    const auto k = static_cast<long long>(depth_list.size());
    // Folds 1 and 2 score k depths each, then one fewer per fold down to 2 in the last. For k = 4
    // that is 4 + 4 + 3 + 2 = 13 models against 16; for k = 2 both counts are 4, so the comparison
    // is left out.
    const auto total_iters = static_cast<long long>(static_cast<double>(k * (k + 3)) / 2.0 - 1.0);
    out << "\n  > Progressive CV started. Less promising depths will be progressively discarded.\n";
    out << "   - Number of folds: " << k << '\n';
    out << "   - Depths to test: " << list_text(depth_list) << '\n';
    out << "   - Total models to fit: " << total_iters;
    if (total_iters < k * k) out << " (instead of " << k * k << " with standard CV)";
    out << '\n';
}

// Time-series mode: the survivor, with its fold R² weighted by the training-fold sizes.
void choose_series_depth(DepthChoice& choice, const ProgressiveFolds& folds, const std::vector<int>& depth_list) {
    const Eigen::MatrixXd& R2 = *choice.ProCV_R2_results;
    // One depth goes after each fold from the second on, so a full run of k folds leaves a single
    // live column.
    const int survivor = folds.alive_ix.front();
    choice.depth = depth_list[static_cast<std::size_t>(survivor)];
    choice.ProCV_R2_Final_results_byFold = R2.col(survivor);
    const std::vector<double> sizes(folds.n_in_folds.begin(), folds.n_in_folds.end());
    choice.R2 = cross_validated_R2(weighted_fold_mean(R2.col(survivor), sizes), R2.col(survivor), choice);
}

// Otherwise: the preferred depth, then the option whose penalised mean R² on it is the largest.
void choose_depth_and_option(DepthChoice& choice, const ProgressiveFolds& folds, const std::vector<int>& depth_list,
                             int verbose, std::ostream& out) {
    ByVariant<Eigen::MatrixXd> R2;
    for (const Variant v : kVariants) R2[at(v)] = R2_table(folds.result[at(v)]);
    choice.ProCV_R2_results_GT = R2[at(Variant::GT)];
    choice.ProCV_R2_results_both = R2[at(Variant::both)];
    choice.ProCV_R2_results_psi01 = R2[at(Variant::psi01)];

    const PreferredDepth preferred = preferred_depth(column_means(R2[at(Variant::basic)]), folds.alive_ix.front());
    out << preferred.switch_line;
    const int winner_ix = preferred.column;
    choice.depth = depth_list[static_cast<std::size_t>(winner_ix)];

    ByVariant<double> avg_R2;
    // preferred_depth can pick column 0 or 1 even after its elimination. Such a column holds NaN
    // in its later rows, so the mean has to skip them.
    for (const Variant v : kVariants) avg_R2[at(v)] = 1.0 - stats::nanmean(folds.result[at(v)].col(winner_ix));
    const OptionChoice option = choose_option(avg_R2);
    if (option.option == Variant::GT || option.option == Variant::both) choice.truncGlobal = true;
    if (option.option == Variant::psi01 || option.option == Variant::both) choice.psi = 0.1;
    if (verbose > 0) out << option.line;
    choice.ProCV_R2_Final_results_byFold = R2[at(option.option)].col(winner_ix);
    choice.R2 = cross_validated_R2(option.R2_winner, *choice.ProCV_R2_Final_results_byFold, choice);
}

}  // namespace

DepthChoice progressive_cv(FoldWork& work, const std::vector<int>& depth_list, const Number& seDepth) {
    const double start_time0 = clock::wall_seconds();
    const KORVASettings& settings = work.settings();
    const int verbose = settings.verboseCV;
    std::ostream& out = work.out();
    if (depth_list.size() == 1) {
        out << "    Only 1 depth considered (" << depth_list[0] << ").\n";
        return DepthChoice{.depth = depth_list[0], .depth_list_tested = depth_list};
    }
    const Eigen::Index n = work.n(), k = static_cast<Eigen::Index>(depth_list.size());
    const int p = work.p();
    if (k > n) throw ValueError("   Length of depth_list (=n_fold) must be ≤ n. May choose standard CV instead.");
    const Eigen::Index train_set_size_1st_fold = first_training_fold(n, k, settings.TS);
    // p slopes and an intercept use up p + 1 rows and leave none to estimate error. With n = 20, k
    // = 4 and p = 14 the first shuffled fold trains on 15 rows, 15 ≤ 15 holds, and standard CV
    // runs with the same k.
    if (train_set_size_1st_fold <= p + 1) {
        out << "   train_set_size_1st_fold (" << train_set_size_1st_fold << ") ≤ p + 1 (" << p + 1 << ").\n";
        out << "   Running standard CV.\n";
        DepthChoice choice = standard_cv(work, static_cast<int>(k), depth_list, seDepth);
        choice.depth_list_tested = depth_list;
        return choice;
    }
    if (verbose > 0) print_start(depth_list, out);

    Number se_in_force = seDepth;
    learn::Folds fold_set;
    if (settings.TS) {
        if (work.state().notStationary.value_or(false)) {
            se_in_force = kNonStationarySE;
            if (kNonStationarySE > seDepth.as_double())
                out << "  seDepth increased from " << seDepth.repr() << " to " << se_in_force.repr()
                    << " for a more parsimonious non-stationary time series CV.\n";
        }
        fold_set = learn::time_series_split(n, static_cast<int>(k));
    } else {
        fold_set = learn::kfold_shuffled(n, static_cast<int>(k), static_cast<std::uint32_t>(work.state().seed));
    }

    ProgressiveFolds folds = progressive_folds(work, fold_set, depth_list, se_in_force, start_time0);
    if (folds.early_stop) {
        // stop_early has already filled in the other results and printed the completion message;
        // the tested depths are added here.
        folds.early_stop->depth_list_tested = depth_list;
        return std::move(*folds.early_stop);
    }

    DepthChoice choice{.depth_list_tested = depth_list};
    // Fold sizes are stored before a chooser runs, since both choosers hand choice to
    // cross_validated_R2; stop_early keeps the same order.
    record_fold_sizes(choice, folds.n_in_folds, settings.TS);
    choice.ProCV_R2_results = R2_table(folds.result[at(Variant::basic)]);
    if (settings.TS) choose_series_depth(choice, folds, depth_list);
    else choose_depth_and_option(choice, folds, depth_list, verbose, out);

    choice.CV_tot_minutes = (clock::wall_seconds() - start_time0) / 60.0;
    if (verbose > 0)
        out << "\n > Progressive CV completed. Time elapsed: "
            << model::get_smart_time(clock::wall_seconds() - start_time0) << "\n\n";
    return choice;
}

}  // namespace korva_free::validation
