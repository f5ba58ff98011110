// What a model may be used for between fits: a fit that fails leaves the model unfitted, settings
// assigned after a fit configure the next fit only, a model moved from starts afresh, and an integer
// EN_tol is no tolerance.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/errors.hpp"
#include "korva_free/korva_regressor.hpp"
#include "platform/clock/clock.hpp"
#include "support/capture_cout.hpp"
#include "support/insurance_rows.hpp"
#include "support/piecewise_data.hpp"

using namespace korva_free;

namespace {

// The message is compared whole, so a change of wording or spacing in the library must be made
// here too.
const std::string kNotFitted =
    "This KORVARegressor instance is not fitted yet. Call 'fit' with appropriate arguments before using this "
    "estimator.";

struct Data {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
};

// The row count and seed are fixed, so repeated calls with the same p give the same data. The
// target is the column right after the p predictors.
Data piecewise(Eigen::Index p = 3) {
    const Eigen::MatrixXd ds = korva_test::regression_dataset(200, p, korva_test::Target::piecewise, 7);
    return {ds.leftCols(p), ds.col(p)};
}

// Runs `call` with the console captured and the clock fixed; returns what it printed.
std::string quietly(const std::function<void()>& call) {
    // An exception from the call passes through to the caller and the captured text is lost with
    // it; tests that expect an error put their try block around this function.
    const clock::TestClock fixed("2024-03-05", 50.0);
    korva_test::CaptureCout capture;
    call();
    return capture.text();
}

// Passes only for an AttributeError with the exact text above. The failures here are non-fatal, so
// one operation that misbehaves doesn't keep the remaining ones from being tried.
void expect_not_fitted(const std::function<void()>& call, const std::string& what) {
    try {
        quietly(call);
        ADD_FAILURE() << what << ": no error";
    } catch (const AttributeError& e) {
        EXPECT_EQ(std::string(e.what()), kNotFitted) << what;
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": " << e.what();
    }
}

// Every operation that needs a fitted model, on 3-column rows and on rows of `p` columns.
void expect_every_operation_refused(KORVARegressor& model, Eigen::Index p, const std::string& what) {
    // The 3-column rows fit the tree of the earlier successful fit, while the rows of p columns
    // fit the width recorded by the failed one. Both must meet the not-fitted error and not a
    // complaint about their width. With p = 3 the two widths coincide.
    const Data d3 = piecewise(3);
    const Eigen::MatrixXd wide = Eigen::MatrixXd::Zero(4, p);
    const Eigen::VectorXd row = d3.X.row(0).transpose(), other = d3.X.row(1).transpose();
    // The lambdas hold references to the locals above, so they may be called only within this
    // function.
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"predict on the earlier width", [&] { model.predict(d3.X); }},
        {"predict on the new width", [&] { model.predict(wide); }},
        {"predict a table", [&] { model.predict(Table::from_matrix(d3.X)); }},
        {"predict a row", [&] { model.predict(row); }},
        {"predict a value", [&] { model.predict(0.5); }},
        {"print_model", [&] { model.print_model(); }},
        {"show_leaf_coefficients", [&] { model.show_leaf_coefficients(); }},
        {"plot_tree", [&] { model.plot_tree({.filename = "never"}); }},
        {"explain", [&] { model.explain(row, {.mode = "summary"}); }},
        {"compare", [&] { model.compare(row, other, {.mode = "summary"}); }},
        {"importance", [&] { model.importance({.plot = false, .ALE_plot = "none"}); }},
        {"varImpMarg", [&] { model.varImpMarg({.plot = false}); }},
        {"the effects adapter", [&] { model.ale_wrapper.predict(Table::from_matrix(d3.X)); }},
    };
    for (const auto& [name, call] : operations) expect_not_fitted(call, what + std::string(", ") + name);
}

