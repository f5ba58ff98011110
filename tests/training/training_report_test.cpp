// The closing report of fit: the R² grades, the in-sample line with and without cross-validation, the
// overfitting warning and the total time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korva_free/korva_regressor.hpp"
#include "training/training_report.hpp"

using namespace korva_free;
using training::CrossValidatedR2;

namespace {

// A grade owns its lower limit: 0.95 still earns the top emoji while 0.9499 drops one grade, and
// 0.0 is not yet treated as negative. NaN compares false with any threshold, so it has to land in
// the same last grade as a negative R².
TEST(TrainingReport, GradesAtTheirThresholds) {
    struct Case {
        double r2;
        const char* emoji;
    };
    const Case cases[] = {{1.0, "🏆"}, {0.95, "🏆"}, {0.9499, "⭐"}, {0.8, "⭐"}, {0.67, "👍"}, {0.6699, "ℹ️"},
                          {0.5, "ℹ️"}, {0.1, "⚠️"}, {0.0999, "🚨"}, {0.0, "🚨"}, {-0.01, "🚨❗"},
                          {std::numeric_limits<double>::quiet_NaN(), "🚨❗"}};
    for (const Case& c : cases) EXPECT_EQ(training::get_r2_emoji(c.r2), c.emoji) << c.r2;
}

TEST(TrainingReport, WithoutCrossValidationOneCombinedLine) {
    const KORVASettings settings = KORVARegressor();
    // Passing nullopt instead of a cross-validation result selects the one-line form, which leaves
    // out the row count 50. Here R² is rounded to two decimals without padding: 0.98765 becomes
    // 0.99 and 0.9 stays 0.9.
    EXPECT_EQ(training::training_report(settings, 0.9, 50, std::nullopt, "1.5 seconds."),
              "✅ Training complete.\n"
              "Proportion of variance (R²) explained by the model: ⭐ 0.9 (in-sample).\n"
              "Total time elapsed: 1.5 seconds.\n\n");
    EXPECT_EQ(training::training_report(settings, 0.98765, 50, std::nullopt, "2 minutes."),
              "✅ Training complete.\n"
              "Proportion of variance (R²) explained by the model: 🏆 0.99 (in-sample).\n"
              "Total time elapsed: 2 minutes.\n\n");
    // verboseCV = 0 empties the whole report, the time line included.
    const KORVASettings silent = KORVARegressor({.verboseCV = 0});
    EXPECT_EQ(training::training_report(silent, 0.9, 50, std::nullopt, "1 second."), "");
}

TEST(TrainingReport, CrossValidatedLinesAndTheOverfittingWarning) {
    const KORVASettings settings = KORVARegressor();
    const KORVASettings detailed = KORVARegressor({.verboseCV = 2});
    const KORVASettings series = KORVARegressor({.TS = true});
    // Folds 0.88, 0.90, 0.92: SE = 0.02 / √3, so the margin is 0.05.
    const CrossValidatedR2 tight{0.90, {0.88, 0.90, 0.92}, "80"};
    // The tight and the loose folds share this head because both average 0.90; the spread of the
    // folds alone decides whether the warning follows.
    const std::string head =
        "✅ Training complete.\n"
        "Proportion of variance (R²) explained by the model:\n"
        "  - Final Model Fit (in-sample): 🏆 0.97 (n = 100)\n"
        "  - CV Average (out-of-sample): ⭐ 0.90 (n = 80)\n";
    // 2 · SE is about 0.023, below the floor of 0.05, so the limit is 0.90 + 0.05 = 0.95. The
    // in-sample 0.97 exceeds it and is flagged.
    EXPECT_EQ(training::training_report(settings, 0.97, 100, tight, "3 seconds."),
              head + "  ⚠️ Potential overfitting detected.\nTotal time elapsed: 3 seconds.\n\n");
    // verboseCV = 2 adds the arithmetic behind the warning in full precision, hence the trailing 1
    // of the floating-point sum 0.90 + 0.05.
    const std::string detail = training::training_report(detailed, 0.97, 100, tight, "3 seconds.");
    EXPECT_NE(detail.find("Standard Error of the Mean CV R² selected: 0.011547005383792526\n"
                          "Selected CV R² + max(2 * SE, 0.05) = 0.9500000000000001 < 0.97 = In-sample R²\n"),
              std::string::npos)
        << detail;
    // Folds 0.80, 0.90, 1.00: SE ≈ 0.0577, margin ≈ 0.115, no warning.
    const CrossValidatedR2 loose{0.90, {0.80, 0.90, 1.00}, "80"};
    // The limit is about 0.90 + 0.115 = 1.015, which 0.97 does not reach.
    EXPECT_EQ(training::training_report(settings, 0.97, 100, loose, "3 seconds."),
              head + "Total time elapsed: 3 seconds.\n\n");
    // A single fold leaves SE undefined: only the gap rule can flag.
    const CrossValidatedR2 single{0.25, {0.25}, "80"};
    // The in-sample value lies 0.55 above the single fold, wide enough for the gap rule although
    // SE prints as nan.
    const std::string gap = training::training_report(detailed, 0.80, 100, single, "3 seconds.");
    EXPECT_NE(gap.find("  ⚠️ Potential overfitting detected.\nStandard Error of the Mean CV R² selected: nan\n"),
              std::string::npos)
        << gap;
    const CrossValidatedR2 close{0.70, {0.70}, "80"};
    // A gap of 0.10 stays quiet. Using the 0.05 floor in place of the undefined SE would flag it,
    // since 0.75 < 0.80.
    EXPECT_EQ(training::training_report(settings, 0.80, 100, close, "3 seconds.").find("overfitting"),
              std::string::npos);
    // A time series changes the label to a weighted average; the value and the row count are
    // printed as before.
    EXPECT_NE(training::training_report(series, 0.97, 100, loose, "3 seconds.")
                  .find("  - CV Weighted Average (out-of-sample): ⭐ 0.90 (n = 80)\n"),
              std::string::npos);
}

}  // namespace
