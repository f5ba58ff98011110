#include "training/target_units.hpp"

#include <cmath>

#include "model/shared_routines.hpp"

namespace korva_free::training {
namespace {

void rescale(std::optional<double>& value, int e) {
    if (value) *value = std::ldexp(*value, e);
}

void rescale(std::optional<Eigen::VectorXd>& values, int e) {
    if (values)
        for (double& v : *values) v = std::ldexp(v, e);
}

// Every field of a node in target units, and its subtree: coefficients, fitted values, targets, bounds
// and spreads by 2^e, sums of squares by 2^(2e). Ratios (R², p-values, truncation constants) and
// everything in predictor units stay.
void rescale_tree(Node* node, int e) {
    if (node == nullptr) return;
    rescale(node->betas, e);
    rescale(node->betas_orig, e);
    rescale(node->Y_hat, e);
    rescale(node->y_leaf, e);
    for (std::optional<double>* v :
         {&node->ybar, &node->yLB, &node->yUB, &node->ymin, &node->ymax, &node->sigma_yL, &node->sigma_yH})
        rescale(*v, e);
    rescale(node->SSE, 2 * e);
    rescale(node->SSE_red, 2 * e);
    if (node->ds && node->ds->cols() > 0)
        for (double& v : node->ds->col(node->ds->cols() - 1)) v = std::ldexp(v, e);
    rescale_tree(node->left.get(), e);
    rescale_tree(node->right.get(), e);
}

}  // namespace

FitUnits::FitUnits(const TrainingData& data, KORVAState& state)
    : caller_(data),
      state_(state),
      exponent_(model::spread_exponent(data.Y)),
      y_LB_(state.y_LB),
      y_UB_(state.y_UB),
      earlier_root_(state.root.get()) {
    if (exponent_ == 0) return;
    rescaled_ = data;
    for (double& y : rescaled_->Y) y = std::ldexp(y, exponent_);
    state_.y_LB = std::ldexp(y_LB_, exponent_);
    state_.y_UB = std::ldexp(y_UB_, exponent_);
}

FitUnits::~FitUnits() {
    if (exponent_ == 0) return;
    const int back = -exponent_;
    state_.y_LB = y_LB_;
    state_.y_UB = y_UB_;
    if (planned_)
        for (std::optional<double>* v : {&state_.sigma_YL_root, &state_.sigma_YH_root, &state_.Ymin_root,
                                         &state_.Ymax_root, &state_.YLB_root0, &state_.YUB_root0, &state_.YLB_root,
                                         &state_.YUB_root})
            rescale(*v, back);
    // An earlier fit's depth-0 model is cleared before this one starts: what is set, this fit set.
    rescale(state_.betas_LM, back);
    rescale(state_.betas_LM_orig, back);
    rescale(state_.Y_hat_LM, back);
    rescale(state_.SSE_LM, 2 * back);
    if (state_.root.get() != earlier_root_) rescale_tree(state_.root.get(), back);
}

}  // namespace korva_free::training
