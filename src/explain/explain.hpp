#pragma once
// The single-profile explanation report: the entry and header, then its sections in report order,
// each computed in every mode while the mode decides what is printed and drawn. The report returns
// what it leaves on the model; the state is written only while the profile's path is marked for its
// diagram (the marks are gone again when the report returns, also on an error).
#include <Eigen/Core>
#include <iosfwd>
#include <optional>
#include <string>

#include "korva_free/korva_options.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/table.hpp"

namespace korva_free::explain {

struct ExplainOutcome {
    std::optional<std::string> SHAP_table{};  // a new table of Shapley values; none leaves the model's as it is
};

// The profile as a one-row table (every cell in row order), a series or a vector of numbers, in
// training column order. ValueError for an invalid aim or mode, a profile of another length than the
// model's predictors, a supplied `pred` other than the model's own prediction, or a profile the
// model predicts as NaN; AttributeError before fit. The report is written to `out` section by section.
ExplainOutcome explain(const KORVASettings& settings, KORVAState& state, const Table& x_original,
                       std::ostream& out, const ExplainOptions& options = {});
ExplainOutcome explain(const KORVASettings& settings, KORVAState& state, const Series& x_original,
                       std::ostream& out, const ExplainOptions& options = {});
ExplainOutcome explain(const KORVASettings& settings, KORVAState& state, const Eigen::VectorXd& x_original,
                       std::ostream& out, const ExplainOptions& options = {});

}  // namespace korva_free::explain
