/*
 * Runs the folds of progressive cross-validation and collects error ratios for four prediction
 * variants in fold-by-depth tables. For each fold, run() prepares the data, score_fold() fills one
 * table row, and from the second fold on stops_or_eliminates() either ends the run or removes one
 * depth. The tables, the live columns and the fold sizes gather in out_, which is moved to the
 * caller at the end. Columns keep their position in the depth list for the whole run, so removing
 * a depth leaves the other column numbers unchanged.
 */
#include "validation/progressive_loop.hpp"

#include <algorithm>
#include <ostream>

#include "model/shared_routines.hpp"
#include "model/smart_time.hpp"
#include "platform/clock/clock.hpp"
#include "platform/console/progress.hpp"
#include "platform/stats/descriptive.hpp"
#include "tree/fit_statistics.hpp"
#include "tree/walks.hpp"
#include "validation/cv_summary.hpp"
#include "validation/fold_score.hpp"

namespace korva_free::validation {

namespace {

// Serves twice: as the psi passed to predict() for the leaf-mean variants, and as the p-value
// above which the depth-0 model is blended with its mean.
constexpr double kLeafMeanPsi = 0.1;

// The root model's bounds and the training range that the GT and both variants clip to.
struct RootBounds {
    // The YLB_root and YUB_root limits apply to each depth-0 variant that starts from the fitted
    // values, while Ymin_root and Ymax_root narrow just the GT and both variants.
    double YLB_root = 0;
    double YUB_root = 0;
    double Ymin_root = 0;
    double Ymax_root = 0;
};

// Takes the vector by value, so the caller's predictions survive and can feed the next variant.
Eigen::VectorXd clipped(Eigen::VectorXd values, double LB, double UB) {
    tree::clip_in_place(values, tree::EffectiveBounds{.LB = LB, .UB = UB});
    return values;
}

// Leaf-mean averaging of the depth-0 model: its mean alone without a slope, otherwise a blend with
// the mean when its F test on the test rows is weak (p-value above 0.1). The total sum of squares
// uses the fold's training row count.
Eigen::VectorXd depth0_leaf_mean(const Eigen::VectorXd& fit, const FoldRootModel& root, const FoldData& fold,
                                 const KORVAState& state) {
    const int p_true = root.p_true();
    if (p_true == 0) {
        const double clipped_val = std::min(std::max(root.Ybar_root, state.y_LB), state.y_UB);
        return Eigen::VectorXd::Constant(fit.size(), clipped_val);
    }
    const double dfd = static_cast<double>(fold.n2 - p_true - 1);
    // Without residual degrees of freedom there is no F test, and the fit is returned unblended.
    // With 30 training rows and p_true = 3, dfd is 26.
    if (!(dfd > 0)) return fit;
    const double SSE = model::SSE(fold.y_test, fit);
    const double SST = stats::nanvar(fold.y_test, 0) * fold.n2;
    const double Fpval = tree::f_test_pvalue(SST - SSE, SSE, p_true, dfd);
    // Written as a negation so that a NaN p-value also returns the plain fit instead of spreading
    // NaN through the blend.
    if (!(Fpval > kLeafMeanPsi)) return fit;
    // The weaker the evidence for the slopes, the closer the result moves to the mean: with Fpval
    // = 0.4, a mean of 10 and a fitted value of 20, the blend is 4 + 12 = 16.
    Eigen::VectorXd blended = (root.Ybar_root * Fpval + fit.array() * (1.0 - Fpval)).matrix();
    return clipped(std::move(blended), state.y_LB, state.y_UB);
}

// State of one run. It refers to the caller's work, depth list and seDepth without copying them,
// so they must outlive it, and run() moves out_ away, so an instance serves for a single run.
class ProgressiveLoop {
public:
    ProgressiveLoop(FoldWork& work, const std::vector<int>& depth_list, const Number& seDepth, double start_time0)
        : work_(work), depth_list_(depth_list), seDepth_(seDepth), start_time0_(start_time0),
          k_(static_cast<int>(depth_list.size())) {
        for (ByVariant<Eigen::MatrixXd>::size_type v = 0; v < 4; ++v) out_.result[v] = nanMatrix(k_, k_);
        for (int j = 0; j < k_; ++j) {
            out_.depth_list_copy.emplace_back(depth_list[static_cast<std::size_t>(j)]);
            out_.alive_ix.push_back(j);
        }
    }

