#pragma once
// The standardisation step of systemic importance: the used columns standardised from their present
// cells, their correlations, the correlation tolerance τ (the caller's, or a quantile of the
// correlations of the same columns each permuted independently with a fixed seed) and the masked
// correlations that reach τ.
#include <Eigen/Core>

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace korva_free::importance {

struct Standardization {
    Eigen::VectorXd mu;            // means of the present cells
    Eigen::VectorXd sigma;         // population spreads of the present cells, zeros replaced by 1
    Eigen::MatrixXd corr;          // correlations of the standardised columns, zero diagonal
    double corr_tol = 0.0;         // τ in force
    Eigen::MatrixXd Z;             // (column − mu) / sigma; missing cells stay missing
    Eigen::MatrixXd corr_masked;   // |corr| where it is at least τ, else 0 (NaN gives 0)
};

struct StandardizationInput {
    const Eigen::MatrixXd& X_used;
    bool all_numeric = true;                  // false: some used column held text
    const std::optional<std::string>& corr_method;
    std::optional<double> corr_tol;           // the caller's τ; none: from the permutation null
    double corr_quantile = 0.95;              // in [0, 1]
    int seed = 123;
    bool verbose = false;                     // write the τ line to `out`
    std::ostream& out;
};

// ValueError with the SVI message when a used column is not numeric, and when there is no
// correlation method; ValueError for an unknown method name.
Standardization prepare_standardization_and_correlations(const StandardizationInput& input);

// The quantile of the defined null values at q by the inverted-CDF rule (the ⌈m·q⌉-th smallest, the
// smallest for q = 0); +∞ when none is defined, so that nothing propagates.
double correlation_tolerance(const Eigen::VectorXd& null_values, double q);

// The absolute correlations above the diagonal, row by row, of the columns of Z each permuted
// independently by numpy's legacy RandomState(seed), column after column.
Eigen::VectorXd null_correlations(const Eigen::MatrixXd& Z, const std::string& corr_method, int seed);

}  // namespace korva_free::importance
