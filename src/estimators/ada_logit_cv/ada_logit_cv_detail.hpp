#pragma once
// The arithmetic of AdaLogitCV's fit, apart from the learners: the information-criterion penalty,
// the C grids of both stages, the pilot importances and the adaptive weights.
#include <Eigen/Core>

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace korva_free {
class AdaLogitCV;
}

namespace korva_free::estimators {

// AdaLogitCV::fit with its small-sample notice written to `notices` (the member writes it to standard
// output).
AdaLogitCV& fit(AdaLogitCV& est, const Eigen::MatrixXd& X, const Eigen::VectorXd& y, std::ostream& notices);

// Complexity penalty of a model with k counted coefficients fitted on n rows. ValueError "Unknown
// selection criterion." for a name other than "bic", "hqic", "aic", "aicc_mod", "unpenalized".
double get_penalty(double k, double n, const std::string& criterion);

// The pilot grid: min(7, Cs) (fast) or Cs values 10^e, e evenly spaced from −4 to 3.
// ValueError "Cs must be at least 2 outside fast mode" for a single-value grid outside fast mode.
std::vector<double> pilot_C_grid(int Cs, bool fast);

// The second-stage grid around position `idx` of the pilot grid; `C` is set in fast mode only.
struct StageTwoGrid {
    std::vector<double> Cs;
    std::optional<double> C;
};
StageTwoGrid stage_two_C_grid(const std::vector<double>& grid, std::size_t idx, bool fast);

// One positive importance per feature: |coef| (two classes) or the column sums of |coef| over the
// class rows, plus 1e-7.
Eigen::VectorXd feature_importance(const Eigen::MatrixXd& coef, int n_classes);

// base ** exponent element-wise, with numpy's exact shortcuts for 0, ±1, 0.5 and 2.
Eigen::VectorXd elementwise_power(const Eigen::VectorXd& base, double exponent);

// importance ** g divided by its root mean square, so the weights have root mean square 1.
Eigen::VectorXd unit_rms_weights(const Eigen::VectorXd& importance, double g);

}  // namespace korva_free::estimators
