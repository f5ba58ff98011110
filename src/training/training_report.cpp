/*
 * Builds the closing text of a fit as one string. The report has one of two bodies: a single
 * in-sample line when no cross-validated result is passed, otherwise a comparison of both R²
 * values that may end in an overfitting warning. Each R² shown is graded by the same threshold
 * ladder. Nothing is printed or kept between calls.
 */
#include "training/training_report.hpp"

#include <cmath>

#include "platform/pyfmt/numpy_round.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "platform/stats/descriptive.hpp"

namespace korva_free::training {
namespace {

// The standard error of the mean of the fold values (sample sd / √K); NaN below two values.
double standard_error(const std::vector<double>& values) {
    const Eigen::Map<const Eigen::VectorXd> v(values.data(), static_cast<Eigen::Index>(values.size()));
    return stats::nanstd(v, 1) / std::sqrt(static_cast<double>(values.size()));
}

std::string cross_validated_lines(const KORVASettings& settings, double modelR2, int n_root,
                                  const CrossValidatedR2& cv) {
    std::string out = "Proportion of variance (R²) explained by the model:\n";
    out += "  - Final Model Fit (in-sample): " + get_r2_emoji(modelR2) + " " + pyfmt::format(modelR2, ".2f") +
           " (n = " + std::to_string(n_root) + ")\n";
    out += std::string(settings.TS ? "  - CV Weighted Average (out-of-sample): " : "  - CV Average (out-of-sample): ") +
           get_r2_emoji(cv.R2_CV_Avg) + " " + pyfmt::format(cv.R2_CV_Avg, ".2f") + " (n = " + cv.n_text + ")\n";
    // Fold values 0.5 and 0.7 have a sample sd of about 0.141, so SE is 0.1 and the margin 0.2;
    // with an average of 0.60, an in-sample R² of 0.85 is then flagged, since 0.80 < 0.85.
    const double SE = standard_error(cv.fold_R2);
    // An undefined SE leaves the margin undefined, and the margin rule then never holds.
    const double margin = 0.05 > 2 * SE ? 0.05 : 2 * SE;
    // With an undefined SE the first test is false, so only a gap above 0.5 can still raise the
    // warning.
    if (cv.R2_CV_Avg + margin < modelR2 || modelR2 - cv.R2_CV_Avg > 0.5) {
        out += "  ⚠️ Potential overfitting detected.\n";
        if (settings.verboseCV > 1)
            out += "Standard Error of the Mean CV R² selected: " + pyfmt::repr(SE) + "\n" +
                   "Selected CV R² + max(2 * SE, 0.05) = " + pyfmt::repr(cv.R2_CV_Avg + margin) + " < " +
                   pyfmt::repr(modelR2) + " = In-sample R²\n";
    }
    return out;
}

}  // namespace

// The thresholds run downwards and the first one met wins, so their order matters. The grade uses
// the unrounded value: 0.7999 is shown as 0.80 in the cross-validated lines but still gets "👍".
std::string get_r2_emoji(double r2_value) {
    if (r2_value >= 0.95) return "🏆";
    if (r2_value >= 0.8) return "⭐";
    if (r2_value >= 0.67) return "👍";
    if (r2_value >= 0.5) return "ℹ️";
    if (r2_value >= 0.1) return "⚠️";
    if (r2_value >= 0) return "🚨";
    return "🚨❗";
}

std::string training_report(const KORVASettings& settings, double modelR2, int n_root,
                            const std::optional<CrossValidatedR2>& cv, const std::string& duration_text) {
    // Negative levels silence the report as well as 0.
    if (settings.verboseCV <= 0) return "";
    std::string out = "✅ Training complete.\n";
    if (cv)
        out += cross_validated_lines(settings, modelR2, n_root, *cv);
    else
        out += "Proportion of variance (R²) explained by the model: " + get_r2_emoji(modelR2) + " " +
               pyfmt::repr(pyfmt::numpy_round(modelR2, 2)) + " (in-sample).\n";
    return out + "Total time elapsed: " + duration_text + "\n\n";
}

}  // namespace korva_free::training
