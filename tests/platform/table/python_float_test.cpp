// The strict reading of text cells against Python's float() (tools/reference/python_float_cases.py):
// the same texts accepted, the same values to the bit, and float()'s error text, repr and all, for
// the rest.
#include "platform/table/numeric_coercion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "korva_free/errors.hpp"
#include "support/fixture_reader.hpp"

namespace {

using korva_free::Column;
using korva_free::ValueError;
namespace table = korva_free::table;

// Skips a two-character prefix, then turns each pair of hex digits into one byte: digits 3165
// after the prefix give "1e". A token with nothing after the prefix is the empty text, which keeps
// empty and blank texts expressible in a fixture split into tokens.
std::string text_of(const std::string& token) {
    std::string out;
    for (std::size_t i = 2; i + 1 < token.size(); i += 2)
        out += static_cast<char>(std::stoi(token.substr(i, 2), nullptr, 16));
    return out;
}

double strict_number(const std::string& text) {
    return table::cell_number(Column::text("t", std::vector<std::string>{text}), 0, table::Coercion::strict);
}

TEST(StrictReading, AcceptsExactlyWhatPythonFloatAccepts) {
    const auto fx = korva_test::Fixture::load(std::filesystem::path(KORVA_FIXTURE_DIR) / "python_float.txt");
    const auto& texts = fx.tokens("texts");
    const auto& values = fx.tokens("values");
    const auto& messages = fx.tokens("messages");
    // The three lists are walked with one index, so unequal lengths must end the test before the
    // loop.
    ASSERT_EQ(texts.size(), values.size());
    ASSERT_EQ(texts.size(), messages.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string text = text_of(texts[i]);
        // Failures show the token still in hex, since the decoded text may hold blanks or control
        // bytes.
        const std::string shown = "case " + std::to_string(i) + " " + texts[i];
        if (values[i] == "error") {
            try {
                const double got = strict_number(text);
                ADD_FAILURE() << shown << " read " << got;
            } catch (const ValueError& e) {
                // Expected messages are hex tokens as well, because they quote the offending text.
                EXPECT_EQ(std::string(e.what()), text_of(messages[i])) << shown;
            }
            continue;
        }
        double got = 0.0;
        ASSERT_NO_THROW(got = strict_number(text)) << shown;
        if (values[i] == "nan" || values[i] == "-nan") {
            EXPECT_TRUE(std::isnan(got)) << shown;
            // No comparison of values can tell NaNs apart, so the sign bit is checked by itself:
            // "-nan" must come back with it set.
            EXPECT_EQ(std::signbit(got), values[i] == "-nan") << shown;
        } else {
            const double expected = std::strtod(values[i].c_str(), nullptr);
            EXPECT_EQ(got, expected) << shown;
            // -0.0 == 0.0 holds, so the equality above cannot see a lost sign on zero.
            EXPECT_EQ(std::signbit(got), std::signbit(expected)) << shown;
        }
    }
}

// Bytes that are not UTF-8 cannot come from a Python str: refused, and shown escaped.
TEST(StrictReading, IllFormedUtf8IsRefusedAndEscaped) {
    // The overlong pair would decode to 0x31, the digit '1', and the surrogate to U+D800, if the
    // decoder only joined payload bits. "\xc3" is a lead byte with no continuation byte after it.
    // The messages escape each refused byte separately.
    struct Case {
        std::string text;
        const char* message;
    } const cases[] = {
        {"1\xff", "could not convert string to float: '1\\xff'"},
        {"\xc3", "could not convert string to float: '\\xc3'"},
        {"\xc0\xb1", "could not convert string to float: '\\xc0\\xb1'"},          // overlong '1'
        {"\xed\xa0\x80", "could not convert string to float: '\\xed\\xa0\\x80'"},  // a surrogate
    };
    for (const Case& c : cases) {
        try {
            (void)strict_number(c.text);
            ADD_FAILURE() << c.message;
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
