#pragma once
// The two-profile comparison report: the entry and title, then its sections in report order, each
// computed in every mode while the mode decides what is printed and drawn (the detailed sections
// run in detailed mode only). The model's tree is written only while a profile's path is marked
// for its diagram; the marks are gone again when the report returns, also on an error.
#include <iosfwd>

#include "korva_free/korva_options.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"

namespace korva_free::explain {

void compare(const KORVASettings& settings, KORVAState& state, const ProfileInput& x1, const ProfileInput& x2,
             std::ostream& out, const CompareOptions& options = {});

}  // namespace korva_free::explain
