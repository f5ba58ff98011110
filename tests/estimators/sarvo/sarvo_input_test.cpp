// Sarvo refuses what it cannot fit before any work: NaN or infinity in the data, l1_ratio = 0 (no
// penalty grid can be generated), and integer parameters beyond the range of their fields.
#include <gtest/gtest.h>

#include "korva_free/errors.hpp"
#include "korva_free/sarvo.hpp"
#include "korva_free/value.hpp"
#include "support/bad_input.hpp"

namespace {

using korva_free::Sarvo;
using korva_free::ValueDict;
using korva_free::ValueError;

// The bad value goes into X first and then into y, in one interior cell each, and the message must
// name the right input. Both modes are run because each must refuse the data.
TEST(SarvoInput, NonFiniteDataIsRefusedInBothModes) {
    for (const bool relax : {true, false}) {
        for (const auto& [bad, text] : korva_test::non_finite_values) {
            auto pr = korva_test::linear_problem(30, 3);
            pr.X(5, 1) = bad;
            Sarvo model({.relax = relax});
            korva_test::expect_error<ValueError>([&] { model.fit(pr.X, pr.y); }, "Input X contains NaN or infinity.");
            EXPECT_FALSE(model.coef_.has_value());
            // The problem is rebuilt because X still holds the bad cell, and the error could then
            // be about X instead of y.
            pr = korva_test::linear_problem(30, 3);
            pr.y(7) = bad;
            korva_test::expect_error<ValueError>([&] { model.fit(pr.X, pr.y); }, "Input y contains NaN or infinity.");
            // A completed fit records n_samples in either mode, so an empty value after both
            // refusals shows that the check runs before anything is stored.
            EXPECT_FALSE(model.n_samples.has_value()) << "no work was done";
        }
    }
}

// The message has to speak of l1_ratio and Sarvo, the names the caller knows, and be the same in
// both modes.
TEST(SarvoInput, L1RatioZeroNamesSarvosOwnParameters) {
    const auto pr = korva_test::linear_problem(30, 3);
    for (const bool relax : {true, false}) {
        Sarvo model({.l1_ratio = 0.0, .relax = relax});
        korva_test::expect_error<ValueError>(
            [&] { model.fit(pr.X, pr.y); },
            "Automatic alpha grid generation is not supported for l1_ratio=0, and Sarvo generates its penalty grid "
            "from the data. Please set l1_ratio above 0.");
    }
}

TEST(SarvoInput, IntegerParametersAreRangeChecked) {
    for (const char* name : {"n_alphas", "cv_n_folds", "verbose"}) {
        // One value lies above the 32-bit int range and one below it, so a check of a single bound
        // would fail here. Without the check a narrowing conversion would store some other number.
        for (const long long v : {1000000000000LL, -3000000000LL}) {
            Sarvo model;
            ValueDict params;
            params[name] = v;
            korva_test::expect_error<ValueError>([&] { model.set_params(params); },
                                                 std::string("The '") + name + "' parameter is out of the int range: " +
                                                     std::to_string(v) + ".",
                                                 name);
        }
    }
    Sarvo model;
    ValueDict edge;
    // 2147483647 is the largest 32-bit int: the upper bound is inclusive, and the value must
    // arrive unchanged.
    edge["n_alphas"] = 2147483647LL;
    model.set_params(edge);
    EXPECT_EQ(model.n_alphas, 2147483647);
}

}  // namespace
