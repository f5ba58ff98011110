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
    const double* column = X.col(j).data();
    for (Eigen::Index i = 0; i < count; ++i) out[i] = column[rows[first + i]] - mean;
}

}  // namespace

Eigen::RowVectorXd column_sums(const Eigen::MatrixXd& X, const RowSelection& rows) {
    // Eight columns at a time, so that the additions of different columns overlap instead of waiting
    // on one another; each column is still summed in row order.
    constexpr Eigen::Index width = 8;
    const Eigen::Index n = rows.size(), p = X.cols();
    Eigen::RowVectorXd sums(p);
    for (Eigen::Index j = 0; j < p; j += width) {
        const Eigen::Index count = std::min(width, p - j);
        double acc[width] = {};
        const double* columns[width];
        for (Eigen::Index c = 0; c < count; ++c) columns[c] = X.col(j + c).data();
        for (Eigen::Index i = 0; i < n; ++i) {
            const Eigen::Index row = rows[i];
            for (Eigen::Index c = 0; c < count; ++c) acc[c] += columns[c][row];
        }
        for (Eigen::Index c = 0; c < count; ++c) sums(j + c) = acc[c];
    }
    return sums;
}

Eigen::RowVectorXd column_means(const Eigen::MatrixXd& X, const RowSelection& rows) {
    return column_sums(X, rows) / static_cast<double>(rows.size());
}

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

template <class Visit>
void CentredGramBuilder::for_each_block(const Eigen::MatrixXd& X, const RowSelection& rows,
                                        const Eigen::RowVectorXd& X_mean, Visit&& visit) {
    assert(X_mean.size() == X.cols() && "one mean per column");
    const Eigen::Index n = rows.size(), p = X.cols();
    const Eigen::Index height = std::min(block_rows(p), n);
    if (block_.rows() < height || block_.cols() != p) block_.resize(std::max(height, block_.rows()), p);
    for (Eigen::Index first = 0; first < n; first += height) {
        const Eigen::Index count = std::min(height, n - first);
        for (Eigen::Index j = 0; j < p; ++j) gather_centred(X, rows, first, count, j, X_mean(j), block_.col(j).data());
        visit(block_.topRows(count), first);
    }
}

CentredGram CentredGramBuilder::build(const Eigen::MatrixXd& X, const RowSelection& rows,
                                      const Eigen::RowVectorXd& X_mean, const Eigen::VectorXd& y_c) {
    assert(y_c.size() == rows.size() && "one target per row");
    const Eigen::Index p = X.cols();
    CentredGram system{Eigen::MatrixXd::Zero(p, p), Eigen::VectorXd::Zero(p), y_c.squaredNorm(), rows.size()};
    for_each_block(X, rows, X_mean, [&](const auto& block, Eigen::Index first) {
        linalg::add_gram_lower(block, system.gram);
        linalg::add_transpose_times(block, y_c.segment(first, block.rows()), system.Xy);
    });
    linalg::mirror_lower(system.gram);
    return system;
}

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
