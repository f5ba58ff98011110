/*
 * Walks a grown fold tree to one depth and turns each split node found there into a leaf by
 * overwriting its fitted fields. For such a node the rows are fetched, missing values filled, the
 * target's range and spreads measured and the scaling decided; then either a mean or a linear leaf
 * model is fitted and its result is written back. One object carries the settings, the reference
 * matrix and the unscaled flag through the recursion. The flag starts cleared on each call, so a
 * switch outlives a cut only if the caller takes the returned effects into the settings of the
 * next one.
 */
#include "validation/smaller_tree.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korva_free/errors.hpp"

#include "model/imputation.hpp"
#include "model/scaling.hpp"
#include "model/shared_routines.hpp"
#include "platform/linalg/pairwise_sum.hpp"
#include "tree/fit_statistics.hpp"
#include "tree/leaf_model.hpp"
#include "tree/leaf_recipe.hpp"
#include "tree/truncation.hpp"

namespace korva_free::validation {

namespace {

// Serves twice: as the factor that widens the target range of a constant leaf and as the
// truncation value recorded for it. With targets from 2 to 5, sigma_YL 1 and sigma_YH 2, the
// widened range is 1.9 to 5.2.
constexpr double kConstantLeafTrunc = 0.1;

// The fields a refit writes onto the node.
struct Refit {
    // The intercept comes first and the slopes follow; refit() counts nonzero slopes on that
    // assumption.
    Eigen::VectorXd betas{};
    double SSE = 0;
    double yLB = 0;
    double yUB = 0;
    double t_star = kConstantLeafTrunc;
    bool keepEN = false;
};

// Every filled column constant: the mean within the widened target range (and the training range
// under global truncation).
Refit mean_only(const tree::GrowthSettings& settings, const Eigen::VectorXd& Y, double ybar,
                const tree::LeafSigmas& s) {
    const tree::TruncationContext& c = settings.leaf.truncation;
    double yLB = std::max(s.Ymin - kConstantLeafTrunc * s.sigma_YL, c.y_LB);
    double yUB = std::min(s.Ymax + kConstantLeafTrunc * s.sigma_YH, c.y_UB);
    // Each bound can only tighten here: the lower one takes the larger value and the upper one the
    // smaller, so the order of these steps does not matter.
    if (c.truncGlobal) {
        yLB = std::max(yLB, settings.Ymin_root);
        yUB = std::min(yUB, settings.Ymax_root);
    }
    // A single coefficient keeps the slope count in refit() at zero, which in turn gives a p-value
    // of 1. t_star and keepEN stay at the defaults of Refit.
    return {.betas = Eigen::VectorXd::Constant(1, ybar), .SSE = model::SSE(Y, ybar), .yLB = yLB, .yUB = yUB};
}

Refit linear(const tree::GrowthSettings& settings, const Eigen::MatrixXd& filled, const Eigen::VectorXd& Y,
             const tree::LeafSigmas& sigmas, const std::optional<Scaler>& scaler, const std::vector<int>& nc_ix,
             int depth) {
    // The scaler was built on the full set of filled columns, so it is applied before the constant
    // columns are dropped; nc_ix also numbers those full columns.
    const Eigen::MatrixXd scaled = scaler ? scaler->transform(filled) : filled;
    const Eigen::MatrixXd model_matrix = scaled(Eigen::all, nc_ix);
    const std::vector<double> trunc_list = tree::resolve_trunc_list(settings.trunc_list, settings.leaf.TS);
    tree::LeafFit fit = tree::fit_leaf_model(settings.leaf, trunc_list, model_matrix, Y, sigmas, scaler, nc_ix,
                                             tree::leaf_tolerance(settings.EN_tol, depth));
    return {.betas = std::move(fit.leaf_betas),
            .SSE = fit.leaf_SSE,
            .yLB = fit.leaf_yLB,
            .yUB = fit.leaf_yUB,
            .t_star = fit.t_star,
            .keepEN = fit.keepEN};
}

// F test of the refitted slopes; 1 without a slope, without residual degrees of freedom or with an
// exact fit.
double refit_Fpval(Eigen::Index n, int p_true, double SST, double SSE) {
    // With 20 rows and 3 nonzero slopes this leaves 16 degrees of freedom; with 4 rows it leaves 0
    // and the result is 1. The negated comparisons below also send a NaN error sum to 1.
    const double dfd = static_cast<double>(n - p_true - 1);
    if (p_true == 0 || !(dfd > 0) || !(SSE > 0)) return 1.0;
    return tree::f_test_pvalue(SST - SSE, SSE, p_true, dfd);
}

// The walk of one cut; once a refit has switched to unscaled models, every later refit is unscaled too.
class Cut {
public:
    Cut(const tree::GrowthSettings& settings, const Eigen::MatrixXd& reference)
        : settings_(settings), reference_(reference) {}

