#pragma once
// Model-class importance by ghost variables: each predictor is replaced by its ghost, its best
// prediction from the other predictors (least squares through the origin for a numeric predictor,
// the balanced logistic classifier for a categorical one), and scored by how far the model's
// predictions move, relative to the model's own mean squared prediction error.
#include <Eigen/Core>
#include <functional>
#include <optional>
#include <vector>

namespace korva_free::importance {

struct GhostInput {
    const Eigen::MatrixXd& X;          // rows to score, missing values kept
    const Eigen::MatrixXd& X_filled;   // the same rows with their missing values filled
    const Eigen::VectorXd& y;
    const std::optional<std::vector<int>>& catvar;
    bool show_direction = false;
    const std::function<Eigen::VectorXd(const Eigen::MatrixXd&)>& predict;
};

struct GhostImportance {
    Eigen::VectorXd IMP;             // mean((ŷᵥ − ŷ)²) / mean((y − ŷ)²) per predictor
    Eigen::VectorXd rel_importance;  // IMP / ΣIMP (all zeros when every IMP is zero)
    Eigen::VectorXd feature_colors;  // with show_direction: Σ sign(ghost − x)·(ŷᵥ − ŷ) / (moved / n) / moved
};

// The ghost of predictor v is fitted on the filled rows; the model then predicts the rows with the
// observed cells of v replaced by the ghost (missing cells stay missing). One prediction of the rows,
// then one per predictor. A zero prediction error leaves the scores unscaled (a common factor).
GhostImportance ghost_importance(const GhostInput& in);

}  // namespace korva_free::importance
