// The augmented Dickey-Fuller test as statsmodels 0.13's adfuller(x, regression='c', autolag='AIC').
// Regressions are least squares through the pseudo-inverse, as its OLS.fit() does, so that rank,
// AIC and t-values follow the same rules on degenerate designs.
#include <cmath>
#include <limits>
#include <vector>

#include "korva_free/errors.hpp"
#include "platform/distributions/distributions.hpp"
#include "platform/linalg/lapack_support.hpp"
#include "platform/linalg/pairwise_sum.hpp"
#include "platform/stats/stationarity.hpp"

namespace korva_free::stats {
namespace {

constexpr double pi = 3.141592653589793;

struct LeastSquares {
    Eigen::VectorXd params;
    Eigen::VectorXd variance_factors;  // diagonal of pinv(X)·pinv(X)', the unscaled coefficient variances
    double ssr;
    int rank;
};

// Singular values up to 1e-15 of the largest are dropped from the pseudo-inverse; the rank counts
// those above largest·k·eps (numpy's matrix_rank of their diagonal).
struct ThinSvd {
    Eigen::MatrixXd u;
    Eigen::VectorXd s;
    Eigen::MatrixXd vt;
};

// numpy's svd(X, full_matrices=False): LAPACK's divide-and-conquer gesdd.
ThinSvd thin_svd(const Eigen::MatrixXd& X) {
    using linalg::detail::lapack_size;
    using linalg::detail::leading_dimension;
    linalg::detail::ensure_single_threaded();
    const Eigen::Index m = X.rows(), n = X.cols(), k = std::min(m, n);
    Eigen::MatrixXd a = X;
    ThinSvd out{Eigen::MatrixXd(m, k), Eigen::VectorXd(k), Eigen::MatrixXd(k, n)};
    std::vector<lapack_int> iwork(static_cast<std::size_t>(8 * std::max<Eigen::Index>(k, 1)));
    double optimal = 0.0;
    lapack_int info = LAPACKE_dgesdd_work(LAPACK_COL_MAJOR, 'S', lapack_size(m), lapack_size(n), a.data(),
                                          leading_dimension(m), out.s.data(), out.u.data(), leading_dimension(m),
                                          out.vt.data(), leading_dimension(k), &optimal, -1, iwork.data());
    linalg::detail::check_arguments(info, "gesdd");
    std::vector<double> work(std::max<std::size_t>(1, static_cast<std::size_t>(optimal)));
    info = LAPACKE_dgesdd_work(LAPACK_COL_MAJOR, 'S', lapack_size(m), lapack_size(n), a.data(), leading_dimension(m),
                               out.s.data(), out.u.data(), leading_dimension(m), out.vt.data(), leading_dimension(k),
                               work.data(), lapack_size(Eigen::Index(work.size())), iwork.data());
    linalg::detail::check_arguments(info, "gesdd");
    if (info > 0) throw LinAlgError("SVD did not converge");
    return out;
}

LeastSquares fit_least_squares(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) {
    const ThinSvd svd = thin_svd(X);
    const Eigen::VectorXd& s = svd.s;
    const double largest = s.size() > 0 ? s[0] : 0.0;
    const double cutoff = 1e-15 * largest;
    const double rank_tolerance = largest * static_cast<double>(s.size()) * std::numeric_limits<double>::epsilon();
    Eigen::VectorXd inverse(s.size());
    int rank = 0;
    for (Eigen::Index i = 0; i < s.size(); ++i) {
        inverse[i] = s[i] > cutoff ? 1.0 / s[i] : 0.0;
        if (s[i] > rank_tolerance) ++rank;
    }
    const Eigen::MatrixXd scaled_v = svd.vt.transpose() * inverse.asDiagonal();
    const Eigen::MatrixXd pinv = scaled_v * svd.u.transpose();
    LeastSquares fit;
    fit.params = pinv * y;
    fit.variance_factors = scaled_v.rowwise().squaredNorm();
    const Eigen::VectorXd squares = (y - X * fit.params).array().square();
    fit.ssr = linalg::pairwise_sum(squares.data(), squares.size());
    fit.rank = rank;
    return fit;
}

// -2·(profile log-likelihood) + 2·rank.
double aic(const LeastSquares& fit, Eigen::Index nobs) {
    const double half = static_cast<double>(nobs) / 2.0;
    const double llf = -half * std::log(2 * pi) - half * std::log(fit.ssr / static_cast<double>(nobs)) - half;
    return -2 * llf + 2 * static_cast<double>(fit.rank);
}

// The regression with `lags` lagged differences: row i is time t = lags + i, with the level x[t] in
// column 0 and the differences d[t-1] ... d[t-lags] after it (d[t] = x[t+1] - x[t]); the response is d[t].
struct LagRegression {
    Eigen::MatrixXd columns;
    Eigen::VectorXd response;
};

LagRegression lag_regression(const ConstVectorRef& x, const Eigen::VectorXd& diff, int lags) {
    const Eigen::Index nobs = diff.size() - lags;
    LagRegression r{Eigen::MatrixXd(nobs, lags + 1), Eigen::VectorXd(nobs)};
    for (Eigen::Index i = 0; i < nobs; ++i) {
        const Eigen::Index t = lags + i;
        r.columns(i, 0) = x[t];
        for (int k = 1; k <= lags; ++k) r.columns(i, k) = diff[t - k];
        r.response[i] = diff[t];
    }
    return r;
}

// statsmodels adds no constant when a column is already constant and nonzero.
bool has_constant_column(const Eigen::MatrixXd& columns) {
    for (Eigen::Index j = 0; j < columns.cols(); ++j) {
        const auto c = columns.col(j);
        if (c.size() > 0 && c.maxCoeff() - c.minCoeff() == 0.0 && c[0] != 0.0) return true;
    }
    return false;
}

Eigen::MatrixXd with_constant(const Eigen::MatrixXd& columns, bool first) {
    if (has_constant_column(columns)) return columns;
    Eigen::MatrixXd out(columns.rows(), columns.cols() + 1);
    const Eigen::Index at = first ? 0 : columns.cols();
    out.col(at).setOnes();
    out.middleCols(first ? 1 : 0, columns.cols()) = columns;
    return out;
}

// Every lag count 0..maxlag on the sample of the largest; the smallest AIC wins, ties and NaN keeping
// the earlier (fewer lags), as Python's min over (aic, lag) pairs.
int lag_by_aic(const LagRegression& full, int maxlag) {
    const Eigen::MatrixXd design = with_constant(full.columns, true);
    const Eigen::Index first = design.cols() - full.columns.cols() + 1;  // constant (if any) and level
    int best = 0;
    double best_aic = 0.0;
    for (int lag = 0; lag <= maxlag; ++lag) {
        const double value = aic(fit_least_squares(design.leftCols(first + lag), full.response), design.rows());
        if (lag == 0 || value < best_aic) {
            best = lag;
            best_aic = value;
        }
    }
    return best;
}

}  // namespace

double mackinnon_pvalue(double tau) {
    constexpr double tau_max = 2.74, tau_min = -18.83, tau_star = -1.61;
    constexpr double small_p[] = {2.1659, 1.4412, 3.8269 * 1e-2};
    constexpr double large_p[] = {1.7339, 9.3202 * 1e-1, -1.2745 * 1e-1, -1.0368 * 1e-2};
    if (tau > tau_max) return 1.0;
    if (tau < tau_min) return 0.0;
    const bool small = tau <= tau_star;
    const double* coef = small ? small_p : large_p;
    double value = 0.0;
    for (int k = small ? 2 : 3; k >= 0; --k) value = value * tau + coef[k];
    return distributions::normal_cdf(value);
}

AdfResult adfuller(const ConstVectorRef& x) {
    const auto n = static_cast<long>(x.size());
    const long schwert = static_cast<long>(std::ceil(12.0 * std::pow(static_cast<double>(n) / 100.0, 1 / 4.0)));
    const long maxlag = std::min(n / 2 - 1 - 1, schwert);
    if (maxlag < 0) throw ValueError("sample size is too short to use selected regression component");
    if (!x.allFinite()) throw ValueError("exog contains inf or nans");

    const Eigen::VectorXd diff = x.tail(n - 1) - x.head(n - 1);
    const int used_lag = lag_by_aic(lag_regression(x, diff, static_cast<int>(maxlag)), static_cast<int>(maxlag));
    const LagRegression chosen = lag_regression(x, diff, used_lag);
    const Eigen::MatrixXd design = with_constant(chosen.columns, false);
    const LeastSquares fit = fit_least_squares(design, chosen.response);
    const double scale = fit.ssr / static_cast<double>(design.rows() - fit.rank);
    const double statistic = fit.params[0] / std::sqrt(fit.variance_factors[0] * scale);
    return {statistic, mackinnon_pvalue(statistic), used_lag, static_cast<int>(design.rows())};
}

}  // namespace korva_free::stats
