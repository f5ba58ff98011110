// The coefficient summary table: its printed text against the pandas rendering of the reference
// script (tools/reference/coef_table_cases.py) in every header and note wording, and its five
// results (rows, positions, categorical count, names, printed table).
#include "reports/coef_summary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korva_free/errors.hpp"
#include "report_support.hpp"
#include "support/fixture_reader.hpp"

namespace {

using namespace korva_free;
using reports::make_coef_summary_table;

// One table's inputs as the reference script wrote them.
struct TableCase {
    // These start from the shared defaults; the constructor then replaces just model_in_leaves,
    // n_folds and max_depth, so a change to default_settings() can reach the other settings in
    // these cases.
    KORVASettings settings = korva_test::default_settings();
    KORVAState state;
    Node node;
    Eigen::MatrixXd X;
    Eigen::VectorXd betas;
    std::vector<int> nc_ix;
    std::vector<std::string> names;
    int rnd = 2;

    // Loads coef_text/<name>.in and spreads its entries over the arguments the table function
    // takes. Column indices arrive as text tokens and go through std::stoi, so a token that does
    // not start with a number throws here, before the check under test runs.
    explicit TableCase(const std::string& name) {
        const auto fx = korva_test::Fixture::load(korva_test::report_fixture("coef_text/" + name + ".in"));
        X = fx.matrix("X");
        betas = fx.vector("betas");
        for (const std::string& t : fx.tokens("nc_ix")) nc_ix.push_back(std::stoi(t));
        names = fx.tokens("names");
        rnd = static_cast<int>(fx.integer("rnd"));
        settings.model_in_leaves = fx.text("model_in_leaves");
        settings.n_folds = static_cast<int>(fx.integer("n_folds"));
        settings.max_depth = static_cast<int>(fx.integer("max_depth"));
        state.colnamesX = names;
        // The single token "none" means no categorical predictors and leaves state.catvar unset,
        // which is a different state from an empty list.
        if (fx.tokens("catvar") != std::vector<std::string>{"none"}) {
            std::vector<int> catvar;
            for (const std::string& t : fx.tokens("catvar")) catvar.push_back(std::stoi(t));
            state.catvar = catvar;
        }
        // The row count is derived from X rather than read from the file, so a loaded case is
        // consistent; a test that swaps X has to set n again itself.
        node.n = static_cast<int>(X.rows());
        node.SSE = fx.number("SSE");
        node.keepEN = fx.boolean("keepEN");
    }

