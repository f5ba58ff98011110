/*
 * Dense kernels on raw double arrays, built on a few inlined helpers for dot products and scaled
 * additions. The symmetric routines keep a row-major upper triangle, which is the same memory as
 * the column-major lower triangle that the Cholesky factorisation reads and overwrites with L.
 * That factor, with its diagonal or the diagonal's reciprocals, then drives the triangular solves.
 * Small factors and single right-hand sides stay in the loops here; larger ones go to LAPACK and
 * BLAS. Results overwrite the caller's arrays.
 */
#include "platform/linalg/symmetric_kernels.hpp"

#include <algorithm>
#include <cmath>

#include <cblas.h>
#include <lapacke.h>

#include "platform/linalg/lapack_support.hpp"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(KORVA_NO_TARGET_CLONES)
// Helpers called from the cloned functions are always_inline so that their loops are compiled
// inside each clone, with that clone's instruction set.
#define KORVA_SYMMETRIC_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KORVA_SYMMETRIC_CLONES
#endif

namespace korva_free::linalg {

namespace {

// aligned(8) allows a load from the address of any double, not just from multiples of 32 bytes,
// and may_alias makes it legal to view a double array through this type. The loops below need
// both, as they start at arbitrary offsets such as x + i.
typedef double v4d __attribute__((vector_size(32), aligned(8), may_alias));

// Two running sums, so that consecutive additions do not wait on one another.
[[gnu::always_inline]] inline double dot(const double* a, const double* b, Eigen::Index n) {
    v4d low = {0.0, 0.0, 0.0, 0.0}, high = low;
    Eigen::Index i = 0;
    // With n = 15 this loop takes entries 0 … 7, the single step after it 8 … 11 and the scalar
    // loop 12 … 14; n = 0 gives 0.
    for (; i + 8 <= n; i += 8) {
        low += *reinterpret_cast<const v4d*>(a + i) * *reinterpret_cast<const v4d*>(b + i);
        high += *reinterpret_cast<const v4d*>(a + i + 4) * *reinterpret_cast<const v4d*>(b + i + 4);
    }
    if (i + 4 <= n) {
        low += *reinterpret_cast<const v4d*>(a + i) * *reinterpret_cast<const v4d*>(b + i);
        i += 4;
    }
    const v4d sum = low + high;
    double total = (sum[0] + sum[1]) + (sum[2] + sum[3]);
    for (; i < n; ++i) total += a[i] * b[i];
    return total;
}

// Σ_{k<n} a[k·ld]·b[k·ld]: two entries of one row across n columns.
[[gnu::always_inline]] inline double dot_strided(const double* a, const double* b, Eigen::Index n, Eigen::Index ld) {
    double total = 0.0;
    for (Eigen::Index k = 0; k < n; ++k) total += a[k * ld] * b[k * ld];
    return total;
}

// r ← r + c·x. With n = 0 neither pointer is read, which callers rely on at their last row, where
// both may point past the end.
[[gnu::always_inline]] inline void add_scaled(double c, const double* x, double* r, Eigen::Index n) {
    const v4d scale = {c, c, c, c};
    Eigen::Index i = 0;
    for (; i + 4 <= n; i += 4) *reinterpret_cast<v4d*>(r + i) += scale * *reinterpret_cast<const v4d*>(x + i);
    for (; i < n; ++i) r[i] += c * x[i];
}

}  // namespace

KORVA_SYMMETRIC_CLONES
void add_symmetric_rank_one(double alpha, const double* x, double* A, Eigen::Index n, Eigen::Index ld) {
    // Row i receives alpha·x[i]·x[j] for j ≥ i only: with n = 3, row 1 starts at A[ld + 1] and has
    // two entries.
    for (Eigen::Index i = 0; i < n; ++i) add_scaled(alpha * x[i], x + i, A + i * ld + i, n - i);
}

KORVA_SYMMETRIC_CLONES
void symmetric_upper_times(const double* A, Eigen::Index n, Eigen::Index ld, const double* x, double* y) {
    // y is cleared before x is read, so the two must not overlap.
    for (Eigen::Index i = 0; i < n; ++i) y[i] = 0.0;
    for (Eigen::Index i = 0; i < n; ++i) {
        const double* row = A + i * ld;
        // The stored part of row i serves twice: as a row, for y[i], and without its diagonal as
        // column i, for the entries after it. For S = [[2, 1], [1, 3]] and x = (1, 2), row 0 makes
        // y[0] = 2 + 2 = 4 and adds 1 to y[1]; row 1 adds 6, so y = (4, 7).
        y[i] += dot(row + i, x + i, n - i);
        add_scaled(x[i], row + i + 1, y + i + 1, n - i - 1);
    }
}

KORVA_SYMMETRIC_CLONES
double symmetric_quadratic_form(const double* A, Eigen::Index n, Eigen::Index ld, const double* x) {
    double total = 0.0;
    for (Eigen::Index i = 0; i < n; ++i) {
        const double* row = A + i * ld;
        // Each off-diagonal entry is met once and counted twice. With S = [[2, 1], [1, 3]] and x =
        // (1, 2), row 0 gives 1·(2 + 2·2) = 6 and row 1 gives 2·6 = 12, so 18.
        total += x[i] * (row[i] * x[i] + 2.0 * dot(row + i + 1, x + i + 1, n - i - 1));
    }
    return total;
}

// Four-wide partial sums per row, added up at its end.
KORVA_SYMMETRIC_CLONES
void row_fits(const double* rows, Eigen::Index count, Eigen::Index stride, Eigen::Index q, const double* centre,
              double offset, const double* slopes, double* t, const double* weights, double* s) {
    for (Eigen::Index r = 0; r < count; ++r) {
        const double* z = rows + r * stride;
        v4d fit = {0.0, 0.0, 0.0, 0.0}, spread = fit;
        Eigen::Index c = 0;
        for (; c + 4 <= q; c += 4) {
            const v4d dz = *reinterpret_cast<const v4d*>(z + c) - *reinterpret_cast<const v4d*>(centre + c);
            fit += dz * *reinterpret_cast<const v4d*>(slopes + c);
            if (weights) spread += dz * dz * *reinterpret_cast<const v4d*>(weights + c);
        }
        double ft = (fit[0] + fit[1]) + (fit[2] + fit[3]), st = (spread[0] + spread[1]) + (spread[2] + spread[3]);
        for (; c < q; ++c) {
            const double dz = z[c] - centre[c];
            ft += dz * slopes[c];
            if (weights) st += dz * dz * weights[c];
        }
        t[r] = offset + ft;
        // Without weights s is never touched, so it may be null too.
        if (weights) s[r] = st;
    }
}

KORVA_SYMMETRIC_CLONES
void subtract_times(const double* A, Eigen::Index rows, Eigen::Index cols, Eigen::Index ld, const double* x,
                    double* y) {
    Eigen::Index k = 0;
    // Taking four columns per pass loads and stores each entry of y once for the four instead of
    // once per column. With cols = 6, columns 0 … 3 go here and the last two through add_scaled.
    for (; k + 4 <= cols; k += 4) {
        const double *a0 = A + k * ld, *a1 = a0 + ld, *a2 = a1 + ld, *a3 = a2 + ld;
        const v4d x0 = {x[k], x[k], x[k], x[k]}, x1 = {x[k + 1], x[k + 1], x[k + 1], x[k + 1]},
                  x2 = {x[k + 2], x[k + 2], x[k + 2], x[k + 2]}, x3 = {x[k + 3], x[k + 3], x[k + 3], x[k + 3]};
        Eigen::Index i = 0;
        for (; i + 4 <= rows; i += 4)
            *reinterpret_cast<v4d*>(y + i) -=
                (*reinterpret_cast<const v4d*>(a0 + i) * x0 + *reinterpret_cast<const v4d*>(a1 + i) * x1) +
                (*reinterpret_cast<const v4d*>(a2 + i) * x2 + *reinterpret_cast<const v4d*>(a3 + i) * x3);
        for (; i < rows; ++i) y[i] -= (a0[i] * x[k] + a1[i] * x[k + 1]) + (a2[i] * x[k + 2] + a3[i] * x[k + 3]);
    }
    for (; k < cols; ++k) add_scaled(-x[k], A + k * ld, y, rows);
}

KORVA_SYMMETRIC_CLONES
void add_scaled_centred(double alpha, const double* x, const double* centre, double* g, Eigen::Index n) {
    const v4d scale = {alpha, alpha, alpha, alpha};
    Eigen::Index i = 0;
    for (; i + 4 <= n; i += 4)
        *reinterpret_cast<v4d*>(g + i) +=
            scale * (*reinterpret_cast<const v4d*>(x + i) - *reinterpret_cast<const v4d*>(centre + i));
    for (; i < n; ++i) g[i] += alpha * (x[i] - centre[i]);
}

namespace {

// One right-hand side: substitution along L's columns (forward) or their dot products (backward), each
// solved entry finished by `finish(j, value)`: a division by the diagonal or a product with its
// reciprocal.
template <class Finish>
[[gnu::always_inline]] inline void substitute(const double* L, Eigen::Index n, Eigen::Index ld, double* x,
                                              bool transposed, Finish&& finish) {
    // Forward: as soon as x[j] is final, its multiple of column j is taken out of the later
    // entries, so each step runs down one contiguous column.
    if (!transposed) {
        for (Eigen::Index j = 0; j < n; ++j) {
            const double* column = L + j * ld;
            x[j] = finish(j, x[j]);
            add_scaled(-x[j], column + j + 1, x + j + 1, n - j - 1);
        }
    } else {
        // Backward: row j of Lᵀ is column j of L, so the entries already solved enter through one
        // contiguous dot product. For L = [[2, 0], [1, 4]] and x = (4, 8), x[1] = 8 / 4 = 2, then
        // x[0] = (4 − 1·2) / 2 = 1.
        for (Eigen::Index j = n - 1; j >= 0; --j) {
            const double* column = L + j * ld;
            x[j] = finish(j, x[j] - dot(column + j + 1, x + j + 1, n - j - 1));
        }
    }
}

KORVA_SYMMETRIC_CLONES
void lower_solve_vector(const double* L, Eigen::Index n, Eigen::Index ld, double* x, bool transposed) {
    // The diagonal must be non-zero, as a successful cholesky_in_place leaves it.
    substitute(L, n, ld, x, transposed, [&](Eigen::Index j, double v) { return v / L[j * ld + j]; });
}

}  // namespace

KORVA_SYMMETRIC_CLONES
void lower_solve_with_inverse_diagonal(const double* L, Eigen::Index n, Eigen::Index ld,
                                       const double* inverse_diagonal, double* x, bool transposed) {
    // L's own diagonal is not read here; inverse_diagonal[j] must hold 1 / L(j, j).
    substitute(L, n, ld, x, transposed, [&](Eigen::Index j, double v) { return v * inverse_diagonal[j]; });
}

KORVA_SYMMETRIC_CLONES
void lower_transposed_solve_by_rows(const double* R, Eigen::Index n, Eigen::Index ld, const double* inverse_diagonal,
                                    double* x) {
    // Row j of L left of the diagonal is column j of Lᵀ above it, and it is contiguous in this
    // layout. With rows (2) and (1, 4), reciprocals (0.5, 0.25) and x = (4, 8), x[1] becomes 2,
    // x[0] drops to 4 − 2 = 2 and is then halved to 1.
    for (Eigen::Index j = n - 1; j >= 0; --j) {
        x[j] *= inverse_diagonal[j];
        add_scaled(-x[j], R + j * ld, x, j);
    }
}

void lower_solve_in_place(const double* L, Eigen::Index n, Eigen::Index ld_L, double* B, Eigen::Index m,
                          Eigen::Index ld_B, bool transposed) {
    if (n == 0 || m == 0) return;
    if (m == 1) {
        lower_solve_vector(L, n, ld_L, B, transposed);
        return;
    }
    detail::ensure_single_threaded();
    cblas_dtrsm(CblasColMajor, CblasLeft, CblasLower, transposed ? CblasTrans : CblasNoTrans, CblasNonUnit,
                detail::lapack_size(n), detail::lapack_size(m), 1.0, L, detail::leading_dimension(ld_L), B,
                detail::leading_dimension(ld_B));
}

namespace {

// Four columns j … j + 3 of the factor less the products of the k < j columns before them, over the rows
// i … i + 4·R − 1: R × 4 sums of four entries each, held in registers across k.
template <int R>
[[gnu::always_inline]] inline void panel_products(const double* A, Eigen::Index ld, Eigen::Index j, Eigen::Index i,
                                                  v4d (&s)[R][4]) {
    _Pragma("GCC unroll 8") for (int r = 0; r < R; ++r)
        _Pragma("GCC unroll 4") for (int c = 0; c < 4; ++c) s[r][c] = v4d{0.0, 0.0, 0.0, 0.0};
    for (Eigen::Index k = 0; k < j; ++k) {
        const double* lk = A + k * ld;
        // Each b[c] repeats L(j + c, k) across a vector, so that s[r][c] gathers the sum over k of
        // L(row, k)·L(j + c, k) for four rows at once. The caller subtracts the sums from A.
        const v4d b[4] = {{lk[j], lk[j], lk[j], lk[j]},
                          {lk[j + 1], lk[j + 1], lk[j + 1], lk[j + 1]},
                          {lk[j + 2], lk[j + 2], lk[j + 2], lk[j + 2]},
                          {lk[j + 3], lk[j + 3], lk[j + 3], lk[j + 3]}};
        _Pragma("GCC unroll 8") for (int r = 0; r < R; ++r) {
            const v4d l = *reinterpret_cast<const v4d*>(lk + i + 4 * r);
            _Pragma("GCC unroll 4") for (int c = 0; c < 4; ++c) s[r][c] += l * b[c];
        }
    }
}

// Left-looking Cholesky by panels of four columns: each panel takes the products of the columns before
// it (eight rows at a time), then factors itself column by column. Only the lower triangle is read or
// written. False at the first pivot that is not positive or is NaN.
KORVA_SYMMETRIC_CLONES
bool cholesky_by_panels(double* A, Eigen::Index n, Eigen::Index ld) {
    for (Eigen::Index j = 0; j < n; j += 4) {
        const Eigen::Index w = std::min<Eigen::Index>(4, n - j);
        // i is the first row whose earlier products are still to be taken out, and each stage
        // hands it to the next. With n = 23 and j = 4 it is 8 after the diagonal block, 16 after
        // the eight-row loop and 20 after the four-row loop; rows 20 … 22 then go singly.
        Eigen::Index i = j;
        if (j > 0 && w == 4) {
            v4d one[1][4], two[2][4];
            // The diagonal block: its lower entries only.
            panel_products<1>(A, ld, j, j, one);
            // Whole-vector writes would spill above the diagonal, which must stay untouched, so
            // these entries are subtracted one by one.
            for (int c = 0; c < 4; ++c)
                for (int r = c; r < 4; ++r) A[j + r + (j + c) * ld] -= one[0][c][r];
            for (i = j + 4; i + 8 <= n; i += 8) {
                panel_products<2>(A, ld, j, i, two);
                for (int c = 0; c < 4; ++c)
                    for (int r = 0; r < 2; ++r) *reinterpret_cast<v4d*>(A + (j + c) * ld + i + 4 * r) -= two[r][c];
            }
            for (; i + 4 <= n; i += 4) {
                panel_products<1>(A, ld, j, i, one);
                for (int c = 0; c < 4; ++c) *reinterpret_cast<v4d*>(A + (j + c) * ld + i) -= one[0][c];
            }
        }
        // Takes the leftover rows, and every row of a last panel narrower than four columns, where
        // i is still j. The bound j + c <= i keeps it in the lower triangle.
        if (j > 0)
            for (; i < n; ++i)
                for (Eigen::Index c = 0; c < w && j + c <= i; ++c)
                    A[i + (j + c) * ld] -= dot_strided(A + i, A + j + c, j, ld);
        for (Eigen::Index c = 0; c < w; ++c) {
            const Eigen::Index col = j + c;
            double* a = A + col * ld;
            // The negated test also stops on NaN, which a[col] <= 0.0 would let through. Earlier
            // columns already hold parts of L by then, so A's lower triangle is no longer the
            // input.
            if (!(a[col] > 0.0)) return false;
            // For A = [[4, 2], [2, 5]], l = 2 and the entry below becomes 2·0.5 = 1; the next
            // pivot is then 5 − 1·1 = 4, whose root is 2.
            const double l = std::sqrt(a[col]), inverse = 1.0 / l;
            a[col] = l;
            for (Eigen::Index r = col + 1; r < n; ++r) a[r] *= inverse;
            // The panel's later columns less this one's part.
            for (Eigen::Index c2 = c + 1; c2 < w; ++c2)
                add_scaled(-a[j + c2], a + j + c2, A + (j + c2) * ld + j + c2, n - j - c2);
        }
    }
    return true;
}

}  // namespace

bool cholesky_in_place(double* A, Eigen::Index n, Eigen::Index ld) {
    if (n == 0) return true;
    // Below 64 columns the panels beat LAPACK's blocked factorisation, whose calls and packing then
    // dominate; above, LAPACK's blocking of the memory wins.
    if (n < 64) return cholesky_by_panels(A, n, ld);
    detail::ensure_single_threaded();
    // potrf returns 0 on success and a positive order when that leading minor is not positive
    // definite; any non-zero result becomes false.
    return LAPACKE_dpotrf_work(LAPACK_COL_MAJOR, 'L', detail::lapack_size(n), A, detail::leading_dimension(ld)) == 0;
}

}  // namespace korva_free::linalg
