#pragma once
// Level words of the explanation report: where a value stands among the training values, by its
// mid-rank quantile (the share of values below it plus half the share equal to it).
#include <Eigen/Core>
#include <string>

namespace korva_free::explain {

// scipy's percentileofscore(column, v, kind='mean') / 100. NaN for a NaN v.
double mid_rank_quantile(const Eigen::VectorXd& column, double v);

// A numeric predictor's word, with its trailing blank: "very high " (q > 0.9), "high " (> 0.6),
// "medium " (> 0.4), "low " (> 0.1), "very low " otherwise.
std::string predictor_level_word(double q);

// The prediction's or the actual value's word among the training targets, without a blank:
// "very high", "high", "moderate", "low", "very low" on the same thresholds.
std::string target_level_word(double q);

}  // namespace korva_free::explain
