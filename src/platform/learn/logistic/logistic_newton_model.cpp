#include "platform/learn/logistic/logistic_newton_model.hpp"

#include <Eigen/Cholesky>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace korva_free::learn::detail {
namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr int kMaxSweeps = 1000;        // coordinate sweeps per model
constexpr int kActiveSweeps = 30;       // sweeps over the nonzero coordinates before a direct step
constexpr int kMaxDirectSteps = 10;     // direct steps per model
constexpr Index kMaxDirectSize = 1500;  // largest system solved directly
constexpr double kDirectDamping = 1e-10;  // relative diagonal damping of the direct system

double soft_threshold(double z, double t) {
    if (z > t) return z - t;
    if (z < -t) return z + t;
    return 0.0;
}

class ModelMinimiser {
public:
    explicit ModelMinimiser(const NewtonModel& m)
        : m_(m), n_(m.X.rows()), p_(m.X.cols()), R_(m.W.cols()),
          D_(MatrixXd::Zero(p_, R_)), E_(MatrixXd::Zero(n_, R_)), db_(VectorXd::Zero(R_)), q_(VectorXd::Zero(n_)) {}

    NewtonStep run(double tol) {
        std::vector<Index> all(static_cast<std::size_t>(p_));
        for (Index j = 0; j < p_; ++j) all[static_cast<std::size_t>(j)] = j;
        int sweeps = 0, direct_steps = 0;
        while (sweeps < kMaxSweeps) {
            ++sweeps;
            if (sweep(all) <= tol) break;
            const std::vector<Index> active = active_columns();
            bool settled = false;
            for (int round = 0; round < kActiveSweeps && sweeps < kMaxSweeps && !settled; ++round) {
                ++sweeps;
                settled = sweep(active) <= tol;
            }
            if (!settled && direct_steps < kMaxDirectSteps) {
                ++direct_steps;
                direct_step();
            }
        }
        return {std::move(D_), std::move(db_), std::move(E_)};
    }

private:
    std::vector<Index> active_columns() const {
        std::vector<Index> active;
        for (Index j = 0; j < p_; ++j)
            if (((m_.W.row(j) + D_.row(j)).array() != 0.0).any()) active.push_back(j);
        return active;
    }

    // The model's Hessian times the current step, for coordinate (j, k) and for intercept k.
    double hessian_step(Index j, Index k) const {
        const auto xj = m_.X.col(j).array();
        if (!m_.softmax) return (xj * m_.A.col(0).array() * E_.col(0).array()).sum();
        return (xj * m_.A.col(k).array() * (E_.col(k).array() - q_.array())).sum();
    }
    double hessian_step_intercept(Index k) const {
        if (!m_.softmax) return (m_.A.col(0).array() * E_.col(0).array()).sum();
        return (m_.A.col(k).array() * (E_.col(k).array() - q_.array())).sum();
    }
    double model_gradient(Index j, Index k) const { return m_.grad(j, k) + m_.lam2 * D_(j, k) + hessian_step(j, k); }
    double model_gradient_intercept(Index k) const { return m_.grad_b(k) + hessian_step_intercept(k); }

    void change_coordinate(Index j, Index k, double step) {
        const auto xj = m_.X.col(j).array();
        D_(j, k) += step;
        E_.col(k).array() += step * xj;
        if (m_.softmax) q_.array() += step * (m_.P.col(k).array() * xj);
    }
    void change_intercept(Index k, double step) {
        db_(k) += step;
        E_.col(k).array() += step;
        if (m_.softmax) q_ += step * m_.P.col(k);
    }

    // Exact minimisation along one coordinate; returns curvature · |step|.
    double update_coordinate(Index j, Index k) {
        const double a = m_.curvature(j, k);
        if (!(a > 0)) return 0.0;
        const double u = m_.W(j, k) + D_(j, k);
        const double step = soft_threshold(a * u - model_gradient(j, k), m_.lam1) / a - u;
        if (step == 0.0) return 0.0;
        change_coordinate(j, k, step);
        return a * std::abs(step);
    }

