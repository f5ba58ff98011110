#pragma once
// What the explanation charts share: the slice palette and the two profile colours, the count of
// shown features, text sizes, file names and the footnote that says how much a chart leaves out.
#include <optional>
#include <string>
#include <vector>

namespace korva_free::explain {

// `premium_light_colors`: the 15 slice colours, taken in turn by position.
const std::vector<std::string>& premium_light_colors();

inline constexpr const char* kProfile1Color = "#004494";
inline constexpr const char* kProfile2Color = "#FC0";

// The number of shown features of a label list: its length, less one when its last label contains
// "Other" (the remainder slice that stands for the features left out).
int shown_feature_count(const std::vector<std::string>& features);

// The slice colour of each label: `color_map` gives the label at position i of `palette_order`
// palette entry i mod 15 (a label that occurs twice keeps its last position's colour).
std::vector<std::string> slice_colors(const std::vector<std::string>& labels,
                                      const std::vector<std::string>& palette_order);

// Pie text size for n slices: min(max(24 / √n, 7), 14); 14 when there is none.
double pie_label_size(double n);

// The shares of a pie: |v| / Σ|v|; all zero when every contribution is zero.
std::vector<double> contribution_shares(const std::vector<double>& contributions);
bool all_zero(const std::vector<double>& contributions);

// The footnote of a chart that shows n of p features, accounting for `explained` percent:
// prefix + "Only the top feature (out of p) is shown (accounting for " (n = 1) or
// "Only top n features (out of p) shown (accounting for " (otherwise), then `over` when `explained`
// is below 100, `explained` with no decimals and `ending`.
struct FootnoteWording {
    std::string prefix;  // "" or "Note: "
    std::string over;    // "over " or ">"
    std::string ending;  // e.g. "% of this prediction)"
};
std::string coverage_footnote(int n, int p, double explained, const FootnoteWording& wording);

// The wedge label of a slice: its percentage with no decimals and "%" (37.4 gives "37%").
std::string percent_label(double percentage);

// What a pie shows in place of slices when every contribution is zero.
inline constexpr const char* kNoContributionNote = "All contributions are zero: there are no shares to show";

}  // namespace korva_free::explain
