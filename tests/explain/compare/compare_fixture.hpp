#pragma once
// Fitted models for the comparison tests: two small data sets fitted with a fixed depth and no
// cross-validation, and profiles on them.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "korva_free/korva_regressor.hpp"
#include "support/capture_cout.hpp"
#include "support/insurance_rows.hpp"

namespace korva_test::compare {

using Data = InsuranceRows;  // a predictor table and its target

inline double uniform01(std::mt19937& gen) { return static_cast<double>(gen() >> 8) / 16777216.0; }

// 90 rows of the insurance-like table whose charges step up past the age of 45.
inline Data insurance_data() {
    return insurance_rows({.rows = 90, .seed = 7, .bend = 45.0, .base_above = 5.0, .slope_below = 0.03});
}

// 120 rows of five numeric predictors without missing values; the target bends at x1 = 0.
inline Data numeric_data() {
    std::mt19937 gen(11);
    std::vector<std::vector<double>> cols(5);
    std::vector<double> y;
    for (int i = 0; i < 120; ++i) {
        std::vector<double> x(5);
        for (int j = 0; j < 5; ++j)
            x[static_cast<std::size_t>(j)] = std::round((4.0 * uniform01(gen) - 2.0) * 100.0) / 100.0;
        for (int j = 0; j < 5; ++j) cols[static_cast<std::size_t>(j)].push_back(x[static_cast<std::size_t>(j)]);
        const double t = (x[1] > 0.0 ? 3.0 + 2.0 * x[0] : -1.0 + 0.5 * x[0]) + 1.5 * x[2] - 0.8 * x[3] + 0.2 * x[4] +
                         0.3 * (uniform01(gen) - 0.5);
        y.push_back(std::round(t * 100.0) / 100.0);
    }
    std::vector<korva_free::Column> columns;
    for (int j = 0; j < 5; ++j)
        columns.push_back(korva_free::Column::real("f" + std::to_string(j + 1), cols[static_cast<std::size_t>(j)]));
    return {korva_free::Table(columns), korva_free::Series(y, "target")};
}

inline korva_free::KORVARegressor fitted(const Data& d, int depth,
                                         const std::optional<std::vector<int>>& catvar = std::nullopt) {
    korva_free::KORVARegressor model({.max_depth = depth, .CV = "none", .verboseCV = 0});
    korva_test::CaptureCout quiet;
    model.fit(d.X, d.y, {.catvar = catvar});
    return model;
}

inline bool any_visited(const korva_free::Node& node) {
    return node.visited || (node.left && any_visited(*node.left)) || (node.right && any_visited(*node.right));
}

}  // namespace korva_test::compare
