// Pairwise correlations as pandas 1.5's nancorr (Pearson), nancorr_spearman (Spearman) and its
// per-pair call of scipy.stats.kendalltau (Kendall). Each pandas kernel is followed in its order of
// operations, so results agree with pandas to the last bit or nearly so.
#include "platform/stats/correlation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "korva_free/errors.hpp"

namespace korva_free::stats {
namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

bool finite_pair(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

// Average ranks 1..m of the values that are not NaN (infinities included), NaN for NaN: pandas'
// rank_1d with ties 'average' and na_option 'keep'.
Eigen::VectorXd average_ranks(const ConstVectorRef& values) {
    std::vector<Eigen::Index> order;
    for (Eigen::Index i = 0; i < values.size(); ++i)
        if (!std::isnan(values[i])) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](Eigen::Index a, Eigen::Index b) { return values[a] < values[b]; });
    Eigen::VectorXd ranks = Eigen::VectorXd::Constant(values.size(), nan_value);
    for (std::size_t start = 0; start < order.size();) {
        std::size_t end = start + 1;
        while (end < order.size() && values[order[end]] == values[order[start]]) ++end;
        const double rank = static_cast<double>(start + 1 + end) / 2.0;
        for (std::size_t k = start; k < end; ++k) ranks[order[k]] = rank;
        start = end;
    }
    return ranks;
}

// Welford's running moments as pandas' nancorr, with x the later of the two columns.
double pearson(const ConstVectorRef& x, const ConstVectorRef& y) {
    std::int64_t nobs = 0;
    double meanx = 0, meany = 0, ssqdmx = 0, ssqdmy = 0, covxy = 0;
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        if (!finite_pair(x[i], y[i])) continue;
        const double vx = x[i], vy = y[i];
        ++nobs;
        const double dx = vx - meanx, dy = vy - meany;
        meanx += 1. / static_cast<double>(nobs) * dx;
        meany += 1. / static_cast<double>(nobs) * dy;
        ssqdmx += (vx - meanx) * dx;
        ssqdmy += (vy - meany) * dy;
        covxy += (vx - meanx) * dy;
    }
    if (nobs < 1) return nan_value;
    const double divisor = std::sqrt(ssqdmx * ssqdmy);
    return divisor != 0 ? covxy / divisor : nan_value;
}

// Pearson of the ranks around (nobs + 1) / 2, as nancorr_spearman. The column ranks are re-ranked
// over the shared rows only when the two columns miss different rows.
double spearman(const ConstVectorRef& x, const Eigen::VectorXd& x_ranks, const ConstVectorRef& y,
                const Eigen::VectorXd& y_ranks) {
    std::vector<double> rx, ry;
    bool same_rows = true;
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        const bool has_x = std::isfinite(x[i]), has_y = std::isfinite(y[i]);
        same_rows = same_rows && has_x == has_y;
        if (has_x && has_y) {
            rx.push_back(x_ranks[i]);
            ry.push_back(y_ranks[i]);
        }
    }
    const auto nobs = static_cast<Eigen::Index>(rx.size());
    if (nobs < 1) return nan_value;
    Eigen::VectorXd ranked_x = Eigen::Map<const Eigen::VectorXd>(rx.data(), nobs);
    Eigen::VectorXd ranked_y = Eigen::Map<const Eigen::VectorXd>(ry.data(), nobs);
    if (!same_rows) {
        ranked_x = average_ranks(ranked_x);
        ranked_y = average_ranks(ranked_y);
    }
    const double mean = static_cast<double>(nobs + 1) / 2.;
    double sumx = 0, sumxx = 0, sumyy = 0;
    for (Eigen::Index i = 0; i < nobs; ++i) {
        const double vx = ranked_x[i] - mean, vy = ranked_y[i] - mean;
        sumx += vx * vy;
        sumxx += vx * vx;
        sumyy += vy * vy;
    }
    const double divisor = std::sqrt(sumxx * sumyy);
    return divisor != 0 ? sumx / divisor : nan_value;
}

// Σ t(t-1)/2 over the runs of equal values of a sorted sequence, with `same` telling equal neighbours.
template <class Same>
std::int64_t tied_pairs(std::size_t n, Same same) {
    std::int64_t ties = 0, run = 1;
    for (std::size_t i = 1; i <= n; ++i) {
        if (i < n && same(i - 1, i)) {
            ++run;
        } else {
            ties += run * (run - 1) / 2;
            run = 1;
        }
    }
    return ties;
}

