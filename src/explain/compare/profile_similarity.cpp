/*
 * Measures how alike two profiles are by scaling each feature to its training range and taking the
 * angle between the resulting vectors. measure_similarity does the arithmetic without printing: it
 * records the ranges, the capped percentage, its label and the closest and furthest features.
 * profile_similarity prints those results as a block or as one bullet and returns them, so that
 * the feature chart can reuse the ranges and the label.
 */
#include "explain/compare/profile_similarity.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <ostream>

#include "explain/explanation_entry.hpp"
#include "explain/profile.hpp"
#include "explain/report_text.hpp"
#include "platform/text/text.hpp"

namespace korva_free::explain {
namespace {

// np.min / np.max of a column: a missing value wins.
double column_min(const Eigen::MatrixXd& X, Eigen::Index j) {
    // Eigen's minCoeff does not by default guarantee a result when NaN is present, so missing
    // values are tested for first.
    return X.col(j).array().isNaN().any() ? std::nan("") : X.col(j).minCoeff();
}
double column_max(const Eigen::MatrixXd& X, Eigen::Index j) {
    return X.col(j).array().isNaN().any() ? std::nan("") : X.col(j).maxCoeff();
}

// Positions by ascending value; equal values keep their column order.
std::vector<std::size_t> ascending_order(const Eigen::VectorXd& values) {
    // Sorts positions instead of the values themselves, so the result leads back to the columns:
    // values 0.4, 0.0, 0.1 give the order 1, 2, 0.
    std::vector<std::size_t> order(static_cast<std::size_t>(values.size()));
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return values(static_cast<Eigen::Index>(a)) < values(static_cast<Eigen::Index>(b));
    });
    return order;
}

// A named feature's value as the section shows it: a category quoted, a missing real as "missing",
// another real through the number formatter, a text quoted, any other value in its plain form.
std::string shown_value(const ComparisonInputs& inputs, std::size_t j, const Value& v) {
    // The categorical test precedes the type tests, so a category is quoted whatever type its
    // value is stored as.
    if (inputs.is_categorical(j)) return "'" + v.str() + "'";
    if (v.is_real()) return std::isnan(v.as_double()) ? "missing" : report_number(v.as_double(), inputs.rnd);
    if (v.is_text()) return "'" + v.as_text() + "'";
    return v.str();
}

void print_introduction(const ComparisonInputs& inputs, const KORVAState& state) {
    *inputs.out << heading_block("🔸 Profile Similarity", '-')
                << "We measure how close the feature patterns of the requested profiles are based on angular "
                 "similarity.\n"
              << "Meaning: 0% = opposite profiles, 50% = uncorrelated, 100% = identical.\n";
    if (inputs.catvar)
        *inputs.out << "For categorical variables, similarity reflects how categories influence '"
                    << state.nameY.value_or("None") << "' rather than their literal meaning.\n";
}

}  // namespace

double angular_similarity(const Eigen::VectorXd& a, const Eigen::VectorXd& b, bool default0) {
    // Moves the middle of the range to zero. Without this, values between 0 and 1 would never be
    // more than 90 degrees apart, and the similarity could not fall below 0.5.
    const Eigen::VectorXd a_c = (a.array() - 0.5) * 2.0;
    const Eigen::VectorXd b_c = (b.array() - 0.5) * 2.0;
    const double norm_a = a_c.norm(), norm_b = b_c.norm();
    // A profile at mid-range in every feature has no direction, and its zero norm would be a
    // divisor below.
    if (norm_a < 1e-16 || norm_b < 1e-16) return default0 ? 0.0 : 0.5;
    // Rounding can push the quotient slightly beyond 1, where acos returns NaN, hence the clamp. A
    // cosine of 0.5 is an angle of π/3 and gives a similarity of about 0.67.
    const double cosine = std::clamp(a_c.dot(b_c) / (norm_a * norm_b), -1.0, 1.0);
    return 1.0 - std::acos(cosine) / std::numbers::pi;
}

