/*
 * Checks tables of named, typed columns with one label per row, and the single labelled column of
 * a series. A small table mixing real, integer and text columns feeds many of the checks: its
 * labels show whether rows keep their identity when taken, selected or joined, and its odd cells
 * show how text and missing values turn into numbers. Shapes that do not fit must end in a
 * ValueError. Duplicate detection runs from a list of cases, each comparing whole columns by value
 * across kinds.
 */
#include "korva_free/errors.hpp"
#include "korva_free/table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace korva_free;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<RowLabel> labels(std::initializer_list<const char*> texts) {
    std::vector<RowLabel> out;
    // The explicit std::string picks the text alternative of the label, which can hold an int64 as
    // well.
    for (const char* t : texts) out.emplace_back(std::string(t));
    return out;
}

// The labels differ from the default 0, 1, 2, so an operation that drops them and counts afresh is
// noticed. The text column holds one cell that is no number, one that is, and one padded with
// blanks.
Table sample() {
    return Table({Column::real("a", std::vector<double>{1.0, kNaN, 3.0}), Column::integer("b", {4, 5, 6}),
                  Column::text("c", std::vector<std::string>{"x", "2.5", " 7 "})},
                 labels({"r0", "r1", "r2"}));
}

TEST(TableBuild, DefaultsAndShapes) {
    const Table t({Column::real("a", std::vector<double>{1, 2}), Column::real("a", std::vector<double>{3, 4})});
    EXPECT_EQ(t.n_rows(), 2u);
    EXPECT_EQ(t.n_cols(), 2u);
    EXPECT_EQ(t.names(), (std::vector<std::string>{"a", "a"}));  // repeated names are allowed
    // Without labels the rows are counted from 0 as int64 values, not as texts.
    EXPECT_EQ(t.index(), (std::vector<RowLabel>{std::int64_t{0}, std::int64_t{1}}));
    EXPECT_EQ(t.column("a").reals()[0], 1.0);  // the first of that name

    Eigen::MatrixXd m(2, 3);
    // Eigen's comma initializer fills row by row, so the rows are 1 2 3 and 4 5 6 and the last
    // column reads 3, 6.
    m << 1, 2, 3, 4, 5, 6;
    const Table f = Table::from_matrix(m);
    EXPECT_EQ(f.names(), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(f.to_matrix(), m);
    const Table g = Table::from_matrix(m, {"x", "y", "z"}, labels({"p", "q"}));
    EXPECT_EQ(g.column("z").reals(), (std::vector<double>{3, 6}));
    EXPECT_EQ(to_string(g.index()[1]), "q");
    // With no column to measure, the row count has to come from the matrix itself.
    EXPECT_EQ(Table::from_matrix(Eigen::MatrixXd(4, 0)).n_rows(), 4u);
}

TEST(TableBuild, MismatchesThrow) {
    const auto one = Column::real("a", std::vector<double>{1});
    const auto two = Column::real("b", std::vector<double>{1, 2});
    EXPECT_THROW(Table({one, two}), ValueError);
    EXPECT_THROW(Table({two}, labels({"only"})), ValueError);
    EXPECT_THROW(Table::from_matrix(Eigen::MatrixXd(2, 2), {"x"}), ValueError);
    EXPECT_THROW(Series(two, labels({"only"})), ValueError);

    Table t = sample();
    EXPECT_THROW(t.set_index(labels({"a"})), ValueError);
    EXPECT_THROW(t.add_column(one), ValueError);
    EXPECT_THROW(t.set_column(0, one), ValueError);
    // The new column has the right three rows, so only the position, one past the last column, can
    // cause the error.
    EXPECT_THROW(t.set_column(3, Column::integer("d", {1, 2, 3})), ValueError);
    EXPECT_THROW(t.column(3), ValueError);
    EXPECT_THROW(t.column_mut(3), ValueError);
    EXPECT_THROW(t.column("zz"), ValueError);
    EXPECT_THROW(t.select(std::vector<std::string>{"a", "zz"}), ValueError);
    EXPECT_THROW(t.select(std::vector<std::size_t>{0, 3}), ValueError);
    EXPECT_THROW(t.take_rows({0, 3}), ValueError);
    EXPECT_THROW(t.series(3), ValueError);
    // Joining needs equal row counts; here three rows meet one.
    EXPECT_THROW(Table::concat_columns(t, Table({one})), ValueError);
    // a column swapped through column_mut for one of another length is caught, not read past its end
    t.column_mut(0) = one;
    EXPECT_THROW(t.to_matrix(), ValueError);
}

// A table without columns accepts a column of any length and takes its row count from it, here
// with labels 0 to 2. Later columns must match that count.
TEST(TableBuild, AddColumnToEmptyTableSetsTheIndex) {
    Table t;
    t.add_column(Column::integer("a", {1, 2, 3}));
    EXPECT_EQ(t.n_rows(), 3u);
    EXPECT_EQ(std::get<std::int64_t>(t.index().back()), 2);
    // The replacement brings its own name along, so "a" is gone afterwards.
    t.set_column(0, Column::real("z", std::vector<double>{1, 2, 3}));
    EXPECT_EQ(t.names(), std::vector<std::string>{"z"});
}

TEST(TableOps, RowLabelsTravelWithTheRows) {
    const Table t = sample();
    // Positions may repeat and come in any order: {2, 0, 2} turns the integers 4, 5, 6 into 6, 4,
    // 6.
    const Table rows = t.take_rows({2, 0, 2});
    EXPECT_EQ(rows.index(), labels({"r2", "r0", "r2"}));
    EXPECT_EQ(rows.column("b").integers(), (std::vector<std::int64_t>{6, 4, 6}));
    const Table sel = t.select(std::vector<std::size_t>{2, 0});
    EXPECT_EQ(sel.names(), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(sel.index(), t.index());
    const Table num = t.to_numeric();
    EXPECT_EQ(num.index(), t.index());
    // The text column becomes real although one cell is no number, while the integer column keeps
    // its kind.
    EXPECT_EQ(num.column("c").kind(), Column::Kind::Real);
    EXPECT_EQ(num.column("b").kind(), Column::Kind::Integer);
    const Series s = t.series(1);
    EXPECT_EQ(s.name(), "b");
    EXPECT_EQ(s.index(), t.index());
    // The right table has default labels 0 to 2. They are neither matched nor compared: rows join
    // by position and the left labels stay.
    const Table both = Table::concat_columns(t, Table({Column::integer("d", {7, 8, 9})}));
    EXPECT_EQ(both.names(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(both.index(), t.index());
}

TEST(TableOps, SelectByNameBringsEveryColumnOfThatName) {
    const Table t({Column::integer("a", {1}), Column::integer("b", {2}), Column::integer("a", {3})});
    // The order of the requested names comes first, then table order within a name: "b" gives 2,
    // then the two "a" columns give 1 and 3.
    const Table s = t.select(std::vector<std::string>{"b", "a"});
    EXPECT_EQ(s.names(), (std::vector<std::string>{"b", "a", "a"}));
    EXPECT_EQ(s.to_matrix(), (Eigen::MatrixXd(1, 3) << 2, 1, 3).finished());
    EXPECT_EQ(t.position("a"), 0u);
    // An absent name is an empty result here, whereas column() throws for it.
    EXPECT_EQ(t.position("zz"), std::nullopt);
}

TEST(TableOps, ToMatrixReadsEveryCellAsANumber) {
    const Eigen::MatrixXd m = sample().to_matrix();
    // The shape is asserted, not just expected, because the reads below would otherwise leave the
    // matrix.
    ASSERT_EQ(m.rows(), 3);
    ASSERT_EQ(m.cols(), 3);
    EXPECT_TRUE(std::isnan(m(1, 0)));
    EXPECT_EQ(m(2, 1), 6.0);
    // The text "x" becomes NaN instead of an error, and the blanks around 7 are ignored.
    EXPECT_TRUE(std::isnan(m(0, 2)));
    EXPECT_EQ(m(1, 2), 2.5);
    EXPECT_EQ(m(2, 2), 7.0);
}

TEST(TableDuplicates, ColumnsEqualInEveryRow) {
    using V = std::vector<double>;
    using T = std::vector<TextCell>;
    struct Case {
        const char* name;
        std::vector<Column> columns;
        std::vector<std::size_t> expected;
    };
    // Expected are the positions of columns that equal an earlier one. 9007199254740993 is 2^53 +
    // 1, which rounds to 2^53 as a double, so comparing after a conversion would wrongly report a
    // match. In the last case c repeats b and d repeats a, so comparing with the first column
    // alone would miss c.
    const Case cases[] = {
        {"three identical, first kept",
         {Column::real("a", V{1, 2}), Column::real("b", V{1, 2}), Column::real("c", V{1, 2})},
         {1, 2}},
        {"integer equals real by value", {Column::integer("a", {1, 2}), Column::real("b", V{1.0, 2.0})}, {1}},
        {"missing equals missing", {Column::real("a", V{1, kNaN}), Column::real("b", V{1, kNaN})}, {1}},
        {"missing differs from a number", {Column::real("a", V{1, kNaN}), Column::real("b", V{1, 3})}, {}},
        {"same texts", {Column::text("a", T{std::string("x"), std::monostate{}}),
                        Column::text("b", T{std::string("x"), std::monostate{}})}, {1}},
        {"text never equals a number", {Column::text("a", std::vector<std::string>{"1"}), Column::integer("b", {1})},
         {}},
        {"number in a text column equals a number", {Column::integer("a", {1}), Column::text("b", T{1.0})}, {1}},
        {"missing text equals NaN", {Column::real("a", V{kNaN}), Column::text("b", T{std::monostate{}})}, {1}},
        {"large integers compare exactly",
         {Column::integer("a", {9007199254740993}), Column::real("b", V{9007199254740992.0})}, {}},
        {"later duplicate of a middle column",
         {Column::real("a", V{1}), Column::real("b", V{2}), Column::real("c", V{2}), Column::real("d", V{1})},
         {2, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(Table(c.columns).duplicate_columns(), c.expected) << c.name;
}

TEST(SeriesBuild, NamesAndIndex) {
    const Series s(std::vector<double>{1.5, 2.5}, "y");
    EXPECT_EQ(s.name(), "y");
    EXPECT_EQ(s.size(), 2u);
    EXPECT_EQ(s.index().size(), 2u);
    const Series u = Series::from_vector(Eigen::VectorXd::Constant(3, 2.0));
    // An unnamed series has no name at all, which differs from an empty one.
    EXPECT_EQ(u.name(), std::nullopt);
    EXPECT_EQ(u.to_vector(), Eigen::VectorXd::Constant(3, 2.0));
    const Series picked = Series(Column::integer("i", {5, 6, 7}), labels({"a", "b", "c"})).take_rows({2});
    EXPECT_EQ(picked.index(), labels({"c"}));
    EXPECT_EQ(picked.values().integers(), std::vector<std::int64_t>{7});
    // The picked series has a single row, so position 1 is already past its end, whatever the
    // length of its source.
    EXPECT_THROW(picked.take_rows({1}), ValueError);
}

}  // namespace
