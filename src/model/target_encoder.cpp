/*
 * Replaces the categorical columns of its input by numbers learned from the target and passes the
 * other columns on as floats. Fitting turns each categorical cell into a text key, learns a sorted
 * category list with its encodings per column, and records the column positions and the table's
 * width. The transforms check the width, pair each recorded position with its encoder and share
 * one cell loop, differing only in how they read a cell. Columns are matched by position, not by
 * name, so later input must keep the training order. A transform before fitting raises an error
 * when there are columns to encode.
 */
#include "korva_free/target_encoder.hpp"

#include <algorithm>
#include <string>

#include "korva_free/errors.hpp"
#include "model/category_key.hpp"
#include "model/target_smoothing.hpp"
#include "platform/table/numeric_coercion.hpp"

namespace korva_free {

namespace {

// A cell of a column that is not encoded must read as a number.
constexpr table::Coercion strict = table::Coercion::strict;

// The columns to encode: their positions and encoders, in `cat_cols` order.
using EncodedColumns = std::vector<std::pair<std::size_t, const CategoryEncoder*>>;

// The one path of every transform: categorical cells become encodings, every other cell a float.
template <class NumberOf, class KeyOf>
Eigen::MatrixXd encode_cells(Eigen::Index rows, Eigen::Index cols, const EncodedColumns& encoded,
                             NumberOf number_of, KeyOf key_of) {
    // One slot per column, where null means a plain number. With 3 columns and an encoder at
    // position 1 the slots are null, encoder, null, so the cell loop needs no search.
    std::vector<const CategoryEncoder*> encoder_at(static_cast<std::size_t>(cols), nullptr);
    for (const auto& [position, encoder] : encoded) {
        // check_width lets every width pass while no width is recorded, so the bound is tested
        // again before the position is used as an index.
        if (position >= static_cast<std::size_t>(cols))
            throw ValueError("X has " + std::to_string(cols) + " columns, but a categorical column was at position " +
                             std::to_string(position) + " in training");
        encoder_at[position] = encoder;
    }
    Eigen::MatrixXd out(rows, cols);
    // Column by column, the order in which Eigen stores a matrix by default.
    for (Eigen::Index j = 0; j < cols; ++j) {
        const CategoryEncoder* encoder = encoder_at[static_cast<std::size_t>(j)];
        for (Eigen::Index r = 0; r < rows; ++r)
            out(r, j) = encoder != nullptr ? encoder->encode(key_of(r, j)) : number_of(r, j);
    }
    return out;
}

Table encoding_table_of(const CategoryEncoder& encoder) {
    return Table({Column::text("Original Value", encoder.categories), Column::real("Encoded Value", encoder.encodings)});
}

// Keeps the first occurrence of each name in the given order: b, a, b becomes b, a. A repeated
// name would otherwise be fitted twice.
std::vector<std::string> unique_names(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& name : names)
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    return out;
}

}  // namespace

// Binary search, so the categories must be in ascending std::string order, which the std::map in
// fit_category_encoder provides. A category not seen in training gets the overall target mean.
double CategoryEncoder::encode(const std::string& category) const {
    // A position found in one list indexes the other, so unequal lengths could read past the end
    // of the encodings.
    if (categories.size() != encodings.size())
        throw ValueError("CategoryEncoder has " + std::to_string(categories.size()) + " categories but " +
                         std::to_string(encodings.size()) + " encodings");
    // lower_bound stops at the first entry not less than the category: looking for b among a and c
    // lands on c, hence the equality test that follows.
    const auto it = std::lower_bound(categories.begin(), categories.end(), category);
    if (it == categories.end() || *it != category) return target_mean;
    return encodings[static_cast<std::size_t>(it - categories.begin())];
}

TargetEncoderWrapper::TargetEncoderWrapper(std::vector<std::string> cat_cols) : cat_cols_(unique_names(cat_cols)) {
    // Empty encoders keep encoders_ parallel to cat_cols_ from the start; encoded_columns pairs
    // the two by index.
    for (const std::string& name : cat_cols_) encoders_.emplace_back(name, CategoryEncoder{});
}

TargetEncoderWrapper& TargetEncoderWrapper::fit(const Table& X_train, const Series& y_train) {
    return fit(X_train, y_train.to_vector());
}

