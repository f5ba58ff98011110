#pragma once
// Shapley values of one row of any batch prediction function, relative to a background of rows:
// contribution j is feature j's share of the gap between the row's prediction and the base value,
// the mean prediction over the background, so that base value + Σ contributions = prediction.
//
// The background is the given rows, or 100 of them drawn with a fixed seed when there are more. A
// feature whose value is close to every background value (numpy's isclose) gets exactly 0; for up to
// 10 of the others every coalition is enumerated, beyond that antithetic permutations are sampled
// within a budget of 500 evaluations. Missing values (NaN) reach the prediction function unchanged.
#include <Eigen/Core>

#include <cstdint>
#include <string>
#include <vector>

#include "korva_free/value.hpp"
#include "platform/shapley/coalition_game.hpp"

namespace korva_free::shapley {

inline constexpr Eigen::Index max_background_rows = 100;  // larger backgrounds are subsampled
inline constexpr std::uint32_t background_seed = 123;     // of the subsample
inline constexpr Eigen::Index max_exact_features = 10;    // varying features enumerated exactly
inline constexpr Eigen::Index max_evaluations = 500;      // coalition evaluations per sampled row
inline constexpr std::uint32_t permutation_seed = 123;    // of the sampled orders, the same for every row

// Whether a row of `n_features` varying features fits the budget: sampling needs 2·M + 1
// evaluations, so from 250 features on no Shapley values are computed.
constexpr bool within_budget(Eigen::Index n_features) { return 2 * n_features + 1 <= max_evaluations; }

// ⌊500 / (2·M + 1)⌋ antithetic permutations for M sampled features (0 beyond the budget).
constexpr int sampled_permutations(Eigen::Index n_features) {
    return static_cast<int>(max_evaluations / (2 * n_features + 1));
}

// The explanation of one row.
struct Explanation {
    Eigen::VectorXd values;                  // one contribution per feature, in column order
    double base_value = 0.0;                 // mean prediction over the background
    Eigen::VectorXd data;                    // the explained row, as handed to the prediction function
    ValueList display_data;                  // the row as shown on chart labels; the row's numbers until replaced
    std::vector<std::string> feature_names;  // one per feature
    bool sampled = false;                    // some values are estimates from sampled orders
};

class Explainer {
public:
    // ValueError when the background has no rows, when the names do not match its columns or when
    // `predict` is empty. Predicts the background once for the base value.
    Explainer(PredictFunction predict, const Eigen::MatrixXd& background, std::vector<std::string> feature_names);

    // ValueError when the row's length differs from the background's columns, or when more than
    // 249 features vary (beyond the budget) — `within_budget` tells beforehand.
    Explanation explain(const Eigen::VectorXd& row) const;

    double base_value() const { return base_value_; }
    const Eigen::MatrixXd& background() const { return background_; }  // the rows in use
    const std::vector<std::string>& feature_names() const { return feature_names_; }

private:
    PredictFunction predict_;
    Eigen::MatrixXd background_;
    std::vector<std::string> feature_names_;
    double base_value_;
};

}  // namespace korva_free::shapley
