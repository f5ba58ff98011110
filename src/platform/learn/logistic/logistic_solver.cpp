#include "platform/learn/logistic/logistic_solver.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/learn/logistic/logistic_newton_model.hpp"
#include "platform/linalg/centring.hpp"

namespace korva_free::learn {

double LogisticPenalty::l1() const { return std::isinf(C) ? 0.0 : l1_ratio / C; }
double LogisticPenalty::l2() const { return std::isinf(C) ? 0.0 : (1.0 - l1_ratio) / C; }

int coef_rows(int n_classes) { return n_classes == 2 ? 1 : n_classes; }

namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double kArmijo = 1e-4;     // sufficient-decrease share of the predicted decrease
constexpr int kMaxHalvings = 50;     // backtracking steps before a step counts as stalled
constexpr double kDamping = 1e-12;   // curvature floor, relative to the largest possible curvature
constexpr double kTolDigits = 1e-4;  // extra digits of the stopping rule (see LogisticControl)
constexpr double kResolvable = 1e-12;  // smallest relative decrease the line search can judge

// log(1 + e^z) without overflow.
double log1pexp(double z) { return z > 0 ? z + std::log1p(std::exp(-z)) : std::log1p(std::exp(z)); }

double expit(double z) {
    if (z >= 0) return 1.0 / (1.0 + std::exp(-z));
    const double e = std::exp(z);
    return e / (1.0 + e);
}

class ProximalNewton {
public:
    ProximalNewton(const LogisticData& data, const LogisticPenalty& penalty, const LogisticControl& control)
        : X_(data.X),
          y_(data.codes),
          s_(data.weights),
          K_(data.n_classes),
          R_(coef_rows(data.n_classes)),
          n_(data.X.rows()),
          p_(data.X.cols()),
          lam1_(penalty.l1()),
          lam2_(penalty.l2()),
          fit_intercept_(control.fit_intercept),
          max_iter_(control.max_iter),
          tol_(control.tol) {
        const double total = s_.sum();
        weight_total_ = total > 0 ? total : 1.0;
        Xsq_ = X_.array().square().matrix();
        weighted_colsq_ = Xsq_.transpose() * s_;
    }

    void set_start(const LogisticCoefs& start) {
        W_ = start.coef.transpose();
        b_ = fit_intercept_ ? start.intercept : VectorXd::Zero(R_);
    }
    void set_zero_start() {
        W_ = MatrixXd::Zero(p_, R_);
        b_ = VectorXd::Zero(R_);
    }

    double objective() {
        eta_ = linear_predictor(W_, b_);
        return loss(eta_) + penalty_value(W_);
    }

    LogisticSolution run() {
        const double eps = tol_ * kTolDigits * std::max(1.0, violation_at_zero());
        LogisticSolution out;
        eta_ = linear_predictor(W_, b_);
        update_statistics();
        double violation = optimality_violation();
        int iter = 0;
        bool at_precision_limit = false;  // no further progress can be measured: converged
        while (!(violation <= eps) && iter < max_iter_) {
            ++iter;
            const Step step = newton_step(std::max(0.1 * violation, 0.1 * eps));
            at_precision_limit = step != Step::taken;
            if (step == Step::stalled) break;
            eta_ = linear_predictor(W_, b_);
            update_statistics();
            violation = optimality_violation();
            if (at_precision_limit) break;
        }
        out.n_iter = iter;
        out.converged = violation <= eps || at_precision_limit;
        if (K_ > 2 && fit_intercept_) b_.array() -= b_.mean();
        out.coefs.coef = W_.transpose();
        out.coefs.intercept = fit_intercept_ ? b_ : VectorXd::Zero(R_);
        return out;
    }

private:
    bool binary() const { return K_ == 2; }

    MatrixXd linear_predictor(const MatrixXd& W, const VectorXd& b) const {
        MatrixXd eta = X_ * W;
        if (fit_intercept_) eta.rowwise() += b.transpose();
        return eta;
    }

    double loss(const MatrixXd& eta) const {
        double total = 0.0;
        if (binary()) {
            for (Index i = 0; i < n_; ++i) {
                const double z = eta(i, 0);
                total += s_(i) * (log1pexp(z) - (y_(i) == 1 ? z : 0.0));
            }
            return total;
        }
        for (Index i = 0; i < n_; ++i) {
            const double m = eta.row(i).maxCoeff();
            const double lse = m + std::log((eta.row(i).array() - m).exp().sum());
            total += s_(i) * (lse - eta(i, y_(i)));
        }
        return total;
    }

