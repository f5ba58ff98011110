/*
 * Prints the target encodings behind the categorical coefficients of a summary.
 * `encoding_tables_text` walks `catvar`, keeps the predictors whose names appear among the nonzero
 * coefficients, and for each one looks up its table, sorts it and appends the text. The order of
 * the output therefore follows `catvar`, not the order of the coefficient names.
 */
#include "reports/encoding_tables.hpp"

#include <korva_free/errors.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace korva_free::reports {

const Table* encoding_table(const TargetEncoderWrapper& encoder, const std::string& name) {
    for (const auto& [column, table] : encoder.encoding_tables())
        if (column == name) return &table;
    return nullptr;
}

// Rows in ascending "Encoded Value", missing encodings last; equal encodings keep their order.
Table sorted_by_encoding(const Table& mapping) {
    const Column& encoded = mapping.column("Encoded Value");
    std::vector<std::size_t> order(mapping.n_rows());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) {
                         const double x = encoded.number(a), y = encoded.number(b);
                         // NaN needs its own case, because x < NaN and NaN < x are both false and
                         // would make NaN equivalent to every number, which breaks the ordering
                         // the sort requires. Here 0.2 precedes NaN, NaN never precedes 0.2, and
                         // two NaNs count as equal.
                         return std::isnan(y) ? !std::isnan(x) : x < y;
                     });
    return mapping.take_rows(order);
}

std::string encoding_tables_text(const KORVAState& state, bool enc_table, int num_catvars_in_sum_table,
                                 const std::vector<std::string>& colnamesX_nz) {
    if (!enc_table || !state.catvar || num_catvars_in_sum_table <= 0) return "";
    if (!state.fitted_encoder) throw AttributeError("the model has categorical predictors but no fitted encoder");
    const std::vector<std::string> names = state.colnamesX.value_or(std::vector<std::string>{});
    std::string out;
    for (const int c : *state.catvar) {
        // The negative test comes first because the cast would turn -1 into a huge index.
        if (c < 0 || static_cast<std::size_t>(c) >= names.size())
            throw ValueError("categorical column " + std::to_string(c) + " has no name among the predictor names");
        const std::string& name = names[static_cast<std::size_t>(c)];
        if (std::find(colnamesX_nz.begin(), colnamesX_nz.end(), name) == colnamesX_nz.end()) continue;
        const Table* mapping = encoding_table(*state.fitted_encoder, name);
        if (!mapping) continue;
        out += "\nTarget encoding for categorical variable: " + name + "\n" +
               sorted_by_encoding(*mapping).to_string({.header = true, .index = false}) + "\n";
    }
    return out;
}

}  // namespace korva_free::reports
