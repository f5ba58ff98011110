/*
 * Copies chosen predictor columns, or the predictor names, into new objects that callers can
 * change without touching the model.
 */
#include "reports/model_columns.hpp"

#include "model/shared_routines.hpp"

#include <korva_free/errors.hpp>

namespace korva_free::reports {

Eigen::MatrixXd columns_of(const Eigen::MatrixXd& X, const std::vector<int>& positions) {
    // Output column c comes from `positions[c]`, so {2, 0} swaps the order and a repeated position
    // repeats its column. No positions give a matrix with all the rows and zero columns.
    Eigen::MatrixXd out(X.rows(), static_cast<Eigen::Index>(positions.size()));
    for (std::size_t c = 0; c < positions.size(); ++c) {
        if (positions[c] < 0 || positions[c] >= X.cols())
            throw ValueError("column " + std::to_string(positions[c]) + " is outside the " + std::to_string(X.cols()) +
                             " predictor columns");
        out.col(static_cast<Eigen::Index>(c)) = X.col(positions[c]);
    }
    return out;
}

std::vector<std::string> model_names(const KORVAState& state) {
    return state.colnamesX ? model::get_names(*state.colnamesX) : std::vector<std::string>{};
}

}  // namespace korva_free::reports
