/*
 * Signs and colours a contribution by its text alone, so a small loss already rounded to "-0.00"
 * still counts as negative, not as zero.
 */
#include "explain/contribution_marker.hpp"

namespace korva_free::explain {

std::string color_shap(const Value& value, Aim aim) {
    const std::string text = value.str();
    const bool negative = text.starts_with('-');
    const bool zero = !negative && text == "0";
    const bool positive = !negative && !zero;
    const bool favourable = aim == Aim::increase ? positive : negative;
    const char* emoji = zero ? "🟡" : favourable ? "🟢" : "🔴";
    return (positive ? "+" : "") + text + " " + emoji;
}

}  // namespace korva_free::explain
