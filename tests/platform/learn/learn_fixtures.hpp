#pragma once
// Loading of the linear-learning fixtures written by tools/reference/enet_cases.py.
#include <Eigen/Core>

#include <filesystem>
#include <string>

#include "platform/learn/folds/folds.hpp"
#include "support/fixture_reader.hpp"

namespace korva_test::learn {

inline std::filesystem::path learn_fixture(const std::string& name) {
    return std::filesystem::path(KORVA_FIXTURE_DIR) / "learn" / name;
}

struct DataSet {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
};

// The data set a case names under its `data` key.
inline DataSet data_of(const Fixture& fx) {
    const Fixture data = Fixture::load(learn_fixture("data_" + fx.text("data") + ".txt"));
    return {data.matrix("X"), data.vector("y")};
}

// The folds a case names under its `folds` key: "shuffled k" (seed 123) or "series k".
inline korva_free::learn::Folds folds_of(const Fixture& fx, Eigen::Index n) {
    const auto& tokens = fx.tokens("folds");
    const int k = std::stoi(tokens.at(1));
    return tokens.at(0) == "shuffled" ? korva_free::learn::kfold_shuffled(n, k, 123)
                                      : korva_free::learn::time_series_split(n, k);
}

// Largest absolute difference relative to the largest absolute reference entry.
template <class A, class B>
double relative_to_largest(const A& actual, const B& expected) {
    const double scale = expected.cwiseAbs().maxCoeff();
    return (actual - expected).cwiseAbs().maxCoeff() / (scale > 0.0 ? scale : 1.0);
}

}  // namespace korva_test::learn
