#pragma once
// The importance call of a fitted model: the predictors ranked by direct or systemic permutation
// importance (the engine on the model's batch prediction) or by ghost variables, with on request the
// accumulated-local-effects panels, the bar chart of the ten best and the correlation analysis.
#include <Eigen/Core>
#include <exception>
#include <iosfwd>
#include <optional>

#include "korva_free/korva_options.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/table.hpp"

namespace korva_free::importance {

// What the call leaves: the returned table and the two attributes of the model it sets, with the
// failure (if any) that ended the call after they were set.
struct ImportanceOutcome {
    Table table;
    std::optional<Eigen::VectorXd> feature_colors;    // set by every kind
    std::optional<Eigen::MatrixXd> importance_local;  // set by "direct" and "systemic"
    std::exception_ptr error;
};

// ValueError "kind must be one of {'direct', 'systemic', 'model_class'}" before anything else, then
// the errors of the working data (working_data.hpp) and "No features detected." before any output.
// A one-predictor model gets the table "Correlation" of its correlation with the target.
// Every line, table and chart notice is written to `out` as it comes.
ImportanceOutcome importance(const KORVASettings& settings, const KORVAState& state, const ImportanceOptions& options,
                             std::ostream& out);

}  // namespace korva_free::importance
