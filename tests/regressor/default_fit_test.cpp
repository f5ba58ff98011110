// KORVARegressor().fit with every default, end to end: progressive cross-validation chooses the depth
// (or stops early on a noiseless target), the time estimate follows, the final model is fitted and
// the report closes; the cross-validation tables stay on the model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korva_free/errors.hpp"
#include "korva_free/korva_regressor.hpp"
#include "platform/clock/clock.hpp"
#include "support/capture_cout.hpp"
#include "support/piecewise_data.hpp"

using namespace korva_free;

namespace {

// Holds the model together with its printed report, so one object gives a test both to check after
// the fit. The text is filled in only when fit returns.
struct Fitted {
    KORVARegressor model;
    std::string out;
};

// One template serves an Eigen matrix with a vector and a Table with a Series. If fit throws, the
// assignment to out is skipped and the exception goes on to the test, as the failing-fold test
// below needs.
template <class XType, class YType>
void fit_quietly(Fitted& f, const XType& X, const YType& y, const FitOptions& options = {}) {
    const clock::TestClock fixed("2024-03-05", 50.0);  // durations read 0
    korva_test::CaptureCout capture;
    f.model.fit(X, y, options);
    f.out = capture.text();
}

// The pieces of `text` appear in this order.
void expect_in_order(const std::string& text, const std::vector<std::string>& pieces) {
    // The search position moves past each match, so a repeated piece needs its own later
    // occurrence. With the text "abb" and the pieces "ab" and "b", the first match moves the
    // position to 2 and the second is found there.
    std::size_t at = 0;
    for (const std::string& piece : pieces) {
        const std::size_t found = text.find(piece, at);
        // A fatal assertion in a helper returns from the helper only; the calling test goes on to
        // its own checks.
        ASSERT_NE(found, std::string::npos) << "missing after position " << at << ": " << piece << "\n" << text;
        at = found + piece.size();
    }
}

TEST(DefaultFit, PiecewiseLinearTableWithMissingValues) {
    const Eigen::MatrixXd ds = korva_test::with_missing_values(
        korva_test::regression_dataset(5000, 10, korva_test::Target::piecewise, 7), 0.05);
    Fitted f;
    // Columns 0 to 9 are the predictors and column 10 the target. The explicit conversions hand
    // fit a plain matrix and vector instead of block views into ds.
    fit_quietly(f, Eigen::MatrixXd(ds.leftCols(10)), Eigen::VectorXd(ds.col(10)));
    // The depth starts out unset, so a cross-validation that chose nothing shows up as -1 and
    // fails the next assertion, as would depth 0, a tree without a split.
    const int depth = f.model.max_depth.value_or(-1);
    ASSERT_GE(depth, 1) << f.out;
    const std::string d = std::to_string(depth);
    // The figures follow from the table: five depths times five folds make the 25 models of
    // standard cross-validation, and 4000 is 5000 × 4/5, the rows left when one fold of five is
    // held out. Depth is spliced in from the model, so the report must agree with the fitted
    // attribute.
    expect_in_order(f.out, {"KORVA™: Velmora [v3.1.3]", "  - Number of samples: 5000",
                            "\n  > Progressive CV started. Less promising depths will be progressively discarded.\n"
                            "   - Number of folds: 5\n   - Depths to test: [0, 1, 2, 3, 4]\n"
                            "   - Total models to fit: 19 (instead of 25 with standard CV)\n",
                            "    Progress: [████████████████████████████████████████] 100%\r",
                            "\n > Progressive CV completed. Time elapsed: 0.0 seconds.\n\n",
                            "Max depth chosen by progressive cross-validation: " + d + ".\n"
                            "Proceeding to train a Sarvo™ Tree with CV-optimized max depth of " + d + ".\n"
                            "Expected time to completion: ~0 seconds.\n",
                            "✅ Training complete.\n", "  - CV Average (out-of-sample): ", " (n = 4000)\n",
                            "Total time elapsed: 0.0 seconds.\n"});
    EXPECT_EQ(f.model.tree_depth, depth);
    // These optionals are dereferenced below, so the test must stop here if one is empty.
    ASSERT_TRUE(f.model.ProCV_R2_results && f.model.ProCV_R2_Final_results_byFold && f.model.R2_CV_Avg);
    EXPECT_EQ(f.model.ProCV_R2_results->rows(), 5);
    // The outer parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(f.model.depth_list_tested, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(f.model.n_root_cv_avg, 4000);
    EXPECT_GT(*f.model.R2_CV_Avg, 0.5);
}

// A mixed table takes the same default path: a complete real column, a real column with gaps and a
// text column. The chosen depth is left open; only the order of the report's stages is checked.
TEST(DefaultFit, DemoTableWithACategoricalColumn) {
    korva_test::Uniform rng(3);
    const std::vector<std::string> regions = {"north", "south", "east", "west"};
    std::vector<double> size, age, price;
    std::vector<std::string> region;
    for (int i = 0; i < 200; ++i) {
        size.push_back(120.0 + 80.0 * rng.uniform());
        // Rows 5, 22, 39 and so on up to 192 have no age, 12 of the 200.
        age.push_back(i % 17 == 5 ? std::numeric_limits<double>::quiet_NaN() : 30.0 + 30.0 * rng.uniform());
        region.push_back(regions[static_cast<std::size_t>(i) % regions.size()]);
        // NaN compares false with 20, so a row without an age gets slope 1.5.
        const double slope = age.back() < 20.0 ? 3.0 : 1.5;
        price.push_back(50.0 + slope * size.back() + (region.back() == "south" ? 40.0 : 0.0) + 2.0 * rng.uniform());
    }
    // Column order matters: region stands at zero-based position 2, which is the index catvar
    // names below.
    const Table X({Column::real("size_m2", size), Column::real("age", age), Column::text("region", region)});
    Fitted f;
    fit_quietly(f, X, Series(Column::real("price", price)), {.catvar = std::vector<int>{2}});
    expect_in_order(f.out, {"> Progressive CV started.", "Max depth chosen by progressive cross-validation: ",
                            "✅ Training complete.\n", "Total time elapsed: "});
    EXPECT_TRUE(f.model.R2_CV_Avg);
}

// One linear model without a split can match this target, so depth 0 is enough and the accuracy
// threshold ends the cross-validation after two folds.
TEST(DefaultFit, NoiselessLinearTargetStopsCrossValidationEarly) {
    const Eigen::MatrixXd ds = korva_test::regression_dataset(400, 3, korva_test::Target::linear);
    Fitted f;
    fit_quietly(f, Eigen::MatrixXd(ds.leftCols(3)), Eigen::VectorXd(ds.col(3)));
    expect_in_order(f.out, {"✨ High-accuracy threshold (99%+) met. CV stopped after 2 folds (out of ",
                            "Max depth chosen by progressive cross-validation: 0.\n", "✅ Training complete.\n"});
    EXPECT_EQ(f.model.max_depth, 0);
    EXPECT_EQ(f.model.tree_depth, 0);
    ASSERT_TRUE(f.model.R2_CV_Avg);
    EXPECT_GT(*f.model.R2_CV_Avg, 0.99);
}

TEST(DefaultFit, AFailingFoldLeavesTheOptionsAsConfigured) {
    // Time-series folds test consecutive blocks: the last one's targets are all equal.
    const Eigen::MatrixXd ds = korva_test::regression_dataset(120, 2, korva_test::Target::constant_tail);
    // psi is set away from its default of 1, so the check after the throw would notice if the
    // interrupted fit had left another value on the model.
    Fitted f{KORVARegressor({.truncGlobal = false, .psi = 0.5, .TS = true, .verboseCV = 0}), ""};
    try {
        fit_quietly(f, Eigen::MatrixXd(ds.leftCols(2)), Eigen::VectorXd(ds.col(2)));
        FAIL() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Constant y vector");
    }
    EXPECT_EQ(f.model.psi.as_double(), 0.5);
    EXPECT_FALSE(f.model.truncGlobal);
    EXPECT_FALSE(f.model.ProCV_R2_results) << "nothing of the interrupted cross-validation is kept";
}

}  // namespace
