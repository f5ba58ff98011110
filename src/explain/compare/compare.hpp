#pragma once
// The two-profile comparison report: the entry and title, then its sections in report order, each
// computed in every mode while the mode decides what is printed and drawn (the detailed sections
// run in detailed mode only). The report reads the model and returns what it leaves on it.
#include <iosfwd>
#include <map>
#include <optional>

#include "korva_free/korva_options.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/value.hpp"

namespace korva_free::explain {

struct CompareOutcome {
    std::optional<std::map<int, ValueDict>> summary{};  // rebuilt for a path diagram; none leaves the model's
};

// The report is written to `out` section by section.
CompareOutcome compare(const KORVASettings& settings, const KORVAState& state, const ProfileInput& x1,
                       const ProfileInput& x2, std::ostream& out, const CompareOptions& options = {});

}  // namespace korva_free::explain
