/*
 * Replaces an axis's tick formatter and label, choosing the number format from the state the axis
 * had before the call.
 */
#include "importance/axis_format.hpp"

#include "korva_free/errors.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::importance {

void format_axis_with_sci(chart::Axes& ax, const std::string& axis, const std::string& label, double fontsize) {
    if (axis != "x" && axis != "y") throw ValueError("Axis must be 'x' or 'y'");
    chart::AxisSpec& spec = axis == "x" ? ax.x : ax.y;
    spec.offset_text_visible = false;
    // Must be read before the formatter is replaced: a second call on the same axis finds one set
    // and takes ".3g".
    const bool default_formatter = !spec.formatter && !spec.tick_labels;
    const int exponent = default_formatter && spec.use_offset ? spec.order_of_magnitude : 0;
    const char* format = exponent != 0 ? ".0e" : ".3g";
    spec.formatter = [format](double value) { return pyfmt::format(value, format); };
    spec.tick_labels.reset();
    spec.label = label;
    spec.label_style.size = fontsize;
}

}  // namespace korva_free::importance
