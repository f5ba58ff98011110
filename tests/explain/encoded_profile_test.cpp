// The explanation reports encode a profile once and predict it from that encoding. On the models the
// report tests fit (a tree over a categorical column with missing values, a numeric tree, a depth-0
// model), every training row and a few edited profiles reach the same leaf and the same prediction,
// to the bit, as the raw profile does through the public one-row prediction.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "compare/compare_fixture.hpp"
#include "explain/profile.hpp"
#include "korva_free/korva_regressor.hpp"
#include "model/encoding.hpp"
#include "model/imputation.hpp"
#include "prediction/make_prediction.hpp"
#include "prediction/predict.hpp"

namespace {

using namespace korva_free;

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The training rows as the reports hold a profile, then the first row with each value missing in
// turn and, on a categorical column, a category the model never saw.
std::vector<ValueList> profiles_of(const Table& X, const std::optional<std::vector<int>>& catvar) {
    std::vector<ValueList> profiles;
    for (std::size_t i = 0; i < X.n_rows(); ++i) profiles.push_back(explain::row_values(X, i));
    for (std::size_t j = 0; j < X.n_cols(); ++j) {
        ValueList edited = profiles.front();
        edited[j] = Value(std::nan(""));
        profiles.push_back(edited);
        if (model::is_categorical(static_cast<int>(j), catvar)) {
            edited[j] = Value("never seen");
            profiles.push_back(edited);
        }
    }
    return profiles;
}

TEST(EncodedProfile, PredictsAndFindsTheLeafAsTheRawProfileDoes) {
    namespace kc = korva_test::compare;
    struct Case {
        const char* name;
        kc::Data data;
        int depth;
        std::optional<std::vector<int>> catvar;
    };
    const Case cases[] = {
        {"categorical tree", kc::insurance_data(), 2, std::vector<int>{2}},
        {"numeric tree", kc::numeric_data(), 2, std::nullopt},
        {"depth-0 model", kc::insurance_data(), 0, std::vector<int>{2}},
    };
    for (const Case& c : cases) {
        const KORVARegressor model = kc::fitted(c.data, c.depth, c.catvar);
        const KORVASettings& settings = model;
        const KORVAState& state = model;
        int compared = 0;
        for (const ValueList& profile : profiles_of(c.data.X, c.catvar)) {
            const Series raw = explain::profile_series(profile);
            // How the explanation and comparison entries encode a profile.
            const Eigen::VectorXd encoded = model::encode_query(raw, state.catvar, state.fitted_encoder);
            for (const bool truncation : {true, false}) {
                std::ostringstream unread;  // OOD_info off: nothing is written
                const double expected =
                    prediction::predict_row(settings, state, raw, unread, {.truncation = truncation});
                const double got = prediction::predict_encoded(settings, state, encoded, {.truncation = truncation});
                EXPECT_TRUE(same_bits(expected, got)) << c.name << " " << compared << ": " << got << " for " << expected;
            }
            if (c.depth > 0) {
                EXPECT_EQ(&prediction::find_leaf_node(state, raw), &prediction::leaf_of_encoded(state, encoded))
                    << c.name << " " << compared;
            }
            ++compared;
        }
        EXPECT_GT(compared, static_cast<int>(c.data.X.n_rows())) << c.name;
    }
}

}  // namespace
