// Python-compatible number text, checked against Python's own output on the committed fixture
// (tools/reference/pyfmt_cases.py) and on the cases that callers lean on.
#include "platform/pyfmt/pyfmt.hpp"

#include <korva_free/errors.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "support/fixture_reader.hpp"
#include "support/text_token.hpp"

namespace pyfmt = korva_free::pyfmt;

namespace {

using korva_test::decode_text;

double real(const std::string& token) { return std::strtod(token.c_str(), nullptr); }

// Python's error kinds as this library raises them: OverflowError has no kind of its own and comes
// out as a RuntimeError.
std::string kind_of(const std::exception& e) {
    // The first matching type decides. An exception of another type becomes "unexpected", which is
    // none of Python's kinds and so shows up as a mismatch.
    if (dynamic_cast<const korva_free::ValueError*>(&e)) return "ValueError";
    if (dynamic_cast<const korva_free::TypeError*>(&e)) return "TypeError";
    if (dynamic_cast<const korva_free::RuntimeError*>(&e)) return "OverflowError";
    return "unexpected";
}

// The text a call gives, or "!Kind:message" for the error it throws, in the fixture's terms.
std::string outcome(const std::function<std::string()>& call) {
    // Turning an error into text lets one comparison cover both outcomes: a call that should throw
    // but returns, or the reverse, simply gives the wrong string.
    try {
        return call();
    } catch (const std::exception& e) {
        return "!" + kind_of(e) + ":" + e.what();
    }
}

// Hex text of a double with the sign of a NaN, as the fixture writes it.
std::string hex_of(double x) {
    // NaN and infinity are spelled out here because printf's text for them, above all the sign of
    // a NaN, varies between C libraries.
    if (std::isnan(x)) return std::signbit(x) ? "-nan" : "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    char buf[64];
    // %a is exact, so no bits are lost on the way through text. The longest double, such as
    // -0x1.fffffffffffffp+1023, takes 24 characters and fits the buffer.
    std::snprintf(buf, sizeof buf, "%a", x);
    return buf;
}

// Same double, bit for bit (NaNs by sign), from two hex texts.
bool same_double(const std::string& a, const std::string& b) {
    // Compared as numbers because one double has several hex spellings: 0x1p-1 and
    // 0x1.0000000000000p-1 are both 0.5.
    const double x = real(a), y = real(b);
    // A NaN is unequal even to itself, so it has to be settled before the == below.
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y) && std::signbit(x) == std::signbit(y);
    // 0.0 == -0.0 holds, hence the separate look at the sign.
    return x == y && std::signbit(x) == std::signbit(y);
}

struct FixtureCase {
    std::string key;
    // After the kind come the arguments, and the expected result is last.
    std::vector<std::string> tokens;  // kind first
};

const std::vector<FixtureCase>& fixture_cases() {
    // Loaded on first use and then shared by the fixture tests, so the file is parsed once per
    // process.
    static const std::vector<FixtureCase> cases = [] {
        const auto fx = korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/pyfmt_cases.txt");
        std::vector<FixtureCase> out;
        for (const auto& key : fx.keys()) out.push_back({key, fx.tokens(key)});
        return out;
    }();
    return cases;
}

// Runs `check` on every fixture case of one kind; returns how many there were.
int for_each_case(const std::string& kind, const std::function<void(const FixtureCase&)>& check) {
    int n = 0;
    // The comma keeps the call and the count under the same if. A key without tokens makes at(0)
    // throw instead of being skipped.
    for (const auto& c : fixture_cases())
        if (c.tokens.at(0) == kind) check(c), ++n;
    return n;
}

TEST(PyfmtFixture, ReprMatchesPython) {
    const int n = for_each_case("repr", [](const FixtureCase& c) {
        EXPECT_EQ(pyfmt::repr(real(c.tokens[1])), decode_text(c.tokens[2])) << c.key << " " << c.tokens[1];
    });
    // Without a lower bound a misspelt kind or a shortened fixture would check nothing and still
    // pass.
    EXPECT_GT(n, 300);
}

