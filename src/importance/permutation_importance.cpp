/*
 * Measures how much the prediction error grows when one column is shuffled. The caller's matrix is
 * changed in place instead of being copied, and a scope guard puts the column back afterwards. The
 * checks run before the first change.
 */
#include "importance/permutation_importance.hpp"

#include <cmath>
#include <random>
#include <vector>

#include "korva_free/errors.hpp"
#include "model/shared_routines.hpp"
#include "platform/numpy_random/legacy_shuffle.hpp"

namespace korva_free::importance {
namespace {

// The process-wide generator of the shuffle, seeded once from the system's entropy source.
std::mt19937& process_generator() {
    // The generator's state carries over between calls, so repeated calls continue one random
    // sequence and results vary from run to run.
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

// Puts the original column back however the scope is left.
class ColumnRestorer {
public:
    // Keeps references only, so the matrix and the original column must outlive the guard.
    ColumnRestorer(Eigen::MatrixXd& X, Eigen::Index v, const Eigen::VectorXd& original)
        : X_(X), v_(v), original_(original) {}
    ~ColumnRestorer() { X_.col(v_) = original_; }
    ColumnRestorer(const ColumnRestorer&) = delete;
    ColumnRestorer& operator=(const ColumnRestorer&) = delete;

private:
    Eigen::MatrixXd& X_;
    Eigen::Index v_;
    const Eigen::VectorXd& original_;
};

}  // namespace

double get_Perm_raw_imp(const PredictFunction& predict, Eigen::Index v, Eigen::Index n, Eigen::MatrixXd& X_data,
                        const Eigen::VectorXd& X_v_original, const Eigen::VectorXd& y_data, double MSPE) {
    if (v < 0 || v >= X_data.cols()) throw ValueError("column " + std::to_string(v) + " is out of range");
    if (X_v_original.size() != X_data.rows() || y_data.size() != X_data.rows())
        throw ValueError("the original column and the target need one value per row of X_data");
    // Also rejects NaN, which fails the first comparison; MSPE is a divisor below.
    if (!(MSPE > 0.0 && std::isfinite(MSPE))) throw ValueError("MSPE must be a positive finite number");

    std::vector<double> shuffled(X_v_original.data(), X_v_original.data() + X_v_original.size());
    numpy_random::legacy_shuffle(shuffled, process_generator());
    // Set up before the column is overwritten, so that it is restored even when predict throws.
    const ColumnRestorer restore(X_data, v, X_v_original);
    X_data.col(v) = Eigen::Map<const Eigen::VectorXd>(shuffled.data(), X_v_original.size());
    const Eigen::VectorXd y_hat_v = predict(X_data);
    const double MSPE_v = model::SSE(y_data, y_hat_v) / static_cast<double>(n);
    const double r = MSPE_v / MSPE - 1.0;
    // An error rising from 4 to 5 scores 0.25, while a fall to 3 gives -0.25 and is cut to 0. A
    // NaN fails the comparison and is returned as it is.
    return 0.0 > r ? 0.0 : r;
}

}  // namespace korva_free::importance
