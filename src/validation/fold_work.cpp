/*
 * Carries out the per-fold steps of depth selection on one shared working state. prepare cuts a
 * fold out of the whole matrix, and its FoldData feeds the depth-0 linear fit as well as the
 * sequence of grow, prune and predict. prune changes the tree in place, so the depths of one tree
 * have to be visited from large to small. A scaling that prune switches off stays off for later
 * folds, since growth_ and fold_settings_ serve every call.
 */
#include "validation/fold_work.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>
#include <ostream>
#include <utility>

#include "model/imputation.hpp"
#include "model/settings.hpp"
#include "model/scaling.hpp"
#include "model/shared_routines.hpp"
#include "model/smart_time.hpp"
#include "platform/console/progress.hpp"
#include "platform/linalg/pairwise_sum.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "prediction/batch_prediction.hpp"
#include "tree/growth.hpp"
#include "tree/leaf_model.hpp"
#include "validation/fold_score.hpp"
#include "validation/smaller_tree.hpp"

namespace korva_free::validation {

namespace {

// The depth-0 fits of cross-validation use this tolerance unless the option fixes one.
constexpr double kRootModelTolerance = 0.0001;

// X is taken by value, so the fill works on a private copy and the fold's own matrices keep their
// missing values. The fill statistics come from the growth settings and are not recomputed per
// fold.
Eigen::MatrixXd filled(const tree::Imputation& imp, Eigen::MatrixXd X) {
    if (X.hasNaN()) model::fill_NAs_in_place(X, imp.catvar, imp.non_categ_cols, imp.has_NAs, imp.stat_vals);
    return X;
}

// The columns `nc_ix` of X, scaled by `scaler` when there is one.
Eigen::MatrixXd model_columns(const Eigen::MatrixXd& X, const std::optional<Scaler>& scaler,
                              const std::vector<Eigen::Index>& nc_ix) {
    // Scaling covers all columns before the selection, because nc_ix holds positions in the
    // unreduced X.
    if (scaler) return scaler->transform(X)(Eigen::all, nc_ix);
    return X(Eigen::all, nc_ix);
}

}  // namespace

FoldWork::FoldWork(const KORVASettings& settings, const KORVAState& state, const Eigen::MatrixXd& dataset,
                   const tree::SortedIndex& sorted_rows, std::vector<double> trunc_list, std::ostream& out)
    : configured_(settings),
      state_(state),
      dataset_(dataset),
      sorted_rows_(sorted_rows),
      trunc_list_(std::move(trunc_list)),
      out_(out),
      fold_settings_(settings),
      growth_(tree::growth_settings(settings, state)) {
    // Requires one order per predictor, each of length n. When that fails, on_whole_matrix is
    // false for every fold and grow takes its second path.
    orders_fit_ = sorted_rows_.size() == static_cast<std::size_t>(p()) &&
                  std::all_of(sorted_rows_.begin(), sorted_rows_.end(), [&](const std::vector<Eigen::Index>& order) {
                      return static_cast<Eigen::Index>(order.size()) == n();
                  });
}

// The parts are taken from the whole matrix directly: the training predictors exist once, as the
// fold tree's reference matrix.
FoldData FoldWork::prepare(const learn::Fold& fold) const {
    const Eigen::Index p = dataset_.cols() - 1;
    FoldData data{.train_rows = fold.first,
                  .y_train = dataset_.col(p)(fold.first),
                  .X_test = dataset_(fold.second, Eigen::seqN(0, p)),
                  .y_test = dataset_.col(p)(fold.second),
                  .datasetCV = dataset_(fold.first, Eigen::all),
                  .n2 = 0};
    data.n2 = static_cast<int>(data.y_train.size());
    return data;
}

FoldRootModel FoldWork::fit_root_model(const FoldData& fold) const {
    FoldRootModel out{.sigmas = tree::get_leaf_sigmas(fold.y_train), .Ybar_root = linalg::numpy_mean(fold.y_train)};
    const Eigen::MatrixXd train = filled(growth_.imputation, fold.X_train());
    const Eigen::MatrixXd test = filled(growth_.imputation, fold.X_test);
    // The non-constant columns and the scaler are determined on the training part and applied
    // unchanged to the test part, so no held-out value shapes the fit and the slopes line up with
    // both column sets.
    const std::vector<Eigen::Index> nc_ix = model::non_constant_cols(train);
    const std::optional<Scaler> scaler = model::scale_X(train, growth_.scaling);
    const Eigen::MatrixXd train_columns = model_columns(train, scaler, nc_ix);
    const Eigen::MatrixXd test_columns = model_columns(test, scaler, nc_ix);
    const double tolerance = model::solver_tolerance(configured_.EN_tol, kRootModelTolerance);
    tree::LeafFitCV fit =
        tree::fit_leaf_model_cv(growth_.leaf, trunc_list_, train_columns, fold.y_train, out.sigmas, tolerance);
    out.betas_LM = std::move(fit.leaf_betas);
    out.YLB_root = fit.leaf_yLB;
    out.YUB_root = fit.leaf_yUB;
    // betas_LM[0] is the intercept, so the slopes are the remaining size − 1 entries, one per kept
    // column. The bounds are returned separately and not applied here.
    out.Y_hat = test_columns * out.betas_LM.tail(out.betas_LM.size() - 1);
    out.Y_hat.array() += out.betas_LM[0];
    return out;
}

// The whole matrix's sort orders, read at a fold's training rows, are the fold's own when those rows
// ascend strictly (as every fold's do): the tree then grows on the whole matrix's rows, without a copy
// of the orders filtered to the fold.
bool FoldWork::on_whole_matrix(const FoldData& fold) const {
    const std::vector<Eigen::Index>& rows = fold.train_rows;
    // Finding no neighbouring pair with a ≥ b proves strict ascent: rows 0, 2, 5 pass, rows 0, 2,
    // 2 do not. Given that order, checking the first and last row bounds all of them.
    return orders_fit_ && static_cast<Eigen::Index>(rows.size()) == fold.datasetCV.rows() &&
           std::adjacent_find(rows.begin(), rows.end(), std::greater_equal<>()) == rows.end() &&
           (rows.empty() || (rows.front() >= 0 && rows.back() < n()));
}

std::unique_ptr<Node> FoldWork::grow(const FoldData& fold, int max_depth) {
    growth_.max_depth = max_depth;
    fold_settings_.max_depth = max_depth;
    if (on_whole_matrix(fold))
        return tree::build_tree(growth_, {.dataset = fold.datasetCV,
                                          .rows = fold.train_rows,
                                          .reference = dataset_,
                                          .sorted = sorted_rows_,
                                          .in_cv = true,
                                          .depth = 0},
                                out_)
            .root;
    // Here the tree lives on the fold's own matrix, so its rows are 0 to n2 − 1 and the sort
    // orders have to refer to those positions: training rows 3, 7, 9 become 0, 1, 2.
    std::vector<Eigen::Index> rows(static_cast<std::size_t>(fold.n2));
    std::iota(rows.begin(), rows.end(), Eigen::Index{0});
    const tree::SortedIndex sorted = tree::sorted_index_of_rows(sorted_rows_, fold.train_rows, fold.datasetCV);
    return tree::build_tree(growth_, {.dataset = fold.datasetCV,
                                      .rows = rows,
                                      .reference = fold.datasetCV,
                                      .sorted = sorted,
                                      .in_cv = true,
                                      .depth = 0},
                            out_)
        .root;
}

void FoldWork::prune(Node& tree, const FoldData& fold, int depth) {
    // Has to be the reference matrix that grow used, since the tree was grown on its row numbers.
    // Both methods ask on_whole_matrix, which answers the same for an unchanged fold.
    const Eigen::MatrixXd& reference = on_whole_matrix(fold) ? dataset_ : fold.datasetCV;
    if (!make_smaller_tree(growth_, tree, depth, reference).scaling_none) return;
    // The switch reaches both working copies, so later fits, trees and predictions agree on
    // running unscaled, while configured_ keeps the option as given.
    scaling_switched_ = true;
    fold_settings_.scaling = "none";
    growth_.scaling = std::nullopt;
}

Eigen::VectorXd FoldWork::predict(const Node& tree, const FoldData& fold, double psi) const {
    // The fold tree is walked whatever depth the model holds: a depth of 0 would select the root model.
    KORVASettings settings = fold_settings_;
    // Changes the local copy alone, so fold_settings_ keeps its depth; an unset depth counts as 0.
    if (settings.max_depth.value_or(0) == 0) settings.max_depth = 1;
    Eigen::VectorXd predictions = prediction::predict_encoded_rows(settings, state_, fold.X_test,
                                                                   prediction::BatchOptions{.root = &tree, .psi = psi});
    clip_to_caller_bounds(predictions);
    return predictions;
}

void FoldWork::clip_to_caller_bounds(Eigen::VectorXd& values) const {
    tree::clip_in_place(values, tree::EffectiveBounds{.LB = state_.y_LB, .UB = state_.y_UB});
}

double FoldWork::score(const Eigen::VectorXd& y_test, const Eigen::VectorXd& predictions) {
    const double ratio = cv_score(y_test, predictions);
    ++scores_;
    // A non-finite ratio is counted, not rejected: the caller receives it unchanged.
    if (!std::isfinite(ratio)) ++non_finite_scores_;
    return ratio;
}

std::string list_text(const std::vector<int>& depths) {
    std::string text = "[";
    for (std::size_t i = 0; i < depths.size(); ++i) text += (i ? ", " : "") + std::to_string(depths[i]);
    return text + "]";
}

int mean_fold_size(const std::vector<int>& n_in_folds) {
    const double sum = std::accumulate(n_in_folds.begin(), n_in_folds.end(), 0.0);
    // Sizes 80 and 81 average 80.5 and give 80, while 81 and 82 average 81.5 and give 82.
    return static_cast<int>(pyfmt::round_half_even(sum / static_cast<double>(n_in_folds.size())));
}

std::string depth_line(bool new_line, int fold_number, int depth) {
    return std::string(new_line ? "\n" : "") + "    Fold " + std::to_string(fold_number) + ", testing depth " +
           std::to_string(depth) + "\n";
}

void print_fold_end(int verbose, int fold_number, int n_folds, double fold_seconds, std::ostream& out) {
    if (verbose > 1)
        out << "    Fold " << fold_number << " finished in " << model::get_smart_time(fold_seconds) << '\n';
    // Fold 2 of 5 draws 40 percent; the bar reaches 100 when fold_number equals n_folds.
    if (verbose > 0)
        console::draw_progress(out, static_cast<double>(fold_number) / static_cast<double>(n_folds) * 100.0);
}

}  // namespace korva_free::validation