TEST(PyfmtFixture, RoundWithDigitsMatchesPythonBitForBit) {
    const int n = for_each_case("round", [](const FixtureCase& c) {
        const double x = real(c.tokens[1]);
        const int digits = std::stoi(c.tokens[2]);
        const std::string expected = decode_text(c.tokens[3]);
        const std::string got = outcome([&] { return hex_of(pyfmt::round_half_even(x, digits)); });
        // An expected error is compared as text, kind and message together. Otherwise the values
        // are compared, and the test for "!" must come first: real() would read an error text as
        // 0.0, which would pass wherever 0.0 is expected.
        if (expected.starts_with("!"))
            EXPECT_EQ(got, expected) << c.key;
        else
            EXPECT_TRUE(!got.starts_with("!") && same_double(got, expected))
                << c.key << " round(" << c.tokens[1] << ", " << digits << "): " << got << " vs " << expected;
    });
    EXPECT_GT(n, 2000);
}

TEST(PyfmtFixture, RoundToIntegerMatchesPython) {
    const int n = for_each_case("round0", [](const FixtureCase& c) {
        // The overload without digits. The expected token is plain hex, read by same_double, so it
        // is not decoded.
        EXPECT_TRUE(same_double(hex_of(pyfmt::round_half_even(real(c.tokens[1]))), c.tokens[2]))
            << c.key << " " << c.tokens[1];
    });
    EXPECT_GT(n, 300);
}

TEST(PyfmtFixture, IntegerRoundMatchesPython) {
    const int n = for_each_case("iround", [](const FixtureCase& c) {
        // The 64-bit integer type selects the integer overload; a double here would test the float
        // rounding again.
        const std::int64_t v = std::stoll(c.tokens[1]);
        EXPECT_EQ(outcome([&] { return std::to_string(pyfmt::round_half_even(v, std::stoi(c.tokens[2]))); }),
                  decode_text(c.tokens[3]))
            << c.key;
    });
    EXPECT_GT(n, 10);
}

TEST(PyfmtFixture, FloatFormatSpecsMatchPython) {
    const int n = for_each_case("format", [](const FixtureCase& c) {
        // The spec is stored as an encoded token, so it is decoded before the call and again
        // readable in the failure message.
        const std::string spec = decode_text(c.tokens[2]);
        EXPECT_EQ(outcome([&] { return pyfmt::format(real(c.tokens[1]), spec); }), decode_text(c.tokens[3]))
            << c.key << " format(" << c.tokens[1] << ", '" << spec << "')";
    });
    EXPECT_GT(n, 4000);
}

TEST(PyfmtFixture, IntegerFormatSpecsMatchPython) {
    const int n = for_each_case("iformat", [](const FixtureCase& c) {
        const std::string spec = decode_text(c.tokens[2]);
        // As an integer, the value reaches the integer form of format and not the one for doubles.
        const std::int64_t v = std::stoll(c.tokens[1]);
        EXPECT_EQ(outcome([&] { return pyfmt::format(v, spec); }), decode_text(c.tokens[3]))
            << c.key << " format(" << v << ", '" << spec << "')";
    });
    EXPECT_GT(n, 200);
}

TEST(PyfmtFixture, PercentOperatorMatchesPython) {
    const int n = for_each_case("percent", [](const FixtureCase& c) {
        const std::string conversion = decode_text(c.tokens[2]);
        // The fixture stores the value before the conversion, while percent takes the conversion
        // first.
        EXPECT_EQ(outcome([&] { return pyfmt::percent(conversion, real(c.tokens[1])); }), decode_text(c.tokens[3]))
            << c.key << " '" << conversion << "' % " << c.tokens[1];
    });
    EXPECT_GT(n, 1000);
}