    ProgressiveFolds run(const learn::Folds& fold_set) {
        double start_time1 = clock::wall_seconds();
        for (const learn::Fold& split : fold_set) {
            const FoldData fold = work_.prepare(split);
            out_.n_in_folds.push_back(fold.n2);
            score_fold(fold);
            // One fold gives no spread between folds to judge by, so the first passes without a
            // decision. An early stop returns before the fold-end message and before i_ advances.
            // The std::move is needed because out_ is a member, which a plain return would copy.
            if (i_ + 1 > 1 && stops_or_eliminates()) return std::move(out_);
            print_fold_end(work_.verbose(), i_ + 1, k_, clock::wall_seconds() - start_time1, work_.out());
            ++i_;
            start_time1 = clock::wall_seconds();
        }
        return std::move(out_);
    }

private:
    void score_fold(const FoldData& fold);
    void depth0_step(const FoldData& fold);
    void score_tree(const Node& tree, const FoldData& fold, Eigen::Index column);
    void copy_cells(Eigen::Index from, Eigen::Index to);
    bool stops_or_eliminates();
    void stop_early(const EarlyStop& stop, const ByVariant<Eigen::VectorXd>& means);

    FoldWork& work_;
    const std::vector<int>& depth_list_;
    const Number& seDepth_;
    double start_time0_;
    int k_;
    int i_ = 0;
    // Kept from fold to fold: each depth-0 fit replaces it, and once set it remains in force for
    // folds in which depth 0 is no longer live.
    std::optional<RootBounds> bounds_;
    ProgressiveFolds out_;
};

// Fills row i_ for the live depths from one grown tree. Relies on an ascending depth list and on
// at least two live depths; the loop meets the second with two or more candidates, as the last
// fold still starts with two.
void ProgressiveLoop::score_fold(const FoldData& fold) {
    const int p = work_.p();
    if (fold.n2 <= p + 1)
        work_.out() << "⚠️ Careful: n (" << fold.n2 << ") ≤ p + 1 (" << p + 1
                    << "), so proCV results in this fold may be unreliable.\n";
    std::vector<int> live;
    for (const std::optional<int>& d : out_.depth_list_copy)
        if (d) live.push_back(*d);
    const int mindepth = *std::min_element(live.begin(), live.end());
    const int maxdepth = *std::max_element(live.begin(), live.end());
    // Live columns stay in ascending order, so the last one belongs to maxdepth.
    const Eigen::Index maxdepth_ix = out_.alive_ix.back();
    const int verbose = work_.verbose();

    bool insert_enter_b4_maxdepth = true;
    // Depth 0 is scored from the root model instead of a pruned tree. It has to come first,
    // because it sets the bounds that score_tree() reads for the deeper depths.
    if (mindepth == 0) {
        insert_enter_b4_maxdepth = false;
        if (verbose > 2) work_.out() << depth_line(true, i_ + 1, 0);
        depth0_step(fold);
    }
    if (verbose > 2) work_.out() << depth_line(insert_enter_b4_maxdepth, i_ + 1, maxdepth);
    const std::unique_ptr<Node> tree = work_.grow(fold, maxdepth);
    if (!bounds_) {
        // No depth-0 model has run yet: the fold's own training range stands in for its bounds.
        const double lo = fold.y_train.minCoeff(), hi = fold.y_train.maxCoeff();
        bounds_ = RootBounds{.YLB_root = lo, .YUB_root = hi, .Ymin_root = lo, .Ymax_root = hi};
    }
    score_tree(*tree, fold, maxdepth_ix);

    // Measured before pruning, since the tree may have stopped growing short of maxdepth and later
    // prunes change it.
    const int tree_depth = tree::get_tree_depth(*tree);
    std::vector<int> smaller = live;
    if (mindepth == 0) smaller.erase(std::find(smaller.begin(), smaller.end(), mindepth));
    smaller.erase(std::find(smaller.begin(), smaller.end(), maxdepth));
    // Deepest first, because pruning alters the tree in place and a branch cut for a smaller depth
    // could not be recovered for a larger one.
    std::sort(smaller.rbegin(), smaller.rend());
    std::size_t counter2 = 0;
    for (const int depth_j : smaller) {
        ++counter2;
        // Walks alive_ix backwards in step with the descending depths. With depths 0, 1, 2, 3 and
        // live columns 0, 1, 3, the first smaller depth is 1, and alive_ix[3 − 1 − 1] gives column
        // 1.
        const Eigen::Index res_ix = out_.alive_ix[out_.alive_ix.size() - 1 - counter2];
        if (verbose > 2) work_.out() << depth_line(false, i_ + 1, depth_j);
        if (depth_j < tree_depth) {
            work_.prune(*tree, fold, depth_j);
            score_tree(*tree, fold, res_ix);
        } else {
            // A limit at or above the grown depth cuts nothing, so the scores equal those of the
            // deepest tree. If depths 1, 3 and 5 are live and the tree reached depth 3, the cells
            // for 3 are copied and the tree is pruned for 1.
            copy_cells(maxdepth_ix, res_ix);
        }
    }
}

// Scores the root model in column 0, which is where an ascending list puts depth 0. The leaf-mean
// step is applied on top of the already clipped basic and GT predictions to get psi01 and both.
void ProgressiveLoop::depth0_step(const FoldData& fold) {
    const FoldRootModel root = work_.fit_root_model(fold);
    const KORVAState& state = work_.state();
    bounds_ = RootBounds{.YLB_root = root.YLB_root,
                         .YUB_root = root.YUB_root,
                         .Ymin_root = root.sigmas.Ymin,
                         .Ymax_root = root.sigmas.Ymax};
    const RootBounds& b = *bounds_;
    const Eigen::VectorXd basic =
        clipped(root.Y_hat, std::max(b.YLB_root, state.y_LB), std::min(b.YUB_root, state.y_UB));
    out_.result[at(Variant::basic)](i_, 0) = work_.score(fold.y_test, basic);
    // The tightest limit wins on each side: with lower limits of −2 from the model, 1 from the
    // training range and 0 from the state, predictions are cut at 1.
    const Eigen::VectorXd GT = clipped(root.Y_hat, std::max({b.YLB_root, b.Ymin_root, state.y_LB}),
                                       std::min({b.YUB_root, b.Ymax_root, state.y_UB}));
    out_.result[at(Variant::GT)](i_, 0) = work_.score(fold.y_test, GT);
    out_.result[at(Variant::both)](i_, 0) = work_.score(fold.y_test, depth0_leaf_mean(GT, root, fold, state));
    out_.result[at(Variant::psi01)](i_, 0) = work_.score(fold.y_test, depth0_leaf_mean(basic, root, fold, state));
}

// Needs bounds_ to be set. Two predictions, one with the configured psi and one with 0.1, yield
// four variants, as GT and both are clipped copies of them.
void ProgressiveLoop::score_tree(const Node& tree, const FoldData& fold, Eigen::Index column) {
    const KORVAState& state = work_.state();
    const RootBounds& b = *bounds_;
    const Eigen::VectorXd basic = work_.predict(tree, fold, work_.settings().psi.as_double());
    out_.result[at(Variant::basic)](i_, column) = work_.score(fold.y_test, basic);
    const Eigen::VectorXd GT = clipped(basic, std::max({b.YLB_root, b.Ymin_root, state.y_LB}),
                                       std::min({b.YUB_root, b.Ymax_root, state.y_UB}));
    out_.result[at(Variant::GT)](i_, column) = work_.score(fold.y_test, GT);
    const Eigen::VectorXd psi01 = work_.predict(tree, fold, kLeafMeanPsi);
    const Eigen::VectorXd both =
        clipped(psi01, std::max(b.YLB_root, b.Ymin_root), std::min(b.YUB_root, b.Ymax_root));
    out_.result[at(Variant::both)](i_, column) = work_.score(fold.y_test, both);
    out_.result[at(Variant::psi01)](i_, column) = work_.score(fold.y_test, psi01);
}

void ProgressiveLoop::copy_cells(Eigen::Index from, Eigen::Index to) {
    for (Eigen::MatrixXd& table : out_.result) table(i_, to) = table(i_, from);
}

bool ProgressiveLoop::stops_or_eliminates() {
    ByVariant<Eigen::VectorXd> means;
    for (const Variant v : kVariants) means[at(v)] = column_means(out_.result[at(v)]);
    // Tested before elimination, so that a depth accurate enough to end the run is not removed in
    // the same step.
    if (const std::optional<EarlyStop> stop = high_accuracy_stop(means)) {
        stop_early(*stop, means);
        return true;
    }
    const Eigen::VectorXd& basic = means[at(Variant::basic)];
    work_.out() << worse_than_constant_warning(basic, depth_list_);
    const Elimination e =
        eliminate(basic, column_spreads(out_.result[at(Variant::basic)]), out_.alive_ix, i_ + 1, seDepth_.as_double());
    if (work_.verbose() > 2) work_.out() << elimination_text(e, depth_list_, i_ + 1, seDepth_);
    // alive_ix and depth_list_copy must change together: score_fold() takes depths from one and
    // their columns from the other, matching them by order.
    out_.alive_ix.erase(std::find(out_.alive_ix.begin(), out_.alive_ix.end(), e.loser_ix));
    out_.depth_list_copy[static_cast<std::size_t>(e.loser_ix)].reset();
    return false;
}

// Builds the complete outcome for the winning variant and column, apart from the list of tested
// depths, which the driver adds. The basic variant leaves truncGlobal and psi at their defaults.
void ProgressiveLoop::stop_early(const EarlyStop& stop, const ByVariant<Eigen::VectorXd>& means) {
    const int verbose = work_.verbose();
    DepthChoice& choice = out_.early_stop.emplace();
    choice.depth = depth_list_[static_cast<std::size_t>(stop.column)];
    switch (stop.variant) {
        case Variant::basic: break;
        case Variant::GT:
            choice.truncGlobal = true;
            if (verbose > 0) work_.out() << "Global truncation enabled based on CV results\n";
            break;
        case Variant::psi01:
            choice.psi = kLeafMeanPsi;
            work_.out() << "Leaf mean averaging enabled based on CV results\n";
            break;
        case Variant::both:
            choice.truncGlobal = true;
            choice.psi = kLeafMeanPsi;
            work_.out() << "Global truncation and leaf mean averaging enabled based on CV results\n";
            break;
    }
    ByVariant<Eigen::MatrixXd> R2;
    for (const Variant v : kVariants) R2[at(v)] = R2_table(out_.result[at(v)]);
    choice.ProCV_R2_results = R2[at(Variant::basic)];
    choice.ProCV_R2_results_GT = R2[at(Variant::GT)];
    choice.ProCV_R2_results_both = R2[at(Variant::both)];
    choice.ProCV_R2_results_psi01 = R2[at(Variant::psi01)];
    choice.CV_tot_minutes = (clock::wall_seconds() - start_time0_) / 60.0;
    const Eigen::VectorXd final_column = R2[at(stop.variant)].col(stop.column);
    choice.ProCV_R2_Final_results_byFold = final_column;
    if (verbose > 0) {
        console::draw_progress(work_.out(), 100.0);
        work_.out() << "\n  > Progressive CV completed. Time elapsed: "
                    << model::get_smart_time(clock::wall_seconds() - start_time0_) << "\n\n";
    }
    record_fold_sizes(choice, out_.n_in_folds, work_.settings().TS);
    // The tables hold error ratios, so a mean of 0.008 becomes an R² of 0.992. The accuracy
    // penalty is not part of this figure.
    const double R2_CV_Avg = 1.0 - means[at(stop.variant)][stop.column];
    choice.R2 = cross_validated_R2(R2_CV_Avg, final_column, choice);
    // The current fold is counted, as run() records its size before scoring. A stop in the last
    // fold saves nothing, hence the shorter message.
    const int run = static_cast<int>(out_.n_in_folds.size());
    if (run < k_)
        work_.out() << "✨ High-accuracy threshold (99%+) met. CV stopped after " << run << " folds (out of " << k_
                    << ").\n";
    else
        work_.out() << "✨ High-accuracy threshold (99%+) met.\n";
}

}  // namespace

ProgressiveFolds progressive_folds(FoldWork& work, const learn::Folds& fold_set, const std::vector<int>& depth_list,
                                   const Number& seDepth, double start_time0) {
    return ProgressiveLoop(work, depth_list, seDepth, start_time0).run(fold_set);
}

}  // namespace korva_free::validation