    double penalty_value(const MatrixXd& W) const {
        return 0.5 * lam2_ * W.squaredNorm() + lam1_ * W.cwiseAbs().sum();
    }

    // Gradient of the loss with respect to the linear predictor (G), the curvature weights of the
    // Newton model (A: s p(1−p) for two classes, s P for the softmax) and the coordinate curvatures.
    void update_statistics() {
        G_.resize(n_, R_);
        A_.resize(n_, R_);
        MatrixXd diagonal_weights(n_, R_);
        if (binary()) {
            for (Index i = 0; i < n_; ++i) {
                const double pr = expit(eta_(i, 0));
                G_(i, 0) = s_(i) * (pr - (y_(i) == 1 ? 1.0 : 0.0));
                A_(i, 0) = s_(i) * pr * (1.0 - pr);
            }
            diagonal_weights = A_;
        } else {
            P_.resize(n_, R_);
            for (Index i = 0; i < n_; ++i) {
                const double m = eta_.row(i).maxCoeff();
                P_.row(i) = (eta_.row(i).array() - m).exp();
                P_.row(i) /= P_.row(i).sum();
                for (Index k = 0; k < R_; ++k) {
                    G_(i, k) = s_(i) * (P_(i, k) - (y_(i) == k ? 1.0 : 0.0));
                    A_(i, k) = s_(i) * P_(i, k);
                    diagonal_weights(i, k) = A_(i, k) * (1.0 - P_(i, k));
                }
            }
        }
        grad_ = X_.transpose() * G_ + lam2_ * W_;
        grad_b_ = G_.colwise().sum().transpose();
        curvature_ = Xsq_.transpose() * diagonal_weights;
        for (Index k = 0; k < R_; ++k)
            curvature_.col(k) += lam2_ * VectorXd::Ones(p_) + kDamping * weighted_colsq_;
        curvature_b_ = diagonal_weights.colwise().sum().transpose().array() + kDamping * weight_total_;
    }

    double coordinate_violation(double g, double w) const {
        if (w > 0) return std::abs(g + lam1_);
        if (w < 0) return std::abs(g - lam1_);
        return std::max(std::abs(g) - lam1_, 0.0);
    }

    // Largest violation of the optimality conditions, per unit of row weight.
    double optimality_violation() const {
        double worst = 0.0;
        for (Index k = 0; k < R_; ++k) {
            for (Index j = 0; j < p_; ++j) worst = std::max(worst, coordinate_violation(grad_(j, k), W_(j, k)));
            if (fit_intercept_) worst = std::max(worst, std::abs(grad_b_(k)));
        }
        if (std::isnan(grad_.sum()) || std::isnan(grad_b_.sum())) return std::numeric_limits<double>::quiet_NaN();
        return worst / weight_total_;
    }

    // The violation at W = 0, b = 0: the scale of the stopping rule, independent of the start.
    double violation_at_zero() const {
        MatrixXd g0(n_, R_);
        for (Index i = 0; i < n_; ++i)
            for (Index k = 0; k < R_; ++k) {
                const double target = binary() ? (y_(i) == 1 ? 1.0 : 0.0) : (y_(i) == k ? 1.0 : 0.0);
                g0(i, k) = s_(i) * ((binary() ? 0.5 : 1.0 / K_) - target);
            }
        const MatrixXd grad0 = X_.transpose() * g0;
        double worst = 0.0;
        for (Index k = 0; k < R_; ++k) {
            for (Index j = 0; j < p_; ++j) worst = std::max(worst, std::abs(grad0(j, k)) - lam1_);
            if (fit_intercept_) worst = std::max(worst, std::abs(g0.col(k).sum()));
        }
        return std::isfinite(worst) ? worst / weight_total_ : 1.0;
    }

    enum class Step { taken, final, stalled };

    void take_step(double t) {
        W_ += t * D_;
        if (fit_intercept_) b_ += t * db_;
    }

