/*
 * Turns a plot request into a list of feature positions, and prepares the table whose columns are
 * plotted at those positions. The two public functions share no state: the selection reads only
 * the request and the scores, the table step only the fitted state and the encoded predictors.
 * Both write their notes to the caller's stream.
 */
#include "importance/ale_selection.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "importance/score_table.hpp"
#include "korva_free/errors.hpp"
#include "model/imputation.hpp"
#include "platform/stats/quantiles.hpp"

namespace korva_free::importance {
namespace {

// The comparison is made on the signed 64-bit value before the cast, so a negative entry cannot
// wrap into a large position. With p = 3, entries 0, 1 and 2 pass, while -1 and 3 throw.
Eigen::Index checked_position(const Value& entry, std::size_t p) {
    if (!entry.is_integer() || entry.as_integer() < 0 || entry.as_integer() >= static_cast<std::int64_t>(p))
        throw ValueError("ALE_plot entries must be feature positions from 0 to " + std::to_string(static_cast<long>(p) - 1) + ", got " +
                         entry.repr());
    return static_cast<Eigen::Index>(entry.as_integer());
}

// Needs state.df_NAs to be set, as it is dereferenced unchecked. Row k of that table is read as
// feature k, with a positive first column meaning it has missing values.
void print_missing_value_notes(const KORVAState& state, std::size_t p, std::ostream& out) {
    const Table& df_NAs = *state.df_NAs;
    out << "⚠️ Note: there are missing values in training data:\n"
        << df_NAs.to_string() << '\n'
        << "ALE plots cannot handle missing values natively, and so, to allow plotting:\n";
    int msg_cnt = 0;
    if (state.catvar)
        for (std::size_t k = 0; k < p && k < df_NAs.n_rows(); ++k)
            if (df_NAs.column(0).number(k) > 0 && model::is_categorical(static_cast<Eigen::Index>(k), state.catvar)) {
                out << "- Categorical variables are assigned a 'nan' category, then target-encoded\n";
                ++msg_cnt;
                break;
            }
    // A catvar shorter than p leaves at least one numeric predictor.
    if (!state.catvar || state.catvar->size() < p) {
        out << "- Numeric variables are median-imputed\n";
        ++msg_cnt;
    }
    if (msg_cnt == 2) out << "ℹ️ Note: both steps may introduce distortions.\n\n";
    else if (msg_cnt == 1) out << "ℹ️ Note: this step may introduce distortions.\n\n";
}

}  // namespace

std::vector<Eigen::Index> ale_selection(const Value& ALE_plot, std::size_t p, const Eigen::VectorXd& scores,
                                        bool model_class, std::ostream& out) {
    std::vector<Eigen::Index> selected;
    if (ALE_plot.is_text() && ALE_plot.as_text() == "auto") {
        if (p < kMaxAlePanels + 1) {
            for (std::size_t k = 0; k < p; ++k) selected.push_back(static_cast<Eigen::Index>(k));
            return selected;
        }
        if (model_class)
            out << "25 or more features implicitly requested, selecting the 24 with highest Ghost importance.\n";
        // Positions come best score first, so the panels follow importance here, not column order
        // as in the small case above, which does not read the scores.
        for (std::size_t k : descending_order(scores)) {
            if (selected.size() == kMaxAlePanels) break;
            selected.push_back(static_cast<Eigen::Index>(k));
        }
        return selected;
    }
    if (!ALE_plot.is_list()) return selected;
    const ValueList& entries = ALE_plot.as_list();
    // The whole list is checked before anything is printed or cut, so a bad 30th entry throws
    // although only 24 would be plotted.
    for (const Value& entry : entries) checked_position(entry, p);
    if (entries.size() > kMaxAlePanels)
        out << "Only the first 24 requested features will be plotted. Leave default ALE_plot value for top 24 "
                     "instead.\n";
    for (std::size_t k = 0; k < entries.size() && k < kMaxAlePanels; ++k)
        selected.push_back(checked_position(entries[k], p));
    return selected;
}

Table ale_training_frame(const KORVAState& state, const Table& X_encoded, std::ostream& out) {
    if (!state.df_NAs) return X_encoded;
    print_missing_value_notes(state, X_encoded.n_cols(), out);
    std::vector<Column> columns;
    for (const Column& c : X_encoded.columns()) {
        Eigen::VectorXd values = c.to_vector();
        // A complete column is passed on with its own type; only a filled one is rebuilt as a real
        // column.
        if (!values.array().isNaN().any()) {
            columns.push_back(c);
            continue;
        }
        // Taken once, before filling, so that filled cells do not shift it: 1, NaN, 4, 10 becomes
        // 1, 4, 4, 10.
        const double median = stats::nanmedian(values);
        for (double& v : values)
            if (std::isnan(v)) v = median;
        columns.push_back(Column::real(c.name(), values));
    }
    return Table(std::move(columns), X_encoded.index());
}

}  // namespace korva_free::importance
