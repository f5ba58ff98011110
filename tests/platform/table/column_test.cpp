/*
 * Covers how a single column reads its cells: text as numbers, numbers as text, conversion of a
 * whole column to integers or reals, and the handling of rows past the end. A table of texts
 * paired with pandas' answers drives the parsing test, one single-cell column per text. The later
 * tests build small columns by hand, because a text column can mix missing cells, numbers and
 * strings, and each sort of cell has its own rule. NaN is the result for both missing and
 * unparsable cells, so the tests check is_missing separately from number.
 */
#include "korva_free/errors.hpp"
#include "korva_free/table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace korva_free;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each value was read from pandas 1.5: pd.to_numeric(pd.Series([text], dtype=object), errors='coerce').
struct ParseCase {
    const char* text;
    double expected;  // NaN when the text does not parse
};

// The rows on the wrapping exponent follow from 2^32 = 4294967296: 4294967596 wraps to 300,
// 4294967297 to 1 (hence 10.0), and -4294967000 to 296. 2147483649 is 2^31 + 1 and wraps to
// -2147483647, so 2e2147483649 underflows to zero.
const ParseCase kParseCases[] = {
    {" 1.5 ", 1.5},
    {"1e3", 1000.0},
    {"1.5e+3", 1500.0},
    {"+3", 3.0},
    {"-0", 0.0},
    {".5", 0.5},
    {"5.", 5.0},
    {"\t8\n", 8.0},
    {"inf", kInf},
    {"-Infinity", -kInf},
    {"+INF", kInf},
    {"iNfInItY", kInf},
    {" inf", kNaN},  // infinity words take no blanks
    {"infin", kNaN},
    {"NaN", kNaN},
    {"", kNaN},
    {" ", kNaN},
    {"abc", kNaN},
    {"1_000", kNaN},
    {"0x10", kNaN},
    {"1,5", kNaN},
    {"1e", kNaN},
    {"e3", kNaN},
    {"++1", kNaN},
    {"1d3", kNaN},
    {"1e400", kNaN},   // overflow does not parse
    {"0e999", kNaN},   // an exponent beyond 308 does not parse, even for zero
    {"1e-400", 0.0},
    {"1e-320", 1e-320},
    {"2e-324", 0.0},
    {"123456789012345678901234567890", 1.2345678901234568e+29},
    // pandas' reader is not correctly rounded; these are its own results
    {"914.17e58", 9.141700000000001e+60},
    {"73357.736589430185", 73357.73658943018},
    {"8754283433514171953640525.", 8.754283433514173e+24},
    {"9439.555647958820e-104", 9.439555647958819e-101},
    {"-9223372036854775809", -9.223372036854778e+18},
    // pandas keeps the exponent in a 32-bit int that wraps around
    {"1e4294967596", 1e+300},
    {"1e4294967297", 10.0},
    {"2e2147483649", 0.0},
    {"1.5e-4294967000", 1.4999999999999999e+296},
    {"1e9999999999", kNaN},
    {"1e-9999999999", 0.0},
    {"123456789012345678901e2147483647", 0.0},
};

TEST(ColumnNumber, ParsesTextAsPandasToNumeric) {
    for (const ParseCase& c : kParseCases) {
        const Column col = Column::text("t", std::vector<std::string>{c.text});
        const double got = col.number(0);
        // NaN compares unequal even to itself, so the rows that do not parse need isnan. For the
        // others == suffices, and since it holds between -0.0 and 0.0, the "-0" row passes with
        // either sign.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << '"' << c.text << "\" read " << got;
        else
            EXPECT_EQ(got, c.expected) << '"' << c.text << '"';
    }
}

TEST(ColumnNumber, MissingNumberAndTextCells) {
    // One cell of each sort a text column can hold. Rows 0, 2 and 3 all read as NaN, yet only 0
    // and 3 are missing, so a NaN from number() does not prove that a cell is missing.
    const Column col = Column::text("t", std::vector<TextCell>{std::monostate{}, 2.5, std::string("x"), kNaN});
    EXPECT_TRUE(std::isnan(col.number(0)));
    EXPECT_EQ(col.number(1), 2.5);
    EXPECT_TRUE(std::isnan(col.number(2)));
    EXPECT_TRUE(col.is_missing(0));
    EXPECT_FALSE(col.is_missing(1));
    EXPECT_FALSE(col.is_missing(2));  // an unparsable text is a value, not a missing cell
    EXPECT_TRUE(col.is_missing(3));   // a NaN that came with the text is missing, as pandas' isna says
    EXPECT_EQ(col.text(0), std::nullopt);
    EXPECT_EQ(col.text(1), "2.5");
    EXPECT_EQ(col.text(2), "x");
}

