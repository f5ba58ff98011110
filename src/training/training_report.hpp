#pragma once
// The closing report of `fit`: completion, the in-sample R² with its grade, the cross-validated R²
// and the overfitting warning when this fit ran cross-validation, and the total time.
#include <optional>
#include <string>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "validation/depth_choice.hpp"

namespace korva_free::training {

// The grade of an R²: "🏆" from 0.95, "⭐" from 0.8, "👍" from 0.67, "ℹ️" from 0.5, "⚠️" from 0.1,
// "🚨" from 0, "🚨❗" below 0 and for NaN.
std::string get_r2_emoji(double r2_value);

using validation::CrossValidatedR2;

// The report's lines, empty with verboseCV 0. Overfitting is flagged when the cross-validated R² plus
// max(2·SE, 0.05) is below the in-sample R², or when the gap exceeds 0.5; SE is the standard error of
// the per-fold values.
std::string training_report(const KORVASettings& settings, double modelR2, int n_root,
                            const std::optional<CrossValidatedR2>& cv, const std::string& duration_text);

}  // namespace korva_free::training
