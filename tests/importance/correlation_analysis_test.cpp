// The correlation analysis of the importance call: the correlations with the target against pandas
// (ties, missing values), how many are printed, the printed ranking, and the four lists that set the
// conditional order beside the marginal one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "importance/correlation_analysis.hpp"
#include "importance/fitted_model.hpp"
#include "importance/importance_test_support.hpp"
#include "importance/marginal_importance.hpp"
#include "platform/pyfmt/numpy_round.hpp"

namespace {

using namespace korva_free;
using korva_free::importance::IntegrationLists;
using korva_free::importance::integration_lists;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CorrelationAnalysis, TargetCorrelationsEqualPandasWithTiesAndMissingValues) {
    const auto fx = korva_test::importance_fixture("importance_call.txt");
    for (int depth : {0, 2}) {
        KORVARegressor model;
        korva_test::make_tree(model, fx.matrix("corr_X"), fx.vector("corr_y"), korva_test::constant_leaf(1, 0.0), depth);
        const importance::TargetCorrelations c = importance::target_correlations(model);
        EXPECT_EQ(c.pearson, depth == 0);
        korva_test::expect_close(fx.vector(depth == 0 ? "corr_pearson" : "corr_kendall"), c.r, 1e-12,
                                 depth == 0 ? "pearson" : "kendall");
    }
}

TEST(CorrelationAnalysis, PrintedRowsFollowTheFeatureCount) {
    struct Case {
        std::size_t p;
        int top;
    };
    for (const Case c : {Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{5, 5}, Case{10, 5}, Case{11, 6}, Case{13, 6},
                         Case{14, 7}, Case{15, 8}, Case{17, 8}, Case{18, 9}, Case{21, 10}, Case{22, 11}, Case{25, 12},
                         Case{26, 13}, Case{38, 19}, Case{39, 20}, Case{60, 20}})
        EXPECT_EQ(importance::top_correlated_count(c.p), c.top) << c.p;
}

TEST(CorrelationAnalysis, PythonLists) {
    EXPECT_EQ(importance::python_list({}), "[]");
    EXPECT_EQ(importance::python_list({"a", "it's"}), "['a', \"it's\"]");
}

// Names of p features f0 … f(p−1) in the given order, with their shares by rank.
struct Orders {
    std::vector<std::string> A, B;
    Eigen::VectorXd c, m;
};

IntegrationLists lists_of(const Orders& o, int rnd = 2) { return integration_lists(o.A, o.c, o.B, o.m, rnd); }

TEST(CorrelationAnalysis, IntegrationListsOfShareVectors) {
    struct Case {
        const char* what;
        Orders orders;
        IntegrationLists expected;
    };
    const Case cases[] = {
        // p = 4: c ranks a, b, c, d; the marginal order puts d first. Distances beyond 1.5 or a ratio
        // above 5 make the warnings.
        {"marginal favourite, conditionally last",
         {{"a", "b", "c", "d"}, {"d", "a", "b", "c"}, (Eigen::VectorXd(4) << 0.5, 0.3, 0.15, 0.05).finished(),
          (Eigen::VectorXd(4) << 0.4, 0.35, 0.2, 0.05).finished()},
         {{"d"}, {}, {"a"}, {"c"}}},
        {"conditional favourite, marginally last",
         {{"a", "b", "c", "d"}, {"b", "c", "d", "a"}, (Eigen::VectorXd(4) << 0.6, 0.2, 0.15, 0.05).finished(),
          (Eigen::VectorXd(4) << 0.4, 0.3, 0.2, 0.1).finished()},
         {{}, {"a"}, {}, {"d"}}},
        {"agreement both ways",
         {{"a", "b", "c", "d"}, {"a", "b", "c", "d"}, (Eigen::VectorXd(4) << 0.4, 0.3, 0.2, 0.1).finished(),
          (Eigen::VectorXd(4) << 0.45, 0.35, 0.15, 0.05).finished()},
         {{}, {}, {"a", "b"}, {"c", "d"}}},
        // A share of exactly 1/p is neither above nor below it.
        {"even shares enter no list",
         {{"a", "b", "c", "d"}, {"a", "b", "c", "d"}, Eigen::VectorXd::Constant(4, 0.25),
          Eigen::VectorXd::Constant(4, 0.25)},
         {{}, {}, {}, {}}},
        // p = 2: h = 0.5, 1/p = 0.5; a conditional share of 0 enters list 1 by its ratio.
        {"two features, one conditionally void",
         {{"a", "b"}, {"b", "a"}, (Eigen::VectorXd(2) << 1.0, 0.0).finished(),
          (Eigen::VectorXd(2) << 0.7, 0.3).finished()},
         {{"b"}, {"a"}, {}, {}}},
        // Undefined marginal shares fail every comparison.
        {"undefined marginal shares",
         {{"a", "b", "c"}, {"a", "b", "c"}, (Eigen::VectorXd(3) << 0.7, 0.2, 0.1).finished(),
          Eigen::VectorXd::Constant(3, kNaN)},
         {{}, {}, {}, {}}},
    };
    for (const Case& c : cases) {
        const IntegrationLists got = lists_of(c.orders);
        EXPECT_EQ(got.isolated, c.expected.isolated) << c.what;
        EXPECT_EQ(got.conditional, c.expected.conditional) << c.what;
        EXPECT_EQ(got.both, c.expected.both) << c.what;
        EXPECT_EQ(got.neither, c.expected.neither) << c.what;
    }
}

