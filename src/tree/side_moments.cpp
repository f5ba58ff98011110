#include "tree/side_moments.hpp"

#include <Eigen/Core>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/linalg/products.hpp"
#include "platform/linalg/symmetric_kernels.hpp"

// Loops of the fixed sizes are unrolled whole: their bounds are known once the outer loops are.
#define KORVA_UNROLL _Pragma("GCC unroll 17")

namespace korva_free::tree {

namespace {

// The member of `table` (entry 0 for any size, entry s for size s) that serves size `size`.
template <class Fn, std::size_t N>
Fn sized(const std::array<Fn, N>& table, Eigen::Index size) {
    return size > 0 && size < static_cast<Eigen::Index>(N) ? table[static_cast<std::size_t>(size)] : table[0];
}

// Adds (v − mu)(v − mu)ᵀ of `count` rows to the upper triangle of the dims × dims array `m2`, row by
// row; D > 0 compiles a size on its own, D = 0 serves any size. `c` is scratch of dims values.
template <int D>
void add_centred_rows(double* __restrict m2, double* __restrict c, const double* first_row, Eigen::Index count,
                      Eigen::Index stride, const double* __restrict mu, Eigen::Index dims) {
    const Eigen::Index d = D > 0 ? D : dims;
    for (Eigen::Index i = 0; i < count; ++i) {
        const double* row = first_row + i * stride;
        KORVA_UNROLL for (Eigen::Index a = 0; a < d; ++a) c[a] = row[a] - mu[a];
        if constexpr (D == 0) {
            linalg::add_symmetric_rank_one(1.0, c, m2, d, d);
        } else {
            KORVA_UNROLL for (Eigen::Index a = 0; a < d; ++a) {
                const double ca = c[a];
                double* __restrict m2a = m2 + a * d;
                KORVA_UNROLL for (Eigen::Index b = a; b < d; ++b) m2a[b] += ca * c[b];
            }
        }
    }
}

using CentredRowsFn = void (*)(double*, double*, const double*, Eigen::Index, Eigen::Index, const double*, Eigen::Index);

CentredRowsFn centred_rows_for(Eigen::Index dims) {
    static const auto table = []<std::size_t... D>(std::index_sequence<D...>) {
        return std::array<CentredRowsFn, sizeof...(D)>{&add_centred_rows<static_cast<int>(D)>...};
    }(std::make_index_sequence<kLargestUnrolledSize + 2>{});
    return sized(table, dims);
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
        return std::array<AddFn, sizeof...(D)>{&RunningMoments::add_one<static_cast<int>(D)>...};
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
void RunningMoments::add_one(const double* row) {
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
    // C_n = C_{n-1} + (v - mean_{n-1})(v - mean_n)ᵀ = C_{n-1} + (n−1)/n·δδᵀ, upper triangle.
    if constexpr (D == 0) {
        if (d > static_cast<std::size_t>(kLargestUnrolledSize)) {
            linalg::add_symmetric_rank_one(1.0 - inv, delta, m2_.data(), d_, d_);
            return;
        }
    }
    double* __restrict m2 = m2_.data();
    KORVA_UNROLL for (std::size_t a = 0; a < d; ++a) {
        const double da = delta[a];
        double* __restrict m2a = m2 + a * d;
        KORVA_UNROLL for (std::size_t b = a; b < d; ++b) m2a[b] += da * after[b];
    }
}

// The block's own means and centred co-moments, then Chan's merge with the moments so far:
// C = C_A + C_B + (n_A n_B / n) δδᵀ with δ the difference of the two means.
void RunningMoments::add_block(const double* first_row, Eigen::Index count, Eigen::Index stride) {
    if (count <= 0) return;
    if (count < 8) {
        for (Eigen::Index i = 0; i < count; ++i) add(first_row + i * stride);
        return;
    }
    const std::size_t d = static_cast<std::size_t>(d_);
    double* __restrict mu = delta_.data() + d;  // the block's means, in the scratch's second half
    std::fill(mu, mu + d, 0.0);
    for (Eigen::Index i = 0; i < count; ++i) {
        const double* row = first_row + i * stride;
        for (std::size_t a = 0; a < d; ++a) {
            mu[a] += row[a];
            lo_[a] = std::min(lo_[a], row[a]);
            hi_[a] = std::max(hi_[a], row[a]);
        }
    }
    const double inv_count = 1.0 / static_cast<double>(count);
    for (std::size_t a = 0; a < d; ++a) mu[a] *= inv_count;
    if (d_ >= 12 && count >= 32) {
        // Large blocks: the centred block's Gram matrix by a symmetric rank-k update. The co-moments'
        // row-major upper triangle is the lower triangle of the same array read column-major.
        // The centred block lives only for this call: kept as a member, every block's moments would hold
        // a copy as large as its rows.
        Eigen::MatrixXd centred(count, d_);
        for (Eigen::Index i = 0; i < count; ++i)
            for (Eigen::Index a = 0; a < d_; ++a) centred(i, a) = first_row[i * stride + a] - mu[a];
        Eigen::Map<Eigen::MatrixXd> target(m2_.data(), d_, d_);
        linalg::add_gram_lower(centred, target);
    } else {
        centred_rows_for(d_)(m2_.data(), delta_.data(), first_row, count, stride, mu, d_);
    }
    const double n_before = static_cast<double>(n_);
    n_ += count;
    const double n_after = static_cast<double>(n_);
    const double weight = n_before * static_cast<double>(count) / n_after;
    double* __restrict delta = delta_.data();
    for (std::size_t a = 0; a < d; ++a) {
        delta[a] = mu[a] - mean_[a];
        mean_[a] += delta[a] * (static_cast<double>(count) / n_after);
    }
    if (weight == 0.0) return;
    for (std::size_t a = 0; a < d; ++a) {
        double* __restrict m2a = m2_.data() + a * d;
        const double wa = weight * delta[a];
        for (std::size_t b = a; b < d; ++b) m2a[b] += wa * delta[b];
    }
}


void RunningMoments::merge(const RunningMoments& other) {
    if (other.n_ == 0) return;
    const std::size_t d = static_cast<std::size_t>(d_);
    const double na = static_cast<double>(n_), nb = static_cast<double>(other.n_), n = na + nb;
    const double weight = na * nb / n;
    double* __restrict delta = delta_.data();
    for (std::size_t a = 0; a < d; ++a) {
        delta[a] = other.mean_[a] - mean_[a];
        mean_[a] += delta[a] * (nb / n);
        lo_[a] = std::min(lo_[a], other.lo_[a]);
        hi_[a] = std::max(hi_[a], other.hi_[a]);
    }
    for (std::size_t a = 0; a < d; ++a) {
        double* __restrict m2a = m2_.data() + a * d;
        const double* __restrict oa = other.m2_.data() + a * d;
        const double wa = weight * delta[a];
        for (std::size_t b = a; b < d; ++b) m2a[b] += oa[b] + wa * delta[b];
    }
    n_ += other.n_;
}

void RunningMoments::add_light(const double* row) {
    ++n_;
    const double inv = 1.0 / static_cast<double>(n_);
    const std::size_t d = static_cast<std::size_t>(d_);
    double delta = 0.0;
    for (std::size_t a = 0; a < d; ++a) {
        delta = row[a] - mean_[a];
        mean_[a] += delta * inv;
        lo_[a] = std::min(lo_[a], row[a]);
        hi_[a] = std::max(hi_[a], row[a]);
    }
    // The last entry's co-moment: the target's own.
    if (d > 0) m2_[(d - 1) * d + d - 1] += delta * (row[d - 1] - mean_[d - 1]);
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
    : q_(q), solve_(solve_for(q)), solve_two_(solve_two_for(q)),
      L_(static_cast<std::size_t>(q <= kLargestUnrolledSize ? q * q : 0), 0.0),
      inv_(static_cast<std::size_t>(q)), work_(static_cast<std::size_t>(q)), forward_(q), beta_(q) {}

SideSolver::SolveFn SideSolver::solve_for(Eigen::Index q) {
    static const auto table = []<std::size_t... Q>(std::index_sequence<Q...>) {
        return std::array<SolveFn, sizeof...(Q)>{&SideSolver::solve_systems<static_cast<int>(Q), 1>...};
    }(std::make_index_sequence<kLargestUnrolledSize + 1>{});
    return sized(table, q);
}

// Two systems together only where the sizes are compiled on their own (entry 0 serves no size).
SideSolver::SolveFn SideSolver::solve_two_for(Eigen::Index q) {
    static const auto table = []<std::size_t... Q>(std::index_sequence<Q...>) {
        return std::array<SolveFn, sizeof...(Q)>{&SideSolver::solve_systems<(Q == 0 ? 1 : static_cast<int>(Q)), 2>...};
    }(std::make_index_sequence<kLargestUnrolledSize + 1>{});
    return q > 0 && q <= kLargestUnrolledSize ? table[static_cast<std::size_t>(q)] : nullptr;
}

std::pair<bool, bool> SideSolver::solve_two(const RunningMoments& m, SideSolver& other, const RunningMoments& m_other) {
    if (solve_two_ && other.q_ == q_) {
        SideSolver* const solvers[2] = {this, &other};
        const RunningMoments* const moments[2] = {&m, &m_other};
        if (solve_two_(solvers, moments)) return {true, true};
    }
    // One of them does not solve (rare): each again on its own, which leaves what solve() leaves.
    const bool first = solve(m);
    return {first, other.solve(m_other)};
}

// Each step is taken for every system before the next, in the order a single solve takes it: the
// systems' chains of dependent operations are independent, so the processor overlaps them.
template <int Q, int N>
bool SideSolver::solve_systems(SideSolver* const* solvers, const RunningMoments* const* moments) {
    static_assert(N == 1 || Q > 0);
    const Eigen::Index q = Q > 0 ? Q : solvers[0]->q_, d = q + 1;
    const double* M[N];  // A(a, b) = M[a·d + b] for a ≤ b; b(a) = M[a·d + q]
    double* L[N];
    double* inv[N];
    double ridge[N], min_share[N];
    KORVA_UNROLL for (int k = 0; k < N; ++k) {
        const RunningMoments& m = *moments[k];
        M[k] = m.comoments();
        // A varying column whose sum of squares nears the underflow range sends turbosolve to another
        // route (least squares on the equilibrated design): leave such a side to it.
        KORVA_UNROLL for (Eigen::Index a = 0; a < q; ++a)
            if (m.hi(a) > m.lo(a) && !(M[k][a * d + a] > kSmallestSumOfSquares)) return false;
        ridge[k] = centred_ridge_penalty(M[k], q, d + 1);
        solvers[k]->ridge_ = ridge[k];
        L[k] = solvers[k]->L_.data();
        inv[k] = solvers[k]->inv_.data();
        min_share[k] = std::numeric_limits<double>::infinity();
    }
    // Cholesky of A + ridge·I, recording each pivot's share of its diagonal entry: row by row for the
    // sizes compiled on their own, by LAPACK's blocked factorisation above them.
    if (Q == 0 && q > kLargestUnrolledSize) {
        SideSolver& s = *solvers[0];
        if (!s.factor_blocked(M[0], ridge[0], min_share[0])) return false;
        s.cond_ = 1.0 / min_share[0];
        return min_share[0] >= kMinPivotShare && s.substitute_blocked(M[0]);
    } else {
        KORVA_UNROLL for (Eigen::Index i = 0; i < q; ++i) {
            KORVA_UNROLL for (int k = 0; k < N; ++k) {
                double* Li = L[k] + i * q;
                const double* Mk = M[k];
                const double* invk = inv[k];
                KORVA_UNROLL for (Eigen::Index j = 0; j < i; ++j) Li[j] = (Mk[j * d + i] - dot(Li, L[k] + j * q, j)) * invk[j];
                const double aii = Mk[i * d + i] + ridge[k];
                const double pivot = aii - dot(Li, Li, i);
                if (!(pivot > 0.0) || !(aii > 0.0)) return false;
                min_share[k] = std::min(min_share[k], pivot / aii);
                inv[k][i] = 1.0 / std::sqrt(pivot);
            }
        }
    }
    KORVA_UNROLL for (int k = 0; k < N; ++k) {
        solvers[k]->cond_ = 1.0 / min_share[k];
        if (min_share[k] < kMinPivotShare) return false;
    }
    double* y[N];
    KORVA_UNROLL for (int k = 0; k < N; ++k) y[k] = solvers[k]->work_.data();
    KORVA_UNROLL for (Eigen::Index i = 0; i < q; ++i)
        KORVA_UNROLL for (int k = 0; k < N; ++k) y[k][i] = (M[k][i * d + q] - dot(L[k] + i * q, y[k], i)) * inv[k][i];
    double* beta[N];
    KORVA_UNROLL for (int k = 0; k < N; ++k) {
        std::copy(y[k], y[k] + q, solvers[k]->forward_.data());
        beta[k] = solvers[k]->beta_.data();
    }
    KORVA_UNROLL for (Eigen::Index i = q - 1; i >= 0; --i) {
        KORVA_UNROLL for (int k = 0; k < N; ++k) {
            double* __restrict yk = y[k];
            double* __restrict bk = beta[k];
            bk[i] = yk[i] * inv[k][i];
            const double* Li = L[k] + i * q;
            KORVA_UNROLL for (Eigen::Index c = 0; c < i; ++c) yk[c] -= Li[c] * bk[i];
        }
    }
    KORVA_UNROLL for (int k = 0; k < N; ++k)
        if (!solvers[k]->beta_.allFinite()) return false;
    // SSE = Syy − βᵀ(2b − Aβ), A without the ridge: the residuals' own sum of squares, insensitive to
    // first order to rounding in β.
    double quad[N];
    KORVA_UNROLL for (int k = 0; k < N; ++k) quad[k] = 0.0;
    KORVA_UNROLL for (Eigen::Index i = 0; i < q; ++i) {
        KORVA_UNROLL for (int k = 0; k < N; ++k) {
            const double* Ai = M[k] + i * d;
            const double upper = dot(Ai + i + 1, beta[k] + i + 1, q - i - 1);
            quad[k] += beta[k][i] * (2.0 * Ai[q] - (Ai[i] * beta[k][i] + 2.0 * upper));
        }
    }
    KORVA_UNROLL for (int k = 0; k < N; ++k) solvers[k]->sse_ = std::max(M[k][q * d + q] - quad[k], 0.0);
    return true;
}

// The slopes from the column-major factor by vector kernels, and the SSE from the symmetric product.
bool SideSolver::substitute_blocked(const double* M) {
    const Eigen::Index q = q_, d = q + 1;
    double* y = work_.data();
    for (Eigen::Index i = 0; i < q; ++i) y[i] = M[i * d + q];
    linalg::lower_solve_with_inverse_diagonal(blocked_.data(), q, q, inv_.data(), y);
    std::copy(y, y + q, forward_.data());
    linalg::lower_solve_with_inverse_diagonal(blocked_.data(), q, q, inv_.data(), y, true);
    std::copy(y, y + q, beta_.data());
    if (!beta_.allFinite()) return false;
    // SSE = Syy − βᵀ(2b − Aβ), A without the ridge, as for the smaller systems.
    products_.resize(static_cast<std::size_t>(q));
    linalg::symmetric_upper_times(M, q, d, y, products_.data());
    double quad = 0.0;
    for (Eigen::Index i = 0; i < q; ++i) quad += y[i] * (2.0 * M[i * d + q] - products_[static_cast<std::size_t>(i)]);
    sse_ = std::max(M[q * d + q] - quad, 0.0);
    return true;
}

bool SideSolver::factor_blocked(const double* M, double ridge, double& min_share) {
    const Eigen::Index q = q_, d = q + 1;
    // The co-moments' row-major upper triangle read as the column-major lower one.
    std::vector<double>& F = blocked_;
    F.resize(static_cast<std::size_t>(q * q));
    for (Eigen::Index j = 0; j < q; ++j)
        for (Eigen::Index i = j; i < q; ++i) F[static_cast<std::size_t>(i + j * q)] = M[j * d + i];
    for (Eigen::Index i = 0; i < q; ++i) {
        if (!(M[i * d + i] + ridge > 0.0)) return false;
        F[static_cast<std::size_t>(i + i * q)] += ridge;
    }
    if (!linalg::cholesky_in_place(F.data(), q, q)) return false;
    for (Eigen::Index i = 0; i < q; ++i) {
        const double l = F[static_cast<std::size_t>(i + i * q)];
        if (!(l > 0.0)) return false;
        min_share = std::min(min_share, l * l / (M[i * d + i] + ridge));
        inv_[static_cast<std::size_t>(i)] = 1.0 / l;
    }
    return true;
}

double SideSolver::least_pivot_share(const Eigen::VectorXd& reference) const {
    double least = std::numeric_limits<double>::infinity();
    for (Eigen::Index i = 0; i < q_; ++i) {
        const double r = inv_[static_cast<std::size_t>(i)];
        least = std::min(least, 1.0 / (r * r) / reference(i));
    }
    return least;
}

namespace {

// Whether the Cholesky factorisation of the symmetric matrix with upper triangle M[a·d + b] (a ≤ b < q)
// and diagonal `diagonal` succeeds with every pivot keeping at least `share` of its diagonal entry.
bool factorises(const double* M, Eigen::Index d, Eigen::Index q, const Eigen::VectorXd& diagonal, double share) {
    std::vector<double> F(static_cast<std::size_t>(q * q));
    for (Eigen::Index j = 0; j < q; ++j) {
        for (Eigen::Index i = j + 1; i < q; ++i) F[static_cast<std::size_t>(i + j * q)] = M[j * d + i];
        F[static_cast<std::size_t>(j + j * q)] = diagonal(j);
    }
    if (!linalg::cholesky_in_place(F.data(), q, q)) return false;
    for (Eigen::Index i = 0; i < q; ++i) {
        const double l = F[static_cast<std::size_t>(i + i * q)];
        if (!(l * l > share * diagonal(i))) return false;
    }
    return true;
}

}  // namespace

double SideSolver::scaled_inverse_bound(const RunningMoments& m, const Eigen::VectorXd& diagonal) {
    const Eigen::Index q = q_, d = q + 1;
    if (q == 0) return 1.0;
    const double* L = L_.data();
    // Inverse iteration: x ← D^{1/2} (LLᵀ)⁻¹ D^{1/2} x, whose growth tends to the largest eigenvalue. Its
    // rounding only moves the estimate, which the factorisation below verifies.
    Eigen::VectorXd x = Eigen::VectorXd::Constant(q, 1.0 / std::sqrt(static_cast<double>(q))), u(q);
    const Eigen::VectorXd root = diagonal.cwiseSqrt();
    double estimate = 0.0;
    for (int iteration = 0; iteration < 6; ++iteration) {
        if (q > kLargestUnrolledSize) {
            // The larger factors are kept by columns: both substitutions by vector kernels.
            x.array() *= root.array();
            linalg::lower_solve_with_inverse_diagonal(blocked_.data(), q, q, inv_.data(), x.data());
            linalg::lower_solve_with_inverse_diagonal(blocked_.data(), q, q, inv_.data(), x.data(), true);
        } else {
            for (Eigen::Index i = 0; i < q; ++i)
                u(i) = (root(i) * x(i) - dot(L + i * q, u.data(), i)) * inv_[static_cast<std::size_t>(i)];
            // Lᵀx = u by L's rows: each solved entry is taken out of the earlier ones at once.
            for (Eigen::Index i = q - 1; i >= 0; --i) {
                x(i) = u(i) * inv_[static_cast<std::size_t>(i)];
                const double* Li = L + i * q;
                for (Eigen::Index k = 0; k < i; ++k) u(k) -= Li[k] * x(i);
            }
        }
        x.array() *= root.array();
        estimate = x.norm();
        if (!(estimate > 0.0) || !std::isfinite(estimate)) return std::numeric_limits<double>::infinity();
        x /= estimate;
    }
    // λ_min(H) ≥ κ exactly when H − κI is positive definite, that is when C + ridge·I − κ·diag factorises.
    double kappa = 0.5 / estimate;
    Eigen::VectorXd shifted(q);
    for (int attempt = 0; attempt < 4; ++attempt, kappa *= 0.125) {
        for (Eigen::Index i = 0; i < q; ++i) shifted(i) = diagonal(i) * (1.0 - kappa);
        if (factorises(m.comoments(), d, q, shifted, 1e-10)) return 1.0 / (kappa * (1.0 - 1e-6));
    }
    return std::numeric_limits<double>::infinity();
}

}  // namespace korva_free::tree
