/*
 * Turns the class-weight entries of a fixture into the learners' option type and derives test
 * names from fixture paths.
 */
#pragma once
// Reading the logistic fixtures written by tools/reference/logistic_cases.py.
#include <optional>
#include <string>

#include "platform/learn/logistic/logistic_labels.hpp"
#include "support/fixture_reader.hpp"

namespace logistic_test {

inline std::optional<korva_free::learn::ClassWeight> class_weight_of(const korva_test::Fixture& fx) {
    const std::string kind = fx.text("class_weight");
    if (kind == "none") return std::nullopt;
    if (kind == "balanced") return korva_free::learn::ClassWeight(std::string("balanced"));
    // Any other kind is read as an explicit map, whose labels and weights are paired by position.
    // A repeated label would keep its last weight.
    const Eigen::VectorXd labels = fx.vector("class_weight_labels"), values = fx.vector("class_weight_values");
    std::map<double, double> map;
    for (Eigen::Index i = 0; i < labels.size(); ++i) map[labels(i)] = values(i);
    return korva_free::learn::ClassWeight(map);
}

// Drops the directory and the extension, so dir/cv_a.txt becomes cv_a.
inline std::string case_name(const std::filesystem::path& path) { return path.stem().string(); }

}  // namespace logistic_test
