#pragma once
// How alike the two profiles' feature patterns are: the angular similarity of their values scaled
// to the training range, as a percentage with a five-level label and a four-glyph bar, and the
// features in which they are closest and furthest apart.
#include <Eigen/Core>
#include <string>
#include <utility>
#include <vector>

#include "explain/compare/comparison_entry.hpp"

namespace korva_free::explain {

// 1 − arccos(cos θ) / π of the two vectors mapped onto [−1, 1] ((v − 0.5) · 2): 1 for the same
// direction, 0.5 for perpendicular ones, 0 for opposite ones. A mapped vector whose norm is below
// 1e-16 gives 0.0 with `default0`, else 0.5.
double angular_similarity(const Eigen::VectorXd& a, const Eigen::VectorXd& b, bool default0 = false);

// "Return bar and label for similarity % (0–100).": ("▰▰▰▱ (High, 85%)", "High") for 85.
std::pair<std::string, std::string> sim_final(double sim_perc);

struct ProfileSimilarity {
    std::vector<double> mins, maxs;  // per predictor, over the filled encoded training rows
    double cos_sim_perc = 0.0;       // min(100 · similarity, 99)
    std::string sim_qualitative;     // the label; lower case in summary mode
    std::optional<std::size_t> closest_feat_ix{}, furthest_feat_ix{};  // with two predictors or more
};

// The computation alone.
ProfileSimilarity measure_similarity(const ComparisonInputs& inputs);

// The section: computed in every mode, printed as a headed block or (summary) as one bullet.
ProfileSimilarity profile_similarity(const ComparisonInputs& inputs, const KORVAState& state);

}  // namespace korva_free::explain
