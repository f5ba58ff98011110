// Python's text forms and equality of the loosely typed values.
#include <korva_free/errors.hpp>
#include <korva_free/value.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using korva_free::AutoOr;
using korva_free::Number;
using korva_free::Value;
using korva_free::ValueDict;
using korva_free::ValueList;

namespace {

// The two forms differ only for text, which repr puts in quotes, and for the automatic setting,
// which is written as the text 'auto'. Floats keep a trailing .0 so that 3.0 is not mistaken for
// the integer 3, and turn to exponent form for very large or small values, such as 1e+16 and
// 1e-05.
TEST(Value, ReprAndStrAsPythonWritesThem) {
    struct Case {
        Value v;
        const char* repr;
        const char* str;
    } const cases[] = {
        {Value(), "None", "None"},
        {true, "True", "True"},
        {false, "False", "False"},
        {3, "3", "3"},
        {-7L, "-7", "-7"},
        {3.0, "3.0", "3.0"},
        {0.1, "0.1", "0.1"},
        {1e-05, "1e-05", "1e-05"},
        {100000.0, "100000.0", "100000.0"},
        {1e16, "1e+16", "1e+16"},
        {-0.0, "-0.0", "-0.0"},
        {std::numeric_limits<double>::infinity(), "inf", "inf"},
        {std::nan(""), "nan", "nan"},
        {"sarvo", "'sarvo'", "sarvo"},
        {"it's", "'it's'", "it's"},  // nothing is escaped, a quote inside stays as it is
        {"a\\b", "'a\\b'", "a\\b"},
        {"", "''", ""},
        {Number(2), "2", "2"},
        {Number(2.0), "2.0", "2.0"},
        {AutoOr<double>(), "'auto'", "auto"},
        {AutoOr<double>(0.5), "0.5", "0.5"},
        {std::vector<double>{3, -0.01}, "[3.0, -0.01]", "[3.0, -0.01]"},
        {ValueList{1, "a", Value(), ValueList{true, 2.5}}, "[1, 'a', None, [True, 2.5]]",
         "[1, 'a', None, [True, 2.5]]"},  // str of a list shows its elements' repr
        {ValueList{}, "[]", "[]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.repr(), c.repr);
        EXPECT_EQ(c.v.str(), c.str);
    }
    EXPECT_EQ(Number(-12).repr(), "-12");
    // All seventeen digits are needed: the shorter 0.3 reads back as a different double.
    EXPECT_EQ(Number(0.30000000000000004).repr(), "0.30000000000000004");
}

// Booleans, integers and floats compare by numeric value, while None and text never equal a
// number. The large integers guard against converting to double first: 2^53 + 1 would round to
// 2^53, and the largest long long, 2^63 - 1, would round to 2^63, making unequal pairs look equal.
TEST(Value, EqualityFollowsPython) {
    struct Case {
        const char* what;
        Value a, b;
        bool equal;
    } const cases[] = {
        {"int and equal float", 1, 1.0, true},
        {"True and 1", true, 1, true},
        {"False and 0.0", false, 0.0, true},
        {"True and 2", true, 2, false},
        {"float and other float", 0.1, 0.2, false},
        {"NaN is unequal to itself", std::nan(""), std::nan(""), false},
        {"int beyond 2^53 and the nearest float", 9007199254740993LL, 9007199254740992.0, false},
        {"int 2^53 and its float", 9007199254740992LL, 9007199254740992.0, true},
        {"int and 2^63 as a float", std::numeric_limits<long long>::max(), 9223372036854775808.0, false},
        {"texts", "a", "a", true},
        {"text and number", "1", 1, false},
        {"None and None", Value(), Value(), true},
        {"None and 0", Value(), 0, false},
        {"None and False", Value(), false, false},
        {"lists compare element-wise by value", ValueList{1, "x"}, ValueList{1.0, "x"}, true},
        {"lists of different length", ValueList{1}, ValueList{1, 2}, false},
        {"list and text", ValueList{}, "", false},
        {"-0.0 and 0", -0.0, 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        // The operands often hold different kinds, so a rule for int against float proves nothing
        // about float against int.
        EXPECT_EQ(c.b == c.a, c.equal) << c.what << " (swapped)";
    }
}

TEST(Value, AsDoubleReadsNumbersOnly) {
    EXPECT_EQ(Value(3).as_double(), 3.0);
    EXPECT_EQ(Value(2.5).as_double(), 2.5);
    EXPECT_EQ(Value(true).as_double(), 1.0);
    // A number remembers how it was made: 4 stays an integer and 4.0 a real, although the two are
    // equal in value.
    EXPECT_TRUE(Value(Number(4)).is_integer());
    EXPECT_TRUE(Value(Number(4.0)).is_real());
    // Text and None are refused with an error, not turned into NaN or zero.
    EXPECT_THROW(Value("x").as_double(), korva_free::TypeError);
    EXPECT_THROW(Value().as_double(), korva_free::TypeError);
}

TEST(ValueDict, KeepsInsertionOrderAndRejectsAbsentKeys) {
    ValueDict d;
    d["b"] = 1;
    d["a"] = "x";
    d["b"] = 2.5;  // an existing key keeps its place
    // Three assignments leave two entries, because the second write to "b" replaces the value 1 by
    // 2.5 in place.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d.begin()->first, "b");
    EXPECT_EQ(d.at("b"), Value(2.5));
    EXPECT_TRUE(d.contains("a"));
    EXPECT_FALSE(d.contains("c"));
    // A missing key raises the standard out_of_range, not one of the library's own error types.
    EXPECT_THROW(d.at("c"), std::out_of_range);
    EXPECT_TRUE(d["c"].is_none());  // operator[] inserts None, as a defaulting dictionary would
    // Merely reading an absent key through operator[] has grown the dictionary from two entries to
    // three; at() and contains() look up without inserting.
    EXPECT_EQ(d.size(), 3u);
}

}  // namespace

// Reading a value as a kind it does not hold is a TypeError that names both kinds.
TEST(ValueAccessors, WrongKindIsATypeErrorNamingBoth) {
    using korva_free::Value;
    struct Case {
        Value value;
        // Wrapping the read in a function lets accessors with different return types share one
        // list of cases.
        std::function<void(const Value&)> read;
        const char* message;
    } const cases[] = {
        {Value("text"), [](const Value& v) { (void)v.as_integer(); }, "expected int, got str"},
        {Value(2.5), [](const Value& v) { (void)v.as_integer(); }, "expected int, got float"},
        {Value(true), [](const Value& v) { (void)v.as_integer(); }, "expected int, got bool"},
        {Value(3), [](const Value& v) { (void)v.as_bool(); }, "expected bool, got int"},
        {Value(), [](const Value& v) { (void)v.as_text(); }, "expected str, got NoneType"},
        {Value(1.0), [](const Value& v) { (void)v.as_list(); }, "expected list, got float"},
        {Value(korva_free::ValueList{}), [](const Value& v) { (void)v.as_double(); }, "must be real number, not list"},
    };
    for (const Case& c : cases) {
        // The exception is caught by hand because its message is compared too, which EXPECT_THROW
        // alone cannot do.
        try {
            c.read(c.value);
            // Reached only when the read did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << c.message;
        } catch (const korva_free::TypeError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A real number is not truncated to an integer on request: 0.5 raises the same kind of message
    // as a Value does.
    try {
        (void)korva_free::Number(0.5).as_integer();
        ADD_FAILURE();
    } catch (const korva_free::TypeError& e) {
        EXPECT_STREQ(e.what(), "expected int, got float");
    }
    // A default-built AutoOr holds the automatic setting and so has no value to hand out.
    try {
        (void)korva_free::AutoOr<int>().value();
        ADD_FAILURE();
    } catch (const korva_free::TypeError& e) {
        EXPECT_STREQ(e.what(), "expected a value, got 'auto'");
    }
}