std::pair<std::string, std::string> sim_final(double sim_perc) {
    const double s = std::clamp(sim_perc, 0.0, 100.0);
    // Tested from the top with inclusive lower limits on the unrounded value: 80.0 is High, 79.9
    // is Moderate.
    const auto [label, bar] = s >= 95.0   ? std::pair{"Very high", "▰▰▰▰"}
                              : s >= 80.0 ? std::pair{"High", "▰▰▰▱"}
                              : s >= 60.0 ? std::pair{"Moderate", "▰▰▱▱"}
                              : s >= 20.0 ? std::pair{"Low", "▰▱▱▱"}
                                          : std::pair{"Very low", "▱▱▱▱"};
    return {std::string(bar) + " (" + label + ", " + rounded_whole(s) + "%)", label};
}

ProfileSimilarity measure_similarity(const ComparisonInputs& inputs) {
    ProfileSimilarity s;
    Eigen::VectorXd values1(inputs.p), values2(inputs.p);
    for (Eigen::Index j = 0; j < inputs.p; ++j) {
        s.mins.push_back(column_min(inputs.X_encoded_noNAs, j));
        s.maxs.push_back(column_max(inputs.X_encoded_noNAs, j));
        const double vmin = s.mins.back(), vmax = s.maxs.back();
        // A constant column would divide by zero; with 1.0 a profile holding that constant scales
        // to 0. In a column running from 20 to 60, a value of 50 scales to 0.75 and a value of 70
        // to 1.25, as nothing is clipped to the training range.
        const double denom = vmax == vmin ? 1.0 : vmax - vmin;
        values1(j) = (inputs.x1_encoded_noNAs(j) - vmin) / denom;
        values2(j) = (inputs.x2_encoded_noNAs(j) - vmin) / denom;
    }
    // The cap keeps even identical profiles at 99, which still earns the top label.
    s.cos_sim_perc = std::min(100.0 * angular_similarity(values1, values2), 99.0);
    s.sim_qualitative = sim_final(s.cos_sim_perc).second;
    if (inputs.p >= 2) {
        // Squaring ranks differences by size regardless of sign. Ties keep column order, so the
        // closest feature is the earliest among equals and the furthest is the latest. With at
        // least two columns the two positions differ, even when all differences are equal.
        const std::vector<std::size_t> order = ascending_order((values1 - values2).array().square().matrix());
        s.closest_feat_ix = order.front();
        s.furthest_feat_ix = order.back();
    }
    return s;
}

ProfileSimilarity profile_similarity(const ComparisonInputs& inputs, const KORVAState& state) {
    if (!inputs.summary()) print_introduction(inputs, state);
    ProfileSimilarity s = measure_similarity(inputs);
    const auto name = [&](std::size_t j) { return inputs.colnamesX[j]; };
    const auto value1 = [&](std::size_t j) { return shown_value(inputs, j, inputs.x1_array[j]); };
    const auto value2 = [&](std::size_t j) { return shown_value(inputs, j, inputs.x2_array[j]); };
    if (!inputs.summary()) {
        *inputs.out << "\n - Similarity: " << sim_final(s.cos_sim_perc).first << '\n';
        // Both positions are set together, so testing one of them is enough before reading either.
        if (s.closest_feat_ix) {
            const std::size_t lo = *s.closest_feat_ix, hi = *s.furthest_feat_ix;
            *inputs.out << " - Most similar in: " << name(lo) << " (" << value1(lo) << " and " << value2(lo) << ")\n"
                        << " - Most different in: " << name(hi) << " (" << value1(hi) << " vs. " << value2(hi) << ")\n";
        }
        return s;
    }
    // This also changes the label that is returned. The feature chart reads that label, but it is
    // drawn only outside summary mode, where the capital letter is kept.
    s.sim_qualitative = text::lower_case(s.sim_qualitative);
    *inputs.out << "\n🔸 The requested profiles show " << s.sim_qualitative << " overall similarity ("
                << rounded_whole(std::clamp(s.cos_sim_perc, 0.0, 100.0)) << "%)";
    if (s.closest_feat_ix)
        *inputs.out << ", being most similar in " << name(*s.closest_feat_ix) << " while most different in "
                    << name(*s.furthest_feat_ix);
    *inputs.out << ".\n";
    return s;
}

}  // namespace korva_free::explain