TargetEncoderWrapper& TargetEncoderWrapper::fit(const Table& X_train, const Eigen::VectorXd& y_train) {
    if (static_cast<std::size_t>(y_train.size()) != X_train.n_rows())
        throw ValueError("Found input variables with inconsistent numbers of samples: [" +
                         std::to_string(X_train.n_rows()) + ", " + std::to_string(y_train.size()) + "]");
    // All or nothing: every name is found before any column is fitted.
    std::vector<std::pair<std::string, std::size_t>> indices;
    for (const std::string& name : cat_cols_) {
        const auto position = X_train.position(name);
        if (!position) throw ValueError("column '" + name + "' is not in the training table");
        indices.emplace_back(name, *position);
    }
    // With nothing to encode, the target is not checked for NaN or emptiness and no width is
    // recorded.
    if (cat_cols_.empty()) return *this;
    model::check_target(y_train);

    std::vector<std::pair<std::string, CategoryEncoder>> encoders;
    std::vector<std::pair<std::string, Table>> tables;
    for (const auto& [name, position] : indices) {
        const Column& column = X_train.column(position);
        std::vector<std::string> keys;
        keys.reserve(column.size());
        // Keys stay in row order because key r is paired with target value r.
        for (std::size_t r = 0; r < column.size(); ++r) keys.push_back(model::category_key(column, r));
        CategoryEncoder encoder = model::fit_category_encoder(keys, y_train);
        // The table has to be made first, since the next line moves the encoder's contents away.
        tables.emplace_back(name, encoding_table_of(encoder));
        encoders.emplace_back(name, std::move(encoder));
    }
    // Members change only from here on, so an exception thrown while checking or encoding leaves
    // the previous fit in place.
    n_columns_ = X_train.n_cols();
    cat_col_indices_ = std::move(indices);
    encoders_ = std::move(encoders);
    encoding_tables_ = std::move(tables);
    return *this;
}

Table TargetEncoderWrapper::transform(const Table& X) const {
    const auto rows = static_cast<Eigen::Index>(X.n_rows());
    const auto cols = static_cast<Eigen::Index>(X.n_cols());
    check_width(X.n_cols());
    const Eigen::MatrixXd values = encode_cells(
        rows, cols, encoded_columns(),
        [&](Eigen::Index r, Eigen::Index j) {
            return table::cell_number(X.column(static_cast<std::size_t>(j)), static_cast<std::size_t>(r), strict);
        },
        [&](Eigen::Index r, Eigen::Index j) {
            return model::category_key(X.column(static_cast<std::size_t>(j)), static_cast<std::size_t>(r));
        });
    // The encoded table keeps the input's column names and row index.
    return Table::from_matrix(values, X.names(), X.index());
}

// A number in an encoded column finds its category only if category_key gives it the same text as
// the training cell had.
Eigen::MatrixXd TargetEncoderWrapper::transform(const Eigen::MatrixXd& X) const {
    check_width(static_cast<std::size_t>(X.cols()));
    return encode_cells(
        X.rows(), X.cols(), encoded_columns(), [&](Eigen::Index r, Eigen::Index j) { return X(r, j); },
        [&](Eigen::Index r, Eigen::Index j) { return model::category_key(X(r, j)); });
}

// The cells of the row lie along a single Column, so the matrix column index picks the cell and
// the row index is ignored.
Eigen::VectorXd TargetEncoderWrapper::transform(const Series& row) const {
    const Column& cells = row.values();
    check_width(cells.size());
    const Eigen::MatrixXd out = encode_cells(
        1, static_cast<Eigen::Index>(cells.size()), encoded_columns(),
        [&](Eigen::Index, Eigen::Index j) { return table::cell_number(cells, static_cast<std::size_t>(j), strict); },
        [&](Eigen::Index, Eigen::Index j) { return model::category_key(cells, static_cast<std::size_t>(j)); });
    return out.row(0).transpose();
}

Eigen::VectorXd TargetEncoderWrapper::transform_row(const Eigen::VectorXd& row) const {
    // The explicit MatrixXd selects the matrix overload. The returned vector is a copy, made
    // before the temporary matrix is destroyed.
    return transform(Eigen::MatrixXd(row.transpose())).row(0).transpose();
}

// The reference points into encoding_tables_ and does not survive the next fit that replaces the
// tables.
const Table& TargetEncoderWrapper::encoding_table(const std::string& name) const {
    for (const auto& [n, table] : encoding_tables_)
        if (n == name) return table;
    throw ValueError("no encoding table for column '" + name + "'");
}

void TargetEncoderWrapper::check_width(std::size_t cols) const {
    // A recorded width of 0 means that there is nothing to compare with, so any width passes.
    if (n_columns_ != 0 && cols != n_columns_)
        throw ValueError("X has " + std::to_string(cols) + " features, but TargetEncoderWrapper is expecting " +
                         std::to_string(n_columns_) + " features as input.");
}

// The pointers lead into encoders_ and hold only until a fit replaces it; the transforms use them
// within one call.
std::vector<std::pair<std::size_t, const CategoryEncoder*>> TargetEncoderWrapper::encoded_columns() const {
    std::vector<std::pair<std::size_t, const CategoryEncoder*>> out;
    for (std::size_t k = 0; k < cat_cols_.size(); ++k) {
        const std::string& name = cat_cols_[k];
        // The position is looked up by name while the encoder is taken by index, so a name without
        // a recorded position shows that no fit has completed.
        const auto it = std::find_if(cat_col_indices_.begin(), cat_col_indices_.end(),
                                     [&](const auto& entry) { return entry.first == name; });
        if (it == cat_col_indices_.end())
            throw AttributeError("TargetEncoderWrapper is not fitted: no position recorded for column '" + name + "'");
        out.emplace_back(it->second, &encoders_[k].second);
    }
    return out;
}

}  // namespace korva_free
