// The shared numeric and text routines: the worked report-number results, a reference of the same
// rules on Python's round() and format() (tools/reference/smart_round_cases.py), and the edges of the
// residual sum, the name copy and the non-constant column finder.
#include "model/shared_routines.hpp"

#include <korva_free/errors.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "support/fixture_reader.hpp"
#include "support/text_token.hpp"

using korva_free::Number;
using korva_free::Value;
using korva_free::ValueList;
using korva_free::model::SmartRoundOptions;
using namespace korva_free::model;

namespace {

// NaN compares unequal even to itself, so the tests of numeric results below use `std::isnan`
// where they expect it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One input with its two expected texts: `compact` under the default options, `not_compact` with
// `use_compact` switched off and the other options left alone.
struct SmartCase {
    Value x;
    const char* compact;
    const char* not_compact;
};

TEST(SmartRoundStr, WorkedResults) {
    // The magnitude picks the form. 1250 becomes 1.25 thousands, an exact tie that goes to the
    // even digit, hence "1.2K"; without compact units it stays the whole number "1250". The switch
    // to scientific form lies between the rows 999999 and 2500000, and applies only when compact
    // units are off.
    const SmartCase cases[] = {
        {"abc", "abc", "abc"},
        {0, "0", "0"},
        {0.0, "0", "0"},
        {-0.0, "0", "0"},
        {0.000123, "1.23e-04", "1.23e-04"},
        {-0.0005, "-5.00e-04", "-5.00e-04"},
        {0.001, "0.00", "0.00"},  // only magnitudes strictly below the tiny threshold switch
        {3.14159, "3.14", "3.14"},
        {42, "42.00", "42.00"},  // an integer below the threshold gets decimals
        {-12.3456, "-12.35", "-12.35"},
        {99.999, "100.00", "100.00"},  // fixed form below the threshold even when the text reaches it
        {100.0, "100", "100"},
        {250.5, "250", "250"},  // halves go to the even neighbour
        {251.5, "252", "252"},
        {999.9, "1000", "1000"},
        {1000, "1.0K", "1000"},
        {1234.5, "1.2K", "1234"},
        {1250, "1.2K", "1250"},
        {-1500, "-1.5K", "-1500"},
        {999999, "1000.0K", "999999"},  // no promotion to the next unit after rounding
        {2500000, "2.5M", "2.50e+06"},
        {-3460000000LL, "-3.5B", "-3.46e+09"},
        {1.5e12, "1500.0B", "1.50e+12"},
        {nan, "nan", "nan"},
        {true, "True", "True"},  // a boolean is not a number here
        {Value(), "None", "None"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(smart_round_str(c.x), c.compact) << c.x.repr();
        EXPECT_EQ(smart_round_str(c.x, {.use_compact = false}), c.not_compact) << c.x.repr();
    }
    // Each precision option acts on its own form: `decimal_places` on the fixed text,
    // `scientific_places` on the mantissa, where 1.23456 becomes 1.235.
    EXPECT_EQ(smart_round_str(3.14159, {.decimal_places = 3}), "3.142");
    EXPECT_EQ(smart_round_str(0.000123456, {.scientific_places = 3}), "1.235e-04");
}

// A string literal converts to `bool` by a standard conversion, which C++ prefers to a
// user-defined one to a string or `Value`. Without a suitable overload "x y" could therefore print
// as "True". In the same way `false` must not slip into the integer form and print "0".
TEST(SmartRoundStr, OverloadsKeepTheKindOfTheArgument) {
    EXPECT_EQ(smart_round_str(42), "42.00");
    EXPECT_EQ(smart_round_str(Number(7)), "7.00");
    EXPECT_EQ(smart_round_str(false), "False");
    EXPECT_EQ(smart_round_str("x y"), "x y");
    // Infinity exceeds every threshold, yet it gets neither a unit suffix nor an exponent.
    EXPECT_EQ(smart_round_str(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(smart_round_str(-std::numeric_limits<double>::infinity(), {.use_compact = false}), "-inf");
    // An integer beyond 2^53 keeps all its digits in the whole-number form.
    EXPECT_EQ(smart_round_str(Value(9007199254740993LL), {.threshold = 100.0, .scientific_threshold = 1e300,
                                                          .use_compact = false}),
              "9007199254740993");
}

TEST(PrecisionRound, KeepsFourSignificantDigitsByDefault) {
    struct Case {
        // Rounding happens at the decimal place that leaves four digits. 1234.5678 has its leading
        // digit in the thousands, so it is rounded to units, 1235; 98765.4321 is rounded to tens,
        // 98770; 0.0123456 is rounded to the fifth decimal, 0.01235.
        double x, expected;
    } const cases[] = {
        {0.0123456, 0.01235}, {1234.5678, 1235.0}, {98765.4321, 98770.0},
        {0.0, 0.0},           {-0.0456789, -0.04568}, {9.9999995, 10.0},  // mantissa rounds up: e = 1
    };
    for (const auto& c : cases) EXPECT_EQ(precision_round(c.x), c.expected) << c.x;
    // NaN and infinity have no decimal exponent to round at and come back as they are.
    EXPECT_TRUE(std::isnan(precision_round(nan)));
    EXPECT_EQ(precision_round(-HUGE_VAL), -HUGE_VAL);
    // The kind of a `Number` survives rounding: an integer stays an integer, and 2.0 stays real
    // although it is whole. The integer 98765 lies exactly between two tens, unlike 98765.4321
    // above, which is past the midpoint and goes up.
    const Number n = precision_round(Number(98765));
    EXPECT_TRUE(n.is_integer());
    EXPECT_EQ(n.as_integer(), 98760);  // a tie on the integer goes to the even ten
    EXPECT_FALSE(precision_round(Number(2.0)).is_integer());
}

// Digit counts at the ends of the int range: the number itself, or zero; no overflow on the way.
TEST(PrecisionRound, ExtremeDigitCounts) {
    // The decimal place depends on the digit count less the number's exponent, and in plain `int`
    // arithmetic that overflows at both ends, which is undefined behaviour. With 0.0123456, whose
    // exponent is -2, subtracting it from the largest count already leaves the range.
    constexpr int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
    struct Case {
        double x;
        int digits;
        double expected;
    } const cases[] = {
        {0.0123456, most, 0.0123456}, {1234.5678, most, 1234.5678}, {-3e-300, most, -3e-300},
        {1234.5678, least, 0.0},      {1e300, least, 0.0},          {0.0123456, least, 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(precision_round(c.x, c.digits), c.expected) << c.x << ", " << c.digits;
    // A negative number rounded away becomes -0.0. Since -0.0 == 0.0, an equality check would not
    // notice a lost sign, so the sign bit is tested directly.
    EXPECT_TRUE(std::signbit(precision_round(-1234.5678, least)));
    EXPECT_EQ(precision_round(Number(98765), most).as_integer(), 98765);
    EXPECT_EQ(precision_round(Number(-98765), least).as_integer(), 0);
}

// Every case of the reference fixture.
class ReferenceFixture : public ::testing::Test {
protected:
    // The fixture is loaded on the first call and kept for the rest of the program, so both tests
    // read the same parsed copy and the returned reference stays valid.
    static const korva_test::Fixture& fixture() {
        static const auto fx =
            korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/smart_round_cases.txt");
        return fx;
    }
    // `strtod` reads "nan" and "inf" and reports range errors through `errno`, where `std::stod`
    // may throw on a number that underflows.
    static double real(const std::string& t) { return std::strtod(t.c_str(), nullptr); }
    // Builds the `Value` named by the kind column of a fixture row. A kind that matches none of
    // the tests falls through to the last case, a list of integers separated by commas.
    static Value value(const std::string& kind, const std::string& token) {
        if (kind == "real") return real(token);
        if (kind == "int") return static_cast<long long>(std::stoll(token));
        if (kind == "bool") return token == "True";
        if (kind == "none") return Value();
        if (kind == "text") return korva_test::decode_text(token);
        ValueList items;
        for (std::size_t pos = 0; pos < token.size();) {
            // `find` returns `npos` after the last comma, and `min` turns that into the end of the
            // token. For "3,14" the pieces are "3" and, from position 2, "14"; `pos` then becomes
            // 5, past the size of 4, and the loop ends. An empty token gives an empty list.
            const auto comma = std::min(token.find(',', pos), token.size());
            items.emplace_back(static_cast<long long>(std::stoll(token.substr(pos, comma - pos))));
            pos = comma + 1;
        }
        return items;
    }
};

TEST_F(ReferenceFixture, SmartRoundStrMatchesTheReference) {
    int n = 0;
    for (const auto& key : fixture().keys()) {
        const auto& t = fixture().tokens(key);
        if (t[0] != "smart") continue;
        // The row holds the input's kind and token in fields 1 and 2, the six options in fields 3
        // to 8 and the encoded expected text in field 9. The designators must stay in the order in
        // which the struct declares its members.
        const SmartRoundOptions o{.decimal_places = std::stoi(t[3]),
                                  .threshold = real(t[4]),
                                  .scientific_threshold = real(t[5]),
                                  .tiny_threshold = real(t[6]),
                                  .scientific_places = std::stoi(t[7]),
                                  .use_compact = t[8] == "True"};
        const Value x = value(t[1], t[2]);
        EXPECT_EQ(smart_round_str(x, o), korva_test::decode_text(t[9])) << key << " " << x.repr();
        ++n;
    }
    // A fixture without matching rows would otherwise pass without checking anything.
    EXPECT_GT(n, 1000);
}

TEST_F(ReferenceFixture, PrecisionRoundMatchesTheReference) {
    int n = 0;
    for (const auto& key : fixture().keys()) {
        const auto& t = fixture().tokens(key);
        if (t[0] != "precision") continue;
        const int digits = std::stoi(t[3]);
        // Counted before the branches below, because the integer and the overflow rows leave the
        // iteration early.
        ++n;
        if (t[1] == "int") {
            const Number r = precision_round(Number(static_cast<long long>(std::stoll(t[2]))), digits);
            EXPECT_TRUE(r.is_integer()) << key;
            EXPECT_EQ(r.as_integer(), std::stoll(t[4])) << key;
            continue;
        }
        const double x = real(t[2]);
        // Rounding up near the largest double can leave the finite range. Python raises
        // `OverflowError` there, and the fixture records that name in place of a number; the C++
        // routine must throw its `RuntimeError`.
        if (t[4] == "!OverflowError") {
            EXPECT_THROW(precision_round(x, digits), korva_free::RuntimeError) << key;
            continue;
        }
        const double got = precision_round(x, digits), expected = real(t[4]);
        // NaN needs its own branch since it equals nothing. The other branch compares the sign bit
        // as well as the value, so that 0.0 is not accepted for -0.0.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got)) << key;
        else
            EXPECT_TRUE(got == expected && std::signbit(got) == std::signbit(expected))
                << key << " precision_round(" << t[2] << ", " << digits << ") = " << got << " vs " << expected;
    }
    EXPECT_GT(n, 300);
}

TEST(SSE, SumsSquaredResiduals) {
    const Eigen::Vector3d y(1.0, 2.0, 4.0);
    // The residuals are -0.5, 0 and 1. These values and their squares are exact in binary, so
    // plain equality is a sound check.
    EXPECT_EQ(SSE(y, Eigen::Vector3d(1.5, 2.0, 3.0)), 0.25 + 1.0);
    EXPECT_EQ(SSE(y, 2.0), 1.0 + 0.0 + 4.0);  // one number stands for every row
    EXPECT_EQ(SSE(Eigen::VectorXd(), Eigen::VectorXd()), 0.0);
    EXPECT_EQ(SSE(Eigen::VectorXd(), 3.0), 0.0);
    // A NaN on the prediction side makes the whole sum NaN; such a row is not skipped.
    EXPECT_TRUE(std::isnan(SSE(y, Eigen::Vector3d(1.0, nan, 4.0))));
    EXPECT_TRUE(std::isnan(SSE(y, nan)));
    // Views into larger matrices are taken without copying.
    Eigen::MatrixXd m(3, 2);
    m << 1, 0, 2, 0, 4, 0;
    // Against a column of zeros the sum is that of the squares, 1 + 4 + 16 = 21.
    EXPECT_EQ(SSE(m.col(0), m.col(1)), 21.0);
    try {
        SSE(y, Eigen::Vector2d(1.0, 2.0));
        FAIL() << "a length mismatch must throw";
    } catch (const korva_free::ValueError& e) {
        // The text ends in a space, which is part of the expected message.
        EXPECT_STREQ(e.what(), "operands could not be broadcast together with shapes (3,) (2,) ");
    }
}

TEST(GetNames, CopiesInOrderWithoutSharing) {
    const std::vector<std::string> names{"a", "b", "c"};
    // The result owns its strings: prepending "[Intercept]" to it must leave `names` untouched.
    // The source can be another container of things convertible to strings, such as the array of
    // literals below.
    auto copy = get_names(names);
    copy.insert(copy.begin(), "[Intercept]");
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(copy, (std::vector<std::string>{"[Intercept]", "a", "b", "c"}));
    const std::array<const char*, 2> fixed{"x", "y"};
    EXPECT_EQ(get_names(fixed).size(), 2u);
    EXPECT_TRUE(get_names(std::vector<std::string>{}).empty());
}

TEST(NonConstantCols, FindsColumnsThatDifferFromTheFirstRow) {
    struct Case {
        const char* what;
        Eigen::MatrixXd X;
        std::vector<Eigen::Index> expected;
    };
    // Columns 0 and 2 repeat their first value. Column 1 changes to 6 in the middle row, and
    // column 3 counts as varying because NaN differs from 2.
    Eigen::MatrixXd mixed(3, 4);
    mixed << 1, 5, 0, 2,  //
        1, 6, 0, nan,     //
        1, 5, 0, 2;
    // NaN differs from NaN, so a column without a single present value is reported as
    // non-constant, while the column of ones beside it is not.
    Eigen::MatrixXd all_missing(2, 2);
    all_missing << nan, 1, nan, 1;
    // With one row or none there is nothing to compare, and a bare comparison with the first row
    // would list no column. The rule is the opposite: every column is listed.
    const Case cases[] = {
        {"constant, varying, constant, one missing", mixed, {1, 3}},
        {"a column missing throughout is non-constant", all_missing, {0}},
        {"one row lists every column", Eigen::MatrixXd::Zero(1, 3), {0, 1, 2}},
        {"no rows lists every column", Eigen::MatrixXd(0, 2), {0, 1}},
        {"no columns", Eigen::MatrixXd(4, 0), {}},
        {"last row differs", (Eigen::MatrixXd(3, 1) << 7, 7, 8).finished(), {0}},
    };
    for (const auto& c : cases) EXPECT_EQ(non_constant_cols(c.X), c.expected) << c.what;
}

TEST(RescalingExponents, OnlyValuesFarFromUnitScaleAreRescaled) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        Eigen::VectorXd values;
        // Expected powers of two by which to multiply the values so that their range, or their
        // largest magnitude, lands in [1, 2). Zero means that they are left as they are.
        int spread, magnitude;
    };
    const auto v = [](std::initializer_list<double> xs) {
        Eigen::VectorXd out(static_cast<Eigen::Index>(xs.size()));
        Eigen::Index i = 0;
        for (const double x : xs) out[i++] = x;
        return out;
    };
    // For 3e-20, which lies between 2^-65 and 2^-64, the exponent is 65. The pair of ±1e308 has a
    // range of 2e308, too large for a double, so its exponent of -1024 has to be found without
    // forming that difference directly. A constant has no range to scale, so its spread exponent
    // is 0 even when its magnitude is tiny.
    const Case cases[] = {
        {"ordinary", v({-3.0, 1.0, 4.0}), 0, 0},
        {"small edge of the ordinary band", v({0.0, std::ldexp(1.0, -30)}), 0, 0},
        {"just below it", v({0.0, std::ldexp(1.0, -31)}), 31, 31},
        {"large edge of the ordinary band", v({0.0, std::ldexp(1.0, 60)}), 0, 0},
        {"just above it", v({0.0, std::ldexp(1.0, 61)}), -61, -61},
        {"tiny: spread brought into [1, 2)", v({0.0, 3e-20}), 65, 65},
        {"huge of both signs, no overflow", v({-1e308, 1e308}), -1024, -1023},
        {"rounding around a constant: tiny spread, ordinary magnitude", v({0.3, 0.1 + 0.2}), 54, 0},
        {"offset far from its spread", v({1e200, 1e200 + 1e190}), -631, -664},
        {"constant", v({5e-30, 5e-30}), 0, 98},
        {"zeros", v({0.0, 0.0}), 0, 0},
        {"not finite", v({1.0, inf}), 0, 0},
        {"missing values are not magnitudes", v({nan, 2e-40}), 0, 132},
        {"empty", Eigen::VectorXd(0), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spread_exponent(c.values), c.spread) << c.what;
        EXPECT_EQ(magnitude_exponent(c.values), c.magnitude) << c.what;
    }
}

}  // namespace