    // Recursion ends at a grown leaf or at the target depth, so nodes below a refitted one are not
    // visited. A tree with no split node at that depth is left unchanged.
    void visit(Node& node, int target_depth) {
        if (!node.d) return;
        if (*node.d == target_depth) {
            refit(node);
            return;
        }
        // Left goes before right, which matters once the unscaled switch is thrown: it affects the
        // nodes still to come, not those already refitted.
        for (Node* child : {node.left.get(), node.right.get()})
            if (child != nullptr) visit(*child, target_depth);
    }

    PruningEffects effects() const { return effects_; }

private:
    void refit(Node& node);
    const Eigen::MatrixXd& rows_of(const Node& node, std::optional<Eigen::MatrixXd>& gathered) const;

    // Both are borrowed, so the settings and the matrix must outlive this object.
    const tree::GrowthSettings& settings_;
    const Eigen::MatrixXd& reference_;
    PruningEffects effects_{};
};

// The node's rows: its own copy, or the reference's rows at its positions.
const Eigen::MatrixXd& Cut::rows_of(const Node& node, std::optional<Eigen::MatrixXd>& gathered) const {
    // A node's own rows win over its positions. Otherwise the selected rows are copied into the
    // caller's `gathered`, which must live as long as the returned reference.
    if (node.ds) return *node.ds;
    if (!node.row_indices) throw ValueError("a split node of the fold tree kept neither its rows nor their positions");
    // Checked before the indexing below, because Eigen guards indices only with assertions that
    // release builds usually disable.
    for (const Eigen::Index r : *node.row_indices)
        if (r < 0 || r >= reference_.rows())
            throw ValueError("row position " + std::to_string(r) + " is outside the fold tree's matrix of " +
                             std::to_string(reference_.rows()) + " rows");
    gathered = reference_(*node.row_indices, Eigen::all);
    return *gathered;
}

void Cut::refit(Node& node) {
    const tree::GrowthSettings& settings = settings_;
    std::optional<Eigen::MatrixXd> gathered;
    const Eigen::MatrixXd& ds = rows_of(node, gathered);
    // The last column holds the target and the ones before it the predictors.
    const Eigen::Index n = ds.rows(), p = ds.cols() - 1;
    const Eigen::VectorXd Y = ds.col(p);
    const tree::Imputation& imp = settings.imputation;
    const Eigen::MatrixXd filled =
        model::fill_NAs(Eigen::MatrixXd(ds.leftCols(p)), imp.catvar, imp.non_categ_cols, imp.has_NAs, imp.stat_vals);
    const double ybar = linalg::numpy_mean(Y);
    const tree::LeafSigmas sigmas = tree::get_leaf_sigmas(Y);

    const tree::TruncationContext& context = settings.leaf.truncation;
    // Set before the scaling is chosen, so the node that triggers the switch is itself modelled
    // unscaled.
    if (n >= context.min_samples_trunc && context.TS && context.notStationary) effects_.scaling_none = true;
    const std::optional<ScalerKind> scaling = effects_.scaling_none ? std::nullopt : settings.scaling;

    const std::vector<Eigen::Index> positions = model::non_constant_cols(filled);
    const std::vector<int> nc_ix(positions.begin(), positions.end());
    const std::optional<Scaler> scaler = model::scale_X(filled, scaling);
    const Refit fit = nc_ix.empty() ? mean_only(settings, Y, ybar, sigmas)
                                    : linear(settings, filled, Y, sigmas, scaler, nc_ix, node.d.value_or(0));

    // Counts slopes that are exactly nonzero: coefficients [1.2, 0, 0.7] give 1, since the
    // intercept is left out.
    const int p_true = static_cast<int>((fit.betas.tail(fit.betas.size() - 1).array() != 0.0).count());
    // Fitting and scaling are finished before the first assignment, so an error from them leaves
    // this node as it was, though nodes refitted earlier in the cut stay changed. The depth, rows
    // and children are not touched, so a later, shallower cut can still walk the tree.
    node.ybar = ybar;
    node.betas = fit.betas;
    node.p_true = p_true;
    node.Fpval = refit_Fpval(n, p_true, model::SSE(Y, ybar), fit.SSE);
    node.SSE = fit.SSE;
    node.yLB = fit.yLB;
    node.yUB = fit.yUB;
    node.ymin = sigmas.Ymin;
    node.ymax = sigmas.Ymax;
    node.sigma_yL = sigmas.sigma_YL;
    node.sigma_yH = sigmas.sigma_YH;
    node.trunc_star = fit.t_star;
    node.n = static_cast<int>(n);
    node.nc_ix = nc_ix;
    node.keepEN = fit.keepEN;
    node.scaler = scaler;
}

}  // namespace

PruningEffects make_smaller_tree(const tree::GrowthSettings& settings, Node& tree, int target_depth,
                                 const Eigen::MatrixXd& reference) {
    Cut cut(settings, reference);
    cut.visit(tree, target_depth);
    return cut.effects();
}

}  // namespace korva_free::validation
