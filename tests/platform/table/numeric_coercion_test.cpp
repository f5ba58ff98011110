// The one reading of table cells as numbers, in both modes.
#include "platform/table/numeric_coercion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "korva_free/errors.hpp"

namespace {

using korva_free::Column;
using korva_free::Table;
using korva_free::TextCell;
using korva_free::ValueError;
namespace table = korva_free::table;

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Counts two NaNs as equal, so that a missing cell can have an expected value in the case table
// like any other.
bool same_number(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST(NumericCoercion, NumbersMissingCellsAndParsableTextReadAlikeInBothModes) {
    struct Case {
        const char* what;
        Column column;
        double expected;
    };
    // None of these cells is an unparsable text, the one place where the modes part: lenient gives
    // NaN there and strict throws. Missing cells are NaN under strict too, not an error.
    const Case cases[] = {
        {"real", Column::real("a", std::vector<double>{2.5}), 2.5},
        {"missing real", Column::real("a", std::vector<double>{NaN}), NaN},
        {"integer", Column::integer("a", {7}), 7.0},
        {"number text with blanks", Column::text("a", std::vector<TextCell>{std::string(" 1e3 ")}), 1000.0},
        {"infinity text", Column::text("a", std::vector<TextCell>{std::string("-Infinity")}),
         -std::numeric_limits<double>::infinity()},
        {"number kept in a text column", Column::text("a", std::vector<TextCell>{4.25}), 4.25},
        {"missing text cell", Column::text("a", std::vector<TextCell>{std::monostate{}}), NaN},
    };
    for (const Case& c : cases) {
        for (const auto mode : {table::Coercion::lenient, table::Coercion::strict})
            EXPECT_TRUE(same_number(table::cell_number(c.column, 0, mode), c.expected)) << c.what;
    }
}

TEST(NumericCoercion, UnparsableTextIsMissingOrAnErrorNamingIt) {
    // Only row 1 of column "t" fails to parse. The 3 above it must still be read in lenient mode,
    // and strict mode must reject the table as a whole.
    const Table X({Column::real("x", std::vector<double>{1.0, 2.0}),
                   Column::text("t", std::vector<TextCell>{std::string("3"), std::string("abc")})});
    const Eigen::MatrixXd lenient = table::table_numbers(X, table::Coercion::lenient);
    EXPECT_EQ(lenient(1, 0), 2.0);
    EXPECT_EQ(lenient(0, 1), 3.0);
    EXPECT_TRUE(std::isnan(lenient(1, 1)));
    // Of the four cells, (1, 1) is NaN in both matrices, which leaves three equal pairs and shows
    // that to_matrix reads leniently.
    EXPECT_EQ(X.to_matrix().cwiseEqual(lenient).count(), 3);  // NaN never equals NaN
    try {
        (void)table::table_numbers(X, table::Coercion::strict);
        FAIL() << "an unparsable text must be rejected";
    } catch (const ValueError& e) {
        // The error quotes the cell's text in Python's wording, so the message is compared whole
        // and not just the exception's type.
        EXPECT_STREQ(e.what(), "could not convert string to float: 'abc'");
    }
}

TEST(NumericCoercion, NumericTableKeepsNamesAndRowLabels) {
    Table X({Column::integer("n", {1, 2}), Column::text("t", std::vector<TextCell>{std::string("0.5"), 8.0})});
    X.set_index({std::string("r1"), std::string("r2")});
    const Table numeric = table::numeric_table(X, table::Coercion::strict);
    EXPECT_EQ(numeric.names(), X.names());
    EXPECT_EQ(numeric.index(), X.index());
    // The integer column becomes Real as well, unlike with to_numeric, which keeps Integer when
    // every cell allows it.
    for (const Column& c : numeric.columns()) EXPECT_EQ(c.kind(), Column::Kind::Real);
    EXPECT_EQ(numeric.column(1).reals(), (std::vector<double>{0.5, 8.0}));
}

}  // namespace

namespace {

// Identifiers padded with zeros keep every digit, and both readings of a text column agree.
TEST(LenientReading, LeadingZerosDoNotCountTowardTheDigitBudget) {
    // The first two texts differ only in their last digit, which would be the first to go if
    // leading zeros used up the digits the parser keeps. The others put the zeros after the point,
    // behind a sign, or leave nothing but zeros.
    const std::vector<std::string> texts = {"000000000001461047", "000000000001461040", "0.00000000000000000000012345",
                                            "-0000000000000000000000000001.5", "00000000000000000000000000"};
    const Column column = Column::text("id", texts);
    // pandas' reading: the significant digits scaled by one power of ten (12345 / 1e26).
    const std::vector<double> expected = {1461047.0, 1461040.0, 12345.0 / 1e26, -1.5, 0.0};
    const korva_free::Table t({column});
    const Eigen::MatrixXd as_matrix = t.to_matrix();
    const korva_free::Table numeric = t.to_numeric();
    for (std::size_t r = 0; r < texts.size(); ++r) {
        EXPECT_EQ(column.number(r), expected[r]) << texts[r];
        // The matrix and the converted table must agree exactly. Plain equality is enough because
        // every text here parses, so no NaN turns up.
        EXPECT_EQ(as_matrix(static_cast<Eigen::Index>(r), 0), numeric.column(0).number(r)) << texts[r];
    }
}

TEST(LenientReading, EmbeddedNulMakesATextUnparsable) {
    // The explicit lengths matter: built from the literal alone, a std::string would stop at the
    // first NUL, and "1\0x" would become "1", which parses. The length 3 keeps the NUL and the x,
    // so a reader that stops at the NUL is caught.
    for (const std::string& text : {std::string("1\0x", 3), std::string("inf\0x", 5), std::string("-Infinity\0", 10),
                                   std::string("\0", 1)}) {
        // The size is printed in place of the text, whose NUL would not show in the output.
        EXPECT_TRUE(std::isnan(Column::text("t", std::vector<std::string>{text}).number(0))) << text.size();
        EXPECT_THROW((void)table::cell_number(Column::text("t", std::vector<std::string>{text}), 0,
                                              table::Coercion::strict),
                     ValueError);
    }
}

}  // namespace
