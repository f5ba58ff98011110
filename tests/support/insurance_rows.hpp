#pragma once
// A small insurance-like table for report tests: age (whole years), bmi (every ninth value missing)
// and smoker ("yes" or "no"), with charges that step up with age past a bend and with smoking and
// grow with bmi. The shape's numbers set where the step lies and how steep each side is.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "korva_free/table.hpp"

namespace korva_test {

struct InsuranceShape {
    int rows = 80;
    unsigned seed = 2024;
    double bend = 42.0;         // the age past which charges step up
    double base_above = 4.0;    // charges past the bend: base_above + 0.05 · age
    double slope_below = 0.02;  // before it: 1 + slope_below · age
};

struct InsuranceRows {
    korva_free::Table X;
    korva_free::Series y;  // "charges"
};

inline InsuranceRows insurance_rows(const InsuranceShape& shape = {}) {
    std::mt19937 gen(shape.seed);
    const auto uniform = [&gen] { return static_cast<double>(gen() >> 8) / 16777216.0; };  // [0, 1)
    std::vector<double> age, bmi, charges;
    std::vector<korva_free::TextCell> smoker;
    for (int i = 0; i < shape.rows; ++i) {
        const double a = 20.0 + 45.0 * uniform();
        double b = 18.0 + 16.0 * uniform();
        const bool smokes = uniform() > 0.6;
        const double noise = 0.8 * (uniform() - 0.5);
        const double target = (a > shape.bend ? shape.base_above + 0.05 * a : 1.0 + shape.slope_below * a) +
                              (smokes ? 2.5 : 0.0) + 0.1 * b + noise;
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

}  // namespace korva_test
