#pragma once
// A full tree of random splits (all three split types) with random sparse linear leaves, each with
// its own scaler (and the slopes for unscaled predictors), bounds and F-test p-value: a tree shaped
// as growth leaves it, built without growing one, for checking and timing prediction.
#include <Eigen/Core>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "korva_free/node.hpp"
#include "support/lcg.hpp"

namespace korva_test {

class RandomTree {
public:
    RandomTree(Eigen::Index p, std::uint32_t seed) : p_(p), rng_(seed) {}

    // Node ids are pre-order from `first_id`.
    std::unique_ptr<korva_free::Node> build(int depth, int first_id = 1) {
        int next_id = first_id;
        return grow(depth, next_id);
    }

private:
    std::unique_ptr<korva_free::Node> grow(int depth, int& next_id) {
        auto node = std::make_unique<korva_free::Node>();
        node->node_id = next_id++;
        if (depth == 0) {
            fill_leaf(*node);
            return node;
        }
        const int split_type = 1 + static_cast<int>(rng_.next() % 3);
        node->split_type = split_type;
        node->feature_index = static_cast<int>(rng_.next() % static_cast<std::uint32_t>(p_));
        node->threshold = split_type == 1 ? korva_free::kMissingSplitThreshold : 0.8 * rng_.uniform();
        node->left = grow(depth - 1, next_id);
        node->right = grow(depth - 1, next_id);
        return node;
    }

    void fill_leaf(korva_free::Node& node) {
        std::vector<int> columns;
        for (Eigen::Index j = 0; j < p_; ++j)
            if (rng_.uniform() < 0.4) columns.push_back(static_cast<int>(j));
        if (columns.empty()) columns.push_back(static_cast<int>(rng_.next() % static_cast<std::uint32_t>(p_)));
        Eigen::VectorXd betas(static_cast<Eigen::Index>(columns.size()) + 1);
        for (Eigen::Index k = 0; k < betas.size(); ++k) betas[k] = 3.0 * rng_.uniform();
        korva_free::Scaler scaler{
            .kind = korva_free::ScalerKind::robust, .center = Eigen::VectorXd(p_), .scale = Eigen::VectorXd(p_)};
        for (Eigen::Index j = 0; j < p_; ++j) {
            scaler.center[j] = 0.2 * rng_.uniform();
            scaler.scale[j] = 0.5 + std::abs(rng_.uniform());
        }
        const double ybar = rng_.uniform();
        node.betas = betas;
        node.p_true = static_cast<int>(columns.size());
        node.Fpval = 0.25 * (rng_.uniform() + 1.0);  // in [0, 0.5): some leaves blend at psi 0.1
        node.ybar = ybar;
        node.yLB = ybar - 3.0;
        node.yUB = ybar + 3.0;
        node.scaler = scaler;
        node.nc_ix = columns;
        node.betas_orig = unscaled(betas, scaler, columns);
    }

    // The same model for unscaled predictors: slope_k / scale, intercept less each slope × centre.
    static Eigen::VectorXd unscaled(const Eigen::VectorXd& betas, const korva_free::Scaler& scaler,
                                    const std::vector<int>& columns) {
        Eigen::VectorXd out(betas.size());
        out(0) = betas(0);
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const auto at = static_cast<Eigen::Index>(k) + 1;
            out(at) = betas(at) / scaler.scale[columns[k]];
            out(0) -= out(at) * scaler.center[columns[k]];
        }
        return out;
    }

    Eigen::Index p_;
    Lcg rng_;
};

// Rows uniform in [-1, 1), about `missing_share` of the cells missing.
inline Eigen::MatrixXd random_rows(Eigen::Index n, Eigen::Index p, std::uint32_t seed, double missing_share = 0.0) {
    Lcg rng(seed);
    Eigen::MatrixXd X(n, p);
    for (Eigen::Index j = 0; j < p; ++j)
        for (Eigen::Index i = 0; i < n; ++i) {
            const double v = rng.uniform();
            X(i, j) = (rng.uniform() + 1.0) / 2.0 < missing_share ? std::numeric_limits<double>::quiet_NaN() : v;
        }
    return X;
}

}  // namespace korva_test
