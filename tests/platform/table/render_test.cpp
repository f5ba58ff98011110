// Rendering and numeric coercion compared with pandas 1.5 on the fixtures written by
// tools/reference/table_render_cases.py.
#include "korva_free/table.hpp"
#include "support/fixture_reader.hpp"
#include "support/text_token.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace korva_free;

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string text_of(const std::string& token) { return korva_test::decode_hex_text(token); }

double real_of(const std::string& token) { return std::strtod(token.c_str(), nullptr); }

std::vector<std::string> texts(const korva_test::Fixture& fx, const std::string& key) {
    std::vector<std::string> out;
    for (const std::string& t : fx.tokens(key)) out.push_back(text_of(t));
    return out;
}

// The fixture holds an expected rendering as one token per line; no newline follows the last line,
// which matches what to_string returns.
std::string joined_lines(const korva_test::Fixture& fx, const std::string& key) {
    std::string out;
    for (const std::string& line : texts(fx, key)) out += (out.empty() ? "" : "\n") + line;
    return out;
}

// Any kind other than "real" or "integer" builds a text column. Integers go through stoll and not
// through double, so large values stay exact.
Column column_of(const std::string& name, const std::string& kind, const std::vector<std::string>& tokens) {
    if (kind == "real") {
        std::vector<double> v;
        for (const std::string& t : tokens) v.push_back(real_of(t));
        return Column::real(name, v);
    }
    if (kind == "integer") {
        std::vector<std::int64_t> v;
        for (const std::string& t : tokens) v.push_back(std::stoll(t));
        return Column::integer(name, v);
    }
    std::vector<TextCell> cells;
    for (const std::string& t : tokens) {
        // The markers are tested before decoding, because the remaining tokens are taken as hex
        // text. "none" is a missing cell and "n:2.5" the number 2.5 stored in a text column, which
        // may render differently from the string "2.5".
        if (t == "none")
            cells.emplace_back(std::monostate{});
        else if (starts_with(t, "n:"))
            cells.emplace_back(real_of(t.substr(2)));
        else
            cells.emplace_back(text_of(t));
    }
    return Column::text(name, cells);
}

Table table_of(const korva_test::Fixture& fx) {
    std::vector<RowLabel> index;
    // Labels may mix integers and strings: "int:7" is the integer 7, and any other token is hex
    // text. The explicit std::int64_t selects the integer alternative, since long long can be a
    // distinct type.
    for (const std::string& t : fx.tokens("index")) {
        if (starts_with(t, "int:"))
            index.emplace_back(std::int64_t{std::stoll(t.substr(4))});
        else
            index.emplace_back(text_of(t));
    }
    const std::vector<std::string> names = texts(fx, "names");
    const std::vector<std::string>& kinds = fx.tokens("kinds");
    std::vector<Column> columns;
    // Cells are stored under col0, col1 and so on by position, not by column name, so names may
    // repeat or hold any characters.
    for (std::size_t j = 0; j < names.size(); ++j)
        columns.push_back(column_of(names[j], kinds[j], fx.tokens("col" + std::to_string(j))));
    return Table(columns, index);
}

std::vector<std::filesystem::path> table_cases() {
    std::vector<std::filesystem::path> out;
    // to_numeric.txt lies in the same directory but holds a list of texts and values, not a table,
    // so table_of could not build from it.
    for (const auto& path : korva_test::fixture_files("table_render"))
        if (path.filename() != "to_numeric.txt") out.push_back(path);
    return out;
}

TEST(TableRender, MatchesPandasToString) {
    const auto cases = table_cases();
    // With no fixtures found, the loop would run zero times and the test would pass without
    // comparing anything.
    ASSERT_FALSE(cases.empty());
    for (const auto& path : cases) {
        const auto fx = korva_test::Fixture::load(path);
        const Table t = table_of(fx);
        EXPECT_EQ(t.to_string(), joined_lines(fx, "expected")) << path.filename();
    }
}

TEST(TableRender, WithoutRowLabelsOrHeaderMatchesPandas) {
    struct Form {
        const char* key;
        korva_free::TableTextOptions options;
    };
    const Form forms[] = {{"expected_no_index", {.header = true, .index = false}},
                          {"expected_no_header", {.header = false, .index = true}},
                          {"expected_bare", {.header = false, .index = false}}};
    for (const auto& path : table_cases()) {
        const auto fx = korva_test::Fixture::load(path);
        // The first key answers for all three: a fixture carries either every form or none of
        // them.
        if (!fx.has(forms[0].key)) continue;  // tables without rows
        const Table t = table_of(fx);
        for (const Form& form : forms)
            EXPECT_EQ(t.to_string(form.options), joined_lines(fx, form.key)) << path.filename() << " " << form.key;
    }
}

TEST(SeriesRender, MatchesPandasToString) {
    for (const auto& path : table_cases()) {
        const auto fx = korva_test::Fixture::load(path);
        const Table t = table_of(fx);
        // Each column is also rendered alone and compared with the text stored under series0,
        // series1 and so on, numbered like the columns.
        for (std::size_t j = 0; j < t.n_cols(); ++j)
            EXPECT_EQ(t.series(j).to_string(), joined_lines(fx, "series" + std::to_string(j)))
                << path.filename() << " column " << j;
    }
}

TEST(TableRender, TablesWithoutRowsOrColumns) {
    EXPECT_EQ(Table().to_string(), "Empty DataFrame\nColumns: []\nIndex: []");
    // Two row labels without columns still count as an empty frame, and the labels are listed all
    // the same, integer and string alike.
    EXPECT_EQ(Table({}, {std::int64_t{0}, std::string("b")}).to_string(), "Empty DataFrame\nColumns: []\nIndex: [0, b]");
}

TEST(TextNumbers, MatchPandasToNumeric) {
    const auto fx = korva_test::Fixture::load(std::filesystem::path(KORVA_FIXTURE_DIR) / "table_render/to_numeric.txt");
    const std::vector<std::string> cells = texts(fx, "texts");
    const std::vector<std::string>& values = fx.tokens("values");
    ASSERT_EQ(cells.size(), values.size());
    // All texts share one column, so the row number is also the position in the list of expected
    // values.
    const Column column = Column::text("t", cells);
    for (std::size_t r = 0; r < cells.size(); ++r) {
        const double got = column.number(r);
        // Here "none" marks a text that pandas could not parse, read as NaN; in the table fixtures
        // the same word marks a missing cell.
        if (values[r] == "none")
            EXPECT_TRUE(std::isnan(got)) << '"' << cells[r] << "\" read " << got;
        else
            EXPECT_EQ(got, real_of(values[r])) << '"' << cells[r] << '"';
    }
}

}  // namespace
