/*
 * Turns the leaf model that a profile ends in into printed tables and a summary paragraph. The
 * entry point takes the leaf from the decision path, ranks its slopes, prints the tables and then
 * writes the paragraph to the same stream. Two coefficient vectors run side by side: the
 * predictors' own units decide which slopes count as nonzero, the fitted units decide their order
 * and sign. The ranking stores positions in the list of nonzero slopes, not column numbers, so a
 * reader has to go through `nonzero_full_indices` to reach a column.
 */
#include "explain/leaf_associations.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <ostream>

#include "explain/share_selection.hpp"
#include "explain/profile.hpp"
#include "explain/report_text.hpp"
#include "korva_free/errors.hpp"
#include "model/imputation.hpp"
#include "model/option_kinds.hpp"
#include "platform/pyfmt/numpy_round.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "reports/coef_summary.hpp"
#include "reports/encoding_tables.hpp"
#include "reports/model_columns.hpp"

namespace korva_free::explain {
namespace {

// Limits the table, the sentences and the paragraph alike, since all three are built from the
// ranked positions.
constexpr Eigen::Index kReportedSlopes = 5;

std::string name_of_target(const KORVAState& state) { return state.nameY.value_or("None"); }

// The leaf mean rounded to `rnd` places as numpy rounds, in its shortest text (12.35, 3.0, 1e-05).
std::string rounded_leaf_mean(const Node& leaf, int rnd) {
    if (!leaf.ybar) throw ValueError("the leaf " + std::to_string(leaf.node_id) + " has no mean (ybar)");
    return pyfmt::repr(pyfmt::numpy_round(*leaf.ybar, rnd));
}

// Fails with a different error for a model without an encoder than for one predictor without a
// stored table. The table is handed on by reference, not copied.
const Table& encoding_table(const KORVAState& state, const std::string& name) {
    if (!state.fitted_encoder) throw AttributeError("the model has categorical predictors but no fitted encoder");
    if (const Table* table = reports::encoding_table(*state.fitted_encoder, name)) return *table;
    throw ValueError("no target encoding is stored for the categorical predictor " + name);
}

// The categories with the smallest and the largest encoding (ascending "Encoded Value", equal
// encodings in their stored order, missing encodings last).
std::pair<std::string, std::string> extreme_categories(const Table& mapping) {
    // An empty table has neither a first nor a last row, and the index `n_rows() - 1` below would
    // be out of range.
    if (mapping.n_rows() == 0) throw ValueError("a target-encoding table has no category");
    const Table sorted = reports::sorted_by_encoding(mapping);
    // The category is read from the first column of the sorted table. With a single row, the
    // smallest and the largest category are the same.
    const auto category = [&](std::size_t row) { return row_values(sorted, row).front().str(); };
    return {category(0), category(sorted.n_rows() - 1)};
}

// The sentence of one reported slope: which direction of the predictor, or which category (then
// also returned), goes with the target moving towards the aim.
struct Association {
    std::string sentence;
    std::optional<std::string> category{};
};

// Comparing the slope's sign with the aim picks the direction that moves the target as wanted. A
// slope of -0.8 with the aim to increase gives false == true, so "Lower"; with the aim to decrease
// it gives false == false, so "Higher ... lower values".
Association association_of(const KORVAState& state, const ExplainContext& c, const std::string& name, double slope) {
    const bool up = c.aim == Aim::increase;
    const std::string target = std::string(up ? "higher" : "lower") + " values of " + name_of_target(state) + " ✅";
    if (!c.is_categorical(name)) return {((slope > 0.0) == up ? "Higher " : "Lower ") + name + " is associated with " + target};
    const auto [smallest, largest] = extreme_categories(encoding_table(state, name));
    // The same test applied to encodings: a slope of 2 with the aim to decrease gives true ==
    // false, so the category with the smallest encoding is named.
    const std::string& category = (slope > 0.0) == up ? largest : smallest;
    return {"Category '" + category + "' is associated with " + target, category};
}

// Drops the intercept at position 0, so entry k belongs to the k-th column of `nc_ix`. The vector
// must hold at least the intercept.
std::vector<double> tail_of(const Eigen::VectorXd& v) { return std::vector<double>(v.data() + 1, v.data() + v.size()); }

// The leaf's coefficients with intercept in the predictors' own units.
const Eigen::VectorXd& unscaled_coefficients(const KORVASettings& settings, const Node& leaf) {
    // Returns a reference into the leaf, which must outlive its use.
    const std::optional<Eigen::VectorXd>& withInt = model::is_scaled(settings) ? leaf.betas_orig : leaf.betas;
    const std::size_t slopes = leaf.nc_ix ? leaf.nc_ix->size() : 0;
    // Both vectors are checked, not just the returned one, because the ranking reads them with one
    // shared index. A leaf with 3 varying columns needs 4 entries in each, the intercept included.
    if (!withInt || !leaf.betas || withInt->size() != static_cast<Eigen::Index>(slopes) + 1 ||
        leaf.betas->size() != withInt->size())
        throw ValueError("the leaf " + std::to_string(leaf.node_id) + " has no coefficient for each of its " +
                         std::to_string(slopes) + " non-constant columns");
    return *withInt;
}

// Keeps the order of `nc_ix`, which is also the order of the slopes. The caller must have made
// sure that `nc_ix` is present.
Eigen::MatrixXd filled_leaf_columns(const KORVAState& state, const Node& leaf) {
    if (!leaf.X_node) throw ValueError("the leaf " + std::to_string(leaf.node_id) + " keeps no training rows (X_node)");
    return reports::columns_of(model::fill_NAs(state, *leaf.X_node), *leaf.nc_ix);
}

// The association table with its heading, the leaf's coefficient table (computed in every mode,
// printed in detailed mode) and, in detailed mode, the encodings of its categorical predictors.
void print_tables(const KORVASettings& settings, const KORVAState& state, const ExplainContext& c, const Node& leaf,
                  const LeafAssociations& assoc) {
    const bool tree = state.tree_depth.value_or(0) > 0;
    if (!c.summary())
        *c.out << (tree ? "Key factors in this group, ranked by importance:" : "Key factors, ranked by importance:")
               << "\n\n" << assoc.sec3_df.to_string() << '\n';
    if (c.detailed()) *c.out << "\nShowing destandardized regression coefficients\n";
    // Since this runs in every mode, a leaf without its training rows throws even when no
    // coefficient table is printed.
    const reports::CoefSummary summary =
        reports::make_coef_summary_table(settings, state, *leaf.nc_ix, filled_leaf_columns(state, leaf), c.colnamesX,
                                         unscaled_coefficients(settings, leaf), leaf, c.rnd, c.detailed());
    if (!c.detailed()) return;
    *c.out << summary.text
           << reports::encoding_tables_text(state, true, summary.num_catvars_in_sum_table, assoc.colnamesX_nz);
}

}  // namespace

// Needs `leaf.nc_ix` to be set, as it is dereferenced unchecked; `leaf_associations` tests it
// before calling.
LeafAssociations rank_associations(const KORVASettings& settings, const KORVAState& state, const ExplainContext& c,
                                   const Node& leaf) {
    const std::vector<int>& nc_ix = *leaf.nc_ix;
    // Has to come before the read of `leaf.betas`: the check inside ensures that those
    // coefficients exist and have the same length.
    const std::vector<double> betas_orig = tail_of(unscaled_coefficients(settings, leaf));
    // Without scaling the fitted units are the predictors' own: the slopes rank as they are.
    const std::vector<double> betas_scaled = tail_of(*leaf.betas);

    LeafAssociations out;
    std::vector<double> scaled_nz;
    for (std::size_t k = 0; k < nc_ix.size(); ++k) {
        // The three lists grow together, so one position means the same slope in each. With
        // columns {0, 2, 5} and slopes {1.5, 0, -3}, the middle one is dropped and
        // `nonzero_full_indices` becomes {0, 5}.
        if (betas_orig[k] == 0.0) continue;
        out.colnamesX_nz.push_back(c.colnamesX.at(static_cast<std::size_t>(nc_ix[k])));
        out.nonzero_full_indices.push_back(nc_ix[k]);
        scaled_nz.push_back(betas_scaled[k]);
    }
    out.zero_relevant_factors = out.colnamesX_nz.empty();
    if (out.zero_relevant_factors) return out;

    // A view on `scaled_nz` without a copy; the vector must not grow while the map is in use.
    const Eigen::Map<const Eigen::VectorXd> slopes(scaled_nz.data(), static_cast<Eigen::Index>(scaled_nz.size()));
    const std::vector<Eigen::Index> order = by_descending_magnitude(slopes);
    std::vector<RowLabel> labels;
    std::vector<std::string> assoc, explanation;
    for (Eigen::Index r = 0; r < std::min<Eigen::Index>(kReportedSlopes, slopes.size()); ++r) {
        // `j` is a position among the nonzero slopes. For fitted slopes {0.4, -1.2} the order is
        // {1, 0}, so the stored values are {-1.2, 0.4}.
        const auto j = static_cast<std::size_t>(order[static_cast<std::size_t>(r)]);
        out.sorted_beta_ix.push_back(j);
        out.sorted_beta_val.push_back(scaled_nz[j]);
        labels.emplace_back(out.colnamesX_nz[j]);
        // Depends on the slope's sign alone, while the sentence beside it also depends on the aim.
        assoc.emplace_back(scaled_nz[j] > 0.0 ? "Direct" : "Inverse");
        Association a = association_of(state, c, out.colnamesX_nz[j], scaled_nz[j]);
        explanation.push_back(std::move(a.sentence));
        // Name and category are appended as a pair, so equal positions belong together. Numeric
        // predictors add nothing, which can leave these lists shorter than the ranking.
        if (a.category) {
            out.catval_names_to_report.push_back(out.colnamesX_nz[j]);
            out.decoded_levels_to_report.push_back(std::move(*a.category));
        }
    }
    out.sec3_df =
        Table({Column::text("Association", assoc), Column::text("What this means for you", explanation)}, labels);
    return out;
}

// Joins up to three parts in order: the group's opener for a tree, the numeric factors, then the
// categories.
std::string leaf_paragraph(const KORVAState& state, const ExplainContext& c, const DecisionPath& path,
                           const LeafAssociations& assoc, const Node& leaf) {
    const bool tree = state.tree_depth.value_or(0) > 0;
    const std::string adjective = c.aim == Aim::increase ? "higher" : "lower";
    const std::string nameY = name_of_target(state);
    std::string text;
    if (tree)
        text += c.section_intro[2] + " For cases like the one at hand with " +
                join_phrases(path.printout_list, " and ") + ", ";
    if (assoc.zero_relevant_factors)
        return text + "no additional statistically relevant factors were found and so the prediction is in this case "
                      "set at the group average (" + rounded_leaf_mean(leaf, c.rnd) + ").\n";

    // Numeric slopes among the five, by sign, in ranking order; categorical ones have their own sentence.
    const auto is_numeric = [&](std::size_t j) {
        const int column = assoc.nonzero_full_indices[j];
        return !model::is_categorical(column, state.catvar);
    };
    std::vector<std::string> positive, negative;
    for (std::size_t r = 0; r < assoc.sorted_beta_ix.size(); ++r) {
        const std::size_t j = assoc.sorted_beta_ix[r];
        if (!is_numeric(j)) continue;
        if (assoc.sorted_beta_val[r] > 0.0) positive.push_back(assoc.colnamesX_nz[j]);
        else if (assoc.sorted_beta_val[r] < 0.0) negative.push_back(assoc.colnamesX_nz[j]);
    }
    const bool numeric_lists = !positive.empty() || !negative.empty();
    if (numeric_lists) {
        // Compares the numeric factors listed with all nonzero slopes. With 4 nonzero slopes, one
        // of them categorical, 3 >= 4 fails and the verb becomes "is primarily associated with".
        const bool all_reported = positive.size() + negative.size() >= assoc.colnamesX_nz.size();
        const std::string verb = all_reported ? " is associated with" : " is primarily associated with";
        text += tree && !path.printout_list.empty()
                    ? "a " + adjective + " value of " + nameY + verb + " "
                    : c.section_intro[2] + " A " + adjective + " value of " + nameY + verb + " ";
        // Swapping the lists by aim keeps the wording fixed: "larger values" go with a move
        // towards the aim. When the aim is to decrease, a predictor with slope -2 is therefore
        // listed under "larger values".
        const std::vector<std::string>& first = c.aim == Aim::increase ? positive : negative;
        const std::vector<std::string>& second = c.aim == Aim::increase ? negative : positive;
        if (!first.empty())
            text += "larger values of " + join_phrases(first, " and ") + (second.empty() ? "." : ", as well as ");
        if (!second.empty()) text += "smaller values of " + join_phrases(second, " and ") + ".";
    }
    const std::size_t k = assoc.decoded_levels_to_report.size();
    if (k > 0) {
        // After a numeric sentence the categories open a new one, with a blank and a capital;
        // otherwise they continue the text in lower case.
        text += numeric_lists ? (k > 1 ? " Likewise, the categories " : " Category ") : (k > 1 ? "categories " : "category ");
        std::vector<std::string> pieces;
        for (std::size_t i = 0; i < k; ++i)
            pieces.push_back("'" + assoc.decoded_levels_to_report[i] + "' for " + assoc.catval_names_to_report[i]);
        text += join_phrases(pieces, " and ") + (k == 1 ? " correlates most with " : " correlate most with ") +
                adjective + " " + nameY + ".\n";
    }
    return text;
}

LeafAssociations leaf_associations(const KORVASettings& settings, const KORVAState& state, const ExplainContext& c,
                                   const DecisionPath& path) {
    const Node& leaf = *path.curr_node;
    LeafAssociations assoc;
    // A leaf with only a constant gets no paragraph, and `assoc` keeps its defaults, which already
    // report zero relevant factors.
    if (!leaf.nc_ix || leaf.nc_ix->empty()) {
        if (!c.summary())
            *c.out << "ℹ️ All columns have constant values in this group. Only a constant was fitted (average "
                         "response in group).\n"
                      << "Predicted constant: " << rounded_leaf_mean(leaf, c.rnd) << '\n';
    } else {
        assoc = rank_associations(settings, state, c, leaf);
        if (assoc.zero_relevant_factors)
            *c.out << "\nNo additional relevant factors found for profiles in this group. Predicted constant: "
                   << rounded_leaf_mean(leaf, c.rnd) << " (group average).\n";
        else
            print_tables(settings, state, c, leaf, assoc);
        *c.out << '\n' << leaf_paragraph(state, c, path, assoc, leaf);
    }
    if (!c.summary()) {
        *c.out << '\n';
        // The factor lists leave their line open, so the first line end only closes it and this
        // one adds the empty line. A category sentence has already ended its own line.
        if (!assoc.zero_relevant_factors && assoc.num_decoded_levels_to_report() == 0) *c.out << '\n';
    }
    return assoc;
}

}  // namespace korva_free::explain
