/*
 * Puts the used columns on a common scale and settles which correlations are strong enough to
 * matter. Data flows one way: means and spreads give Z, Z gives the correlations, and Z shuffled
 * column by column gives the null correlations whose quantile serves as tolerance when the caller
 * sets none. The mask is derived last, from the tolerance in force.
 */
#include "importance/standardization.hpp"

#include <cmath>
#include <limits>
#include <ostream>
#include <random>

#include "importance/perturbation_primitives.hpp"
#include "korva_free/errors.hpp"
#include "platform/numpy_random/legacy_shuffle.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "platform/stats/descriptive.hpp"
#include "platform/stats/quantiles.hpp"

namespace korva_free::importance {
namespace {

constexpr const char* kNotNumeric =
    "Because SVI relies on correlations, all features must be numeric or have a numeric encoding Consider "
    "ordinal encoding (if there is a meaningful order), one-hot encoding or target-encoding.";

void print_tolerance(const StandardizationInput& input, double tau) {
    if (!input.verbose) return;
    if (input.corr_tol)
        input.out << "User-defined correlation tolerance τ = " << pyfmt::format(tau, ".4f") << '\n';
    else
        input.out << "Correlation tolerance τ = " << pyfmt::format(tau, ".4f")
                  << " (quantile=" << pyfmt::repr(input.corr_quantile) << ")\n";
}

// Keeps magnitudes only: at a tolerance of 0.3, −0.5 becomes 0.5 and −0.2 becomes 0. NaN fails the
// comparison and keeps the initial 0.
Eigen::MatrixXd masked(const Eigen::MatrixXd& corr, double tau) {
    Eigen::MatrixXd out = Eigen::MatrixXd::Zero(corr.rows(), corr.cols());
    for (Eigen::Index c = 0; c < corr.cols(); ++c)
        for (Eigen::Index r = 0; r < corr.rows(); ++r) {
            const double a = std::abs(corr(r, c));
            if (a >= tau) out(r, c) = a;
        }
    return out;
}

}  // namespace

double correlation_tolerance(const Eigen::VectorXd& null_values, double q) {
    const double tau = stats::nanquantile_inverted_cdf(null_values, q);
    // Without a defined null value the quantile is NaN; infinity makes the later comparisons
    // reject every finite correlation explicitly.
    return std::isnan(tau) ? std::numeric_limits<double>::infinity() : tau;
}

Eigen::VectorXd null_correlations(const Eigen::MatrixXd& Z, const std::string& corr_method, int seed) {
    const Eigen::Index n = Z.rows(), p = Z.cols();
    // One generator serves the columns in turn, so visiting them in another order would give
    // another tolerance for the same seed. A negative seed wraps to its unsigned 32-bit value.
    std::mt19937 generator(static_cast<std::uint32_t>(seed));
    Eigen::MatrixXd Z_null(n, p);
    std::vector<double> column(static_cast<std::size_t>(n));
    for (Eigen::Index j = 0; j < p; ++j) {
        for (Eigen::Index i = 0; i < n; ++i) column[static_cast<std::size_t>(i)] = Z(i, j);
        numpy_random::legacy_shuffle(column, generator);
        for (Eigen::Index i = 0; i < n; ++i) Z_null(i, j) = column[static_cast<std::size_t>(i)];
    }
    // The dereference holds because a method is passed, and the result is empty only without one.
    const Eigen::MatrixXd R_null = *compute_correlations(corr_method, Z_null);
    // One slot per unordered pair: 4 columns give 6. With one column or none the vector is empty,
    // which leads to an infinite tolerance.
    Eigen::VectorXd values(p * (p - 1) / 2);
    Eigen::Index m = 0;
    for (Eigen::Index i = 0; i < p; ++i)
        for (Eigen::Index k = i + 1; k < p; ++k) values(m++) = std::abs(R_null(i, k));
    return values;
}

Standardization prepare_standardization_and_correlations(const StandardizationInput& input) {
    if (!input.all_numeric) throw ValueError(kNotNumeric);
    if (!input.corr_method)
        throw ValueError("systemic importance needs a corr_method: one of {pearson, kendall, spearman}");
    const Eigen::MatrixXd& X = input.X_used;
    Standardization s;
    s.mu.resize(X.cols());
    s.sigma.resize(X.cols());
    for (Eigen::Index j = 0; j < X.cols(); ++j) {
        s.mu(j) = stats::nanmean(X.col(j));
        const double sd = stats::nanstd(X.col(j));
        // A constant column would divide 0 by 0; with a spread of 1 its present cells become 0. A
        // NaN spread is not equal to 0 and stays NaN.
        s.sigma(j) = sd == 0.0 ? 1.0 : sd;
    }
    // Each row has the means subtracted and is then divided by the spreads, column for column; mu
    // and sigma must therefore be complete before this step.
    s.Z = (X.rowwise() - s.mu.transpose()).array().rowwise() / s.sigma.transpose().array();
    s.corr = *compute_correlations(input.corr_method, s.Z);
    // Only the chosen branch runs, so a caller's tolerance avoids the shuffling and leaves seed
    // and quantile without effect.
    s.corr_tol = input.corr_tol ? *input.corr_tol
                                : correlation_tolerance(null_correlations(s.Z, *input.corr_method, input.seed),
                                                        input.corr_quantile);
    print_tolerance(input, s.corr_tol);
    s.corr_masked = masked(s.corr, s.corr_tol);
    return s;
}

}  // namespace korva_free::importance
