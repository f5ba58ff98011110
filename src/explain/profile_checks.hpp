#pragma once
// The profile values an explanation or a comparison cannot report on: infinite values, and values
// so far from the training data that their effects through a leaf's linear model overflow (every
// later figure would read "inf").
#include <Eigen/Core>
#include <string>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"

namespace korva_free::explain {

// ValueError "The profile holds infinite values; only numbers and missing values (NaN) are accepted:
// <names>." ("The profiles hold …" for more than one profile), naming the predictors where any of
// the encoded, filled `profiles` is infinite.
void check_no_infinite_values(const std::vector<Eigen::VectorXd>& profiles, const std::vector<std::string>& names);

// ValueError "The profile holds values too large to <verb>; their effects on the prediction overflow:
// <names>." ("The profiles hold …") when, through the slopes of some leaf model (the root model at
// depth 0), the effects of a profile's differences from the training rows or from another profile
// could exceed the largest double. Each effect is slope × (value − reference) with the reference
// between the smallest and largest value of the training column and the profiles, so bounding the
// two extremes bounds them all, and their sum.
void check_effects_finite(const KORVASettings& settings, const KORVAState& state, const Eigen::MatrixXd& X_train_noNAs,
                          const std::vector<Eigen::VectorXd>& profiles, const std::vector<std::string>& names,
                          const std::string& verb);

}  // namespace korva_free::explain
