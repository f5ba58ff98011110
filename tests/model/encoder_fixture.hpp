#pragma once
// Tables of the target-encoder fixtures (tools/reference/target_encoder_cases.py): columns listed
// under `names`, each with `kind_<name>` (text, integer or real) and its cells under `cells_<name>`
// (training) or `query_cells_<name>` (query, where integer columns arrive as floats).
#include <string>
#include <vector>

#include "korva_free/table.hpp"
#include "support/fixture_reader.hpp"

namespace korva_test {

inline korva_free::Column fixture_column(const Fixture& fx, const std::string& name, const std::string& kind,
                                         const std::string& cells_key) {
    using korva_free::Column;
    const std::vector<std::string>& tokens = fx.tokens(cells_key);
    if (kind == "text") {
        std::vector<korva_free::TextCell> cells;
        for (const std::string& t : tokens) {
            if (t == "<missing>")
                cells.emplace_back(std::monostate{});
            else
                cells.emplace_back(t);
        }
        return Column::text(name, std::move(cells));
    }
    if (kind == "integer") {
        std::vector<std::int64_t> values;
        for (const std::string& t : tokens) values.push_back(std::stoll(t));
        return Column::integer(name, std::move(values));
    }
    std::vector<double> values;
    for (const std::string& t : tokens) values.push_back(std::strtod(t.c_str(), nullptr));
    return Column::real(name, std::move(values));
}

// The training table (query = false) or the query table of a fixture.
inline korva_free::Table fixture_table(const Fixture& fx, bool query) {
    std::vector<korva_free::Column> columns;
    for (const std::string& name : fx.tokens("names")) {
        std::string kind = fx.text("kind_" + name);
        if (query && kind == "integer") kind = "real";
        columns.push_back(fixture_column(fx, name, kind, (query ? "query_cells_" : "cells_") + name));
    }
    return korva_free::Table(std::move(columns));
}

}  // namespace korva_test
