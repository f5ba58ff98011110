#pragma once
// Fitted models for the comparison tests: two small data sets fitted with a fixed depth and no
// cross-validation, and profiles on them.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "korva_free/korva_regressor.hpp"
#include "support/capture_cout.hpp"

namespace korva_test::compare {

// 90 rows: age (whole years), bmi (every ninth value missing) and smoker ("yes" or "no"); charges
// step up with age past 45 and with smoking, and grow with bmi.
struct Data {
    korva_free::Table X;
    korva_free::Series y;
};

inline double uniform01(std::mt19937& gen) { return static_cast<double>(gen() >> 8) / 16777216.0; }

inline Data insurance_data() {
    std::mt19937 gen(7);
    std::vector<double> age, bmi, charges;
    std::vector<korva_free::TextCell> smoker;
    for (int i = 0; i < 90; ++i) {
        const double a = 20.0 + 45.0 * uniform01(gen);
        double b = 18.0 + 16.0 * uniform01(gen);
        const bool smokes = uniform01(gen) > 0.6;
        const double noise = 0.8 * (uniform01(gen) - 0.5);
        const double target = (a > 45.0 ? 5.0 + 0.05 * a : 1.0 + 0.03 * a) + (smokes ? 2.5 : 0.0) + 0.1 * b + noise;
        if (i % 9 == 4) b = std::nan("");
        age.push_back(std::round(a));
        bmi.push_back(std::round(b * 10.0) / 10.0);
        smoker.emplace_back(std::string(smokes ? "yes" : "no"));
        charges.push_back(std::round(target * 100.0) / 100.0);
    }
    return {korva_free::Table({korva_free::Column::real("age", age), korva_free::Column::real("bmi", bmi),
                               korva_free::Column::text("smoker", smoker)}),
            korva_free::Series(charges, "charges")};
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