// Each case goes through the same cycle: a good fit, a refit that throws, every operation refused,
// then a good fit again. The last step shows that the failure leaves nothing behind that changes
// later results.
TEST(FittedModelUse, AFailedRefitLeavesTheModelUnfittedUntilAFitSucceeds) {
    const Data d3 = piecewise(3);
    Eigen::MatrixXd X5(200, 5);
    // Three predictors, then the last column of the five-column data, then a column of ones. The
    // constant column lands at index 4, the one the expected message names.
    X5 << d3.X, piecewise(5).X.col(4), Eigen::VectorXd::Constant(200, 1.0);
    Eigen::VectorXd infinite_y = d3.y;
    infinite_y[7] = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::function<void(KORVARegressor&)> refit;
        std::string message;
        int p_root;  // what the failed fit leaves on the model
    };
    const Case cases[] = {
        {"a constant column among five", [&](KORVARegressor& m) { m.fit(X5, d3.y); },
         "Constant columns detected at index(es) [4]. Please remove any constant column, as won't be predictive.", 5},
        {"an infinite target", [&](KORVARegressor& m) { m.fit(d3.X, infinite_y); },
         "The target 'y' holds an infinite value; only numbers and missing values (NaN) are accepted.", 3},
        {"a scaling nobody knows",
         [&](KORVARegressor& m) {
             // The bad value is assigned to the model itself and stays there after the failed fit,
             // so it has to be replaced before the next one.
             m.scaling = "minmax";
             m.fit(d3.X, d3.y);
         },
         "scaling must be one of {'RobS', 'StdS', 'MinMaxS', 'none'}", 3},
    };
    for (const Case& c : cases) {
        KORVARegressor model({.max_depth = 1, .CV = "none", .verboseCV = 0});
        quietly([&] { model.fit(d3.X, d3.y); });
        // Kept for the exact comparison at the end of the loop, which relies on equal data and
        // settings giving identical predictions.
        const Eigen::VectorXd before = model.predict(d3.X);
        try {
            quietly([&] { c.refit(model); });
            ADD_FAILURE() << c.what << ": the refit succeeded";
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
        // In the five-column case the model now records five columns beside a tree grown on three,
        // so neither the width nor the presence of a tree can tell whether the model is usable.
        EXPECT_EQ(model.p_root, c.p_root) << c.what;
        EXPECT_NE(model.root, nullptr) << c.what;  // the earlier tree stays for inspection
        expect_every_operation_refused(model, c.p_root, c.what);

        // Undoes the invalid scaling of the last case. For the other cases this is already the
        // default value.
        model.scaling = "robs";
        quietly([&] { model.fit(d3.X, d3.y); });
        EXPECT_EQ(model.predict(d3.X), before) << c.what;
    }
}

// The text form reads the settings as they are now, while predictions and listings must keep to
// what held at the fit. Each case changes one setting that could alter the results if it were read
// again at prediction time.
TEST(FittedModelUse, SettingsAssignedAfterFitConfigureOnlyTheNextFit) {
    const Data d = piecewise();
    struct Case {
        const char* what;
        std::function<void(KORVARegressor&)> assign;
        const char* shown;  // the text form shows the assignment
    };
    const Case cases[] = {
        {"no scaling", [](KORVARegressor& m) { m.scaling = "none"; }, "scaling='none'"},
        {"depth 0", [](KORVARegressor& m) { m.max_depth = 0; }, "max_depth=0,"},
        {"global truncation", [](KORVARegressor& m) { m.truncGlobal = true; }, "truncGlobal=True"},
        {"leaf-mean blending", [](KORVARegressor& m) { m.psi = 0.0; }, "psi=0.0"},
        {"other leaf models", [](KORVARegressor& m) { m.model_in_leaves = "adaptive"; }, "model_in_leaves='adaptive'"},
    };
    for (const Case& c : cases) {
        KORVARegressor model({.max_depth = 2, .CV = "none", .verboseCV = 0});
        quietly([&] { model.fit(d.X, d.y); });
        // These three results are recorded before the assignment and compared exactly after it.
        const Eigen::VectorXd predictions = model.predict(d.X);
        const std::string printed = quietly([&] { model.print_model(); });
        const std::string listing = quietly([&] { model.show_leaf_coefficients(); });

        c.assign(model);
        EXPECT_NE(model.repr().find(c.shown), std::string::npos) << c.what << ": " << model.repr();
        EXPECT_EQ(model.predict(d.X), predictions) << c.what;
        // The single-row form must agree with entry 3 of the batch result, so both paths are held
        // to the settings of the fit.
        EXPECT_EQ(model.predict(Eigen::VectorXd(d.X.row(3).transpose())), predictions[3]) << c.what;
        EXPECT_EQ(quietly([&] { model.print_model(); }), printed) << c.what;
        EXPECT_EQ(quietly([&] { model.show_leaf_coefficients(); }), listing) << c.what;
    }
    // The next fit takes the assignment.
    KORVARegressor model({.max_depth = 2, .CV = "none", .verboseCV = 0});
    quietly([&] { model.fit(d.X, d.y); });
    model.max_depth = 0;
    quietly([&] { model.fit(d.X, d.y); });
    // Depth 0 allows no split, so the root is the only leaf.
    EXPECT_EQ(model.tree_depth, 0);
    EXPECT_EQ(model.num_leaves, 1);
}