    double update_intercept(Index k) {
        const double a = m_.curvature_b(k);
        if (!(a > 0)) return 0.0;
        const double step = -model_gradient_intercept(k) / a;
        if (step == 0.0) return 0.0;
        change_intercept(k, step);
        return a * std::abs(step);
    }

    // The softmax loss is unchanged when one feature's coefficients (or the intercepts) all move by
    // the same amount. Coordinate steps crawl along that flat direction when the L2 part is small,
    // so it is minimised exactly: only the penalty depends on it.
    double shift_feature(Index j) {
        const double c = best_shift(m_.W.row(j) + D_.row(j));
        if (c == 0.0) return 0.0;
        D_.row(j).array() += c;
        const auto xj = m_.X.col(j).array();
        for (Index k = 0; k < R_; ++k) E_.col(k).array() += c * xj;
        q_.array() += c * xj;  // the probabilities of a row sum to one
        return (m_.lam2 * static_cast<double>(R_)) * std::abs(c);
    }

    void centre_intercepts() {
        const double c = -(m_.b + db_).mean();
        db_.array() += c;
        E_.array() += c;
        q_.array() += c;
    }

    // argmin over c of sum_k lam2/2 (u_k + c)^2 + lam1 |u_k + c|, the shift nearest zero on ties.
    double best_shift(const Eigen::RowVectorXd& u) const {
        auto cost = [&](double c) {
            return 0.5 * m_.lam2 * (u.array() + c).square().sum() + m_.lam1 * (u.array() + c).abs().sum();
        };
        std::vector<double> candidates = {0.0};
        for (Index k = 0; k < u.size(); ++k) candidates.push_back(-u(k));
        if (m_.lam2 > 0) {
            // The stationary point of each smooth piece: sign count s in {-K, …, K}.
            const double K = static_cast<double>(u.size());
            for (Index s = -u.size(); s <= u.size(); ++s)
                candidates.push_back(-(u.sum() + m_.lam1 * static_cast<double>(s) / m_.lam2) / K);
        }
        double best = 0.0, best_cost = cost(0.0);
        for (double c : candidates) {
            const double v = cost(c);
            if (v < best_cost || (v == best_cost && std::abs(c) < std::abs(best))) {
                best = c;
                best_cost = v;
            }
        }
        return best;
    }

    double sweep(const std::vector<Index>& columns) {
        double change = 0.0;
        for (Index j : columns) {
            for (Index k = 0; k < R_; ++k) change = std::max(change, update_coordinate(j, k));
            if (m_.softmax) change = std::max(change, shift_feature(j));
        }
        if (m_.fit_intercept) {
            for (Index k = 0; k < R_; ++k) change = std::max(change, update_intercept(k));
            if (m_.softmax) centre_intercepts();
        }
        return change;
    }

    // The model's value at the current step, up to a constant.
    double model_value() const {
        double quadratic = m_.softmax ? (m_.A.array() * E_.array().square()).sum() -
                                            (m_.weights.array() * q_.array().square()).sum()
                                      : (m_.A.col(0).array() * E_.col(0).array().square()).sum();
        quadratic += m_.lam2 * D_.squaredNorm();
        return (m_.grad.array() * D_.array()).sum() + (m_.fit_intercept ? m_.grad_b.dot(db_) : 0.0) +
               0.5 * quadratic + m_.lam1 * (m_.W + D_).cwiseAbs().sum();
    }

    struct Coordinate {
        Index column;  // position in the reduced design; the last one is the intercept
        Index feature;  // -1 for an intercept
        Index k;
    };

