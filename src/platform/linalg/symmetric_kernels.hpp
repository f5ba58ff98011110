#pragma once
// The small dense kernels of the split search: the symmetric rank-one update of a row-major upper
// triangle (rows `ld` apart), the product and the quadratic form of the symmetric matrix it holds, the
// fitted values of a linear fit over a block of rows, a column-major matrix-vector product, and the
// Cholesky factor and triangular solves of its side systems (LAPACK and BLAS, with smaller factors made
// by panels and one right-hand side solved by substitution). The loops are written once on four-wide
// vectors; on x86-64 an AVX2 build of them is picked at load time where the processor has it (their
// sums may then round differently: callers bound their own rounding).
#include <Eigen/Core>

#include "platform/linalg/dense_solve.hpp"

namespace korva_free::linalg {

// A ← A + alpha·x·xᵀ, in the upper triangle.
void add_symmetric_rank_one(double alpha, const double* x, double* A, Eigen::Index n, Eigen::Index ld);

// y ← S·x for the symmetric n × n S whose upper triangle the row-major array A holds (S(i, j) at
// A[i·ld + j] for i ≤ j): each row from the diagonal on as a dot product, the rest added down the
// columns.
void symmetric_upper_times(const double* A, Eigen::Index n, Eigen::Index ld, const double* x, double* y);

// xᵀSx for the same S: half the products of the full matrix's.
double symmetric_quadratic_form(const double* A, Eigen::Index n, Eigen::Index ld, const double* x);

// A linear fit t = offset + (z − centre)·slopes over `count` rows of width q lying `stride` apart:
// each row's fitted value into t; and, when `weights` is given, Σ_c (z_c − centre_c)²·weights_c into s.
void row_fits(const double* rows, Eigen::Index count, Eigen::Index stride, Eigen::Index q, const double* centre,
              double offset, const double* slopes, double* t, const double* weights = nullptr, double* s = nullptr);

// y ← y − A·x for the column-major rows × cols A (columns ld apart), four columns at a time.
void subtract_times(const double* A, Eigen::Index rows, Eigen::Index cols, Eigen::Index ld, const double* x,
                    double* y);
// g ← g + alpha·(x − centre), over n entries.
void add_scaled_centred(double alpha, const double* x, const double* centre, double* g, Eigen::Index n);

// The Cholesky factor L (A = LLᵀ) over the lower triangle of the column-major n × n array holding A's
// lower triangle (rows ld apart); the strict upper triangle is neither read nor written. False when A is
// not positive definite. Below 64 columns it is made by panels of four columns, above by LAPACK.
bool cholesky_in_place(double* A, Eigen::Index n, Eigen::Index ld);

// B ← L⁻¹B (or L⁻ᵀB) for the lower triangular n × n L and the n × m B, both column-major with
// columns ld_L and ld_B apart (trsm).
void lower_solve_in_place(const double* L, Eigen::Index n, Eigen::Index ld_L, double* B, Eigen::Index m,
                          Eigen::Index ld_B, bool transposed = false);

// x ← L⁻¹x (or L⁻ᵀx) for the lower triangular n × n L given by columns (ld apart) and the reciprocals of
// its diagonal, by substitution: each step waits on a multiplication rather than a division.
void lower_solve_with_inverse_diagonal(const double* L, Eigen::Index n, Eigen::Index ld,
                                       const double* inverse_diagonal, double* x, bool transposed = false);

// x ← L⁻ᵀx for the lower triangular n × n L given by rows (row j, L(j, 0 … j), starts at R + j·ld) and
// the reciprocals of its diagonal: each solved entry is taken out of the earlier ones at once, so that
// only one of them waits on it.
void lower_transposed_solve_by_rows(const double* R, Eigen::Index n, Eigen::Index ld, const double* inverse_diagonal,
                                    double* x);

}  // namespace korva_free::linalg
