/*
 * Lays out the candidate C values of a two-stage logistic fit, turns the pilot's coefficients into
 * column weights and prices model size for the final choice. The pilot grid comes first; the
 * position of the pilot's chosen C in it then decides the second grid, while the pilot's
 * coefficients become importances and, raised to a power, weights. The functions keep no state,
 * but the second grid relies on the length check made when the first was built.
 */
#include "estimators/ada_logit_cv/ada_logit_cv_detail.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "korva_free/errors.hpp"
#include "platform/learn/logistic/logistic_cv.hpp"
#include "platform/linalg/pairwise_sum.hpp"

namespace korva_free::estimators {

// With k = 3 and n = 100, "bic" gives 3 · 4.605 = 13.8, "aic" 6, "hqic" 6 · ln(4.605) = 9.2 and
// "aicc_mod" 6 + 24 / √99 = 8.4.
double get_penalty(double k, double n, const std::string& criterion) {
    if (criterion == "bic") return k * std::log(n);
    if (criterion == "hqic") return 2.0 * k * std::log(std::log(n));
    if (criterion == "aic") return 2.0 * k;
    if (criterion == "aicc_mod") return 2.0 * k + (2.0 * (k * k) + 2.0 * k) / std::sqrt(n - 1.0);
    if (criterion == "unpenalized") return 0.0;
    throw ValueError("Unknown selection criterion.");
}

// Cs = 8 outside fast mode steps the exponent by 1, giving 0.0001, 0.001, up to 1000. Fast mode
// with Cs = 10 keeps 7 values over the same range, so the step widens to 7/6.
std::vector<double> pilot_C_grid(int Cs, bool fast) {
    const int m = fast ? std::min(7, Cs) : Cs;
    // The refined grid outside fast mode needs the pilot's first two values.
    if (!fast && m < 2) throw ValueError("Cs must be at least 2 outside fast mode");
    return learn::logspace(-4.0, 3.0, m);
}

namespace {

// a^w · b^(1 − w), the geometric interpolation between two grid values.
double between(double a, double b, double w) { return std::pow(a, w) * std::pow(b, 1.0 - w); }

}  // namespace

StageTwoGrid stage_two_C_grid(const std::vector<double>& grid, std::size_t idx, bool fast) {
    // The pilot's C is a value of its grid, which pilot_C_grid made long enough.
    assert(idx < grid.size() && (fast || grid.size() >= 2));
    const std::size_t last = grid.size() - 1;
    const double C_opt = grid[idx];
    // Neighbours are clamped to the ends of the grid. As the grid ascends, C_prev == C_opt means
    // idx is 0, C_next == C_opt means the last position, and C_prev2 < C_prev means idx is at
    // least 2. The tests below rely on this.
    const double C_prev = grid[idx >= 1 ? idx - 1 : 0];
    const double C_next = grid[std::min(idx + 1, last)];
    const double C_prev2 = grid[idx >= 2 ? idx - 2 : 0];
    const double C_prev3 = grid[idx >= 3 ? idx - 3 : 0];

    StageTwoGrid out;
    if (fast) {
        // Two thirds of the way from C_prev to C_opt: 0.1 and 1 give 0.7.
        const double C = C_opt != C_prev ? (C_prev + 2.0 * C_opt) / 3.0 : C_opt;
        out.Cs = {C};
        out.C = C;
        return out;
    }
    if (C_opt == C_prev) {
        // The pilot chose the smallest C: extend one grid step below it.
        const double step_ratio = grid[1] / grid[0];
        const double C_max_harsh = C_opt / step_ratio;
        // With a pilot grid starting 0.0001, 0.001 this gives 0.00001, 0.0000316, 0.0001 and
        // 0.000158.
        out.Cs = {C_max_harsh, std::pow(C_max_harsh, 0.5) * std::pow(C_opt, 0.5), C_opt,
                  std::pow(C_opt, 0.8) * std::pow(C_next, 0.2)};
        return out;
    }
    std::vector<double> front;
    // Adds stronger-penalty points as far as the grid reaches. For C_opt = 1 on a grid of tens,
    // front is 0.001, 0.00316, 0.01, 0.0316.
    if (C_prev2 < C_prev) {
        if (C_prev3 < C_prev2) front = {C_prev3, std::pow(C_prev3, 0.5) * std::pow(C_prev2, 0.5)};
        front.push_back(C_prev2);
        front.push_back(std::pow(C_prev2, 0.5) * std::pow(C_prev, 0.5));
    }
    out.Cs = front;
    out.Cs.push_back(C_prev);
    // The weight on C_prev falls, so the values rise: between 0.1 and 1 they are 0.178, 0.215,
    // 0.316, 0.464 and 0.562. C_opt itself is not added.
    for (double a : {0.75, 2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25}) out.Cs.push_back(between(C_prev, C_opt, a));
    if (C_opt != C_next) out.Cs.push_back(std::pow(C_opt, 0.8) * std::pow(C_next, 0.2));
    return out;
}

Eigen::VectorXd feature_importance(const Eigen::MatrixXd& coef, int n_classes) {
    Eigen::VectorXd importance(coef.cols());
    for (Eigen::Index j = 0; j < coef.cols(); ++j) {
        double total = std::abs(coef(0, j));
        if (n_classes >= 3)
            for (Eigen::Index r = 1; r < coef.rows(); ++r) total += std::abs(coef(r, j));
        // The small addend keeps a feature the pilot dropped above zero, so a negative power stays
        // finite.
        importance(j) = total + 1e-7;
    }
    return importance;
}

Eigen::VectorXd elementwise_power(const Eigen::VectorXd& base, double exponent) {
    if (exponent == 1.0) return base;
    if (exponent == 2.0) return base.array().square().matrix();
    if (exponent == 0.5) return base.array().sqrt().matrix();
    if (exponent == 0.0) return Eigen::VectorXd::Ones(base.size());
    if (exponent == -1.0) return base.array().inverse().matrix();
    return base.unaryExpr([exponent](double b) { return std::pow(b, exponent); });
}

// Importances 3 and 4 with g = 1 have root mean square 3.536 and become 0.849 and 1.131.
Eigen::VectorXd unit_rms_weights(const Eigen::VectorXd& importance, double g) {
    const Eigen::VectorXd weights = elementwise_power(importance, g);
    const Eigen::VectorXd squares = weights.array().square().matrix();
    const double rms = std::sqrt(linalg::numpy_mean(squares));
    return weights / rms;
}

}  // namespace korva_free::estimators
