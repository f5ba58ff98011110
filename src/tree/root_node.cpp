/*
 * Turns an already fitted root linear model and its training data into a single Node with the
 * fields of a leaf. Sizes are checked before anything is read, because the helpers then index
 * coefficients by column without checks of their own. Coefficients and selected features are
 * reduced to the non-constant columns, and the fit statistics follow from the reduced slopes, the
 * targets and the model's SSE. Nothing is refitted here.
 */
#include "tree/root_node.hpp"

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>

#include "korva_free/errors.hpp"
#include "model/shared_routines.hpp"
#include "platform/stats/descriptive.hpp"
#include "tree/fit_statistics.hpp"
#include "tree/leaf_model.hpp"

namespace korva_free::tree {

namespace {

// Each failed check throws, so a later check can rely on the earlier ones. A matrix with only the
// target column passes with p = 0, while one with no columns gives p = -1 and is rejected.
void check_sizes(const RootModel& model, const Eigen::VectorXd& Y, const Eigen::MatrixXd& dataset,
                 const Eigen::MatrixXd& dataset_noNAs, const Eigen::MatrixXd& X_noNAs_LM_scaled,
                 const std::vector<int>& root_nc_ix) {
    const Eigen::Index n = Y.size(), p = dataset.cols() - 1;
    auto fail = [](const std::string& what) { throw ValueError("generate_rootNode: " + what); };
    if (p < 0 || dataset.rows() != n) fail("the working matrix does not hold the n rows and the target column");
    if (dataset_noNAs.rows() != n || dataset_noNAs.cols() != p + 1)
        fail("the filled matrix differs in shape from the working matrix");
    if (X_noNAs_LM_scaled.rows() != n || X_noNAs_LM_scaled.cols() != p)
        fail("the scaled predictors differ in shape from the working matrix's predictors");
    if (model.betas_LM.size() != p + 1 || model.betas_LM_orig.size() != p + 1)
        fail("the root model needs an intercept and one slope per predictor column");
    if (model.Y_hat_LM.size() != n) fail("the root model needs one fitted value per row");
    // With j < p, the later read of betas[j + 1] stays within the p + 1 coefficients.
    for (int j : root_nc_ix)
        if (j < 0 || j >= p) fail("non-constant column " + std::to_string(j) + " is out of range");
}

// The intercept and the slopes of `columns` (slope j at position j + 1).
Eigen::VectorXd intercept_and_slopes_of(const Eigen::VectorXd& betas, const std::vector<int>& columns) {
    Eigen::VectorXd out(static_cast<Eigen::Index>(columns.size()) + 1);
    out[0] = betas[0];
    // With columns {0, 2}, coefficients (b0, b1, b2, b3) become (b0, b1, b3).
    for (std::size_t k = 0; k < columns.size(); ++k) out[static_cast<Eigen::Index>(k) + 1] = betas[columns[k] + 1];
    return out;
}

// The selected predictor columns as positions among the non-constant ones.
std::vector<int> positions_in(const std::vector<int>& columns, const std::vector<int>& nc_ix) {
    std::vector<int> positions;
    for (int c : columns) {
        const auto it = std::find(nc_ix.begin(), nc_ix.end(), c);
        // A column absent from nc_ix is dropped: with nc_ix {0, 2, 5}, columns {5, 1} give {2}.
        // The result follows the order of `columns`.
        if (it != nc_ix.end()) positions.push_back(static_cast<int>(it - nc_ix.begin()));
    }
    return positions;
}

// 1 without a slope; the F test of the slopes rounded to 4 significant digits; 0 without residual
// degrees of freedom.
double root_Fpval(Eigen::Index n, int p_true, double SSR, double SSE) {
    // Tested before the degrees of freedom, so a single row without slopes gives 1, not 0.
    if (p_true == 0) return 1.0;
    const double dfd = static_cast<double>(n - p_true - 1);
    if (dfd <= 0) return 0.0;
    return model::precision_round(f_test_pvalue(SSR, SSE, p_true, dfd));
}

}  // namespace

std::unique_ptr<Node> root_node(RootModel model, const Eigen::VectorXd& Y, const Eigen::MatrixXd& dataset,
                                const Eigen::MatrixXd& dataset_noNAs, const Eigen::MatrixXd& X_noNAs_LM_scaled,
                                const std::optional<Scaler>& scaler, const std::vector<int>& root_nc_ix,
                                const std::vector<std::string>& colnamesX, double y_LB, double y_UB) {
    check_sizes(model, Y, dataset, dataset_noNAs, X_noNAs_LM_scaled, root_nc_ix);
    const Eigen::Index n = Y.size(), p = dataset.cols() - 1;
    const TopCorFeat top = get_topcorfeat(dataset_noNAs, colnamesX);

    auto node = std::make_unique<Node>();
    node->betas = intercept_and_slopes_of(model.betas_LM, root_nc_ix);
    node->betas_orig = intercept_and_slopes_of(model.betas_LM_orig, root_nc_ix);
    // The tail leaves out the intercept. The comparison is exact, so a tiny non-zero slope still
    // counts.
    const int p_true = static_cast<int>((node->betas->tail(node->betas->size() - 1).array() != 0.0).count());
    node->p_true = p_true;

    const double SST = stats::nanvar(Y, 0) * static_cast<double>(n);
    // Taken as a difference, so it is negative whenever SSE_LM exceeds SST.
    const double SSR = SST - model.SSE_LM;
    node->R2 = node_R2(SSR, SST, 0.0);
    node->Fpval = root_Fpval(n, p_true, SSR, model.SSE_LM);
    node->SSE = model.SSE_LM;
    // Empties the model's vector, so its size has to be checked before this point.
    node->Y_hat = std::move(model.Y_hat_LM);
    node->y_leaf = Y;
    node->ybar = stats::nanmean(Y);
    // The tighter bound wins on each side: root bounds 0 to 10 with caller bounds 2 to 20 give 2
    // to 10.
    node->yLB = std::max(model.YLB_root, y_LB);
    node->yUB = std::min(model.YUB_root, y_UB);
    node->trunc_star = model.trunc;
    node->n = static_cast<int>(n);
    node->row_indices = std::vector<Eigen::Index>(static_cast<std::size_t>(n));
    std::iota(node->row_indices->begin(), node->row_indices->end(), Eigen::Index{0});
    // All p predictors stay here, constant ones included, so slope k belongs to column nc_ix[k],
    // not column k.
    node->X_node = dataset.leftCols(p);
    node->X_node_scaled = X_noNAs_LM_scaled;
    node->scaler = scaler;
    node->nc_ix = root_nc_ix;
    node->topfeat = top.topfeat;
    node->topcor = top.topcor;
    node->keepEN = model.keepEN;
    node->sarvo_feats = positions_in(model.sarvo_feats, root_nc_ix);
    node->node_id = 1;
    return node;
}

}  // namespace korva_free::tree