TEST(ColumnText, NumbersReadAsPythonStr) {
    // Python's str switches to an exponent below 1e-4 and from 1e16 upwards, which is why 1e-05
    // and 1e16 sit beside 123456.789. Whole numbers keep their ".0" and negative zero its sign.
    // NaN has no text at all, whereas infinity does.
    const Column r = Column::real("r", std::vector<double>{1.0, 1e-05, 1e16, 123456.789, -0.0, kNaN, kInf});
    EXPECT_EQ(r.text(0), "1.0");
    EXPECT_EQ(r.text(1), "1e-05");
    EXPECT_EQ(r.text(2), "1e+16");
    EXPECT_EQ(r.text(3), "123456.789");
    EXPECT_EQ(r.text(4), "-0.0");
    EXPECT_EQ(r.text(5), std::nullopt);
    EXPECT_EQ(r.text(6), "inf");
    const Column i = Column::integer("i", {-7});
    EXPECT_EQ(i.text(0), "-7");
    EXPECT_FALSE(i.is_missing(0));
}

TEST(ColumnToNumeric, KeepsIntegersOnlyWhenEveryCellIsAnIntegerText) {
    struct Case {
        const char* name;
        std::vector<TextCell> cells;
        Column::Kind kind;
    };
    // A single cell is enough to turn the whole column Real. The int64 limit is met from both
    // sides: 9223372036854775807 is 2^63 - 1 and stays Integer, one more does not fit. Blanks, a
    // plus sign and leading zeros are still integer text, but a point, an exponent or a cell
    // already stored as a double is not, even when its value is whole. An empty column holds
    // nothing that rules Integer out.
    const Case cases[] = {
        {"integer texts", {std::string(" 7"), std::string("+3"), std::string("007")}, Column::Kind::Integer},
        {"int64 max", {std::string("9223372036854775807")}, Column::Kind::Integer},
        {"empty column", {}, Column::Kind::Integer},
        {"beyond int64", {std::string("9223372036854775808")}, Column::Kind::Real},
        {"a point", {std::string("1"), std::string("2.")}, Column::Kind::Real},
        {"an exponent", {std::string("1e3")}, Column::Kind::Real},
        {"a missing cell", {std::string("1"), std::monostate{}}, Column::Kind::Real},
        {"an unparsable cell", {std::string("1"), std::string("abc")}, Column::Kind::Real},
        {"a number cell", {std::string("1"), 2.0}, Column::Kind::Real},
    };
    for (const Case& c : cases) {
        const Column n = Column::text("t", c.cells).to_numeric();
        EXPECT_EQ(n.kind(), c.kind) << c.name;
        EXPECT_EQ(n.size(), c.cells.size()) << c.name;
        EXPECT_EQ(n.name(), "t");
    }
    // 12345678901234567 is above 2^53, where doubles are two apart; a detour through double would
    // give 12345678901234568.
    const Column ints = Column::text("t", std::vector<std::string>{"12345678901234567", "-2"}).to_numeric();
    EXPECT_EQ(ints.integers(), (std::vector<std::int64_t>{12345678901234567, -2}));  // exact, not via double
    const Column mixed = Column::text("t", std::vector<std::string>{"1.5", "abc", "2"}).to_numeric();
    // The kind is asserted first because the lines below read reals(), which belongs to a Real
    // column. The unparsable cell keeps its row as NaN, so positions do not shift.
    ASSERT_EQ(mixed.kind(), Column::Kind::Real);
    EXPECT_EQ(mixed.reals()[0], 1.5);
    EXPECT_TRUE(std::isnan(mixed.reals()[1]));
    EXPECT_EQ(mixed.reals()[2], 2.0);
    const Column real = Column::real("r", std::vector<double>{1.0});
    EXPECT_EQ(real.to_numeric().reals(), real.reals());
}

TEST(ColumnAccess, OutOfRangeRowsThrow) {
    // Each column has one row, so row 1 is the first one out of range.
    const Column cols[] = {Column::real("r", std::vector<double>{1.0}), Column::integer("i", {1}),
                           Column::text("t", std::vector<std::string>{"a"})};
    for (const Column& c : cols) {
        EXPECT_THROW(c.number(1), ValueError) << c.name();
        EXPECT_THROW(c.text(1), ValueError) << c.name();
        EXPECT_THROW(c.is_missing(5), ValueError) << c.name();
        // One valid row in the list does not help: a single bad index makes the whole take fail.
        // Repeated rows are allowed, so the result can be longer than its source.
        EXPECT_THROW(c.take({0, 1}), ValueError) << c.name();
        EXPECT_EQ(c.take({0, 0}).size(), 2u);
    }
}

}  // namespace
