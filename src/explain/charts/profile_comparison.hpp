#pragma once
// The chart that pictures two profiles over the features on which they differ most: both put on a
// common 0-to-1 scale per feature, then a dumbbell chart for fewer than three features, otherwise a
// radar chart with its axes ordered so that each outline moves as little as possible; in a notebook
// the radar is saved statically and shown interactively.
#include <optional>
#include <string>
#include <vector>

#include "explain/charts/radar_order.hpp"

namespace korva_free::explain {

struct ProfileComparisonOptions {
    std::optional<std::vector<double>> train_mins{};  // per-feature training minima (used with the maxima)
    std::optional<std::vector<double>> train_maxs{};
    std::optional<std::string> filename{};
};

void plot_profile_comparison(const std::vector<std::string>& features, const std::vector<double>& values1,
                             const std::vector<double>& values2, const std::string& similarity, double explained_diff,
                             int p_root, const ProfileComparisonOptions& options = {});

// (value − lower) / range per feature, lower and upper from the training range when both are given,
// else from the two profiles; a zero range counts as 1.
struct ScaledProfiles {
    std::vector<double> values1, values2;
};
ScaledProfiles scale_profiles(const std::vector<double>& values1, const std::vector<double>& values2,
                              const std::optional<std::vector<double>>& train_mins,
                              const std::optional<std::vector<double>>& train_maxs);

// What the radar receives from three features on: the scaled values clipped to [0.02, 0.98] and the
// three lists in the chosen axis order (exhaustive below 10 features, greedy from 10).
CircularSort radar_arrangement(const std::vector<std::string>& features, const ScaledProfiles& scaled);

}  // namespace korva_free::explain
