#pragma once
// The one perturbation loop behind direct and systemic importance: each used feature's column is
// permuted once (rank-cyclic permutation or half-length rotation), the shift is optionally carried
// over to the correlated features in standardised units, the table is predicted in one call and the
// change of the predictions becomes a raw score, a per-row signed loss and a signed colour.
#include <Eigen/Core>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korva_free::importance {

// Propagation of a feature's shift to the features whose correlation with it exceeds `corr_tol`
// (strictly): feature k moves by ρ·σₖ·(Zⱼ' − Zⱼ) in its own units, a missing shift counting as 0.
struct Propagation {
    const Eigen::MatrixXd& corr;   // used × used, zero diagonal
    double corr_tol;
    const Eigen::VectorXd& sigma;  // spreads of the used columns (the units of Z per feature)
};

struct LoopData {
    const Eigen::MatrixXd& X_full;                         // n × p_orig, never changed
    const std::vector<Eigen::Index>& used;                 // full-table column of each used feature
    const Eigen::MatrixXd& Z;                              // the used columns, raw or standardised
    const Eigen::VectorXd& y_pred_orig;                    // baseline predictions
    const std::optional<std::vector<Eigen::Index>>& rotation;  // none: rank-cyclic permutation
    const std::function<Eigen::VectorXd(const Eigen::MatrixXd&)>& predict;
};

struct PerturbationRun {
    Eigen::VectorXd raw_scores;              // one per used feature
    Eigen::VectorXd colors;                  // signed effect per used feature
    Eigen::VectorXd directions;              // sign of the colours, NaN where a colour is NaN
    std::optional<Eigen::MatrixXd> local;    // n × used, when asked for
};

// The measure of a perturbed prediction's change: mean absolute, mean squared or root mean squared
// (declared ahead in the engine's public header, whose scoring takes it).
enum class ErrorMetric { mae, mse, rmse };

// ValueError for a table without rows; errors of the prediction function propagate. Exactly one
// prediction call per used feature, each on the whole table.
PerturbationRun compute_importances(const LoopData& data, const std::optional<Propagation>& propagation,
                                    ErrorMetric metric, bool return_local);

// The metric its text names in any letter case, or ValueError "metric must be one of {mae, mse, rmse}".
ErrorMetric checked_metric(const std::string& metric);

}  // namespace korva_free::importance