    // A Newton step with backtracking. When the predicted decrease is below what the objective can
    // resolve, the full step is taken as the last one: the iterate is then within rounding of the
    // optimum and the quadratic model is exact enough. `stalled` when no decrease is possible.
    Step newton_step(double inner_tol) {
        const detail::NewtonModel model{X_,    s_,         W_,         b_,           A_,    P_,     grad_,
                                        grad_b_, curvature_, curvature_b_, lam1_, lam2_, fit_intercept_, !binary()};
        detail::NewtonStep step = detail::minimise_newton_model(model, inner_tol * weight_total_);
        D_ = std::move(step.D);
        db_ = std::move(step.db);
        E_ = std::move(step.E);
        const double l1_now = W_.cwiseAbs().sum();
        const double predicted = (grad_.array() * D_.array()).sum() +
                                 (fit_intercept_ ? grad_b_.dot(db_) : 0.0) +
                                 lam1_ * ((W_ + D_).cwiseAbs().sum() - l1_now);
        if (!(predicted < 0)) return Step::stalled;
        const double f0 = loss(eta_) + penalty_value(W_);
        if (-predicted < kResolvable * (std::abs(f0) + 1.0)) {
            take_step(1.0);
            return Step::final;
        }
        double t = 1.0;
        for (int h = 0; h < kMaxHalvings; ++h, t *= 0.5) {
            const double f_t = loss(eta_ + t * E_) + penalty_value(W_ + t * D_);
            if (f_t < f0 && f_t <= f0 + kArmijo * t * predicted) {
                take_step(t);
                return Step::taken;
            }
        }
        return Step::stalled;
    }

    const MatrixXd& X_;
    const Eigen::VectorXi& y_;
    const VectorXd& s_;
    int K_, R_;
    Index n_, p_;
    double lam1_, lam2_;
    bool fit_intercept_;
    int max_iter_;
    double tol_;
    double weight_total_ = 1.0;
    MatrixXd Xsq_;
    VectorXd weighted_colsq_;

    MatrixXd W_;  // p × R: column k is the coefficient vector of row k
    VectorXd b_;
    MatrixXd eta_, G_, A_, P_, grad_, curvature_;
    VectorXd grad_b_, curvature_b_;
    // The Newton step (D_, db_) and its effect on the linear predictor (E_).
    MatrixXd D_, E_;
    VectorXd db_;
};

}  // namespace

// With an intercept the columns are centred and the intercepts carry the shift (b' = b + W·m). The
// objective, and so its optimum, is the same, but an uncentred column no longer nearly repeats the
// intercept, which made the coordinate steps crawl (a feature offset by 10^6 cost 100 times the
// iterations). A constant column centres to zeros; its coefficient starts, and stays, at zero.
LogisticSolution solve_logistic(const LogisticData& data, const LogisticPenalty& penalty,
                                const LogisticControl& control, const std::optional<LogisticCoefs>& start) {
    if (!control.fit_intercept || data.X.rows() == 0) {
        ProximalNewton solver(data, penalty, control);
        if (start)
            solver.set_start(*start);
        else
            solver.set_zero_start();
        return solver.run();
    }
    const Index p = data.X.cols();
    VectorXd centres(p);
    std::vector<bool> constant(static_cast<std::size_t>(p));
    for (Index j = 0; j < p; ++j) {
        const linalg::ColumnCentre c = linalg::column_centre(data.X.col(j).data(), data.X.rows());
        centres(j) = c.value;
        constant[static_cast<std::size_t>(j)] = c.constant;
    }
    const MatrixXd X_centred = data.X.rowwise() - centres.transpose();
    const LogisticData centred{X_centred, data.codes, data.n_classes, data.weights};
    ProximalNewton solver(centred, penalty, control);
    if (start) {
        LogisticCoefs shifted = *start;
        for (Index j = 0; j < p; ++j)
            if (constant[static_cast<std::size_t>(j)]) shifted.coef.col(j).setZero();
        shifted.intercept += shifted.coef * centres;
        solver.set_start(shifted);
    } else {
        solver.set_zero_start();
    }
    LogisticSolution out = solver.run();
    out.coefs.intercept -= out.coefs.coef * centres;
    if (data.n_classes > 2) out.coefs.intercept.array() -= out.coefs.intercept.mean();
    return out;
}

double logistic_objective(const LogisticData& data, const LogisticPenalty& penalty, const LogisticCoefs& coefs) {
    LogisticControl control;
    control.fit_intercept = true;
    ProximalNewton evaluator(data, penalty, control);
    evaluator.set_start(coefs);
    return evaluator.objective();
}

}  // namespace korva_free::learn