    // Newton's step on the nonzero coordinates with their signs held (on every coordinate without
    // an L1 part), solved directly. It is cut short where a coordinate would cross zero, which
    // keeps it inside the orthant where the model is smooth, so the model cannot rise.
    void direct_step() {
        const bool smooth = m_.lam1 == 0.0;
        std::vector<Index> features;
        if (smooth) {
            for (Index j = 0; j < p_; ++j) features.push_back(j);
        } else {
            features = active_columns();
        }
        std::vector<Coordinate> coords;
        for (std::size_t f = 0; f < features.size(); ++f)
            for (Index k = 0; k < R_; ++k)
                if (smooth || m_.W(features[f], k) + D_(features[f], k) != 0.0)
                    coords.push_back({static_cast<Index>(f), features[f], k});
        const Index ones = static_cast<Index>(features.size());
        if (m_.fit_intercept)
            for (Index k = 0; k < R_; ++k) coords.push_back({ones, -1, k});
        const Index d = static_cast<Index>(coords.size());
        if (d == 0 || d > kMaxDirectSize) return;

        MatrixXd Z(n_, ones + 1);
        for (Index f = 0; f < ones; ++f) Z.col(f) = m_.X.col(features[static_cast<std::size_t>(f)]);
        Z.col(ones).setOnes();
        // Weighted Gram matrices per pair of classes: the softmax Hessian is s (diag P − P Pᵀ).
        std::vector<MatrixXd> gram(static_cast<std::size_t>(R_ * R_));
        auto gram_of = [&](Index k, Index l) -> const MatrixXd& {
            MatrixXd& g = gram[static_cast<std::size_t>(std::min(k, l) * R_ + std::max(k, l))];
            if (g.size() == 0) {
                VectorXd w = m_.softmax ? VectorXd(-(m_.A.col(k).array() * m_.P.col(l).array())) : VectorXd(m_.A.col(0));
                if (m_.softmax && k == l) w += m_.A.col(k);
                g = Z.transpose() * w.asDiagonal() * Z;
            }
            return g;
        };
        MatrixXd H(d, d);
        VectorXd rhs(d);
        for (Index a = 0; a < d; ++a) {
            const Coordinate& ca = coords[static_cast<std::size_t>(a)];
            for (Index c = 0; c <= a; ++c) {
                const Coordinate& cc = coords[static_cast<std::size_t>(c)];
                H(a, c) = H(c, a) = gram_of(ca.k, cc.k)(ca.column, cc.column);
            }
            if (ca.feature >= 0) {
                H(a, a) += m_.lam2;
                const double u = m_.W(ca.feature, ca.k) + D_(ca.feature, ca.k);
                rhs(a) = model_gradient(ca.feature, ca.k) + (u > 0 ? m_.lam1 : -m_.lam1);
            } else {
                rhs(a) = model_gradient_intercept(ca.k);
            }
            H(a, a) += kDirectDamping * std::abs(H(a, a)) + 1e-300;
        }
        const VectorXd delta = -H.ldlt().solve(rhs);
        if (!delta.allFinite()) return;

        const MatrixXd D_saved = D_, E_saved = E_;
        const VectorXd db_saved = db_, q_saved = q_;
        const double before = model_value();
        double reach = 1.0;
        if (!smooth)
            for (Index a = 0; a < d; ++a) {
                const Coordinate& ca = coords[static_cast<std::size_t>(a)];
                if (ca.feature < 0) continue;
                const double u = m_.W(ca.feature, ca.k) + D_(ca.feature, ca.k);
                if ((u + delta(a)) * u < 0) reach = std::min(reach, -u / delta(a));
            }
        for (Index a = 0; a < d; ++a) {
            const Coordinate& ca = coords[static_cast<std::size_t>(a)];
            if (ca.feature < 0) {
                change_intercept(ca.k, reach * delta(a));
                continue;
            }
            const double u = m_.W(ca.feature, ca.k) + D_(ca.feature, ca.k);
            double v = u + reach * delta(a);
            if (!smooth && (v * u <= 0 || -u / delta(a) == reach)) v = 0.0;  // the coordinate that meets zero
            change_coordinate(ca.feature, ca.k, v - u);
        }
        if (!(model_value() <= before)) {  // a near-singular system gave a poor step
            D_ = D_saved;
            E_ = E_saved;
            db_ = db_saved;
            q_ = q_saved;
        }
    }

    const NewtonModel& m_;
    Index n_, p_, R_;
    // The step, its effect on the linear predictor and, for the softmax, q_i = sum_k P_ik E_ik.
    MatrixXd D_, E_;
    VectorXd db_, q_;
};

}  // namespace

NewtonStep minimise_newton_model(const NewtonModel& model, double tol) { return ModelMinimiser(model).run(tol); }

}  // namespace korva_free::learn::detail
