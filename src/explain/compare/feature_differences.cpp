/*
 * Ranks the features by how far apart the two profiles are after scaling, then shows the leading
 * ones as a chart and as one sentence. A single selection feeds both outputs, so they cover the
 * same features in the same order. Ranking uses the scaled values, the chart the filled encoded
 * values, and the phrases the values as supplied, which is why a kept feature can be drawn and yet
 * get no phrase. Summary mode skips the heading and the chart but still prints the sentence.
 */
#include "explain/compare/feature_differences.hpp"

#include <ostream>

#include "explain/charts/profile_comparison.hpp"
#include "explain/explanation_entry.hpp"
#include "explain/profile.hpp"
#include "explain/report_text.hpp"
#include "platform/frontend/frontend.hpp"

namespace korva_free::explain {
namespace {

constexpr int kDifferenceCap = 10;

// One phrase, or none when the two values are the same (numbers by value, two missing values alike).
std::optional<std::string> detail(const ComparisonInputs& inputs, std::size_t j) {
    const Value& a = inputs.x1_array[j];
    const Value& b = inputs.x2_array[j];
    // This test has to come first: it also removes the pair of two missing values, so at most one
    // side is missing in the branches below.
    if (same_value(a, b)) return std::nullopt;
    const std::string& name = inputs.colnamesX[j];
    const bool categorical = inputs.is_categorical(j);
    // Categories are printed as they are; numbers go through the report's rounding.
    const auto shown = [&](const Value& v) { return categorical ? v.str() : report_number(v, inputs.rnd); };
    if (is_missing(a)) return name + " (missing vs. " + shown(b) + ")";
    if (is_missing(b)) return name + " (" + shown(a) + " vs. missing)";
    if (categorical) return name + " being '" + a.str() + "' instead of '" + b.str() + "'";
    return name + " (" + shown(a) + " vs. " + shown(b) + ")";
}

// Builds parallel vectors in which one index means the same feature throughout. The filled values
// are used so that a feature with a missing value still has a point to draw on its axis.
void draw_chart(const ComparisonInputs& inputs, const ProfileSimilarity& similarity,
                const std::vector<Eigen::Index>& kept, double explained_diff) {
    std::vector<std::string> names;
    std::vector<double> values1, values2, mins, maxs;
    for (Eigen::Index j : kept) {
        const auto at = static_cast<std::size_t>(j);
        names.push_back(inputs.colnamesX[at]);
        values1.push_back(inputs.x1_encoded_noNAs(j));
        values2.push_back(inputs.x2_encoded_noNAs(j));
        mins.push_back(similarity.mins[at]);
        maxs.push_back(similarity.maxs[at]);
    }
    // A radar needs at least three axes to enclose an area, so two features give a dumbbell and
    // three a radar. This word only goes into the printed text and is not passed to
    // plot_profile_comparison, so the threshold here must agree with the one used for drawing.
    const std::string type_plot = names.size() < 3 ? "dumbbell" : "radar";
    *inputs.out << (frontend::in_notebook() ? "The " + type_plot +
                                                " plot below reveals the main feature differences between the two "
                                                "requested profiles.\n"
                                          : "The " + type_plot +
                                                " plot saved to your device shows the main feature differences between "
                                                "the two requested profiles.\n");
    plot_profile_comparison(names, values1, values2, similarity.sim_qualitative, explained_diff, inputs.p,
                            {.train_mins = mins, .train_maxs = maxs, .filename = inputs.filename});
}

}  // namespace

KeptDifferences kept_differences(const ComparisonInputs& inputs) {
    // Scaled values make features with different units comparable, and the sign is dropped because
    // only the size of a difference matters for the ranking.
    const Eigen::VectorXd abs_delta_feat = (inputs.x1_encoded_scaled - inputs.x2_encoded_scaled).cwiseAbs();
    KeptDifferences out{.selection = select_to_share(abs_delta_feat, inputs.prop_explained, kDifferenceCap)};
    out.explained_diff = out.selection.perc_explained();
    return out;
}

std::vector<std::string> difference_details(const ComparisonInputs& inputs, const std::vector<Eigen::Index>& kept) {
    std::vector<std::string> details;
    // The result can be shorter than kept, since a feature whose supplied values match adds
    // nothing; the sentence therefore counts phrases, not kept positions.
    for (Eigen::Index j : kept)
        if (std::optional<std::string> phrase = detail(inputs, static_cast<std::size_t>(j))) details.push_back(*phrase);
    return details;
}

std::string differences_sentence(const ComparisonInputs& inputs, const std::vector<std::string>& details,
                                 int differing_features) {
    const std::string opening = inputs.summary() ? "🔸 Concretely, " : "Takeaway: ";
    // Only missing values at the same places set the profiles apart: no supplied value differs.
    if (details.empty())
        return opening + (inputs.summary() ? "the" : "The") +
               " kept features show no difference in their supplied values.";
    // The qualifiers compare the n phrases with the differing features. With 8 predictors, 3
    // phrases and 5 differing features the text reads "differ in at least 3 factors"; with 4
    // phrases and 3 differing features it reads "differ meaningfully in 4 factors". When n reaches
    // the predictor count, "all" takes precedence over "at least".
    const int n = static_cast<int>(details.size());
    const std::string adverb = n < inputs.p && n > differing_features ? "meaningfully " : "";
    const std::string adverb2 = inputs.summary()         ? ""
                                : n >= inputs.p          ? "all "
                                : n < differing_features ? "at least "
                                                         : "";
    std::string sentence =
        opening + (inputs.summary() ? "they differ " : "The two profiles differ ") + adverb + "in " + adverb2;
    if (n == 1) return sentence + details[0] + ".";
    std::string list;
    // The loop stops before the last phrase, which is attached after the final "and"; the return
    // above guarantees at least two phrases here.
    for (int i = 0; i + 1 < n; ++i) list += (i ? ", " : "") + details[static_cast<std::size_t>(i)];
    return sentence + std::to_string(n) + " factors: " + list + ", and " + details.back() + ".";
}

void feature_differences(const ComparisonInputs& inputs, const ProfileSimilarity& similarity) {
    if (!inputs.summary()) *inputs.out << heading_block("🔸 Feature Differences at a Glance", '-');
    const KeptDifferences kept = kept_differences(inputs);
    const std::vector<Eigen::Index> positions = kept.selection.kept();
    if (!inputs.summary()) draw_chart(inputs, similarity, positions, kept.explained_diff);

    int differing = 0;
    // Each comparison adds 0 or 1, so a feature whose scaled values coincide is not counted even
    // if its supplied values differ.
    for (double d : kept.selection.sorted_abs) differing += d > 0.0;
    *inputs.out << '\n' << differences_sentence(inputs, difference_details(inputs, positions), differing) << '\n';
}

}  // namespace korva_free::explain
