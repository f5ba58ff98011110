#pragma once
// Target encoding of categorical columns: each category of a declared column becomes the target mean
// of its training rows, shrunk toward the overall target mean by empirical-Bayes smoothing. One encoder
// per column; the wrapper learns them from a training table and applies them to tables, matrices and
// single rows, finding the columns by the positions they had in training.
#include <Eigen/Core>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "korva_free/table.hpp"

namespace korva_free {

// The learned encoding of one categorical column.
struct CategoryEncoder {
    std::vector<std::string> categories;  // distinct training texts, ascending by character code
    std::vector<double> encodings;        // full-data smoothed encoding of each category
    double target_mean = std::numeric_limits<double>::quiet_NaN();  // encoding of a text unseen in training

    // The encoding of one category text (the target mean for an unseen text). ValueError
    // "CategoryEncoder has 3 categories but 2 encodings" when the two lists disagree in length.
    double encode(const std::string& category) const;
};

class TargetEncoderWrapper {
public:
    // Repeated names are kept once: each column is encoded exactly once.
    explicit TargetEncoderWrapper(std::vector<std::string> cat_cols = {});

    // Learns one encoder per name of `cat_cols` from `X_train` and the target. Every name must be a
    // column of `X_train` (checked before anything is fitted); one target value per row.
    TargetEncoderWrapper& fit(const Table& X_train, const Series& y_train);
    TargetEncoderWrapper& fit(const Table& X_train, const Eigen::VectorXd& y_train);

    // An encoded copy with every column as 64-bit floats. Columns are found by their training
    // positions; a missing entry takes the category learned for missing values ("NaN"). Once fitted
    // with categorical columns, the input must be as wide as the training table: ValueError "X has 2
    // features, but TargetEncoderWrapper is expecting 3 features as input."
    Table transform(const Table& X) const;
    Eigen::MatrixXd transform(const Eigen::MatrixXd& X) const;
    Eigen::VectorXd transform(const Series& row) const;  // one row, labels dropped
    // One row: a vector, or any vector expression such as X.row(i).
    template <class Derived>
        requires(Derived::IsVectorAtCompileTime == 1)
    Eigen::VectorXd transform(const Eigen::MatrixBase<Derived>& row) const {
        return transform_row(row);
    }
    Eigen::VectorXd transform_row(const Eigen::VectorXd& row) const;

    // --- fitted state, in the order it comes into being ---
    const std::vector<std::string>& cat_cols() const { return cat_cols_; }
    // Column name -> position in the training table, in `cat_cols` order; empty until `fit`.
    const std::vector<std::pair<std::string, std::size_t>>& cat_col_indices() const { return cat_col_indices_; }
    const std::vector<std::pair<std::string, CategoryEncoder>>& encoders() const { return encoders_; }
    // Column name -> table of "Original Value" (text) and "Encoded Value" (float), in `cat_cols` order.
    const std::vector<std::pair<std::string, Table>>& encoding_tables() const { return encoding_tables_; }
    // The encoding table of one column; throws ValueError for a name without one.
    const Table& encoding_table(const std::string& name) const;

private:
    // The recorded position and encoder of each name, in `cat_cols` order; AttributeError before `fit`.
    std::vector<std::pair<std::size_t, const CategoryEncoder*>> encoded_columns() const;
    void check_width(std::size_t cols) const;

    std::vector<std::string> cat_cols_;
    std::vector<std::pair<std::string, std::size_t>> cat_col_indices_;
    std::vector<std::pair<std::string, CategoryEncoder>> encoders_;
    std::vector<std::pair<std::string, Table>> encoding_tables_;
    std::size_t n_columns_ = 0;  // width of the training table; 0 until fitted with categorical columns
};

}  // namespace korva_free
