#pragma once
// Empirical distribution of a sample, as statsmodels 0.13's ECDF evaluated from the left (share of
// the sample strictly below v) and from the right (share at or below v), and scipy 1.10's
// percentileofscore(a, score, kind='mean'). The ECDF's levels are statsmodels' own,
// numpy.linspace(1/n, 1, n), which differ from k/n in the last bit for some k (0.30000000000000004).
#include <vector>

#include "platform/stats/descriptive.hpp"

namespace korva_free::stats {

class EmpiricalCdf {
public:
    // A sorted copy of the sample. NaN values count in n but are never below or at any v.
    // ValueError for an empty sample.
    explicit EmpiricalCdf(const ConstVectorRef& sample);

    // ECDF(sample, side='left')(v): the level of the number of values below v. NaN for a NaN v, and 0
    // at v = -inf (where statsmodels' index wraps around to 1).
    double left(double v) const;
    // ECDF(sample, side='right')(v): the level of the number of values at or below v. NaN for a NaN v.
    double right(double v) const;

private:
    std::vector<double> present_;  // the values that are not NaN, ascending
    std::vector<double> levels_;   // 0, then linspace(1/n, 1, n) with n counting NaN values too
};

// percentileofscore(a, score, kind='mean'): (#{a < score} + #{a <= score})·(50/n), in [0, 100]. NaN
// when a holds a NaN (nan_policy 'propagate'), when score is NaN or when a is empty.
double percentileofscore(const ConstVectorRef& a, double score);

}  // namespace korva_free::stats
