// The score dictionary: names in column order, the chosen method's scores, repeated names, the
// hand-on of further arguments and their refusal.
#include <gtest/gtest.h>

#include "importance/importance_test_support.hpp"
#include "korva_free/errors.hpp"
#include "support/chart_harness.hpp"

namespace {

using korva_free::FeatureImportance;
using korva_free::ImportanceDictOptions;

Eigen::MatrixXd data() {
    // The values are filled row by row, so the first row is 1, 4, 0. Column 2 alternates between 0
    // and 1.
    Eigen::MatrixXd X(6, 3);
    X << 1, 4, 0, 2, 3, 1, 3, 6, 0, 4, 5, 1, 5, 2, 0, 6, 1, 1;
    return X;
}

// Column 2 is never read, so its score is exactly zero in the tests below. The first row gives 2 *
// 1 + 4 = 6.
Eigen::VectorXd f(const Eigen::MatrixXd& X) { return 2.0 * X.col(0) + X.col(1); }

TEST(ImportanceDict, ScoresByNameInColumnOrder) {
    FeatureImportance fi;
    // The names are deliberately not in alphabetical order, so a dictionary sorted by key would
    // give a, b, c and fail the order check.
    fi.fit(f, korva_free::Table::from_matrix(data(), {"b", "a", "c"}), std::nullopt, {.prescreen = true});
    // The metric is in capitals here and in small letters in the direct call, and the scores must
    // still be identical.
    const korva_free::ValueDict dict = fi.get_importance_dict({.metric = "MSE", .normalize = false});
    const Eigen::VectorXd direct = fi.direct_importance({.metric = "mse", .normalize = false});
    std::vector<std::string> keys;
    for (const auto& [name, value] : dict) keys.push_back(name);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(dict.at("b").as_double(), direct(0));
    // A feature that the prescreen drops keeps its key, with a zero score, so callers can look up
    // every column.
    EXPECT_EQ(dict.at("c").as_double(), 0.0);  // dropped by the prescreen

    const korva_free::ValueDict systemic = fi.get_importance_dict({.systemic = true, .tau = 0.3});
    const Eigen::VectorXd expected = fi.systemic_importance({.tau = 0.3});
    // Column "a" is at position 1, since the method returns its scores in column order.
    EXPECT_EQ(systemic.at("a").as_double(), expected(1));
}

TEST(ImportanceDict, RepeatedNameKeepsTheFirstPlaceAndTheLastScore) {
    FeatureImportance fi;
    // Columns 0 and 2 share the name x. The prediction depends on the first but not on the third,
    // so the zero found under x can only be the later score written over the earlier one.
    fi.fit(f, korva_free::Table::from_matrix(data(), {"x", "y", "x"}), std::nullopt);
    const korva_free::ValueDict dict = fi.get_importance_dict({.normalize = false});
    ASSERT_EQ(dict.size(), 2u);
    EXPECT_EQ(dict.begin()->first, "x");
    EXPECT_EQ(dict.at("x").as_double(), 0.0);  // the third column's score
}

TEST(ImportanceDict, ArgumentsTheChosenMethodDoesNotTakeAreRefused) {
    korva_test::ChartHarness h;
    FeatureImportance fi;
    fi.fit(f, data(), std::nullopt);
    struct Case {
        const char* name;
        ImportanceDictOptions options;
        const char* message;
    };
    // None of the cases asks for the systemic method, so each goes to the direct one, which takes
    // none of these four options. One option per case keeps the expected name in the message
    // unambiguous.
    const Case cases[] = {
        {"tau_to_direct", {.tau = 0.3}, "direct_importance() got an unexpected keyword argument 'tau'"},
        {"quantile_to_direct", {.corr_quantile = 0.5}, "direct_importance() got an unexpected keyword argument 'corr_quantile'"},
        {"heatmap_to_direct", {.plot_heatmap = true}, "direct_importance() got an unexpected keyword argument 'plot_heatmap'"},
        {"filename_to_direct", {.filename = std::string("f")}, "direct_importance() got an unexpected keyword argument 'filename'"},
    };
    for (const Case& c : cases) {
        try {
            fi.get_importance_dict(c.options);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const korva_free::TypeError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    // A bad metric is refused first, and nothing is drawn.
    EXPECT_THROW(fi.get_importance_dict({.metric = "mad", .systemic = true, .tau = 0.0, .plot_heatmap = true}),
                 korva_free::ValueError);
    EXPECT_TRUE(h.recorder.records().empty());
    // Arguments the chosen method takes reach it: the heat map is drawn under its name.
    fi.get_importance_dict({.systemic = true, .tau = 0.0, .plot_heatmap = true, .filename = std::string("d")});
    // only_saved relies on the refused calls above having saved nothing in the same harness.
    EXPECT_EQ(h.only_saved().path, "Impact_Propagation_Heatmap_d.png");
    // The direct method is in use again, and these two options must not be refused like the four
    // above.
    EXPECT_NO_THROW(fi.get_importance_dict({.return_local = false, .tol = 0.1}));
}

}  // namespace
