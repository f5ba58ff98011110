/*
 * Turns label lists, contributions and percentages into the colours, text sizes, shares and
 * strings that the pie charts draw. The functions share no state beyond one constant palette, so
 * they can be called in any order. The shown-feature count leaves out the remainder slice, while
 * colours and shares cover the whole list.
 */
#include "explain/charts/chart_text.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/linalg/pairwise_sum.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::explain {

const std::vector<std::string>& premium_light_colors() {
    static const std::vector<std::string> palette = {"#a6cef3", "#b2df8a", "#8dd3c7", "#fb9a99", "#ffff99",
                                                     "#fdbf6f", "#cab2d6", "#d9d9d9", "#ffcccb", "#b5ead7",
                                                     "#FFE066", "#B1C0F8", "#e0f060", "#fed9a6", "#b3cde3"};
    return palette;
}

int shown_feature_count(const std::vector<std::string>& features) {
    const auto n = static_cast<int>(features.size());
    // The empty test comes first because back() on an empty vector is undefined.
    return !features.empty() && features.back().find("Other") != std::string::npos ? n - 1 : n;
}

std::vector<std::string> slice_colors(const std::vector<std::string>& labels,
                                      const std::vector<std::string>& palette_order) {
    const auto& palette = premium_light_colors();
    std::map<std::string, std::string> color_map;
    for (std::size_t i = 0; i < palette_order.size(); ++i) color_map[palette_order[i]] = palette[i % palette.size()];
    std::vector<std::string> colors;
    // at() throws std::out_of_range for a label that palette_order lacks, so the caller must pass
    // an order that covers every label.
    for (const auto& label : labels) colors.push_back(color_map.at(label));
    return colors;
}

double pie_label_size(double n) {
    if (n <= 0.0) return 14.0;
    // Two slices or fewer reach the cap of 14, four give 24 / 2 = 12, and from twelve on the floor
    // of 7 holds.
    return std::min(std::max(24.0 / std::sqrt(n), 7.0), 14.0);
}

std::vector<double> contribution_shares(const std::vector<double>& contributions) {
    std::vector<double> shares;
    for (double v : contributions) shares.push_back(std::abs(v));
    // Summed in numpy's order, so shares agree with the reference to the last bit.
    const double total = linalg::pairwise_sum(shares);
    if (total == 0.0) return shares;  // every share zero: nothing to divide
    for (double& s : shares) s /= total;
    return shares;
}

// An empty list counts as all zero too.
bool all_zero(const std::vector<double>& contributions) {
    return std::all_of(contributions.begin(), contributions.end(), [](double v) { return v == 0.0; });
}

std::string coverage_footnote(int n, int p, double explained, const FootnoteWording& wording) {
    std::string text = wording.prefix;
    text += n == 1 ? "Only the top feature (out of " + std::to_string(p) + ") is shown (accounting for "
                   : "Only top " + std::to_string(n) + " features (out of " + std::to_string(p) +
                         ") shown (accounting for ";
    // With n = 3, p = 10 and 82.4 explained, an `over` of "over " makes the text end in
    // "(accounting for over 82" before the ending is added.
    if (explained < 100.0) text += wording.over;
    return text + pyfmt::format(explained, ".0f") + wording.ending;
}

std::string percent_label(double percentage) { return pyfmt::format(percentage, ".0f") + "%"; }

}  // namespace korva_free::explain
