// The conclusion's grade of the prediction difference, its reference prediction and its wording.
#include "explain/compare/comparison_conclusion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "explain/explanation_entry.hpp"

namespace {

using namespace korva_free;

// The grade follows the size of the difference relative to the magnitude of the second prediction,
// or of the first when the second is 0. The rows place 0.05 in very small, 0.2 in small, 0.25 and
// 0.5 in moderate, 1 in large and 2 in very large. The rows graded large or very large expect the
// sentence without "overall".
TEST(ComparisonConclusion, GradesAndWording) {
    struct Case {
        const char* name;
        std::string mode, label;
        double pred_x1, pred_x2;
        std::string sentence;
    };
    const double nan = std::nan("");
    // Two rows worked out: -3 and -4 differ by 1, and 1 / |-4| = 0.25 is moderate; 5 and 0 take 5
    // as reference, so 5 / 5 = 1 is large. With both predictions 0 there is no ratio to grade,
    // hence a wording of its own.
    const Case cases[] = {
        {"r = 0.2 is small", "summary", "high", 12, 10,
         "🔸 Conclusion: High profile similarity translates into a small prediction difference overall, in this case."},
        {"r = 2 is very large", "report", "Moderate", 30, 10,
         "Moderate profile similarity translates into a very large prediction difference, in this case."},
        {"a second prediction of 0 takes the first as reference", "report", "Low", 5, 0,
         "Low profile similarity translates into a large prediction difference, in this case."},
        {"equal predictions", "report", "Very high", 7, 7,
         "Very high profile similarity translates into a very small prediction difference overall, in this case."},
        {"r = 0.5 is moderate", "report", "High", 15, 10,
         "High profile similarity translates into a moderate prediction difference overall, in this case."},
        {"r = 0.05 is very small", "detailed", "High", 10.5, 10,
         "High profile similarity translates into a very small prediction difference overall, in this case."},
        {"negative predictions by their magnitudes", "report", "Low", -3, -4,
         "Low profile similarity translates into a moderate prediction difference overall, in this case."},
        {"both predictions 0", "report", "Moderate", 0, 0,
         "In this case, a Moderate profile similarity didn't yield any measurable prediction difference overall."},
        {"both predictions 0, summary", "summary", "moderate", 0, 0,
         "🔸 Conclusion: In this case, a moderate profile similarity didn't yield any measurable prediction difference "
         "overall."},
        {"no prediction", "report", "Low", nan, 4,
         "A prediction could not be computed for the first profile, so the prediction difference cannot be graded."},
    };
    for (const Case& k : cases) {
        explain::ComparisonInputs c;
        c.mode = explain::checked_mode(k.mode);
        EXPECT_EQ(explain::conclusion_sentence(c, k.label, k.pred_x1 - k.pred_x2, k.pred_x1, k.pred_x2), k.sentence)
            << k.name;
    }
}

// The ratio is 3 / 10 = 0.3, between the 0.25 and 0.5 that the table above grades as moderate. The
// difference passed in need not equal pred_x1 - pred_x2, which is 4 here.
TEST(ComparisonConclusion, ReplacedPredictionsGiveTheReferenceAndTheDifferenceStays) {
    explain::ComparisonInputs c;
    c.mode = explain::ReportMode::report;
    // The difference of the truncated predictions is 3; the untruncated second prediction is 10.
    EXPECT_EQ(explain::conclusion_sentence(c, "High", 3.0, 14.0, 10.0),
              "High profile similarity translates into a moderate prediction difference overall, in this case.");
}

TEST(ComparisonConclusion, TheSectionsLines) {
    explain::ComparisonInputs c;
    for (const std::string mode : {"report", "summary"}) {
        c.mode = explain::checked_mode(mode);
        std::ostringstream capture;
        // c outlives this stream, so the pointer has to be set anew in each round before the
        // section prints.
        c.out = &capture;
        // The ratio 1 / 10 = 0.1 is small. The summary label arrives in lower case but is expected
        // capitalised where it opens the sentence.
        explain::comparison_conclusion(c, mode == "summary" ? "low" : "Low", 1.0, 11.0, 10.0);
        EXPECT_EQ(capture.str(), mode == "summary"
                                      ? "\n🔸 Conclusion: Low profile similarity translates into a small prediction "
                                        "difference overall, in this case.\n"
                                      : "\n🔸 Conclusion\n------------\nLow profile similarity translates into a small "
                                        "prediction difference overall, in this case.\n");
    }
}

}  // namespace
