/*
 * Measures how far predictions move when one used feature at a time is perturbed. Each pass runs
 * in a fixed order: perturb writes into a shared working table, the whole table is predicted, the
 * change is scored against the baseline, and the touched columns are put back. The next feature
 * relies on that last step, since it starts from the same table. Two index spaces meet here: j and
 * k count used features and address Z, corr, sigma and the results, while data.used maps them to
 * columns of the full table.
 */
#include "importance/perturbation_loop.hpp"

#include <cmath>
#include <limits>

#include "importance/importance_scores.hpp"
#include "importance/perturbation_primitives.hpp"
#include "korva_free/errors.hpp"
#include "platform/linalg/numpy_sign.hpp"
#include "platform/linalg/pairwise_sum.hpp"
#include "platform/text/text.hpp"

namespace korva_free::importance {
namespace {

// The sign with a missing value counted as no move.
double nansign(double x) { return std::isnan(x) ? 0.0 : linalg::numpy_sign(x); }

// Writes the perturbed columns of feature j into X_pert and returns the used features it touched.
std::vector<Eigen::Index> perturb(const LoopData& data, const std::optional<Propagation>& propagation, Eigen::Index j,
                                  Eigen::MatrixXd& X_pert) {
    const Eigen::Index col = data.used[static_cast<std::size_t>(j)];
    // A given rotation serves each feature alike; without one the order comes from the column's
    // own ranks, so it differs per feature.
    const std::vector<Eigen::Index> order = data.rotation ? *data.rotation : rank_cyclic_order(data.X_full.col(col));
    X_pert.col(col) = data.X_full.col(col)(order);
    std::vector<Eigen::Index> touched{j};
    if (!propagation) return touched;
    // Row i moves by Z(order[i], j) − Z(i, j), so the shift is in the units of Z, not of the raw
    // column.
    Eigen::VectorXd shift = data.Z.col(j)(order) - data.Z.col(j);
    // A row with a missing value on either side has no defined shift; left as NaN it would make
    // the correlated features missing there too.
    for (double& s : shift)
        if (std::isnan(s)) s = 0.0;
    for (Eigen::Index k = 0; k < data.Z.cols(); ++k) {
        if (k == j) continue;
        const double rho = propagation->corr(j, k);
        // Written as a negated comparison so that a NaN correlation is skipped as well; an
        // infinite tolerance skips every feature.
        if (!(std::abs(rho) > propagation->corr_tol)) continue;
        const Eigen::Index target = data.used[static_cast<std::size_t>(k)];
        // Starts from X_full, not from the working table, so shifts never build up. With rho 0.5,
        // sigma 4 and a shift of 2 the cell rises by 4.
        X_pert.col(target) = data.X_full.col(target) + (rho * propagation->sigma(k)) * shift;
        touched.push_back(k);
    }
    return touched;
}

// Mean over all rows: numpy's pairwise sum, so NaN propagates.
double mean_of(const Eigen::VectorXd& v) { return linalg::numpy_mean(v); }

}  // namespace

ErrorMetric checked_metric(const std::string& metric) {
    const std::string lower = text::lower_case(metric);
    if (lower == "mae") return ErrorMetric::mae;
    if (lower == "mse") return ErrorMetric::mse;
    if (lower == "rmse") return ErrorMetric::rmse;
    throw ValueError("metric must be one of {mae, mse, rmse}");
}

PerturbationRun compute_importances(const LoopData& data, const std::optional<Propagation>& propagation,
                                    ErrorMetric metric, bool return_local) {
    const Eigen::Index n = data.Z.rows(), p = data.Z.cols();
    // With no used features the run simply comes back empty, even for a table without rows.
    if (p > 0 && n == 0) throw ValueError("importance needs at least one row of data");
    auto check_count = [n](const Eigen::VectorXd& y) {
        if (y.size() != n)
            throw ValueError("the prediction function returned " + std::to_string(y.size()) + " values for " +
                             std::to_string(n) + " rows");
    };
    if (p > 0) check_count(data.y_pred_orig);

    PerturbationRun run{.raw_scores = Eigen::VectorXd::Zero(p), .colors = Eigen::VectorXd::Zero(p),
                        .directions = Eigen::VectorXd::Zero(p), .local = std::nullopt};
    if (return_local) run.local = Eigen::MatrixXd::Zero(n, p);
    Eigen::MatrixXd X_pert = data.X_full;  // touched columns are restored after each feature
    Eigen::VectorXd instance_scores(n), diff_x(n);
    for (Eigen::Index j = 0; j < p; ++j) {
        const std::vector<Eigen::Index> touched = perturb(data, propagation, j, X_pert);
        const Eigen::VectorXd y_pred = data.predict(X_pert);
        // Has to precede the subtraction, which needs vectors of equal length.
        check_count(y_pred);
        const Eigen::VectorXd diff_y = y_pred - data.y_pred_orig;
        const Eigen::Index col = data.used[static_cast<std::size_t>(j)];
        // The feature's own move in raw units; the moves of correlated features do not enter the
        // colour or the local signs.
        diff_x = X_pert.col(col) - data.X_full.col(col);

        run.colors(j) = signed_mean_change(n, [&diff_x](Eigen::Index i) { return nansign(diff_x(i)); }, diff_y);
        run.directions(j) = linalg::numpy_sign(run.colors(j));

        switch (metric) {
            case ErrorMetric::mae: instance_scores = diff_y.cwiseAbs(); break;
            case ErrorMetric::mse:
            // Both squared metrics share the per-row squares; the root is taken only of their
            // mean, so local values under rmse stay squared.
            case ErrorMetric::rmse: instance_scores = diff_y.cwiseAbs2(); break;
        }
        // Positive where feature and prediction moved the same way: under mse, moves of 2 and −3
        // give 9 · (−1) = −9. Unlike in the colour, a missing feature move leaves NaN here.
        if (run.local)
            for (Eigen::Index i = 0; i < n; ++i) (*run.local)(i, j) = instance_scores(i) * linalg::numpy_sign(diff_x(i) * diff_y(i));
        const double mean = mean_of(instance_scores);
        // Prediction changes of 3 and −4 score 3.5 as mae, 12.5 as mse and about 3.54 as rmse.
        run.raw_scores(j) = metric == ErrorMetric::rmse ? std::sqrt(mean) : mean;

        for (Eigen::Index k : touched) {
            const Eigen::Index c = data.used[static_cast<std::size_t>(k)];
            X_pert.col(c) = data.X_full.col(c);
        }
    }
    return run;
}

}  // namespace korva_free::importance
