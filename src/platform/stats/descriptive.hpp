#pragma once
// Missing-aware column statistics with numpy's and scipy's results: every not-a-number is dropped
// before the statistic is taken. Sums follow numpy's pairwise order (linalg::pairwise_sum), so means
// agree with numpy to the last bit on the same values.
#include <Eigen/Core>
#include <cstddef>
#include <vector>

namespace korva_free::stats {

using ConstVectorRef = Eigen::Ref<const Eigen::VectorXd>;

// The present (non-NaN) values of x, in their order.
std::vector<double> present_values(const ConstVectorRef& x);

// Arithmetic mean of the present values; NaN when there is none.
double nanmean(const ConstVectorRef& x);
// Variance of the present values with divisor n - ddof (ddof 0: population), and its square root, the
// standard deviation; NaN when n - ddof is not positive.
double nanvar(const ConstVectorRef& x, int ddof = 0);
double nanstd(const ConstVectorRef& x, int ddof = 0);
// Smallest / largest present value; ValueError when there is none (numpy's zero-size reduction).
double nanmin(const ConstVectorRef& x);
double nanmax(const ConstVectorRef& x);
// The most frequent present value, the smallest among equally frequent ones (scipy.stats.mode);
// NaN when there is none.
double mode(const ConstVectorRef& x);

}  // namespace korva_free::stats
