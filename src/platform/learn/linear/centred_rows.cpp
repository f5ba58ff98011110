/*
 * Computes sums, means, centred copies and centred Gram systems over a chosen set of rows, leaving
 * the source matrix unchanged. A selection supplies either a list of positions or a null pointer,
 * which stands for the rows in storage order. The free functions return whole results, whereas the
 * builder copies centred rows block by block into a reused buffer and adds up each block's
 * products. Means are passed in by the caller, so they must be computed before any centring.
 */
#include "platform/learn/linear/centred_rows.hpp"

#include <algorithm>
#include <cassert>
#include <numeric>

#include "platform/linalg/products.hpp"

namespace korva_free::learn {
namespace {

// Rows per block: about a megabyte of storage, within what syrk handles at full speed.
Eigen::Index block_rows(Eigen::Index p) { return std::clamp<Eigen::Index>(131072 / std::max<Eigen::Index>(p, 1), 256, 4096); }

// `count` selected rows from `first` on of column j, less `mean`, written to `out`.
void gather_centred(const Eigen::MatrixXd& X, const RowSelection& rows, Eigen::Index first, Eigen::Index count,
                    Eigen::Index j, double mean, double* out) {
    // Relies on column-major storage, where a column is contiguous. `first` counts within the
    // selection, so with positions 2, 5, 9 and first = 1 the copy begins at row 5.
    const double* const column = X.col(j).data();
    if (const Eigen::Index* const positions = rows.positions()) {
        const Eigen::Index* const at = positions + first;
        for (Eigen::Index i = 0; i < count; ++i) out[i] = column[at[i]] - mean;
    } else {
        const double* const from = column + first;
        for (Eigen::Index i = 0; i < count; ++i) out[i] = from[i] - mean;
    }
}

}  // namespace

namespace {

// column_sums over rows row_of(0), row_of(1), ...: the listed positions or every row.
template <class RowOf>
Eigen::RowVectorXd sums_in_row_order(const Eigen::MatrixXd& X, Eigen::Index n, RowOf row_of) {
    // Eight columns at a time, so that the additions of different columns overlap instead of waiting
    // on one another; each column is still summed in row order. Named accumulators stay in registers,
    // where an array would round-trip through memory.
    constexpr Eigen::Index width = 8;
    // Neighbouring columns lie `s` doubles apart, so x[k * s] below is the same row, k columns to
    // the right.
    const Eigen::Index p = X.cols(), s = X.outerStride();
    Eigen::RowVectorXd sums(p);
    Eigen::Index j = 0;
    for (; j + width <= p; j += width) {
        const double* const first = X.col(j).data();
        double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, a4 = 0.0, a5 = 0.0, a6 = 0.0, a7 = 0.0;
        for (Eigen::Index i = 0; i < n; ++i) {
            const double* const x = first + row_of(i);
            a0 += x[0];
            a1 += x[s];
            a2 += x[2 * s];
            a3 += x[3 * s];
            a4 += x[4 * s];
            a5 += x[5 * s];
            a6 += x[6 * s];
            a7 += x[7 * s];
        }
        sums.segment<width>(j) << a0, a1, a2, a3, a4, a5, a6, a7;
    }
    // Handles the columns left over from the groups of eight: with p = 19 two groups cover 16
    // columns and this loop the last 3. It adds in the same row order, so a column's sum does not
    // depend on which loop handles it.
    for (; j < p; ++j) {
        const double* const column = X.col(j).data();
        double acc = 0.0;
        for (Eigen::Index i = 0; i < n; ++i) acc += column[row_of(i)];
        sums(j) = acc;
    }
    return sums;
}

}  // namespace

Eigen::RowVectorXd column_sums(const Eigen::MatrixXd& X, const RowSelection& rows) {
    if (const Eigen::Index* const positions = rows.positions())
        return sums_in_row_order(X, rows.size(), [positions](Eigen::Index i) { return positions[i]; });
    return sums_in_row_order(X, rows.size(), [](Eigen::Index i) { return i; });
}

// Needs at least one selected row, since an empty selection would divide zero by zero and give
// NaN.
Eigen::RowVectorXd column_means(const Eigen::MatrixXd& X, const RowSelection& rows) {
    return column_sums(X, rows) / static_cast<double>(rows.size());
}

// Output column k holds source column columns[k], so the list sets the order and may repeat a
// column. `X_mean` is indexed by the source column and therefore covers all of X, not just the
// listed ones.
Eigen::MatrixXd centred_columns(const Eigen::MatrixXd& X, const RowSelection& rows, const Eigen::RowVectorXd& X_mean,
                                const std::vector<Eigen::Index>& columns) {
    Eigen::MatrixXd out(rows.size(), static_cast<Eigen::Index>(columns.size()));
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const Eigen::Index j = columns[k];
        gather_centred(X, rows, 0, rows.size(), j, X_mean(j), out.col(static_cast<Eigen::Index>(k)).data());
    }
    return out;
}

