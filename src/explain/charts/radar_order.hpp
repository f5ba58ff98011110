#pragma once
// The order of the axes around a radar chart: each profile's outline should move as little as
// possible from one axis to the next. Below 10 features every ordering is tried (lexicographic order,
// the first strict minimum of the score wins); from 10 on a greedy nearest-neighbour tour is taken.
#include <string>
#include <utility>
#include <vector>

namespace korva_free::explain {

// `calculate_score`: (the larger of the two profiles' mean step, the larger of their largest step),
// the steps being the absolute differences between neighbours around the circle, closing step last.
// Means are summed in numpy's order. A missing value makes the score missing.
std::pair<double, double> calculate_score(const std::vector<double>& v1, const std::vector<double>& v2);

// The best ordering of positions 0 … n−1 by exhaustive search (n < 10 expected).
std::vector<std::size_t> exhaustive_circular_order(const std::vector<double>& v1, const std::vector<double>& v2);

// The greedy tour's positions: start at the largest mean of the two profiles (first on ties, missing
// values never chosen), then repeatedly the remaining position with the smallest larger-of-the-two
// step (first on ties); positions no step reaches (missing values) are appended in order.
std::vector<std::size_t> greedy_circular_order(const std::vector<double>& v1, const std::vector<double>& v2);

struct CircularSort {
    std::vector<double> values1, values2;
    std::vector<std::string> features;
};

// `greedy_circular_sort`: the three inputs taken at the greedy tour's positions.
CircularSort greedy_circular_sort(std::size_t n, const std::vector<double>& values1_scaled,
                                  const std::vector<double>& values2_scaled, const std::vector<std::string>& features);

// The three inputs taken at `order`.
CircularSort take(const std::vector<std::size_t>& order, const std::vector<double>& values1,
                  const std::vector<double>& values2, const std::vector<std::string>& features);

}  // namespace korva_free::explain
