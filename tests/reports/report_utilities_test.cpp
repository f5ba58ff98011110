// Observation size words (positions against scipy's percentileofscore, the word boundaries and the
// reporting rules) and the truncated table print against pandas' head/tail rendering.
#include "reports/report_utilities.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korva_free/errors.hpp"
#include "report_support.hpp"
#include "support/fixture_reader.hpp"

namespace {

using namespace korva_free;
using reports::size_reporter;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The position is the share of values below x plus half the share equal to x. For the smallest of
// 11 distinct values that is (0 + 0.5) / 11 = 1/22, and for the median (5 + 0.5) / 11 = 0.5.
TEST(MidDistributionPosition, EqualsPercentileOfScoreOverOneHundred) {
    const auto fx = korva_test::Fixture::load(korva_test::report_fixture("size_positions.txt"));
    // A fixture holds several columns, numbered from 0; `x_k` and `q_k` run in parallel, one
    // expected position per queried value.
    for (long k = 0; k < fx.integer("count"); ++k) {
        const std::string key = std::to_string(k);
        const Eigen::VectorXd col = fx.vector("col_" + key), x = fx.vector("x_" + key), q = fx.vector("q_" + key);
        for (Eigen::Index i = 0; i < x.size(); ++i)
            EXPECT_DOUBLE_EQ(reports::mid_distribution_position(col, x(i)), q(i)) << "column " << k << " x " << x(i);
    }
}

TEST(SizeWord, StrictThresholds) {
    struct Case {
        double q;
        const char* word;
    };
    // `nextafter` gives the closest double above a boundary, so the pairs pin the comparison as
    // strict: 0.9 itself is still "large", and the very next value is "very large". In the same
    // way 0.6 is "intermediate", 0.4 is "small" and 0.1 is "very small".
    const Case cases[] = {{1.0, "very large"}, {std::nextafter(0.9, 1.0), "very large"}, {0.9, "large"},
                          {std::nextafter(0.6, 1.0), "large"}, {0.6, "intermediate"}, {0.5, "intermediate"},
                          {0.4, "small"}, {std::nextafter(0.1, 1.0), "small"}, {0.1, "very small"}, {0.0, "very small"}};
    for (const Case& c : cases) EXPECT_EQ(reports::size_word(c.q), c.word) << c.q;
}

// Five predictors; column 3 categorical. Training columns 0, 1, 2 and 4 hold 1 … 11 (odd length).
struct Observation {
    KORVAState state;
    Eigen::MatrixXd X_train = Eigen::MatrixXd(11, 5);
    std::vector<int> nc_ix{0, 1, 2, 3, 4};
    // One value per kind of answer: the minimum, a value above the training maximum of 11, the
    // median, a category label and a missing number.
    std::vector<Value> x{1.0, 12.0, 6.0, "red", kNaN};

    Observation() {
        // Column 3 gets the codes 0, 1 and 2 in turn, standing for an encoded category, while the
        // observation itself holds the label.
        for (int i = 0; i < 11; ++i) X_train.row(i) << i + 1, i + 1, i + 1, i % 3, i + 1;
        state.catvar = std::vector<int>{3};
        // At depth 0 there is no path through a tree, so the p-values alone decide what is
        // reported. Tests that need a path raise the depth themselves.
        state.tree_depth = 0;
    }

