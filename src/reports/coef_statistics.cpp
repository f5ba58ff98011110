#include "reports/coef_statistics.hpp"

#include "platform/distributions/distributions.hpp"
#include "platform/linalg/linalg.hpp"

#include <korva_free/errors.hpp>

#include <cmath>
#include <limits>

namespace korva_free::reports {
namespace {

constexpr double kRidge = 1e-09;  // added to the Gram matrix's diagonal when R is singular

// The columns of [1, X_nc] whose coefficient is nonzero.
Eigen::MatrixXd kept_design(const Eigen::MatrixXd& X_nc, const std::vector<Eigen::Index>& kept) {
    Eigen::MatrixXd A(X_nc.rows(), static_cast<Eigen::Index>(kept.size()));
    for (std::size_t c = 0; c < kept.size(); ++c) {
        const auto col = static_cast<Eigen::Index>(c);
        if (kept[c] == 0)
            A.col(col).setOnes();
        else
            A.col(col) = X_nc.col(kept[c] - 1);
    }
    return A;
}

// diag((AᵀA)⁻¹) as the row sums of squares of R⁻¹, or diag((AᵀA + 1e-9·I)⁻¹) where R is singular.
Eigen::VectorXd unscaled_variances(const Eigen::MatrixXd& A) {
    const Eigen::Index m = A.cols();
    Eigen::VectorXd out(m);
    if (m == 0) return out;
    try {
        const Eigen::MatrixXd R_inv = linalg::inverse(linalg::qr(A, linalg::QRMode::Reduced).R);
        const Eigen::MatrixXd squares = R_inv.array().square().matrix().transpose();  // rows of R⁻¹ as columns
        for (Eigen::Index i = 0; i < m; ++i) out(i) = linalg::pairwise_sum(squares.col(i).data(), m);
    } catch (const LinAlgError&) {
        Eigen::MatrixXd G = linalg::gram(A);
        G.diagonal().array() += kRidge;
        out = linalg::inverse(G).diagonal();
    }
    return out;
}

}  // namespace

int nonzero_slopes(const Eigen::VectorXd& betas) {
    int p = 0;
    for (Eigen::Index j = 1; j < betas.size(); ++j) p += betas(j) != 0 ? 1 : 0;
    return p;
}

std::string significance_code(double p_value) {
    if (p_value < 0.001) return "***";
    if (p_value < 0.01) return "**";
    if (p_value < 0.05) return "*";
    if (p_value < 0.1) return ".";
    return " ";
}

CoefStatistics coef_statistics(const Eigen::MatrixXd& X_nc, const Eigen::VectorXd& betas, double SSE) {
    if (betas.size() != X_nc.cols() + 1)
        throw ValueError("coefficient vector of length " + std::to_string(betas.size()) + " for " +
                         std::to_string(X_nc.cols()) + " columns");
    const Eigen::Index K = betas.size();
    const auto n = static_cast<int>(X_nc.rows());
    std::vector<Eigen::Index> kept;
    for (Eigen::Index j = 0; j < K; ++j)
        if (betas(j) != 0) kept.push_back(j);

    CoefStatistics s;
    s.dof = std::max(1, n - nonzero_slopes(betas) - 1);
    const double sigma_hat2 = SSE / s.dof;
    const Eigen::VectorXd kept_variances = unscaled_variances(kept_design(X_nc, kept)) * sigma_hat2;
    Eigen::VectorXd variance = Eigen::VectorXd::Constant(K, std::numeric_limits<double>::infinity());
    for (std::size_t c = 0; c < kept.size(); ++c) variance(kept[c]) = kept_variances(static_cast<Eigen::Index>(c));

    s.std_error = variance.array().sqrt();
    s.t_value.resize(K);
    s.p_value.resize(K);
    // A perfect fit (SSE 0) gives standard errors 0, hence t 0 and p 1 for every coefficient: the
    // statistics are undefined there, and this keeps every coefficient marked as not significant.
    for (Eigen::Index j = 0; j < K; ++j) {
        s.t_value(j) = s.std_error(j) != 0 ? betas(j) / s.std_error(j) : 0.0;
        s.p_value(j) = 2 * distributions::t_sf(std::fabs(s.t_value(j)), s.dof);
        s.significance.push_back(significance_code(s.p_value(j)));
    }
    return s;
}

}  // namespace korva_free::reports
