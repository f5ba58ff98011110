#include "tree/side_moments.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korva_free::tree {

RunningMoments::RunningMoments(Eigen::Index dims)
    : d_(dims), mean_(static_cast<std::size_t>(dims)), m2_(static_cast<std::size_t>(dims * dims)),
      lo_(static_cast<std::size_t>(dims)), hi_(static_cast<std::size_t>(dims)), delta_(static_cast<std::size_t>(dims)) {
    reset();
}

void RunningMoments::reset() {
    n_ = 0;
    std::fill(mean_.begin(), mean_.end(), 0.0);
    std::fill(m2_.begin(), m2_.end(), 0.0);
    std::fill(lo_.begin(), lo_.end(), std::numeric_limits<double>::infinity());
    std::fill(hi_.begin(), hi_.end(), -std::numeric_limits<double>::infinity());
}

void RunningMoments::add(const double* row) {
    ++n_;
    const double inv = 1.0 / static_cast<double>(n_);
    const std::size_t d = static_cast<std::size_t>(d_);
    double* delta = delta_.data();
    double* mean = mean_.data();
    for (std::size_t a = 0; a < d; ++a) {
        delta[a] = row[a] - mean[a];
        mean[a] += delta[a] * inv;
        lo_[a] = std::min(lo_[a], row[a]);
        hi_[a] = std::max(hi_[a], row[a]);
    }
    // C_n = C_{n-1} + (v - mean_{n-1})(v - mean_n)ᵀ, upper triangle.
    for (std::size_t a = 0; a < d; ++a) {
        const double da = delta[a];
        double* m2 = m2_.data() + a * d;
        for (std::size_t b = a; b < d; ++b) m2[b] += da * (row[b] - mean[b]);
    }
}

double centred_ridge_penalty(const double* diagonal, Eigen::Index size, Eigen::Index stride) {
    if (size == 0) return 0.0;
    double sum = 0.0;
    for (Eigen::Index i = 0; i < size; ++i) sum += diagonal[i * stride];
    return 1e-12 * (sum / static_cast<double>(size));
}

SideSolver::SideSolver(Eigen::Index q) : q_(q), A_(q, q), L_(q, q), b_(q), beta_(q) {}

bool SideSolver::solve(const RunningMoments& m) {
    const Eigen::Index q = q_;
    for (Eigen::Index a = 0; a < q; ++a) {
        for (Eigen::Index b = a; b < q; ++b) A_(a, b) = A_(b, a) = m.comoment(a, b);
        b_(a) = m.comoment(a, q);
    }
    // A varying column whose sum of squares nears the underflow range sends turbosolve to another
    // route (least squares on the equilibrated design): leave such a side to it.
    for (Eigen::Index a = 0; a < q; ++a)
        if (m.hi(a) > m.lo(a) && !(A_(a, a) > kSmallestSumOfSquares)) return false;
    const double ridge = centred_ridge_penalty(A_.data(), q, q + 1);
    // Cholesky of A + ridge·I, lower triangle, recording each pivot's share of its diagonal entry.
    double min_share = std::numeric_limits<double>::infinity();
    for (Eigen::Index j = 0; j < q; ++j) {
        const double ajj = A_(j, j) + ridge;
        double pivot = ajj;
        for (Eigen::Index k = 0; k < j; ++k) pivot -= L_(j, k) * L_(j, k);
        if (!(pivot > 0.0) || !(ajj > 0.0)) return false;
        min_share = std::min(min_share, pivot / ajj);
        const double ljj = std::sqrt(pivot);
        L_(j, j) = ljj;
        for (Eigen::Index i = j + 1; i < q; ++i) {
            double s = A_(i, j);
            for (Eigen::Index k = 0; k < j; ++k) s -= L_(i, k) * L_(j, k);
            L_(i, j) = s / ljj;
        }
    }
    cond_ = 1.0 / min_share;
    if (min_share < kMinPivotShare) return false;
    for (Eigen::Index i = 0; i < q; ++i) {
        double s = b_(i);
        for (Eigen::Index k = 0; k < i; ++k) s -= L_(i, k) * beta_(k);
        beta_(i) = s / L_(i, i);
    }
    for (Eigen::Index i = q - 1; i >= 0; --i) {
        double s = beta_(i);
        for (Eigen::Index k = i + 1; k < q; ++k) s -= L_(k, i) * beta_(k);
        beta_(i) = s / L_(i, i);
    }
    if (!beta_.allFinite()) return false;
    // SSE = Syy − βᵀ(2b − Aβ), A without the ridge: the residuals' own sum of squares.
    double quad = 0.0;
    for (Eigen::Index i = 0; i < q; ++i) {
        double Ab = 0.0;
        for (Eigen::Index k = 0; k < q; ++k) Ab += A_(i, k) * beta_(k);
        quad += beta_(i) * (2.0 * b_(i) - Ab);
    }
    sse_ = std::max(m.comoment(q, q) - quad, 0.0);
    return true;
}

}  // namespace korva_free::tree