// The cases callers depend on by name, readable without the fixture.
struct TextCase {
    const char* what;
    // Deferred, so a row runs inside the loop. An exception is not turned into text here and would
    // end the test at that row.
    std::function<std::string()> call;
    const char* expected;
};

TEST(Pyfmt, CallerVisibleCases) {
    // Some rows in numbers: "g" has precision 6, and 1234567 has decimal exponent 6, so it
    // switches to the exponent form. With "012,.1f", 1234.5 is first "1,234.5", 7 characters, and
    // the zeros that fill it to 12 are grouped as well: "00,001,234.5".
    const TextCase cases[] = {
        {"integral float keeps .0", [] { return pyfmt::repr(3.0); }, "3.0"},
        {"shortest digits", [] { return pyfmt::repr(0.1 + 0.2); }, "0.30000000000000004"},
        {"small switches to exponent", [] { return pyfmt::repr(1e-05); }, "1e-05"},
        {"1e-4 stays fixed", [] { return pyfmt::repr(0.0001); }, "0.0001"},
        {"1e16 switches to exponent", [] { return pyfmt::repr(1e16); }, "1e+16"},
        {"below 1e16 stays fixed", [] { return pyfmt::repr(9999999999999998.0); }, "9999999999999998.0"},
        {"negative zero", [] { return pyfmt::repr(-0.0); }, "-0.0"},
        {"infinity", [] { return pyfmt::repr(-HUGE_VAL); }, "-inf"},
        {"NaN shows no sign", [] { return pyfmt::repr(-std::nan("")); }, "nan"},
        {"tie below in binary goes down", [] { return pyfmt::format(2.675, ".2f"); }, "2.67"},
        {"exact tie goes to even", [] { return pyfmt::format(0.125, ".2f"); }, "0.12"},
        {"exact tie to even integer", [] { return pyfmt::format(2.5, ".0f"); }, "2"},
        {"g drops trailing zeros", [] { return pyfmt::format(1.5, "g"); }, "1.5"},
        {"g switches at precision", [] { return pyfmt::format(1234567.0, "g"); }, "1.23457e+06"},
        {"percent type", [] { return pyfmt::format(0.1234, ".1%"); }, "12.3%"},
        {"grouping with zero padding", [] { return pyfmt::format(1234.5, "012,.1f"); }, "00,001,234.5"},
        {"percent operator", [] { return pyfmt::percent("%.2f", 3.14159); }, "3.14"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
}

TEST(Pyfmt, RoundHalfEvenOnTheExactValue) {
    struct Case {
        double x;
        // Negative digits round to the left of the point. With -2, 1250 is 12.5 hundreds, a tie
        // that goes to the even 12, and 1350 goes from 13.5 to 14. With -4, 5000 is exactly half
        // and gives 0, while 5001 is past it and gives 10000.
        int digits;
        double expected;
    } const cases[] = {
        {2.675, 2, 2.67}, {0.125, 2, 0.12}, {0.375, 2, 0.38}, {2.5, 0, 2.0},   {3.5, 0, 4.0},
        {1234.5, -2, 1200.0}, {1250.0, -2, 1200.0}, {1350.0, -2, 1400.0}, {5000.0, -4, 0.0},
        {5001.0, -4, 10000.0}, {98765.4321, -1, 98770.0}, {-0.0456789, 5, -0.04568},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pyfmt::round_half_even(c.x, c.digits), c.expected) << c.x << " to " << c.digits;
    // EXPECT_EQ would take 0.0 for -0.0, so the sign needs a check of its own.
    EXPECT_TRUE(std::signbit(pyfmt::round_half_even(-0.4, 0)));  // Python keeps the sign: -0.0
    // To the nearest 1e308 the largest double would become 2e308, which no double can hold. The
    // call must throw and not return infinity; kind_of reports this type as OverflowError.
    EXPECT_THROW(pyfmt::round_half_even(1.7976931348623157e308, -308), korva_free::RuntimeError);
}

}  // namespace
