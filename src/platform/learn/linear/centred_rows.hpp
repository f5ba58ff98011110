#pragma once
// The training part of a fold, centred by its own column means, in the two forms the linear learners
// read it: the centred rows themselves (gathered into new column-major storage, centred as they are
// copied), or only their Gram matrix X'X and X'y, formed over blocks of rows so that the centred part
// is never stored whole. The Gram variant of the path, the least-squares refits of active columns and
// the relaxed paths on them need nothing else.
#include <Eigen/Core>

#include <vector>

#include "platform/learn/folds/folds.hpp"
#include "platform/learn/linear/enet_path.hpp"

namespace korva_free::learn {

// The rows of a matrix that form a training part: all of them, or those at the listed positions, in
// that order. Holds the list by reference.
class RowSelection {
public:
    static RowSelection all(Eigen::Index n) { return RowSelection(nullptr, n); }
    explicit RowSelection(const IndexList& rows) : RowSelection(&rows, static_cast<Eigen::Index>(rows.size())) {}

    Eigen::Index size() const { return size_; }
    Eigen::Index operator[](Eigen::Index i) const { return rows_ ? (*rows_)[static_cast<std::size_t>(i)] : i; }
    // The listed positions, or nullptr when every row is selected.
    const Eigen::Index* positions() const { return rows_ ? rows_->data() : nullptr; }

private:
    RowSelection(const IndexList* rows, Eigen::Index size) : rows_(rows), size_(size) {}
    const IndexList* rows_;
    Eigen::Index size_;
};

// The column sums and means of the selected rows, each column summed top to bottom in the
// selection's order: the order numpy follows when it reduces a row-major array over its rows.
Eigen::RowVectorXd column_sums(const Eigen::MatrixXd& X, const RowSelection& rows);
Eigen::RowVectorXd column_means(const Eigen::MatrixXd& X, const RowSelection& rows);

// The selected rows of the given columns of X, less the columns' means (X_mean holds one mean per
// column of X), as new column-major storage.
Eigen::MatrixXd centred_columns(const Eigen::MatrixXd& X, const RowSelection& rows, const Eigen::RowVectorXd& X_mean,
                                const std::vector<Eigen::Index>& columns);
// All columns.
Eigen::MatrixXd centred_rows(const Eigen::MatrixXd& X, const RowSelection& rows, const Eigen::RowVectorXd& X_mean);

// X_c'X_c and X_c'y_c for the centred training part X_c, with y_c'y_c and its row count.
struct CentredGram {
    Eigen::MatrixXd gram;
    Eigen::VectorXd Xy;
    double y_norm2 = 0.0;
    Eigen::Index n_rows = 0;

    GramSystem system() const { return {gram, Xy, y_norm2, n_rows}; }
};

// Forms centred Gram systems block by block through BLAS (syrk, gemv), reusing one block of storage
// for every system it forms, so that the folds of a cross-validation allocate it once.
class CentredGramBuilder {
public:
    // y_c: the centred targets of the selected rows, in the selection's order.
    CentredGram build(const Eigen::MatrixXd& X, const RowSelection& rows, const Eigen::RowVectorXd& X_mean,
                      const Eigen::VectorXd& y_c);
    // X_c'y_c alone, summed exactly as `build` sums it.
    Eigen::VectorXd transpose_times(const Eigen::MatrixXd& X, const RowSelection& rows,
                                    const Eigen::RowVectorXd& X_mean, const Eigen::VectorXd& y_c);

private:
    // Calls visit(block, first) for consecutive blocks of the centred rows, first being the block's
    // first position in the selection.
    template <class Visit>
    void for_each_block(const Eigen::MatrixXd& X, const RowSelection& rows, const Eigen::RowVectorXd& X_mean,
                        Visit&& visit);

    Eigen::MatrixXd block_;
};

}  // namespace korva_free::learn
