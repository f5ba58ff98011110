// AdaptiveNetCV refuses what it cannot fit before any work: NaN or infinity in the data, l1_ratio = 0,
// a non-finite exponent, and integer parameters beyond the range of their fields.
#include <gtest/gtest.h>

#include "korva_free/adaptive_net_cv.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/value.hpp"
#include "support/bad_input.hpp"

namespace {

using korva_free::AdaptiveNetCV;
using korva_free::Number;
using korva_free::ValueDict;
using korva_free::ValueError;

TEST(AdaptiveNetCVInput, NonFiniteDataIsRefused) {
    for (const auto& [bad, text] : korva_test::non_finite_values) {
        // Each turn places a single bad value in otherwise valid data, so the expected message can
        // only come from that value.
        auto pr = korva_test::linear_problem(30, 3);
        pr.X(2, 0) = bad;
        AdaptiveNetCV model;
        korva_test::expect_error<ValueError>([&] { model.fit(pr.X, pr.y); }, "Input X contains NaN or infinity.");
        // The problem is built afresh so that X is clean of the bad value again; otherwise the
        // message about X could appear in place of the one about y.
        pr = korva_test::linear_problem(30, 3);
        pr.y(0) = bad;
        korva_test::expect_error<ValueError>([&] { model.fit(pr.X, pr.y); }, "Input y contains NaN or infinity.");
        // Both refused calls used this model, so an unset feature count shows that neither of them
        // got as far as storing it.
        EXPECT_FALSE(model.n_features_in_.has_value()) << "no work was done";
    }
}

TEST(AdaptiveNetCVInput, L1RatioZeroAndNonFiniteGamma) {
    const auto pr = korva_test::linear_problem(30, 3);
    // The data here is valid, which leaves the parameter as the only reason for the refusal.
    AdaptiveNetCV ridge({.l1_ratio = 0.0});
    korva_test::expect_error<ValueError>(
        [&] { ridge.fit(pr.X, pr.y); },
        "Automatic alpha grid generation is not supported for l1_ratio=0, and AdaptiveNetCV generates its grid of "
        "`alphas` penalties from the data. Please set l1_ratio above 0.");
    for (const auto& [gamma, text] : korva_test::non_finite_values) {
        AdaptiveNetCV model({.gamma = Number(gamma)});
        korva_test::expect_error<ValueError>([&] { model.fit(pr.X, pr.y); },
                                             std::string("gamma must be a finite number, got ") + text);
    }
}

TEST(AdaptiveNetCVInput, IntegerParametersAreRangeChecked) {
    for (const char* name : {"alphas", "cv_n_folds", "max_iter"}) {
        AdaptiveNetCV model;
        ValueDict params;
        // 1000000000000 fits a 64-bit integer but exceeds 2147483647, the largest 32-bit int. It
        // must be refused when it is set, because narrowing it would store a different number.
        params[name] = 1000000000000LL;
        korva_test::expect_error<ValueError>(
            [&] { model.set_params(params); },
            std::string("The '") + name + "' parameter is out of the int range: 1000000000000.", name);
    }
}

}  // namespace
