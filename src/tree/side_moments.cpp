#include "tree/side_moments.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

// Loops of the fixed sizes are unrolled whole: their bounds are known once the outer loops are.
#define KORVA_UNROLL _Pragma("GCC unroll 17")

namespace korva_free::tree {

namespace {

// The member of `table` (entry 0 for any size, entry s for size s) that serves size `size`.
template <class Fn, std::size_t N>
Fn sized(const std::array<Fn, N>& table, Eigen::Index size) {
    return size > 0 && size < static_cast<Eigen::Index>(N) ? table[static_cast<std::size_t>(size)] : table[0];
}

}  // namespace

RunningMoments::RunningMoments(Eigen::Index dims)
    : d_(dims), mean_(static_cast<std::size_t>(dims)), m2_(static_cast<std::size_t>(dims * dims)),
      lo_(static_cast<std::size_t>(dims)), hi_(static_cast<std::size_t>(dims)),
      delta_(static_cast<std::size_t>(2 * dims)), add_(add_for(dims)) {
    reset();
}

RunningMoments::AddFn RunningMoments::add_for(Eigen::Index dims) {
    static const auto table = []<std::size_t... D>(std::index_sequence<D...>) {
        return std::array<AddFn, sizeof...(D)>{&RunningMoments::add_rows<static_cast<int>(D)>...};
    }(std::make_index_sequence<kLargestUnrolledSize + 2>{});
    return sized(table, dims);
}

void RunningMoments::reset() {
    n_ = 0;
    std::fill(mean_.begin(), mean_.end(), 0.0);
    std::fill(m2_.begin(), m2_.end(), 0.0);
    std::fill(lo_.begin(), lo_.end(), std::numeric_limits<double>::infinity());
    std::fill(hi_.begin(), hi_.end(), -std::numeric_limits<double>::infinity());
}

template <int D>
void RunningMoments::add_rows(const double* row) {
    ++n_;
    const double inv = 1.0 / static_cast<double>(n_);
    const std::size_t d = D > 0 ? static_cast<std::size_t>(D) : static_cast<std::size_t>(d_);
    double* __restrict delta = delta_.data();
    double* __restrict mean = mean_.data();
    double* __restrict lo = lo_.data();
    double* __restrict hi = hi_.data();
    double* __restrict after = delta + d;  // v − mean_n, in the scratch's second half
    KORVA_UNROLL for (std::size_t a = 0; a < d; ++a) {
        delta[a] = row[a] - mean[a];
        mean[a] += delta[a] * inv;
        after[a] = row[a] - mean[a];
        lo[a] = std::min(lo[a], row[a]);
        hi[a] = std::max(hi[a], row[a]);
    }
    // C_n = C_{n-1} + (v - mean_{n-1})(v - mean_n)ᵀ, upper triangle.
    double* __restrict m2 = m2_.data();
    KORVA_UNROLL for (std::size_t a = 0; a < d; ++a) {
        const double da = delta[a];
        double* __restrict m2a = m2 + a * d;
        KORVA_UNROLL for (std::size_t b = a; b < d; ++b) m2a[b] += da * after[b];
    }
}

double centred_ridge_penalty(const double* diagonal, Eigen::Index size, Eigen::Index stride) {
    if (size == 0) return 0.0;
    double sum = 0.0;
    for (Eigen::Index i = 0; i < size; ++i) sum += diagonal[i * stride];
    return 1e-12 * (sum / static_cast<double>(size));
}

namespace {

// Σ_{k<n} a[k]·b[k] with two running sums, so that the additions do not wait on one another.
inline double dot(const double* a, const double* b, Eigen::Index n) {
    double s0 = 0.0, s1 = 0.0;
    Eigen::Index k = 0;
    KORVA_UNROLL for (; k + 2 <= n; k += 2) {
        s0 += a[k] * b[k];
        s1 += a[k + 1] * b[k + 1];
    }
    if (k < n) s0 += a[k] * b[k];
    return s0 + s1;
}

}  // namespace

SideSolver::SideSolver(Eigen::Index q)
    : q_(q), solve_(solve_for(q)), L_(static_cast<std::size_t>(q * q), 0.0), inv_(static_cast<std::size_t>(q)),
      work_(static_cast<std::size_t>(q)), beta_(q) {}

SideSolver::SolveFn SideSolver::solve_for(Eigen::Index q) {
    static const auto table = []<std::size_t... Q>(std::index_sequence<Q...>) {
        return std::array<SolveFn, sizeof...(Q)>{&SideSolver::solve_system<static_cast<int>(Q)>...};
    }(std::make_index_sequence<kLargestUnrolledSize + 1>{});
    return sized(table, q);
}

template <int Q>
bool SideSolver::solve_system(const RunningMoments& m) {
    const Eigen::Index q = Q > 0 ? Q : q_, d = q + 1;
    const double* M = m.comoments();  // A(a, b) = M[a·d + b] for a ≤ b; b(a) = M[a·d + q]
    // A varying column whose sum of squares nears the underflow range sends turbosolve to another
    // route (least squares on the equilibrated design): leave such a side to it.
    KORVA_UNROLL for (Eigen::Index a = 0; a < q; ++a)
        if (m.hi(a) > m.lo(a) && !(M[a * d + a] > kSmallestSumOfSquares)) return false;
    const double ridge = centred_ridge_penalty(M, q, d + 1);
    // Cholesky of A + ridge·I row by row, recording each pivot's share of its diagonal entry.
    double* __restrict L = L_.data();
    double* __restrict inv = inv_.data();
    double min_share = std::numeric_limits<double>::infinity();
    KORVA_UNROLL for (Eigen::Index i = 0; i < q; ++i) {
        double* Li = L + i * q;
        KORVA_UNROLL for (Eigen::Index j = 0; j < i; ++j) Li[j] = (M[j * d + i] - dot(Li, L + j * q, j)) * inv[j];
        const double aii = M[i * d + i] + ridge;
        const double pivot = aii - dot(Li, Li, i);
        if (!(pivot > 0.0) || !(aii > 0.0)) return false;
        min_share = std::min(min_share, pivot / aii);
        inv[i] = 1.0 / std::sqrt(pivot);
    }
    cond_ = 1.0 / min_share;
    if (min_share < kMinPivotShare) return false;
    double* __restrict y = work_.data();
    KORVA_UNROLL for (Eigen::Index i = 0; i < q; ++i) y[i] = (M[i * d + q] - dot(L + i * q, y, i)) * inv[i];
    double* __restrict beta = beta_.data();
    KORVA_UNROLL for (Eigen::Index i = q - 1; i >= 0; --i) {
        beta[i] = y[i] * inv[i];
        const double* Li = L + i * q;
        KORVA_UNROLL for (Eigen::Index k = 0; k < i; ++k) y[k] -= Li[k] * beta[i];
    }
    if (!beta_.allFinite()) return false;
    // SSE = Syy − βᵀ(2b − Aβ), A without the ridge: the residuals' own sum of squares, insensitive to
    // first order to rounding in β.
    double quad = 0.0;
    KORVA_UNROLL for (Eigen::Index i = 0; i < q; ++i) {
        const double* Ai = M + i * d;
        const double upper = dot(Ai + i + 1, beta + i + 1, q - i - 1);
        quad += beta[i] * (2.0 * Ai[q] - (Ai[i] * beta[i] + 2.0 * upper));
    }
    sse_ = std::max(M[q * d + q] - quad, 0.0);
    return true;
}

}  // namespace korva_free::tree
