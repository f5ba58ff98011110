#pragma once
// numpy's summation of a float64 array (np.sum, np.mean): pairwise, in blocks of 8 partial sums below
// 128 entries. Reproducing its order makes sums that feed a reference-checked result agree bit for bit.
#include <Eigen/Core>
#include <vector>

namespace korva_free::linalg {

inline double pairwise_sum(const double* a, Eigen::Index n, Eigen::Index stride = 1) {
    if (n < 8) {
        double res = 0.0;
        for (Eigen::Index i = 0; i < n; ++i) res += a[i * stride];
        return res;
    }
    if (n <= 128) {
        double r[8];
        for (int j = 0; j < 8; ++j) r[j] = a[j * stride];
        Eigen::Index i = 8;
        for (; i < n - (n % 8); i += 8)
            for (int j = 0; j < 8; ++j) r[j] += a[(i + j) * stride];
        double res = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
        for (; i < n; ++i) res += a[i * stride];
        return res;
    }
    Eigen::Index half = n / 2;
    half -= half % 8;
    return pairwise_sum(a, half, stride) + pairwise_sum(a + half * stride, n - half, stride);
}

inline double pairwise_sum(const std::vector<double>& values) {
    return pairwise_sum(values.data(), static_cast<Eigen::Index>(values.size()));
}

// np.mean of a vector: the pairwise sum divided by the count (NaN for an empty vector).
inline double numpy_mean(const Eigen::VectorXd& v) {
    return pairwise_sum(v.data(), v.size()) / static_cast<double>(v.size());
}

}  // namespace korva_free::linalg
