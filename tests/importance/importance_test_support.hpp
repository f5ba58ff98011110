#pragma once
// What the importance tests share: fixture loading, NaN-aware comparisons and prediction functions
// that count their calls.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "korva_free/feature_importance.hpp"
#include "korva_free/table.hpp"
#include "support/fixture_reader.hpp"

namespace korva_test {

inline Fixture importance_fixture(const std::string& name) {
    return Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/importance/" + name);
}

// Close entry by entry within `tol` (relative to the larger magnitude above 1), NaN matching NaN.
inline void expect_close(const Eigen::MatrixXd& expected, const Eigen::MatrixXd& actual, double tol,
                         const std::string& what) {
    ASSERT_EQ(expected.rows(), actual.rows()) << what;
    ASSERT_EQ(expected.cols(), actual.cols()) << what;
    for (Eigen::Index c = 0; c < expected.cols(); ++c)
        for (Eigen::Index r = 0; r < expected.rows(); ++r) {
            const double e = expected(r, c), a = actual(r, c);
            if (std::isnan(e)) {
                EXPECT_TRUE(std::isnan(a)) << what << " (" << r << ", " << c << ")";
                continue;
            }
            EXPECT_NEAR(e, a, tol * std::max(1.0, std::abs(e))) << what << " (" << r << ", " << c << ")";
        }
}

// The row labels of a table as texts.
inline std::vector<std::string> row_names(const korva_free::Table& t) {
    std::vector<std::string> out;
    for (const auto& label : t.index()) out.push_back(korva_free::to_string(label));
    return out;
}

// A prediction function and the number of times the engine called it.
class CountedPredictor {
public:
    explicit CountedPredictor(std::function<Eigen::VectorXd(const Eigen::MatrixXd&)> body) : body_(std::move(body)) {}
    korva_free::PredictFunction fn() {
        return [this](const Eigen::MatrixXd& X) {
            ++calls;
            return body_(X);
        };
    }
    int calls = 0;

private:
    std::function<Eigen::VectorXd(const Eigen::MatrixXd&)> body_;
};

}  // namespace korva_test
