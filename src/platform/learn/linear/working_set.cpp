// The working-set path solver. For each penalty, an outer loop computes the duality gap of the full
// problem and stops below tol * y'y; otherwise it ranks the features by how close their dual
// constraint is to being violated, keeps the most violated ones (always including the current
// support) as the working set, and runs coordinate descent on that set until its own gap falls to a
// fraction of the full gap. Wide problems with sparse solutions then cost a few passes over all
// columns instead of many.
#include <fmt/format.h>

#include <Eigen/Cholesky>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "korva_free/errors.hpp"
#include "platform/learn/linear/enet_path.hpp"
#include "platform/learn/linear/path_setup.hpp"
#include "platform/learn/linear/vector_kernels.hpp"

namespace korva_free::learn {
namespace {

// The inner solver checks its gap this often (in epochs) and aims at this share of the outer gap.
constexpr int inner_gap_every = 10;
constexpr double inner_gap_share = 0.3;
// Iterate differences used by the extrapolation step.
constexpr Eigen::Index anderson_depth = 5;

struct Problem {
    const Eigen::MatrixXd& X;
    const Eigen::VectorXd& y;
    const Eigen::VectorXd& norm_cols;  // squared column norms
    double alpha;                      // L1 weight, n-times scale
    double beta;                       // L2 weight, n-times scale
};

// Work space of one path, reused by every penalty.
struct Workspace {
    Eigen::VectorXd residual;
    Eigen::VectorXd XtA;
    Eigen::VectorXd scores;
    std::vector<Eigen::Index> order;
    std::vector<Eigen::Index> working_set;
    Eigen::MatrixXd history;              // the last iterates on the working set, one per column
    Eigen::VectorXd candidate;            // an extrapolated point and its residual
    Eigen::VectorXd candidate_residual;
};

int working_set_size(int previous, Eigen::Index support, Eigen::Index p, const PathOptions& options, bool first) {
    Eigen::Index size = 0;
    if (options.prune) {
        size = std::max<Eigen::Index>(options.p0, 2 * support);
    } else {
        size = first ? options.p0 : 2 * Eigen::Index{previous};
    }
    size = std::max(size, support);
    return static_cast<int>(std::clamp<Eigen::Index>(size, 1, p));
}

// Distance of each feature's dual constraint from violation at the rescaled residual; the support
// ranks first so that it always stays in the working set.
void rank_features(const Problem& pb, const Eigen::VectorXd& w, Workspace& ws, double scale) {
    const Eigen::Index p = pb.X.cols();
    for (Eigen::Index j = 0; j < p; ++j) {
        const double norm = std::sqrt(pb.norm_cols[j] + pb.beta);
        if (w[j] != 0.0) {
            ws.scores[j] = -std::numeric_limits<double>::infinity();
        } else if (norm == 0.0) {
            ws.scores[j] = std::numeric_limits<double>::infinity();
        } else {
            ws.scores[j] = (pb.alpha - scale * std::fabs(ws.XtA[j])) / norm;
        }
    }
    std::iota(ws.order.begin(), ws.order.end(), Eigen::Index{0});
    std::stable_sort(ws.order.begin(), ws.order.end(),
                     [&](Eigen::Index a, Eigen::Index b) { return ws.scores[a] < ws.scores[b]; });
}

// The duality gap of the problem restricted to the working set.
double working_set_gap(const Problem& pb, const Eigen::VectorXd& w, const Workspace& ws) {
    double dual_norm = 0.0;
    double l1_norm = 0.0;
    double w_norm2 = 0.0;
    for (const Eigen::Index j : ws.working_set) {
        const double xta = pb.X.col(j).dot(ws.residual) - pb.beta * w[j];
        dual_norm = std::max(dual_norm, std::fabs(xta));
        l1_norm += std::fabs(w[j]);
        w_norm2 += w[j] * w[j];
    }
    const double R_norm2 = ws.residual.squaredNorm();
    double scale = 1.0;
    double gap = R_norm2;
    if (dual_norm > pb.alpha) {
        scale = pb.alpha / dual_norm;
        gap = 0.5 * (R_norm2 + R_norm2 * scale * scale);
    }
    return gap + (pb.alpha * l1_norm - scale * ws.residual.dot(pb.y) +
                  0.5 * pb.beta * (1.0 + scale * scale) * w_norm2);
}

// One cyclic epoch over the working set, with the residual kept up to date.
void working_set_epoch(const Problem& pb, Eigen::VectorXd& w, Workspace& ws) {
    const Eigen::Index n = pb.X.rows();
    for (const Eigen::Index j : ws.working_set) {
        if (pb.norm_cols[j] == 0.0) continue;
        const double* column = pb.X.col(j).data();
        const double w_j = w[j];
        const double tmp = detail::dot(column, ws.residual.data(), n) + w_j * pb.norm_cols[j];
        const double magnitude = std::fmax(std::fabs(tmp) - pb.alpha, 0.0);
        w[j] = (tmp > 0.0 ? magnitude : tmp < 0.0 ? -magnitude : 0.0) / (pb.norm_cols[j] + pb.beta);
        if (w[j] != w_j) detail::add_scaled(w_j - w[j], column, ws.residual.data(), n);
    }
}

double primal_objective(const Problem& pb, const Eigen::VectorXd& w, const Eigen::VectorXd& residual) {
    return 0.5 * residual.squaredNorm() + pb.alpha * w.lpNorm<1>() + 0.5 * pb.beta * w.squaredNorm();
}

// Anderson extrapolation of the last `anderson_depth` + 1 epochs' iterates on the working set: the
// affine combination that best cancels their differences. Kept only when it lowers the objective,
// so it can speed the slow tail of coordinate descent up but never set it back.
void try_extrapolation(const Problem& pb, Eigen::VectorXd& w, Workspace& ws) {
    const Eigen::Index m = static_cast<Eigen::Index>(ws.working_set.size());
    const Eigen::MatrixXd U = ws.history.rightCols(anderson_depth) - ws.history.leftCols(anderson_depth);
    const Eigen::MatrixXd C = U.transpose() * U;
    const Eigen::LDLT<Eigen::MatrixXd> ldlt(C);
    if (ldlt.info() != Eigen::Success) return;
    Eigen::VectorXd z = ldlt.solve(Eigen::VectorXd::Ones(anderson_depth));
    const double total = z.sum();
    if (!z.allFinite() || total == 0.0 || !std::isfinite(total)) return;
    z /= total;
    const Eigen::VectorXd extrapolated = ws.history.rightCols(anderson_depth) * z;

    ws.candidate = w;
    ws.candidate_residual = ws.residual;
    for (Eigen::Index k = 0; k < m; ++k) {
        const Eigen::Index j = ws.working_set[static_cast<std::size_t>(k)];
        const double change = extrapolated[k] - w[j];
        if (change != 0.0) ws.candidate_residual.noalias() -= change * pb.X.col(j);
        ws.candidate[j] = extrapolated[k];
    }
    if (primal_objective(pb, ws.candidate, ws.candidate_residual) < primal_objective(pb, w, ws.residual)) {
        w.swap(ws.candidate);
        ws.residual.swap(ws.candidate_residual);
    }
}

// Coordinate descent on the working set until its gap is below `target`; returns the epochs.
int solve_working_set(const Problem& pb, Eigen::VectorXd& w, Workspace& ws, double target, int max_epochs) {
    const Eigen::Index m = static_cast<Eigen::Index>(ws.working_set.size());
    ws.history.resize(m, anderson_depth + 1);
    int epoch = 0;
    while (epoch < max_epochs) {
        working_set_epoch(pb, w, ws);
        const Eigen::Index slot = epoch % (anderson_depth + 1);
        for (Eigen::Index k = 0; k < m; ++k) ws.history(k, slot) = w[ws.working_set[static_cast<std::size_t>(k)]];
        ++epoch;
        if (slot == anderson_depth) try_extrapolation(pb, w, ws);
        if (epoch % inner_gap_every == 0 && working_set_gap(pb, w, ws) < target) break;
    }
    return epoch;
}

// One penalty: outer iterations until the full gap is below the tolerance.
detail::CdOutcome solve_penalty(const Problem& pb, Eigen::VectorXd& w, Workspace& ws, const PathOptions& options) {
    const Eigen::Index p = pb.X.cols();
    const double tol = options.tol * pb.y.squaredNorm();
    ws.residual = pb.y;
    ws.residual.noalias() -= pb.X * w;

    double gap = tol + 1.0;
    int epochs = 0;
    int size = 0;
    for (int outer = 0; outer < options.max_iter && epochs < options.max_epochs; ++outer) {
        ws.XtA.noalias() = pb.X.transpose() * ws.residual;
        ws.XtA -= pb.beta * w;
        gap = detail::duality_gap(w, ws.residual, pb.y, ws.XtA, pb.alpha, pb.beta);
        // A gap of zero is the exact optimum, also when a zero target makes the tolerance zero.
        if (gap < tol || gap <= 0.0) return {gap, tol, epochs};

        const double dual_norm = ws.XtA.cwiseAbs().maxCoeff();
        const double scale = dual_norm > pb.alpha ? pb.alpha / dual_norm : 1.0;
        rank_features(pb, w, ws, scale);
        const Eigen::Index support = (w.array() != 0.0).count();
        size = working_set_size(size, support, p, options, outer == 0);
        ws.working_set.assign(ws.order.begin(), ws.order.begin() + size);
        std::sort(ws.working_set.begin(), ws.working_set.end());
        epochs += solve_working_set(pb, w, ws, std::max(inner_gap_share * gap, 0.5 * tol),
                                    options.max_epochs - epochs);
    }
    ws.XtA.noalias() = pb.X.transpose() * ws.residual;
    ws.XtA -= pb.beta * w;
    gap = detail::duality_gap(w, ws.residual, pb.y, ws.XtA, pb.alpha, pb.beta);
    if (gap >= tol && gap > 0.0) detail::warn_not_converged(gap, tol, pb.alpha, false);
    return {gap, tol, epochs};
}

}  // namespace

PathResult working_set_path(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const PathOptions& options) {
    detail::check_path_inputs(X, y, options);
    if (options.p0 < 1) throw ValueError(fmt::format("p0 must be at least 1, got {}.", options.p0));
    if (options.max_epochs < 1) {
        throw ValueError(fmt::format("max_epochs must be at least 1, got {}.", options.max_epochs));
    }
    const Eigen::Index n = X.rows();
    const Eigen::Index p = X.cols();
    const Eigen::VectorXd Xy = X.transpose() * y;
    const Eigen::VectorXd norm_cols = X.colwise().squaredNorm().transpose();

    PathResult result = detail::start_path(n, p, Xy, options);
    const Eigen::Index m = result.alphas.size();

    Workspace ws{Eigen::VectorXd(n), Eigen::VectorXd(p), Eigen::VectorXd(p),
                 std::vector<Eigen::Index>(static_cast<std::size_t>(p)), {}, {}, Eigen::VectorXd(p),
                 Eigen::VectorXd(n)};
    ws.working_set.reserve(static_cast<std::size_t>(p));
    Eigen::VectorXd w = detail::starting_coefficients(p, options);
    const double dn = static_cast<double>(n);
    for (Eigen::Index i = 0; i < m; ++i) {
        const Problem pb{X, y, norm_cols, result.alphas[i] * options.l1_ratio * dn,
                         result.alphas[i] * (1.0 - options.l1_ratio) * dn};
        const detail::CdOutcome outcome = solve_penalty(pb, w, ws, options);
        detail::record_penalty(result, i, w, outcome, n);
    }
    return result;
}

}  // namespace korva_free::learn