    // The leaf's table with the given p-values (row 0 the intercept).
    static Table df_out(const std::vector<double>& p) {
        // The other columns are filled with zeros and blanks, leaving the p-values as the one
        // input that varies. Since row 0 is the intercept, the p-value of the predictor at
        // position j of `nc_ix` stands in row j + 1.
        const std::vector<double> zeros(p.size(), 0.0);
        return Table({Column::real("Estimate", zeros), Column::real("Std. Error", zeros), Column::real("t value", zeros),
                      Column::real("P(>|t|)", p), Column::text("Significance", std::vector<std::string>(p.size(), " "))});
    }
};

TEST(SizeReporter, WordsValuesAndReportedColumns) {
    // The intercept's p-value of 0.5 is above the level, while those of the five predictors are
    // below it; all five columns are reported.
    const Observation o;
    const auto r = size_reporter(o.state, 0.05, 5, o.nc_ix, Observation::df_out({0.5, 0.01, 0.001, 0.02, 0.0, 0.03}),
                                 o.x, o.X_train);
    ASSERT_EQ(r.sizes_to_report.size(), 5u);
    EXPECT_EQ(r.sizes_to_report[0], Value("very small"));    // the minimum of 11: q = 1/22
    EXPECT_EQ(r.sizes_to_report[1], Value("very large"));    // above every value: q = 1
    EXPECT_EQ(r.sizes_to_report[2], Value("intermediate"));  // the median: q = 0.5
    EXPECT_EQ(r.sizes_to_report[3], Value("red"));           // a category reports its label
    EXPECT_TRUE(std::isnan(r.sizes_to_report[4].as_double()));  // a missing value reports itself
    EXPECT_EQ(r.ix_reported, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(r.catvars_reported, std::vector<int>{3});
    EXPECT_EQ(r.count_j, 5);
    EXPECT_EQ(r.counter, 5);
}

TEST(SizeReporter, PValuesDecideAtDepthZeroStrictly) {
    const Observation o;
    // Skipping the intercept, columns 0 to 4 have 0.05, 0.049, 0.5, 1.0 and 0.0. A value equal to
    // the level does not pass, so columns 1 and 4 remain. The intercept's 0.0 has no effect.
    const auto r = size_reporter(o.state, 0.05, 5, o.nc_ix, Observation::df_out({0.0, 0.05, 0.049, 0.5, 1.0, 0.0}),
                                 o.x, o.X_train);
    EXPECT_EQ(r.ix_reported, (std::vector<int>{1, 4}));
    EXPECT_EQ(r.sizes_to_report[0], Value("No"));
    EXPECT_EQ(r.sizes_to_report[3], Value("No"));
    // `count_j` counts the columns looked at and `counter` those reported, so they part as soon as
    // a column is turned down.
    EXPECT_EQ(r.count_j, 5);
    EXPECT_EQ(r.counter, 2);
}

TEST(SizeReporter, PathFeaturesAreReportedWhateverTheirPValue) {
    Observation o;
    o.state.tree_depth = 2;
    o.x[3] = Value();  // missing category: reported, not among the present categorical values
    // Columns 0 and 3 have p-values of 1.0 and are reported because they lie on the path. Column 2
    // is off the path and gets in through its p-value of 0.01, so below the root the two rules are
    // joined by "or".
    const auto r = size_reporter(o.state, 0.05, 5, o.nc_ix, Observation::df_out({0.0, 1.0, 1.0, 0.01, 1.0, 1.0}), o.x,
                                 o.X_train, std::vector<int>{0, 3});
    EXPECT_EQ(r.ix_reported, (std::vector<int>{0, 2, 3}));
    EXPECT_TRUE(r.catvars_reported.empty());
    EXPECT_TRUE(r.sizes_to_report[3].is_none());
    // With a depth above 0 the path features are required; leaving them out is an error, not an
    // empty path.
    EXPECT_THROW(size_reporter(o.state, 0.05, 5, o.nc_ix, Observation::df_out({0, 1, 1, 1, 1, 1}), o.x, o.X_train),
                 ValueError);
}

TEST(SizeReporter, NoColumnsReportsNothing) {
    const Observation o;
    // The result still has one entry per predictor, each "No", although no column was looked at.
    // The table holds just the intercept row.
    const auto r = size_reporter(o.state, 0.05, 5, {}, Observation::df_out({0.0}), o.x, o.X_train);
    EXPECT_EQ(r.sizes_to_report, std::vector<Value>(5, Value("No")));
    EXPECT_TRUE(r.ix_reported.empty());
    EXPECT_TRUE(r.catvars_reported.empty());
    EXPECT_EQ(r.count_j, 0);
    EXPECT_EQ(r.counter, 0);
}

Table fixture_table(const std::string& name) {
    const auto fx = korva_test::Fixture::load(korva_test::report_fixture("truncated/" + name + ".in"));
    std::vector<std::int64_t> a;
    for (const std::string& t : fx.tokens("a")) a.push_back(std::stoll(t));
    // Underscores in the stored tokens stand for spaces in the table's text. The loop below
    // changes the strings in place, through references.
    std::vector<std::string> c = fx.tokens("c");
    for (std::string& s : c)
        for (char& ch : s)
            if (ch == '_') ch = ' ';
    return Table({Column::integer("a", a), Column::real("b", fx.vector("b")), Column::text("c", c)});
}

class TruncatedTable : public ::testing::TestWithParam<const char*> {};

TEST_P(TruncatedTable, PrintsAsPandasHeadAndTail) {
    EXPECT_EQ(reports::truncated_table_text(fixture_table(GetParam())),
              korva_test::expected_text(std::string("truncated/") + GetParam() + ".expected"));
}

INSTANTIATE_TEST_SUITE_P(Cases, TruncatedTable, ::testing::Values("rows_20", "rows_21", "rows_35"));

TEST(TruncatedTableCounts, OtherHeadAndTailSizes) {
    const Table t({Column::integer("v", {1, 2, 3, 4, 5})});
    // Five rows less two at the head and one at the tail leave two for the marker line. The last
    // row keeps its original index 4, and the column header is not repeated above it.
    EXPECT_EQ(reports::truncated_table_text(t, 2, 1), "   v\n0  1\n1  2\n\n[2 more rows...]\n\n4  5\n");
    // Head and tail together cover the five rows, so the table prints whole, without a marker and
    // without a row shown twice.
    EXPECT_EQ(reports::truncated_table_text(t, 3, 2), t.to_string() + "\n");
    // A negative count is rejected, not treated as zero.
    EXPECT_THROW(reports::truncated_table_text(t, -1, 2), ValueError);
}

}  // namespace
