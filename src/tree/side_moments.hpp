#pragma once
// The least-squares fit of one side of a candidate split from its running moments: the rows (z, w) —
// the node's non-constant columns and its target, both centred on the node's means — join one at a
// time (Welford's updates, so no cancellation however far a side's means lie from the node's) or a
// block at a time (the block's own centred moments merged by Chan's rule), and the side's slopes come
// from a small solve of its centred normal equations.
#include <Eigen/Core>
#include <utility>
#include <vector>

namespace korva_free::tree {

// Sizes up to this get their own compiled update and solve, with every loop bound known.
inline constexpr Eigen::Index kLargestUnrolledSize = 16;

// Count, means and co-moments of rows of `dims` values, and the range of each value.
class RunningMoments {
public:
    explicit RunningMoments(Eigen::Index dims);
    void reset();
    void add(const double* row) { (this->*add_)(row); }
    // Adds `count` rows whose first values lie `stride` apart, at once.
    void add_block(const double* first_row, Eigen::Index count, Eigen::Index stride);
    // Adds a row to the count, the means, the ranges and the last dimension's co-moment only: the other
    // co-moments no longer cover every row (what reads them only needs the means).
    void add_light(const double* row);
    // Adds the rows whose moments `other` holds (Chan's rule).
    void merge(const RunningMoments& other);

    Eigen::Index dims() const { return d_; }
    Eigen::Index count() const { return n_; }
    double mean(Eigen::Index a) const { return mean_[static_cast<std::size_t>(a)]; }
    const double* means() const { return mean_.data(); }
    // Σ (v_a − mean_a)(v_b − mean_b); either order of a and b.
    double comoment(Eigen::Index a, Eigen::Index b) const {
        return a <= b ? m2_[static_cast<std::size_t>(a * d_ + b)] : m2_[static_cast<std::size_t>(b * d_ + a)];
    }
    double lo(Eigen::Index a) const { return lo_[static_cast<std::size_t>(a)]; }
    double hi(Eigen::Index a) const { return hi_[static_cast<std::size_t>(a)]; }
    // The co-moments as a row-major dims × dims array whose upper triangle (a ≤ b) is filled.
    const double* comoments() const { return m2_.data(); }

private:
    template <int D>  // D = 0: any size
    void add_one(const double* row);
    using AddFn = void (RunningMoments::*)(const double*);
    static AddFn add_for(Eigen::Index dims);

    Eigen::Index d_;
    Eigen::Index n_ = 0;
    std::vector<double> mean_, m2_, lo_, hi_, delta_;
    AddFn add_;
};

// The automatic ridge of a centred system: the same stabiliser turbosolve adds, from the diagonal of
// the centred cross-products.
double centred_ridge_penalty(const double* diagonal, Eigen::Index size, Eigen::Index stride);

// Solves a side's centred system (its q slopes; the intercept follows from the means) and measures
// how far it can be trusted. Scratch space is allocated once per node.
class SideSolver {
public:
    explicit SideSolver(Eigen::Index q);

    // False when the system is too ill-conditioned to be sure that turbosolve would solve it by the
    // same route without a notice: the caller then fits the side with turbosolve itself.
    bool solve(const RunningMoments& m) {
        SideSolver* const solver = this;
        const RunningMoments* const moments = &m;
        return solve_(&solver, &moments);
    }
    // Solves the side `m` holds as solve() would, and the side `m_other` holds with `other` (of the same
    // size) likewise. Up to the unrolled size the two factorisations run step by step together, so that
    // each one's square roots and divisions overlap the other's work; every value is the one solve()
    // gives. Returns the two results.
    std::pair<bool, bool> solve_two(const RunningMoments& m, SideSolver& other, const RunningMoments& m_other);

    const Eigen::VectorXd& slopes() const { return beta_; }
    // The last solve's Cholesky factor L of C + ridge·I (up to the unrolled sizes: row-major lower
    // triangle, its diagonal apart), the reciprocals of its diagonal and L⁻¹b, b the slopes' right-hand
    // side.
    const double* factor() const { return L_.data(); }
    // Above the unrolled sizes the factor is kept by columns instead: L(i, j) at [i + j·q].
    const double* factor_by_columns() const { return blocked_.data(); }
    const double* inverse_pivots() const { return inv_.data(); }
    const Eigen::VectorXd& forward() const { return forward_; }
    // Sum of squared residuals of the unclipped fit, from the normal equations.
    double unclipped_SSE() const { return sse_; }
    // Largest diagonal entry over its Cholesky pivot: 1 for orthogonal columns, large near collinearity.
    double conditioning() const { return cond_; }
    // The ridge of the last solve.
    double ridge() const { return ridge_; }
    // The smallest ratio of a pivot of the last solve to `reference[i]` (a diagonal that bounds the
    // system's own from above).
    double least_pivot_share(const Eigen::VectorXd& reference) const;
    // The inverse of the last solve's matrix C + ridge·I into the row-major q × q array `out` (both
    // triangles); returns its trace (infinity when it cannot be inverted).
    double write_inverse(double* out) const;
    // An upper bound on the largest eigenvalue of the inverse of the last solve's matrix scaled to a unit
    // diagonal, D^{-1/2}(C + ridge·I)D^{-1/2}: estimated by inverse iteration and proven by a
    // factorisation of the shifted matrix. `diagonal` holds C + ridge·I's diagonal. Infinity when no
    // bound is found.
    double scaled_inverse_bound(const RunningMoments& m, const Eigen::VectorXd& diagonal);

private:
    // Solves N systems of size Q (Q = 0: any size, N = 1 only) step by step together. With N = 1 it
    // leaves what solve() leaves; with N > 1 a false means that some system did not solve, and then the
    // state of every solver is unspecified.
    template <int Q, int N>
    static bool solve_systems(SideSolver* const* solvers, const RunningMoments* const* moments);
    using SolveFn = bool (*)(SideSolver* const*, const RunningMoments* const*);
    static SolveFn solve_for(Eigen::Index q);
    static SolveFn solve_two_for(Eigen::Index q);
    // The factor of the larger systems by LAPACK; lowers `min_share` to the least pivot share.
    bool factor_blocked(const double* M, double ridge, double& min_share);
    // The rest of a solve above the unrolled sizes, from the factor `factor_blocked` left.
    bool substitute_blocked(const double* M);

    Eigen::Index q_;
    SolveFn solve_, solve_two_;
    std::vector<double> L_;      // Cholesky factor, row-major lower triangle (up to the unrolled sizes)
    std::vector<double> inv_;    // reciprocals of its diagonal
    std::vector<double> work_;   // the forward substitution's result
    std::vector<double> blocked_;  // the column-major factor of the larger systems
    std::vector<double> products_;  // scratch of their SSE: the system's matrix times the slopes
    Eigen::VectorXd forward_;
    Eigen::VectorXd beta_;
    double sse_ = 0.0, cond_ = 1.0, ridge_ = 0.0;
};

// Pivots retaining less than this share of their diagonal entry send the side to turbosolve.
inline constexpr double kMinPivotShare = 1e-8;
// Sums of squares of varying columns at or below this (a margin above DBL_MIN / eps) do too.
inline constexpr double kSmallestSumOfSquares = 1e-280;

}  // namespace korva_free::tree
