#include "tree/block_fits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/linalg/products.hpp"
#include "platform/linalg/symmetric_kernels.hpp"

namespace korva_free::tree {

BlockFits::BlockFits(Eigen::Index q) : q_(q), L_(q + 1, q + 1) {}

void BlockFits::extend(const SideSolver& solver, const RunningMoments& m, const RowMatrix& rows,
                       const std::vector<Eigen::Index>& positions) {
    const Eigen::Index q = q_, d = q + 1, B = static_cast<Eigen::Index>(positions.size());
    // The augmented factor: the slopes' factor, then the row (L⁻¹b, √J).
    const double* F = solver.factor_by_columns();  // block fits serve the systems above the unrolled sizes
    const double* inv = solver.inverse_pivots();
    L_.setZero();
    for (Eigen::Index j = 0; j < q; ++j) {
        for (Eigen::Index i = j + 1; i < q; ++i) L_(i, j) = F[i + j * q];
        L_(j, j) = 1.0 / inv[j];
        L_(q, j) = solver.forward()(j);
    }
    const double J = solver.unclipped_SSE() + solver.ridge() * solver.slopes().squaredNorm();
    L_(q, q) = std::sqrt(std::max(J, 0.0));
    rows_ready_ = false;
    objective_.assign(static_cast<std::size_t>(B) + 1, J);
    growth_.assign(static_cast<std::size_t>(B) + 1, 1.0);
    if (B == 0) return;
    W_.resize(d, B);
    for (Eigen::Index r = 0; r < B; ++r) {
        const double* u = rows.row(positions[static_cast<std::size_t>(r)]).data();
        for (Eigen::Index a = 0; a < d; ++a) W_(a, r) = u[a] - m.mean(a);
    }
    linalg::lower_solve_in_place(L_.data(), d, d, W_.data(), B, d);
    // I + WᵀW, the intercept's row 1/√n_a in every column adding 1/n_a to every entry.
    S_.setConstant(B, B, 1.0 / static_cast<double>(m.count()));
    S_.diagonal().array() += 1.0;
    linalg::add_gram_lower(W_, S_);
    linalg::cholesky_in_place(S_.data(), B, B);
    v_ = W_.row(q).transpose();
    linalg::lower_solve_in_place(S_.data(), B, B, v_.data(), 1, B);
    double gained = 0.0;
    for (Eigen::Index r = 0; r < B; ++r) {
        gained += v_(r) * v_(r);
        const double keep = 1.0 - gained;
        const std::size_t i = static_cast<std::size_t>(r) + 1;
        growth_[i] = keep > 0.0 ? 1.0 / keep : std::numeric_limits<double>::infinity();
        objective_[i] = J * growth_[i];
    }
}

void BlockFits::slopes(std::size_t r, Eigen::VectorXd& beta) {
    const Eigen::Index q = q_, n = static_cast<Eigen::Index>(r);
    if (!rows_ready_) {
        // The factors by rows, made for the block's first slopes: many blocks need none.
        L_rows_ = L_.transpose();
        L_inverse_diagonal_ = L_.diagonal().cwiseInverse();
        S_rows_ = S_.transpose();
        S_inverse_diagonal_ = S_.diagonal().cwiseInverse();
        rows_ready_ = true;
    }
    c_ = v_.head(n);
    linalg::lower_transposed_solve_by_rows(S_rows_.data(), n, S_rows_.rows(), S_inverse_diagonal_.data(), c_.data());
    y_.setZero(q + 1);
    y_(q) = 1.0;
    linalg::subtract_times(W_.data(), q + 1, n, W_.rows(), c_.data(), y_.data());
    // L⁻ᵀ over the slopes and the target: the intercept's part does not reach them.
    linalg::lower_transposed_solve_by_rows(L_rows_.data(), q + 1, q + 1, L_inverse_diagonal_.data(), y_.data());
    beta = -y_.head(q) / y_(q);
}

}  // namespace korva_free::tree
