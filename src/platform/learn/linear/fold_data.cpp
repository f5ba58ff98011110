/*
 * Helpers for estimators fitted on folds: gather the listed rows, centre them, validate folds, and
 * predict from a linear fit. The gathering functions index without a range check of their own, so
 * `check_cv_inputs` has to run before fold positions reach them.
 */
#include "platform/learn/linear/fold_data.hpp"

#include <fmt/format.h>

#include "korva_free/errors.hpp"

namespace korva_free::learn::detail {

// Keeps the order of the list and repeats a row listed twice. The outer loop runs over columns
// because the storage is column-major, so each column is written from top to bottom.
Eigen::MatrixXd take_rows(const Eigen::MatrixXd& X, const IndexList& rows) {
    const auto m = static_cast<Eigen::Index>(rows.size());
    Eigen::MatrixXd out(m, X.cols());
    for (Eigen::Index j = 0; j < X.cols(); ++j) {
        for (Eigen::Index i = 0; i < m; ++i) out(i, j) = X(rows[static_cast<std::size_t>(i)], j);
    }
    return out;
}

Eigen::VectorXd take_entries(const Eigen::VectorXd& y, const IndexList& rows) {
    Eigen::VectorXd out(static_cast<Eigen::Index>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) out[static_cast<Eigen::Index>(i)] = y[rows[i]];
    return out;
}

// Takes X and y by value, so the caller's data stay as they were unless moved in, and the centred
// copies are moved into the result. Each mean is stored before it is subtracted: y = (1, 2, 6)
// gives an offset of 3 and (-2, -1, 3).
CentredData centre(Eigen::MatrixXd X, Eigen::VectorXd y, bool fit_intercept) {
    CentredData data;
    if (fit_intercept) {
        data.X_offset = X.colwise().mean();
        data.y_offset = y.mean();
        X.rowwise() -= data.X_offset;
        y.array() -= data.y_offset;
    } else {
        data.X_offset = Eigen::RowVectorXd::Zero(X.cols());
    }
    data.X = std::move(X);
    data.y = std::move(y);
    return data;
}

// Shapes are checked before folds, since the range test relies on y having as many entries as X
// has rows. Overlapping parts and repeated positions are accepted.
void check_cv_inputs(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const Folds& folds) {
    if (X.rows() < 1 || X.cols() < 1) {
        throw ValueError(fmt::format("Found array with shape ({}, {}) while at least one sample and one "
                                     "feature are required.",
                                     X.rows(), X.cols()));
    }
    if (X.rows() != y.size()) {
        throw ValueError(fmt::format(
            "Found input variables with inconsistent numbers of samples: [{}, {}]", X.rows(), y.size()));
    }
    if (folds.empty()) throw ValueError("At least one (train, test) fold is required.");
    for (std::size_t f = 0; f < folds.size(); ++f) {
        const auto& [train, test] = folds[f];
        // An empty part would leave a mean over no rows, in the centring or in the held-out error.
        if (train.empty() || test.empty()) {
            throw ValueError(fmt::format("Fold {} has an empty training or test part.", f));
        }
        for (const IndexList* part : {&train, &test}) {
            for (const Eigen::Index row : *part) {
                // Positions are signed, so both ends need a test: with 10 rows, 0 to 9 pass, while
                // -1 and 10 throw.
                if (row < 0 || row >= X.rows()) {
                    throw ValueError(fmt::format("Fold {} refers to row {} of a matrix with {} rows.", f, row,
                                                 X.rows()));
                }
            }
        }
    }
}

Eigen::VectorXd linear_predict(const Eigen::MatrixXd& X, const Eigen::VectorXd& coef, double intercept,
                               bool fitted, const char* estimator) {
    // Tested before the column count, so that an unfitted estimator is reported as such and not as
    // a mismatch with its empty coefficients.
    if (!fitted) {
        throw ValueError(fmt::format("This {} instance is not fitted yet. Call 'fit' with appropriate "
                                     "arguments before using this estimator.",
                                     estimator));
    }
    if (X.cols() != coef.size()) {
        throw ValueError(fmt::format("X has {} features, but {} is expecting {} features as input.", X.cols(),
                                     estimator, coef.size()));
    }
    Eigen::VectorXd out = X * coef;
    out.array() += intercept;
    return out;
}

}  // namespace korva_free::learn::detail