TEST(CorrelationAnalysis, NegligibleShareFollowsTheCallersRounding) {
    // b stands in the upper half of both orders with a share below 1/4: it counts as unimportant only
    // when its share is negligible, below 10^(−rnd).
    const Eigen::VectorXd shares = (Eigen::VectorXd(4) << 0.7, 0.2, 0.06, 0.04).finished();
    const Orders o{{"a", "b", "c", "d"}, {"a", "b", "c", "d"}, shares, shares};
    EXPECT_EQ(lists_of(o, 2).neither, (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(lists_of(o, 0).neither, (std::vector<std::string>{"b", "c", "d"}));
}

TEST(CorrelationAnalysis, PrintsTheThreeStages) {
    // y = 3 x0 − x1 with x2 constant: its correlation is missing and is printed last.
    Eigen::MatrixXd X(12, 3);
    Eigen::VectorXd y(12);
    for (Eigen::Index i = 0; i < 12; ++i) {
        X(i, 0) = static_cast<double>(i);
        X(i, 1) = static_cast<double>((i * 7) % 12);
        X(i, 2) = 1.0;
        y(i) = 3.0 * X(i, 0) - X(i, 1);
    }
    KORVARegressor model;
    korva_test::make_linear(model, X, y, 0.0, (Eigen::VectorXd(3) << 3.0, -1.0, 0.0).finished(), {"a", "b", "c"});
    std::ostringstream out;
    importance::correlation_analysis(model, "Model-Class", (Eigen::VectorXd(3) << 0.8, 0.2, 0.0).finished(), 2, out);
    const importance::TargetCorrelations r = importance::target_correlations(model);
    const std::string expected =
        "Stage 1: Model-Class Variable Importance - Completed\n"
        "Stage 2: Pearson Correlation Analysis\n" +
        Table({Column::real("Top 3 features with largest Pearson correlation with target",
                            std::vector<double>{pyfmt::numpy_round(r.r(0), 2), pyfmt::numpy_round(r.r(1), 2), kNaN})},
              std::vector<RowLabel>{std::string("a"), std::string("b"), std::string("c")})
            .to_string() +
        "\n"
        "Stage 3: KORVA™ Analysis Integration with Model-Class Variable Importance\n"
        "Important variables in isolation but less so given the rest:\n[]\n"
        "(Might be strongly correlated with 1 or more covariates in the model)\n"
        "Important variables given the rest of the covariates in the model, but found less important based on their "
        "marginal correlation:\n[]\n"
        "Important variables both marginally and conditionally:\n[]\n"
        "Less important variables both marginally and conditionally:\n[]\n";
    EXPECT_EQ(out.str(), expected);
    EXPECT_GT(r.r(0), 0.0);
    EXPECT_LT(r.r(1), 0.5);
}

}  // namespace
