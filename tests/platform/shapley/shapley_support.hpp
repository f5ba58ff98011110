#pragma once
// Test data and prediction functions of the Shapley explainer tests.
#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/shapley/coalition_game.hpp"
#include "support/lcg.hpp"

namespace korva_test::shapley {

// An n × p matrix of uniform values in [-scale, scale).
inline Eigen::MatrixXd uniform_rows(Eigen::Index n, Eigen::Index p, std::uint32_t seed, double scale = 2.0) {
    Lcg rng(seed);
    Eigen::MatrixXd rows(n, p);
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = 0; j < p; ++j) rows(i, j) = scale * rng.uniform();
    return rows;
}

inline std::vector<std::string> names_of(Eigen::Index p) {
    std::vector<std::string> names;
    for (Eigen::Index j = 0; j < p; ++j) names.push_back("x" + std::to_string(j));
    return names;
}

// What a prediction function was asked: the row count of every call.
struct CallLog {
    std::vector<Eigen::Index> rows_per_call;
    Eigen::Index max_cells = 0;
};

// Wraps `f` so that every call is logged in `log`.
template <class F>
korva_free::shapley::PredictFunction logged(F f, std::shared_ptr<CallLog> log) {
    return [f, log](const Eigen::MatrixXd& rows) {
        log->rows_per_call.push_back(rows.rows());
        log->max_cells = std::max(log->max_cells, rows.size());
        return Eigen::VectorXd(f(rows));
    };
}

// f(z) = Σ_j a_j·sin(z_j) + b_j·z_j² : the contribution of j is f_j(x_j) - mean f_j(b_j).
struct Additive {
    Eigen::VectorXd a, b;
    double term(Eigen::Index j, double z) const { return a(j) * std::sin(z) + b(j) * z * z; }
    Eigen::VectorXd operator()(const Eigen::MatrixXd& Z) const {
        Eigen::VectorXd out = Eigen::VectorXd::Constant(Z.rows(), 0.5);
        for (Eigen::Index i = 0; i < Z.rows(); ++i)
            for (Eigen::Index j = 0; j < Z.cols(); ++j) out(i) += term(j, Z(i, j));
        return out;
    }
};

// f(z) = Σ_j a_j·z_j + Σ over pairs (j, j + 1) and (j, j + 3) of c·z_j·cos(z_k): interactions of two
// features at most.
struct Pairwise {
    struct Pair {
        Eigen::Index j, k;
        double c;
    };
    Eigen::VectorXd a;
    std::vector<Pair> pairs;

    static Pairwise over(Eigen::Index p) {
        Pairwise f{Eigen::VectorXd(p), {}};
        for (Eigen::Index j = 0; j < p; ++j) {
            f.a(j) = 0.3 * static_cast<double>(j % 5) - 0.6;
            if (j + 1 < p) f.pairs.push_back({j, j + 1, 1.0 + 0.1 * static_cast<double>(j)});
            if (j + 3 < p) f.pairs.push_back({j, j + 3, -0.7});
        }
        return f;
    }
    static double pair_term(const Pair& q, double zj, double zk) { return q.c * zj * std::cos(zk); }
    Eigen::VectorXd operator()(const Eigen::MatrixXd& Z) const {
        Eigen::VectorXd out = Z * a;
        for (Eigen::Index i = 0; i < Z.rows(); ++i)
            for (const Pair& q : pairs) out(i) += pair_term(q, Z(i, q.j), Z(i, q.k));
        return out;
    }
    // Shapley values by hand: a pair term u splits as ½[u(x_j, x_k) - E u(b_j, x_k)] + ½[E u(x_j, b_k) - E u(b_j, b_k)]
    // for j, and symmetrically for k.
    Eigen::VectorXd exact(const Eigen::VectorXd& x, const Eigen::MatrixXd& B) const {
        const double n = static_cast<double>(B.rows());
        Eigen::VectorXd phi = a.cwiseProduct(x - B.colwise().mean().transpose());
        for (const Pair& q : pairs) {
            double both_background = 0, j_background = 0, k_background = 0;
            for (Eigen::Index i = 0; i < B.rows(); ++i) {
                both_background += pair_term(q, B(i, q.j), B(i, q.k)) / n;
                j_background += pair_term(q, B(i, q.j), x(q.k)) / n;
                k_background += pair_term(q, x(q.j), B(i, q.k)) / n;
            }
            const double both_row = pair_term(q, x(q.j), x(q.k));
            phi(q.j) += 0.5 * (both_row - j_background) + 0.5 * (k_background - both_background);
            phi(q.k) += 0.5 * (both_row - k_background) + 0.5 * (j_background - both_background);
        }
        return phi;
    }
};

// A function with interactions of every order: exp of a weighted sum, times a hinge of one feature.
struct Entangled {
    Eigen::VectorXd operator()(const Eigen::MatrixXd& Z) const {
        Eigen::VectorXd out(Z.rows());
        for (Eigen::Index i = 0; i < Z.rows(); ++i) {
            double s = 0;
            for (Eigen::Index j = 0; j < Z.cols(); ++j) s += Z(i, j) / static_cast<double>(j + 2);
            out(i) = std::exp(0.3 * s) * (1.0 + std::max(0.0, Z(i, 0))) + Z(i, Z.cols() - 1) * Z(i, 0);
        }
        return out;
    }
};

}  // namespace korva_test::shapley
