#pragma once
// The cooperative game whose Shapley values explain one row: the worth of a coalition S of features
// is the mean prediction over the background rows with the features of S set to the row's values.
// The empty coalition is worth the base value (the mean prediction over the background) and the full
// one the row's own prediction, so contributions always add up from one to the other.
#include <Eigen/Core>

#include <functional>
#include <vector>

namespace korva_free::shapley {

// Predicts a batch of rows (one row per sample), one value per row.
using PredictFunction = std::function<Eigen::VectorXd(const Eigen::MatrixXd&)>;

// Member k is true when the k-th varying feature takes the row's value.
using Coalition = std::vector<bool>;

// Calls `predict` and checks that it gave one value per row (ValueError otherwise).
Eigen::VectorXd predict_checked(const PredictFunction& predict, const Eigen::MatrixXd& rows);

// numpy's mean of a batch of predictions.
double mean_prediction(const Eigen::VectorXd& predictions);

class CoalitionGame {
public:
    // `predict` must outlive the game (it lives for one explanation).
    // `varying`: the features that coalitions switch, ascending; every other feature takes the row's
    // value in every coalition but the empty one. `base_value` = mean prediction over `background`.
    CoalitionGame(const PredictFunction& predict, const Eigen::MatrixXd& background, double base_value,
                  const Eigen::VectorXd& row, std::vector<Eigen::Index> varying);

    // M, the number of varying features.
    Eigen::Index players() const { return static_cast<Eigen::Index>(varying_.size()); }
    const std::vector<Eigen::Index>& varying() const { return varying_; }
    double empty_worth() const { return base_value_; }
    double full_worth() const { return full_worth_; }

    // The worth of each coalition. The background copies of the coalitions are predicted in batches
    // of whole coalitions, one call per batch, each batch kept below a fixed number of cells.
    Eigen::VectorXd worths(const std::vector<Coalition>& coalitions) const;

private:
    Eigen::VectorXd predict_batch(const std::vector<const Coalition*>& batch) const;

    const PredictFunction& predict_;
    Eigen::MatrixXd base_block_;  // the background with the non-varying features set to the row's values
    Eigen::VectorXd row_;
    std::vector<Eigen::Index> varying_;
    double base_value_;
    double full_worth_;
};

}  // namespace korva_free::shapley
