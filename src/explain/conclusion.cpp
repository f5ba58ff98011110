/*
 * Closes the report by naming up to three leading drivers of the prediction and the direction in
 * which each moves it. top_drivers takes them from the Shapley-based key factors when the
 * predictor count is within budget, and from the leaf's coefficients otherwise. driver_phrase
 * words each one, and conclusion joins the phrases or states that nothing dominates.
 */
#include "explain/conclusion.hpp"

#include <algorithm>
#include <ostream>

#include "explain/report_text.hpp"
#include "platform/shapley/explainer.hpp"

namespace korva_free::explain {
namespace {

constexpr std::size_t kDrivers = 3;

const std::string& level_word_of(const ExplainContext& c, const std::string& name) {
    // The position in colnamesX_noInt doubles as the index into adjectives, so both lists must
    // keep the same order. An index past the end of adjectives makes at() throw.
    const auto it = std::find(c.colnamesX_noInt.begin(), c.colnamesX_noInt.end(), name);
    return c.adjectives.at(static_cast<std::size_t>(it - c.colnamesX_noInt.begin()));
}

}  // namespace

std::vector<Driver> top_drivers(const ExplainContext& c, const std::optional<KeyFactors>& key,
                                const LeafAssociations& leaf) {
    std::vector<Driver> drivers;
    if (shapley::within_budget(c.p)) {
        // Within the budget, missing key factors mean no drivers; the leaf's associations are not
        // used as a substitute.
        if (!key) return drivers;
        for (std::size_t i = 0; i < std::min(kDrivers, key->top5_names_conclusion.size()); ++i) {
            const std::string& name = key->top5_names_conclusion[i];
            drivers.push_back({name, key->top5_abs_shapvals_conclusion[i], level_word_of(c, name)});
        }
        return drivers;
    }
    if (leaf.zero_relevant_factors) return drivers;
    for (std::size_t i = 0; i < std::min(kDrivers, leaf.sorted_beta_ix.size()); ++i) {
        // sorted_beta_ix leads from rank to column, while sorted_beta_val is already in rank
        // order. If sorted_beta_ix starts with 2, the first driver is colnamesX_nz[2] with
        // sorted_beta_val[0].
        const std::string& name = leaf.colnamesX_nz[leaf.sorted_beta_ix[i]];
        drivers.push_back({name, leaf.sorted_beta_val[i], level_word_of(c, name)});
    }
    return drivers;
}

std::string driver_phrase(const Driver& d, bool categorical, const std::string& nameY) {
    // Only the sign of the value counts here; zero takes the downward arrow.
    const std::string arrow = d.value > 0.0 ? "⬆" : "⬇";
    if (categorical) return d.name + " ('" + d.level_word + "': " + nameY + " " + arrow + ")";
    // No space is inserted between the two parts, so a level word has to bring its own.
    return d.level_word + d.name + " (" + nameY + " " + arrow + ")";
}

void conclusion(const ExplainContext& c, const KORVAState& state, const std::optional<KeyFactors>& key,
                const LeafAssociations& leaf) {
    const std::vector<Driver> drivers = top_drivers(c, key, leaf);
    // Returning here also guarantees at least one phrase for the sentence below.
    if (drivers.empty()) {
        if (c.summary()) *c.out << '\n';
        *c.out << "KORVA™ identifies no clearly dominant factors.\n";
        return;
    }
    const std::string nameY = state.nameY.value_or("None");
    std::vector<std::string> phrases;
    for (const Driver& d : drivers) {
        const bool categorical = state.catvar && c.is_categorical(d.name);
        phrases.push_back(driver_phrase(d, categorical, nameY));
    }
    if (c.summary()) *c.out << "\n🔹 Conclusion: ";
    else *c.out << heading_block("🔹 Conclusion", '-');
    *c.out << "Across multiple perspectives, KORVA™ identifies " << join_phrases(phrases, ", and ")
           << (drivers.size() == 1 ? " as the top driver" : " as the top " + std::to_string(drivers.size()) + " drivers")
           << " of this prediction — providing transparent insights for informed decision-making.\n";
}

}  // namespace korva_free::explain
