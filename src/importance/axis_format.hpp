#pragma once
// Axis labels and compact tick texts of the effects-chart panels: the offset text is hidden, so every
// tick carries its own magnitude.
#include <string>

#include "platform/chart/axes.hpp"

namespace korva_free::importance {

// On axis "x" or "y" of `ax` (anything else: ValueError "Axis must be 'x' or 'y'", the panel
// unchanged): hides the offset text; installs a tick formatter writing each value with ".0e" when
// the axis's default formatter had its offset switch on and factored out a power of ten, ".3g"
// otherwise; then sets the axis label at `fontsize` points.
void format_axis_with_sci(chart::Axes& ax, const std::string& axis, const std::string& label, double fontsize = 9.0);

}  // namespace korva_free::importance