    // Reads the fields as they stand at each call, so a test can change an input and call again to
    // get the table for the new values.
    reports::CoefSummary summary(bool print_table = true) const {
        return make_coef_summary_table(settings, state, nc_ix, X, names, betas, node, rnd, print_table);
    }
};

class CoefTableText : public ::testing::TestWithParam<const char*> {};

// The parameter names both files, <name>.in for the inputs and <name>.expected for the text. The
// comparison is exact, so spacing and line ends count.
TEST_P(CoefTableText, PrintsAsTheReference) {
    const TableCase c(GetParam());
    EXPECT_EQ(c.summary().text, korva_test::expected_text(std::string("coef_text/") + GetParam() + ".expected"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CoefTableText,
                         ::testing::Values("ols_plain", "sarvo_tree_one_categorical", "adaptive_net_cv_two_categorical",
                                           "ols_tree_categorical_not_shown", "constant_before_categorical",
                                           "too_few_rows", "perfect_fit"));

std::vector<std::string> column_names(const Table& t) { return t.names(); }

TEST(CoefSummaryResults, FivePartsOfAStatisticsTable) {
    const TableCase c("sarvo_tree_one_categorical");  // nc_ix [0, 2, 4], color's slope 0, catvar [2, 4]
    const auto s = c.summary();
    EXPECT_EQ(column_names(s.df_out),
              (std::vector<std::string>{"Estimate", "Std. Error", "t value", "P(>|t|)", "Significance"}));
    // One row for the intercept plus one for each entry of nc_ix, so row r describes column
    // nc_ix[r - 1] and row 2 is column 2, color.
    ASSERT_EQ(s.df_out.n_rows(), 4u);
    EXPECT_EQ(s.df_out.column(0).number(2), 0.0);
    // A slope of exactly 0 keeps its row in the full table with an infinite standard error, which
    // gives t = 0 and p = 1.
    EXPECT_EQ(s.df_out.column(1).number(2), std::numeric_limits<double>::infinity());
    EXPECT_EQ(s.df_out.column(2).number(2), 0.0);
    EXPECT_EQ(s.df_out.column(3).number(2), 1.0);
    EXPECT_EQ(s.df_out.column(0).number(1), c.betas(1));  // unrounded
    // Positions count the intercept as 0 and shift the others by one, so columns 0, 2 and 4 become
    // 1, 3 and 5.
    EXPECT_EQ(s.coef_positions, (std::vector<int>{0, 1, 3, 5}));
    // Both categorical columns are in nc_ix, but color's zero slope drops it from the shown rows,
    // so region alone is counted.
    EXPECT_EQ(s.num_catvars_in_sum_table, 1);
    EXPECT_EQ(s.colnamesX_nz, (std::vector<std::string>{"[Intercept]", "age", "region"}));
    EXPECT_EQ(s.df_out_nz.n_rows(), 3u);
    EXPECT_EQ(to_string(s.df_out_nz.index()[2]), "region");
    EXPECT_EQ(s.colnamesX.front(), "[Intercept]");
    // The returned name list covers the whole predictor list, not just the columns in nc_ix, with
    // the intercept put in front.
    EXPECT_EQ(s.colnamesX.size(), c.names.size() + 1);
}

TEST(CoefSummaryResults, TooFewRowsKeepsFivePartsWithEstimatesOnly) {
    const TableCase c("too_few_rows");
    const auto s = c.summary();
    EXPECT_EQ(column_names(s.df_out), std::vector<std::string>{"Estimate"});
    EXPECT_EQ(s.df_out.n_rows(), 5u);
    // The zero-slope filter still applies when there are no statistics: five estimates go in and
    // four rows come out. With no p-value to judge by, the names below carry no parentheses.
    EXPECT_EQ(s.df_out_nz.n_rows(), 4u);
    EXPECT_EQ(s.colnamesX_nz, (std::vector<std::string>{"[Intercept]", "age", "color", "size"}));
    EXPECT_EQ(s.coef_positions, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(s.colnamesX.front(), "[Intercept]");
}

// print_table may affect the text alone. The tables are compared through their rendered strings,
// over cases with and without the statistics columns.
TEST(CoefSummaryResults, SilentTableComputesTheSameParts) {
    for (const char* name : {"ols_plain", "too_few_rows", "adaptive_net_cv_two_categorical"}) {
        const TableCase c(name);
        const auto printed = c.summary(true), silent = c.summary(false);
        EXPECT_TRUE(silent.text.empty()) << name;
        EXPECT_EQ(silent.df_out_nz.to_string(), printed.df_out_nz.to_string()) << name;
        EXPECT_EQ(silent.df_out.to_string(), printed.df_out.to_string()) << name;
        EXPECT_EQ(silent.colnamesX_nz, printed.colnamesX_nz) << name;
        EXPECT_EQ(silent.num_catvars_in_sum_table, printed.num_catvars_in_sum_table) << name;
    }
}

TEST(CoefSummaryResults, CallsWithOneListGiveTheSameNames) {
    const TableCase c("ols_plain");
    // The same list goes into both calls, so an intercept name added to the caller's copy would
    // show up in the comparison with c.names or in the second result.
    const std::vector<std::string> names = c.names;
    const auto first = make_coef_summary_table(c.settings, c.state, c.nc_ix, c.X, names, c.betas, c.node, 2);
    const auto second = make_coef_summary_table(c.settings, c.state, c.nc_ix, c.X, names, c.betas, c.node, 2);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(first.colnamesX_nz, second.colnamesX_nz);
}

// One slope on rows (1, 0) through the origin: R = [-1], so SE = sqrt(SSE) = 2 = beta and t = 1
// with one degree of freedom, where 2·P(T > 1) is exactly 0.5.
TEST(CoefSummaryResults, PValueOfExactlyOneHalfHasNoParentheses) {
    TableCase c("ols_plain");
    c.X = Eigen::MatrixXd(2, 1);
    c.X << 1, 0;
    // The intercept comes first, so the slope is 2.0 even though the design matrix has a single
    // column.
    c.betas = Eigen::Vector2d(0.0, 2.0);
    c.nc_ix = {0};
    c.node.n = 2;
    c.node.SSE = 4.0;
    const auto s = c.summary();
    // An assertion, because the name check below tests the boundary itself: a p-value even
    // slightly off 0.5 would make it a different case.
    ASSERT_EQ(s.df_out.column(3).number(1), 0.5);
    EXPECT_EQ(s.colnamesX_nz, std::vector<std::string>{"age"});
    // SE becomes sqrt(4.5), about 2.12, so t is about 0.94 and p about 0.52. Being above 0.5, it
    // puts the name in parentheses.
    c.node.SSE = 4.5;  // a slightly larger p-value
    EXPECT_EQ(c.summary().colnamesX_nz, std::vector<std::string>{"(age)"});
}

// Each inconsistency gets a freshly loaded case, so one bad input at a time causes the error: a
// row count that disagrees with X, an index list one shorter than the slopes, and an index past
// the names.
TEST(CoefSummaryResults, InconsistentInputsAreValueErrors) {
    TableCase c("ols_plain");
    c.node.n = static_cast<int>(c.X.rows()) + 1;
    EXPECT_THROW(c.summary(), ValueError);
    TableCase d("ols_plain");
    d.nc_ix.pop_back();
    EXPECT_THROW(d.summary(), ValueError);
    TableCase e("ols_plain");
    e.nc_ix.back() = 9;  // no name for column 9
    EXPECT_THROW(e.summary(), ValueError);
}

}  // namespace
