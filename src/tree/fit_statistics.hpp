#pragma once
// The goodness-of-fit figures a terminal node reports: R² (or "-" when its targets do not vary) and
// the p-value of the F test of its slopes against the mean-only model.
#include <algorithm>
#include <string>

#include "korva_free/node.hpp"
#include "platform/distributions/distributions.hpp"

namespace korva_free::tree {

// max(SSR / SST, 0) when SST exceeds `min_SST`, else "-".
inline NodeR2 node_R2(double SSR, double SST, double min_SST) {
    if (SST > min_SST) return std::max(SSR / SST, 0.0);
    return std::string("-");
}

// P(F > (SSR / p) / (SSE / dfd)) for p slopes and dfd residual degrees of freedom.
inline double f_test_pvalue(double SSR, double SSE, int p, double dfd) {
    const double F = (SSR / p) / (SSE / dfd);
    return 1.0 - distributions::f_cdf(F, p, dfd);
}

}  // namespace korva_free::tree
