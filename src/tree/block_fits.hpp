#pragma once
// The exact least-squares fit of every side a scan meets within one block of rows, from one
// factorisation at the block's start. In coordinates centred on the start side's means, its augmented
// system (intercept, slopes with their ridge, target) is M_a = diag(n_a, A_a) with A_a = [C + λI, b;
// bᵀ, S_yy] = LLᵀ, and its last pivot L_dd² is the ridge objective J_a. The block's rows x̃ = (1, z, w)
// join by rank-one terms: with W = diag(√n_a, L)⁻¹·[x̃_1 … x̃_B], h its last row and the Cholesky factor R
// of I + WᵀW, the side that has gained the first r rows has
//   J_{a+r} = J_a / (1 − Σ_{i≤r} v_i²),  v = R⁻¹h,
// since a leading block of R is the factor of the leading block of I + WᵀW. Every product is a matrix
// one, so a block costs about 1.3 (q + 1)² multiply-adds a row at the speed of dense kernels.
#include <Eigen/Core>
#include <vector>

#include "tree/side_layout.hpp"
#include "tree/side_moments.hpp"

namespace korva_free::tree {

class BlockFits {
public:
    explicit BlockFits(Eigen::Index q);

    // The block that starts at the side `m` holds, just solved by `solver`: its rows are those at
    // `positions` of the layout `rows`, in the order they join. Fills `objective(r)`.
    void extend(const SideSolver& solver, const RunningMoments& m, const RowMatrix& rows,
                const std::vector<Eigen::Index>& positions);

    // J of the side that has gained the first r rows (r = 0 … count), λ being the start's ridge; and how
    // much it grew from the start's, J_{a+r}/J_a, which amplifies the formula's rounding.
    double objective(std::size_t r) const { return objective_[r]; }
    double growth(std::size_t r) const { return growth_[r]; }
    // The slopes of that side's fit (λ the start's ridge): the last column of its inverse, ∝ (−θ, 1),
    // M_{a+r}⁻¹e = L⁻ᵀ(e − W_r c_r)/L_dd with c_r = R_r⁻ᵀv_{1…r}; O((q + r)² ) operations.
    void slopes(std::size_t r, Eigen::VectorXd& beta);

private:
    Eigen::Index q_;
    Eigen::MatrixXd L_, W_, S_;
    Eigen::MatrixXd L_rows_, S_rows_;  // L and S by rows (their transposes), for the slopes' solves
    Eigen::VectorXd L_inverse_diagonal_, S_inverse_diagonal_;
    bool rows_ready_ = false;  // whether the by-rows factors are those of the current block
    Eigen::VectorXd v_, c_, y_;
    std::vector<double> objective_, growth_;
};

}  // namespace korva_free::tree
