#pragma once
// First-order accumulated local effects (Apley and Zhu) of one feature on a prediction function: the
// average change of the prediction as the feature moves across small intervals of its own
// distribution, with the other features of each row kept, accumulated along the feature and centred
// so that the effects average to zero over the rows. Rows whose feature value is missing take no part.
#include <Eigen/Core>
#include <functional>
#include <vector>

namespace korva_free::ale {

// One prediction per row of the matrix it is given.
using PredictFunction = std::function<Eigen::VectorXd(const Eigen::MatrixXd&)>;

// One row per grid value (continuous) or category (discrete), ascending.
struct Effects {
    std::vector<double> values;
    std::vector<double> eff;           // centred accumulated effect at the value
    std::vector<Eigen::Index> size;    // rows of the interval ending at the value (0 at the first
                                       // grid value), or rows of the category
};

// Grid: the feature's quantiles at k / grid_size, k = 0 … grid_size, by the inverted empirical CDF
// (so each is a value of the column), duplicates dropped. A row in (gₖ, gₖ₊₁] (the first interval
// closed at g₀) contributes f(x with gₖ₊₁) − f(x with gₖ); the interval's effect is the mean of its
// contributions; the effects accumulate from 0 at g₀ and are centred by the row-weighted mean of each
// interval's midpoint value. Both ends of every row are predicted in one call of `predict`.
// ValueError for a feature outside X or a grid size below 1.
Effects continuous_effects(const Eigen::MatrixXd& X, Eigen::Index feature, int grid_size,
                           const PredictFunction& predict);

// Categories: the feature's distinct values ascending. A row of category k contributes
// f(x with cₖ₊₁) − f(x) to category k + 1 and f(x) − f(x with cₖ₋₁) to category k; a category's
// effect is the mean of its contributions; the effects accumulate from 0 at c₀ and are centred by
// the categories' row shares. The rows and both neighbours are predicted in one call.
Effects discrete_effects(const Eigen::MatrixXd& X, Eigen::Index feature, const PredictFunction& predict);

}  // namespace korva_free::ale
