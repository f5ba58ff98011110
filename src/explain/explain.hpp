#pragma once
// The single-profile explanation report: the entry and header, then its sections in report order,
// each computed in every mode while the mode decides what is printed and drawn. The report reads the
// model and returns what it leaves on it.
#include <Eigen/Core>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>

#include "korva_free/korva_options.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/table.hpp"
#include "korva_free/value.hpp"

namespace korva_free::explain {

struct ExplainOutcome {
    std::optional<std::string> SHAP_table{};  // a new table of Shapley values; none leaves the model's as it is
    std::optional<std::map<int, ValueDict>> summary{};  // rebuilt for the path diagram; none leaves the model's
};

// The profile as a one-row table (every cell in row order), a series or a vector of numbers, in
// training column order. ValueError for an invalid aim or mode, a profile of another length than the
// model's predictors, a supplied `pred` other than the model's own prediction, or a profile the
// model predicts as NaN; AttributeError before fit. The report is written to `out` section by section.
ExplainOutcome explain(const KORVASettings& settings, const KORVAState& state, const Table& x_original,
                       std::ostream& out, const ExplainOptions& options = {});
ExplainOutcome explain(const KORVASettings& settings, const KORVAState& state, const Series& x_original,
                       std::ostream& out, const ExplainOptions& options = {});
ExplainOutcome explain(const KORVASettings& settings, const KORVAState& state, const Eigen::VectorXd& x_original,
                       std::ostream& out, const ExplainOptions& options = {});

}  // namespace korva_free::explain