Eigen::MatrixXd centred_rows(const Eigen::MatrixXd& X, const RowSelection& rows, const Eigen::RowVectorXd& X_mean) {
    std::vector<Eigen::Index> all(static_cast<std::size_t>(X.cols()));
    std::iota(all.begin(), all.end(), Eigen::Index{0});
    return centred_columns(X, rows, X_mean, all);
}

// The visitor gets a view into `block_` that the next block overwrites, so it must use the values
// before returning. Because the buffer is shared by all calls, one builder can serve only one call
// at a time.
template <class Visit>
void CentredGramBuilder::for_each_block(const Eigen::MatrixXd& X, const RowSelection& rows,
                                        const Eigen::RowVectorXd& X_mean, Visit&& visit) {
    assert(X_mean.size() == X.cols() && "one mean per column");
    const Eigen::Index n = rows.size(), p = X.cols();
    // For p = 100 the height is 131072 / 100 = 1310 rows, for p = 10 it is capped at 4096, and for
    // p = 1000 it is raised to 256. Fewer selected rows lower it further.
    const Eigen::Index height = std::min(block_rows(p), n);
    // The row capacity never shrinks while p stays the same, which saves reallocations between
    // calls. Resizing may discard the contents, but each block is filled before it is visited.
    if (block_.rows() < height || block_.cols() != p) block_.resize(std::max(height, block_.rows()), p);
    for (Eigen::Index first = 0; first < n; first += height) {
        // The last block may be shorter: 10000 rows at height 4096 give 4096, 4096 and 1808. The
        // view is cut to `count` so that stale rows below it stay out of the products.
        const Eigen::Index count = std::min(height, n - first);
        for (Eigen::Index j = 0; j < p; ++j) gather_centred(X, rows, first, count, j, X_mean(j), block_.col(j).data());
        visit(block_.topRows(count), first);
    }
}

// The Gram matrix of all rows is the sum of the blocks' Gram matrices, so both products start at
// zero and accumulate. `y_c` must already be centred and follow the order of the selection,
// because segments of it are paired with blocks by position.
CentredGram CentredGramBuilder::build(const Eigen::MatrixXd& X, const RowSelection& rows,
                                      const Eigen::RowVectorXd& X_mean, const Eigen::VectorXd& y_c) {
    assert(y_c.size() == rows.size() && "one target per row");
    const Eigen::Index p = X.cols();
    CentredGram system{Eigen::MatrixXd::Zero(p, p), Eigen::VectorXd::Zero(p), y_c.squaredNorm(), rows.size()};
    for_each_block(X, rows, X_mean, [&](const auto& block, Eigen::Index first) {
        linalg::add_gram_lower(block, system.gram);
        linalg::add_transpose_times(block, y_c.segment(first, block.rows()), system.Xy);
    });
    // Must come after the last block, since the blocks add to the lower triangle only.
    linalg::mirror_lower(system.gram);
    return system;
}

// Gives the same X'y as the full build but skips the Gram matrix, the part whose cost grows with
// the square of p.
Eigen::VectorXd CentredGramBuilder::transpose_times(const Eigen::MatrixXd& X, const RowSelection& rows,
                                                    const Eigen::RowVectorXd& X_mean, const Eigen::VectorXd& y_c) {
    assert(y_c.size() == rows.size() && "one target per row");
    Eigen::VectorXd Xy = Eigen::VectorXd::Zero(X.cols());
    for_each_block(X, rows, X_mean, [&](const auto& block, Eigen::Index first) {
        linalg::add_transpose_times(block, y_c.segment(first, block.rows()), Xy);
    });
    return Xy;
}

}  // namespace korva_free::learn
