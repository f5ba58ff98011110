#pragma once
// Missing-aware order statistics with numpy's arithmetic: the median, percentiles by linear
// interpolation between order statistics (numpy's default method) and quantiles by the inverted
// empirical distribution function. Not-a-number values are dropped first; with none left the result
// is NaN.
#include <cstddef>
#include <vector>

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

// Puts the k-th smallest value of [first, last), none of them NaN, at `kth`, no greater value before it
// and no smaller one after, as std::nth_element does, without branching on the values.
void select(double* first, double* kth, double* last);

// A sample without NaN (not checked) whose order statistics are found by selection as they are read:
// each read puts only the positions it needs where a full sort would leave them (std::nth_element
// within the stretch between positions already in place), so a median or a few percentiles cost a
// few linear passes instead of a sort, with the same numbers as on the sorted values. Equal values
// are the same bits except -0.0 and 0.0, whose places a selection may swap: a sample holding both is
// sorted whole (std::sort, as these statistics always were), so that a zero result keeps its sign.
class OrderStatistics {
public:
    explicit OrderStatistics(std::vector<double> values);

    std::size_t size() const { return values_.size(); }
    // The k-th smallest value, k < size().
    double order_statistic(std::size_t k);
    // As sorted_median and np.percentile(linear) on the sorted values; NaN for an empty sample. `q` in
    // [0, 100] is not checked.
    double median();
    double percentile(double q);

private:
    std::vector<double> values_;
    bool sorted_ = false;              // every position holds its sorted value
    std::vector<std::size_t> placed_;  // otherwise: ascending positions already holding it
};

}  // namespace korva_free::stats
