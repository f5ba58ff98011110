#include "platform/console/progress.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::console {

std::string progress_bar(double percentage) {
    constexpr int bar_length = 40;
    // Cells are the integer part of the filled share; out-of-range input never overfills the bar.
    const double filled = std::trunc(percentage / 100.0 * bar_length);
    const int cells = static_cast<int>(std::clamp(std::isnan(filled) ? 0.0 : filled, 0.0, double(bar_length)));
    std::string line = "    Progress: [";
    for (int i = 0; i < cells; ++i) line += "█";
    line.append(static_cast<std::size_t>(bar_length - cells), ' ');
    return line + "] " + pyfmt::format(percentage, ".0f") + "%";
}

void draw_progress(std::ostream& out, double percentage) { out << progress_bar(percentage) << '\r' << std::flush; }

}  // namespace korva_free::console
