/*
 * Puts two profiles on a common scale per feature and picks the chart for them. Scaled values of
 * fewer than three features go unclipped to the dumbbell chart; larger sets are clipped, put in
 * axis order and drawn as a radar. The arrangement reorders the names and both value lists
 * together, so the radar calls must take all three from its result and not mix them with the
 * caller's lists.
 */
#include "explain/charts/profile_comparison.hpp"

#include <algorithm>
#include <cmath>

#include "explain/charts/dumbbell_chart.hpp"
#include "explain/charts/radar_chart.hpp"
#include "korva_free/errors.hpp"
#include "platform/frontend/frontend.hpp"

namespace korva_free::explain {
namespace {

// np.minimum / np.maximum: a missing value wins.
double lower_of(double a, double b) { return std::isnan(a) || std::isnan(b) ? a + b : std::min(a, b); }
// The sum is NaN as soon as one operand is, whereas std::max may return the other number,
// depending on the argument order.
double upper_of(double a, double b) { return std::isnan(a) || std::isnan(b) ? a + b : std::max(a, b); }

// np.clip: a missing value stays missing.
double clipped(double v) { return std::isnan(v) ? v : std::clamp(v, 0.02, 0.98); }

}  // namespace

// Values 2 and 6 with a training range of 0 to 8 become 0.25 and 0.75; without one, their own
// range of 2 to 6 makes them 0 and 1. A training range does not bound the result: a value of 10
// gives 1.25.
ScaledProfiles scale_profiles(const std::vector<double>& values1, const std::vector<double>& values2,
                              const std::optional<std::vector<double>>& train_mins,
                              const std::optional<std::vector<double>>& train_maxs) {
    const std::size_t n = values1.size();
    if (values2.size() != n) throw ValueError("values1 and values2 must have the same length");
    const bool training_range = train_mins && train_maxs;
    if (training_range && (train_mins->size() != n || train_maxs->size() != n))
        throw ValueError("train_mins and train_maxs must have one value per feature");
    ScaledProfiles out;
    for (std::size_t i = 0; i < n; ++i) {
        const double lo = training_range ? (*train_mins)[i] : lower_of(values1[i], values2[i]);
        const double hi = training_range ? (*train_maxs)[i] : upper_of(values1[i], values2[i]);
        double denom = hi - lo;
        // Avoids dividing by zero. Without a training range, two equal values both become 0.
        if (denom == 0.0) denom = 1.0;
        out.values1.push_back((values1[i] - lo) / denom);
        out.values2.push_back((values2[i] - lo) / denom);
    }
    return out;
}

CircularSort radar_arrangement(const std::vector<std::string>& features, const ScaledProfiles& scaled) {
    const std::size_t n = features.size();
    // values2 is not checked here and must be as long as values1, which holds for the result of
    // scale_profiles.
    if (scaled.values1.size() != n) throw ValueError("features and values must have the same length");
    std::vector<double> v1, v2;
    for (std::size_t i = 0; i < n; ++i) {
        v1.push_back(clipped(scaled.values1[i]));
        v2.push_back(clipped(scaled.values2[i]));
    }
    // The exhaustive search grows with the factorial: 9 features mean 362,880 orders, 10 would
    // mean 3,628,800. It returns indices that still have to be applied, while the greedy call
    // returns the lists already reordered.
    if (n < 10) return take(exhaustive_circular_order(v1, v2), v1, v2, features);
    return greedy_circular_sort(n, v1, v2, features);
}

void plot_profile_comparison(const std::vector<std::string>& features, const std::vector<double>& values1,
                             const std::vector<double>& values2, const std::string& similarity, double explained_diff,
                             int p_root, const ProfileComparisonOptions& options) {
    const ScaledProfiles scaled = scale_profiles(values1, values2, options.train_mins, options.train_maxs);
    const std::string title = "KORVA™ Profile Comparison (" + similarity + " Similarity)";
    if (features.size() < 3) {
        plot_dumbbell(features, scaled.values1, scaled.values2, explained_diff, title, p_root, options.filename);
        return;
    }
    const CircularSort radar = radar_arrangement(features, scaled);
    if (frontend::in_notebook()) {
        // The static radar is drawn here for its file alone; with plotting off, the notebook does
        // not display the chart twice.
        plot_radar(radar.features, radar.values1, radar.values2, explained_diff, title, p_root,
                   {.filename = options.filename, .plot = false});
        plot_radar_plotly(radar.features, radar.values1, radar.values2, explained_diff, title, p_root,
                          {.filename = options.filename});
    } else {
        plot_radar(radar.features, radar.values1, radar.values2, explained_diff, title, p_root,
                   {.filename = options.filename});
    }
}

}  // namespace korva_free::explain
