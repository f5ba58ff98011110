#pragma once
// Regression statistics of one linear model over its own rows: standard errors from the reduced QR
// of the design restricted to the nonzero coefficients (a slightly ridged Gram matrix where R is
// singular), t values, two-sided p-values from Student's t and R's significance codes.
#include <Eigen/Core>
#include <string>
#include <vector>

namespace korva_free::reports {

struct CoefStatistics {
    Eigen::VectorXd std_error;              // +inf for a zero coefficient
    Eigen::VectorXd t_value;                // 0 where the standard error is 0 or +inf
    Eigen::VectorXd p_value;                // 2·P(T > |t|) with `dof` degrees of freedom
    std::vector<std::string> significance;  // "***", "**", "*", "." or " "
    int dof = 1;                            // max(1, n − p − 1), p the nonzero slopes
};

// Statistics of every coefficient of `betas` (intercept first, then one slope per column of
// `X_nc`, whose n rows are the model's rows) given the model's residual sum of squares. The design
// keeps the column of ones only when the intercept is nonzero, but the degrees of freedom always
// subtract it. Needs n > p; LinAlgError only when the ridged Gram matrix is singular too.
CoefStatistics coef_statistics(const Eigen::MatrixXd& X_nc, const Eigen::VectorXd& betas, double SSE);

// The code of a p-value, first strict match: < 0.001 "***", < 0.01 "**", < 0.05 "*", < 0.1 ".",
// else (NaN too) " ".
std::string significance_code(double p_value);

// The number of nonzero slopes (the intercept, betas[0], is not counted).
int nonzero_slopes(const Eigen::VectorXd& betas);

}  // namespace korva_free::reports