// Unlike the settings in the test above, a changed catvar is not passed over: operations refuse to
// run while it differs from the fitted one.
TEST(FittedModelUse, CatvarChangedAfterFitIsRefusedUntilItIsAssignedBack) {
    const korva_test::InsuranceRows rows = korva_test::insurance_rows({.rows = 120});
    KORVARegressor model({.max_depth = 1, .CV = "none", .verboseCV = 0});
    quietly([&] { model.fit(rows.X, rows.y, {.catvar = std::vector<int>{2}}); });
    const Eigen::VectorXd predictions = model.predict(rows.X);

    // fit stored its catvar option on the model; clearing that attribute gives the None in the
    // message.
    model.catvar.reset();
    try {
        model.predict(rows.X);
        ADD_FAILURE() << "no error";
    } catch (const AttributeError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "catvar was changed after fit: the model was fitted with catvar=[2] and now holds None; assign it "
                  "back or fit again");
    }
    EXPECT_THROW(quietly([&] { model.print_model(); }), AttributeError);
    // Equal contents are enough to make the model usable again, without another fit.
    model.catvar = std::vector<int>{2};
    EXPECT_EQ(model.predict(rows.X), predictions);
}

// Here the source of a move is read and used on purpose: it must equal a newly built model in
// settings and state and be able to fit again.
TEST(FittedModelUse, AModelMovedFromIsAFreshModelWithTheDefaults) {
    const Data d = piecewise();
    KORVARegressor fresh;
    quietly([&] { fresh.fit(d.X, d.y); });
    const Eigen::VectorXd expected = fresh.predict(d.X);

    for (const bool by_assignment : {false, true}) {
        // These settings differ from the defaults, so any that stayed behind in the source would
        // show in its text form or in the predictions of its next fit.
        KORVARegressor source({.max_depth = 1, .scaling = "StdS", .CV = "none", .verboseCV = 0});
        quietly([&] { source.fit(d.X, d.y); });
        std::optional<KORVARegressor> target;
        // The first branch builds a default model in place and move-assigns to it; the second
        // move-constructs, so both move operations are covered.
        if (by_assignment)
            target.emplace() = std::move(source);
        else
            target.emplace(std::move(source));
        EXPECT_EQ(source.repr(), KORVARegressor().repr()) << by_assignment;
        EXPECT_EQ(source.root, nullptr) << by_assignment;
        EXPECT_THROW(quietly([&] { source.importance({.plot = false, .ALE_plot = "none"}); }), AttributeError)
            << by_assignment;
        EXPECT_THROW(source.predict(d.X), AttributeError) << by_assignment;
        quietly([&] { source.fit(d.X, d.y); });
        // Equality with the default model's predictions shows that the refit ran with default
        // settings, not with the depth 1 and StdS scaling that moved away.
        EXPECT_EQ(source.predict(d.X), expected) << by_assignment;
        EXPECT_EQ(target->max_depth, 1) << by_assignment;  // the target holds the moved model
    }
}

TEST(FittedModelUse, LeafListingNeedsAFittedModelAndItsLeaves) {
    expect_not_fitted([] { KORVARegressor().show_leaf_coefficients(); }, "never fitted");
    const Data d = piecewise();
    KORVARegressor model({.max_depth = 1, .CV = "none", .verboseCV = 0});
    quietly([&] { model.fit(d.X, d.y); });
    // With depth 1 the root is node 1 and its children are 2 and 3. So 1 is refused as an inner
    // node, 999 and -1 name no node, and the list fails as a whole although 2 is a leaf.
    ASSERT_EQ(model.leafIDs, (std::vector<int>{2, 3}));
    for (const Value& leaves : {Value(999), Value(-1), Value(1), Value(ValueList{2, 999})})
        EXPECT_THROW(quietly([&] { model.show_leaf_coefficients({.leaves = leaves}); }), ValueError) << leaves.repr();
    EXPECT_NE(quietly([&] { model.show_leaf_coefficients({.leaves = 3}); }).find("Terminal Node ID: 3"),
              std::string::npos);
}

// An integer EN_tol of 1 must give the same predictions as the default 'auto', yet the text form
// still shows the integer as it was given.
TEST(FittedModelUse, AnIntegerToleranceTakesTheDepthRule) {
    const Data d = piecewise();
    KORVARegressor by_rule({.max_depth = 2, .CV = "none", .verboseCV = 0});
    KORVARegressor integer({.max_depth = 2, .EN_tol = 1, .CV = "none", .verboseCV = 0});
    quietly([&] {
        by_rule.fit(d.X, d.y);
        integer.fit(d.X, d.y);
    });
    EXPECT_EQ(integer.predict(d.X), by_rule.predict(d.X));
    EXPECT_NE(integer.repr().find("EN_tol=1,"), std::string::npos) << integer.repr();
}

}  // namespace
