#pragma once
// The work both cross-validation loops do on one fold: its training and test parts, the depth-0
// linear model, the fold tree grown at the largest live depth, its pruning and its predictions. The
// model is read, never changed: the fold tree belongs to the loop, and the settings the fold trees
// need (their depth, the scaling once a pruning has switched it off) live in a working copy.
#include <Eigen/Core>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/node.hpp"
#include "platform/learn/folds/folds.hpp"
#include "tree/growth_settings.hpp"
#include "tree/sorted_index.hpp"
#include "tree/truncation.hpp"

namespace korva_free::validation {

// One fold's rows. `datasetCV` is the training part with its target last: the fold tree's
// reference matrix.
struct FoldData {
    std::vector<Eigen::Index> train_rows;  // the training part's rows in the model's matrix, in order
    Eigen::VectorXd y_train;
    Eigen::MatrixXd X_test;
    Eigen::VectorXd y_test;
    Eigen::MatrixXd datasetCV;
    int n2 = 0;  // training rows

    // The training predictors: datasetCV without its target.
    auto X_train() const { return datasetCV.leftCols(datasetCV.cols() - 1); }
};

// The depth-0 linear model of a fold, fitted on its training part, and its raw test predictions.
struct FoldRootModel {
    tree::LeafSigmas sigmas{};  // spreads and range of the training targets
    double Ybar_root = 0;       // their mean
    Eigen::VectorXd betas_LM{};  // intercept first, scaled units, over the non-constant columns
    double YLB_root = 0;        // the model's truncation bounds
    double YUB_root = 0;
    Eigen::VectorXd Y_hat{};    // test predictions before any clipping
    int p_true() const { return static_cast<int>((betas_LM.tail(betas_LM.size() - 1).array() != 0.0).count()); }
};

class FoldWork {
public:
    // `dataset`: encoded predictors with missing values, target last, with its sort orders
    // `sorted_rows`; both are read, not copied, and outlive the work. `trunc_list`: the truncation
    // candidates of the depth-0 fits. `out` receives every line the loops and the fold trees print.
    FoldWork(const KORVASettings& settings, const KORVAState& state, const Eigen::MatrixXd& dataset,
             const tree::SortedIndex& sorted_rows, std::vector<double> trunc_list, std::ostream& out);

    const KORVASettings& settings() const { return configured_; }
    const KORVAState& state() const { return state_; }
    Eigen::Index n() const { return dataset_.rows(); }
    int p() const { return static_cast<int>(dataset_.cols()) - 1; }
    int verbose() const { return configured_.verboseCV; }
    std::ostream& out() const { return out_; }

    FoldData prepare(const learn::Fold& fold) const;
    FoldRootModel fit_root_model(const FoldData& fold) const;
    // The fold tree grown on the training part down to `max_depth`, on the training part's sort orders
    // taken from the whole matrix's.
    std::unique_ptr<Node> grow(const FoldData& fold, int max_depth);
    // Prunes the fold tree that `grow` made of `fold` in place to `depth`.
    void prune(Node& tree, const FoldData& fold, int depth);
    // The fold tree's test predictions with leaf-mean blending above `psi`, clipped to the caller's bounds.
    Eigen::VectorXd predict(const Node& tree, const FoldData& fold, double psi) const;
    // The caller's bounds, [y_LB, y_UB], applied to `values`.
    void clip_to_caller_bounds(Eigen::VectorXd& values) const;

    // "none" once a pruning modelled a non-stationary series unscaled.
    bool scaling_switched() const { return scaling_switched_; }

    // The error ratio of test predictions (`cv_score`), counted among the scores the loops produced.
    double score(const Eigen::VectorXd& y_test, const Eigen::VectorXd& predictions);
    int scores() const { return scores_; }
    // Scores that are not finite: NaN when a prediction was NaN, inf or NaN for a test fold of one row.
    int non_finite_scores() const { return non_finite_scores_; }

private:
    // Whether the fold tree of `fold` is grown on the whole matrix's rows (see grow).
    bool on_whole_matrix(const FoldData& fold) const;

    const KORVASettings& configured_;
    const KORVAState& state_;
    const Eigen::MatrixXd& dataset_;
    const tree::SortedIndex& sorted_rows_;
    bool orders_fit_ = false;  // `sorted_rows` holds an order of every row for each predictor
    std::vector<double> trunc_list_;
    std::ostream& out_;
    KORVASettings fold_settings_;  // the fold tree's depth and the scaling in force
    tree::GrowthSettings growth_;
    bool scaling_switched_ = false;
    int scores_ = 0;
    int non_finite_scores_ = 0;
};

// A list of depths in bracket notation: [0, 1, 2].
std::string list_text(const std::vector<int>& depths);

// The mean of the training-fold sizes, rounded half to even.
int mean_fold_size(const std::vector<int>& n_in_folds);

// "\n    Fold k, testing depth d" (with or without the leading line break).
std::string depth_line(bool new_line, int fold_number, int depth);

// The closing lines of a fold: its time (verboseCV > 1) and the progress bar (verboseCV > 0).
void print_fold_end(int verbose, int fold_number, int n_folds, double fold_seconds, std::ostream& out);

}  // namespace korva_free::validation