// Pairs out of order (strictly greater before smaller), counted by a stable merge sort of `v`.
std::int64_t count_inversions(std::vector<double>& v) {
    std::vector<double> buffer(v.size());
    std::int64_t inversions = 0;
    for (std::size_t width = 1; width < v.size(); width *= 2) {
        for (std::size_t lo = 0; lo + width < v.size(); lo += 2 * width) {
            const std::size_t mid = lo + width, hi = std::min(lo + 2 * width, v.size());
            std::size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi) {
                if (v[b] < v[a]) {
                    inversions += static_cast<std::int64_t>(mid - a);
                    buffer[out++] = v[b++];
                } else {
                    buffer[out++] = v[a++];
                }
            }
            while (a < mid) buffer[out++] = v[a++];
            while (b < hi) buffer[out++] = v[b++];
            std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(lo), buffer.begin() + static_cast<std::ptrdiff_t>(hi),
                      v.begin() + static_cast<std::ptrdiff_t>(lo));
        }
    }
    return inversions;
}

// Kendall's tau-b of x against y over their finite rows, as scipy.stats.kendalltau: pairs sorted
// by (x, y), discordant pairs as inversions of y, (C - D) / sqrt(n0 - n1) / sqrt(n0 - n2).
double kendall(const ConstVectorRef& x, const ConstVectorRef& y) {
    std::vector<std::pair<double, double>> pairs;
    for (Eigen::Index i = 0; i < x.size(); ++i)
        if (finite_pair(x[i], y[i])) pairs.emplace_back(x[i], y[i]);
    if (pairs.empty()) return nan_value;
    std::sort(pairs.begin(), pairs.end());
    const std::size_t n = pairs.size();
    const auto tot = static_cast<std::int64_t>(n) * static_cast<std::int64_t>(n - 1) / 2;
    const std::int64_t xtie = tied_pairs(n, [&](std::size_t a, std::size_t b) { return pairs[a].first == pairs[b].first; });
    const std::int64_t ntie = tied_pairs(n, [&](std::size_t a, std::size_t b) { return pairs[a] == pairs[b]; });
    std::vector<double> ys(n);
    std::transform(pairs.begin(), pairs.end(), ys.begin(), [](const auto& p) { return p.second; });
    const std::int64_t dis = count_inversions(ys);  // leaves ys sorted
    const std::int64_t ytie = tied_pairs(n, [&](std::size_t a, std::size_t b) { return ys[a] == ys[b]; });
    if (xtie == tot || ytie == tot) return nan_value;
    const std::int64_t con_minus_dis = tot - xtie - ytie + ntie - 2 * dis;
    const double tau = static_cast<double>(con_minus_dis) / std::sqrt(static_cast<double>(tot - xtie)) /
                       std::sqrt(static_cast<double>(tot - ytie));
    return std::min(1., std::max(-1., tau));
}

bool has_finite(const ConstVectorRef& x) {
    return std::any_of(x.data(), x.data() + x.size(), [](double v) { return std::isfinite(v); });
}

}  // namespace

CorrelationMethod correlation_method(std::string_view name) {
    if (name == "pearson") return CorrelationMethod::pearson;
    if (name == "spearman") return CorrelationMethod::spearman;
    if (name == "kendall") return CorrelationMethod::kendall;
    throw ValueError("method must be either 'pearson', 'spearman', 'kendall', or a callable, '" + std::string(name) +
                     "' was supplied");
}

Eigen::MatrixXd correlation_matrix(const Eigen::MatrixXd& X, CorrelationMethod method) {
    const Eigen::Index k = X.cols();
    std::vector<Eigen::VectorXd> ranks;
    if (method == CorrelationMethod::spearman)
        for (Eigen::Index j = 0; j < k; ++j) ranks.push_back(average_ranks(X.col(j)));
    Eigen::MatrixXd result(k, k);
    for (Eigen::Index i = 0; i < k; ++i) {
        for (Eigen::Index j = 0; j <= i; ++j) {
            double value = nan_value;
            switch (method) {
                case CorrelationMethod::pearson: value = pearson(X.col(i), X.col(j)); break;
                case CorrelationMethod::spearman: value = spearman(X.col(i), ranks[i], X.col(j), ranks[j]); break;
                case CorrelationMethod::kendall:
                    // pandas sets the diagonal to 1 without asking scipy, constant or not.
                    value = i == j ? (has_finite(X.col(i)) ? 1.0 : nan_value) : kendall(X.col(j), X.col(i));
                    break;
            }
            result(i, j) = result(j, i) = value;
        }
    }
    return result;
}

double correlation(const ConstVectorRef& x, const ConstVectorRef& y, CorrelationMethod method) {
    if (x.size() != y.size())
        throw ValueError("correlation: the vectors have " + std::to_string(x.size()) + " and " +
                         std::to_string(y.size()) + " values");
    switch (method) {
        case CorrelationMethod::pearson: return pearson(y, x);
        case CorrelationMethod::spearman: return spearman(y, average_ranks(y), x, average_ranks(x));
        case CorrelationMethod::kendall: return kendall(x, y);
    }
    return nan_value;
}

}  // namespace korva_free::stats
