#pragma once
// The value of a linear model on one row: the intercept plus the inner product of the used columns
// with their slopes. A scaled model reads each used column as the scaler's transform gives it,
// (x - centre) / spread; scaling only the used columns gives the same bits as scaling the whole row.
#include <Eigen/Core>
#include <cstddef>
#include <vector>

#include "korva_free/scaler.hpp"

namespace korva_free::prediction {

// `value_at(c)`: the row's value in column c; `slope_at(k, c)`: the slope of the k-th used column c.
template <class ValueAt, class SlopeAt>
double linear_value(double intercept, const std::vector<int>& columns, const ValueAt& value_at, const SlopeAt& slope_at,
                    const Scaler* scaler) {
    double dot = 0.0;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const Eigen::Index c = columns[k];
        double x = value_at(c);
        if (scaler != nullptr) x = (x - scaler->center[c]) / scaler->scale[c];
        dot += x * slope_at(k, c);
    }
    return intercept + dot;
}

}  // namespace korva_free::prediction
