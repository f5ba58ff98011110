// The predictor names a fitted model keeps: names that are not valid UTF-8 reach the interactive
// figures of a notebook as U+FFFD instead of failing the report, and names the caller has shortened
// or lengthened after the fit are refused by every report that reads them by position.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "korva_free/errors.hpp"
#include "korva_free/korva_regressor.hpp"
#include "support/capture_cout.hpp"
#include "support/chart_harness.hpp"
#include "support/lcg.hpp"

using namespace korva_free;

namespace {

// x0 (or the given first name), x1, x2 and a categorical "k"; the target bends at x0 = 5.
KORVARegressor fitted_model(const std::string& first_name = "x0") {
    korva_test::Lcg rng(3);
    const int n = 90;
    std::vector<double> x0(n), x1(n), x2(n), y(n);
    std::vector<std::string> k(n);
    for (int i = 0; i < n; ++i) {
        x0[i] = 10.0 * rng.uniform();
        x1[i] = rng.uniform();
        x2[i] = rng.uniform();
        k[i] = i % 3 == 0 ? "u" : i % 3 == 1 ? "v" : "w";
        // For x0 = 4, x1 = 0.5 and k = "v" the target is 8 + 1.5 + 1 = 10.5 before noise; at x0 =
        // 6 it is -6 + 1.5 + 1 = -3.5.
        y[i] = (x0[i] <= 5.0 ? 2.0 * x0[i] : -x0[i]) + 3.0 * x1[i] + (k[i] == "v" ? 1.0 : 0.0) + 0.1 * rng.uniform();
    }
    KORVARegressor model({.max_depth = 1, .CV = "none", .verboseCV = 0});
    // "k" stands third, between x1 and x2, so its index is 2 in catvar and the profiles below must
    // keep the order x0, x1, k, x2.
    const Table X({Column::real(first_name, x0), Column::real("x1", x1), Column::text("k", k), Column::real("x2", x2)});
    model.fit(X, Series(Column::real("y", y)), {.catvar = std::vector<int>{2}});
    return model;
}

// The two profiles lie on opposite sides of the bend at x0 = 5 and differ in category too, which
// gives compare something to explain.
const ValueList kProfile{2.5, 0.5, std::string("u"), 0.5}, kOther{7.5, 0.2, std::string("v"), 0.9};

// The same values as kProfile in the form explain takes; text cells can hold numbers and strings
// together, as a mixed row needs.
Series profile_series() { return Series(Column::text("", std::vector<TextCell>{2.5, 0.5, std::string("u"), 0.5})); }

TEST(PredictorNames, InvalidUtf8ReachesTheNotebooksFiguresAsReplacementCharacters) {
    // Starts before the fit, so the text searched at the end covers the fit as well as both
    // reports.
    korva_test::CaptureCout quiet;
    KORVARegressor model = fitted_model("size\xff\xfe");
    korva_test::ChartHarness h(/*notebook=*/true);
    model.explain(profile_series());
    model.compare(kProfile, kOther);
    ASSERT_GE(h.front.figures.size(), 2u);
    // Finding no raw byte would also be true of figures that leave the name out, so at least one
    // figure must show it with its replacements. The bytes ff and fe cannot occur in UTF-8, and
    // each becomes one U+FFFD, written EF BF BD.
    bool named = false;
    for (const std::string& figure : h.front.figures) {
        EXPECT_EQ(figure.find("\xff"), std::string::npos);
        named = named || figure.find("size\xEF\xBF\xBD\xEF\xBF\xBD") != std::string::npos;
    }
    EXPECT_TRUE(named);
    // The printed text keeps the name's own bytes.
    EXPECT_NE(quiet.text().find("size\xff\xfe"), std::string::npos);
}

TEST(PredictorNames, NamesChangedInCountAfterTheFitAreRefusedByEveryReport) {
    korva_test::CaptureCout quiet;
    const korva_test::ChartHarness h;
    struct Change {
        const char* what;
        std::function<void(std::vector<std::string>&)> apply;
        std::string message;
    };
    const Change changes[] = {
        {"two names dropped", [](std::vector<std::string>& names) { names.resize(2); },
         "colnamesX holds 2 names, but the model was fitted on 4 predictors; restore the names or fit again"},
        {"every name dropped", [](std::vector<std::string>& names) { names.clear(); },
         "colnamesX holds 0 names, but the model was fitted on 4 predictors; restore the names or fit again"},
        {"a name added", [](std::vector<std::string>& names) { names.push_back("extra"); },
         "colnamesX holds 5 names, but the model was fitted on 4 predictors; restore the names or fit again"},
    };
    for (const Change& change : changes) {
        // A new fit for each change, since the names are altered in place and would otherwise
        // carry over into the next case.
        KORVARegressor model = fitted_model();
        change.apply(*model.colnamesX);
        // The lambdas hold the model by reference, so they are valid only within this turn of the
        // loop.
        const std::pair<const char*, std::function<void()>> calls[] = {
            {"print_model", [&] { model.print_model(); }},
            {"show_leaf_coefficients", [&] { model.show_leaf_coefficients(); }},
            {"plot_tree", [&] { model.plot_tree(); }},
            {"explain", [&] { model.explain(profile_series()); }},
            {"compare", [&] { model.compare(kProfile, kOther); }},
            {"importance", [&] { model.importance(); }},
            {"importance model_class", [&] { model.importance({.kind = "model_class"}); }},
            {"varImpMarg", [&] { model.varImpMarg(); }},
        };
        for (const auto& [name, call] : calls) {
            // Caught by hand instead of with EXPECT_THROW so that the message can be compared in
            // full. An exception of another type leaves the loop and fails the test, with the
            // remaining reports untried.
            try {
                call();
                ADD_FAILURE() << change.what << ", " << name << ": no error";
            } catch (const AttributeError& e) {
                EXPECT_EQ(e.what(), change.message) << change.what << ", " << name;
            }
        }
        // Prediction reads no name.
        EXPECT_NO_THROW(model.predict(Eigen::MatrixXd::Zero(1, 4)));
    }
}

}  // namespace
