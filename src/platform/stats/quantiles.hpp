#pragma once
// Missing-aware order statistics with numpy's arithmetic: the median, percentiles by linear
// interpolation between order statistics (numpy's default method) and quantiles by the inverted
// empirical distribution function. Not-a-number values are dropped first; with none left the result
// is NaN.
#include "platform/stats/descriptive.hpp"

namespace korva_free::stats {

// np.nanmedian: the middle value, or the mean of the two middle values for an even count.
double nanmedian(const ConstVectorRef& x);
// np.nanpercentile(x, q) with q in [0, 100] (ValueError otherwise), linear method.
double nanpercentile(const ConstVectorRef& x, double q);
// np.nanquantile(x, q, method='inverted_cdf') with q in [0, 1] (ValueError otherwise).
double nanquantile_inverted_cdf(const ConstVectorRef& x, double q);

// The same on values already sorted ascending, without NaN (none of them checked).
double sorted_median(const std::vector<double>& sorted);
double sorted_percentile(const std::vector<double>& sorted, double q);

}  // namespace korva_free::stats
