// Identities of the explainer: efficiency in both modes, additive and pairwise functions, features
// that do not vary, the background subsample, batching of coalitions, determinism, errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

#include "korva_free/errors.hpp"
#include "platform/shapley/background.hpp"
#include "platform/shapley/estimators.hpp"
#include "platform/shapley/explainer.hpp"
#include "shapley_support.hpp"

namespace {

using namespace korva_free::shapley;
using korva_test::shapley::Additive;
using korva_test::shapley::CallLog;
using korva_test::shapley::Entangled;
using korva_test::shapley::logged;
using korva_test::shapley::names_of;
using korva_test::shapley::Pairwise;
using korva_test::shapley::uniform_rows;

const double nan_value = std::numeric_limits<double>::quiet_NaN();

// Builds a fresh explainer for each call, with as many generated names as the background has
// columns, so the name count check cannot be what fails.
Explanation explain_with(const PredictFunction& f, const Eigen::MatrixXd& background, const Eigen::VectorXd& x) {
    return Explainer(f, background, names_of(background.cols())).explain(x);
}

// p = 5 is enumerated, p = 40 sampled; 150 background rows are subsampled to 100.
TEST(ShapleyExplainer, ContributionsAddUpToThePredictionInBothModes) {
    struct Case {
        const char* name;
        Eigen::Index p, n;
    };
    // Together the cases cross both modes with backgrounds below, at and above 100 rows. With p =
    // 11 the sampled mode runs just above the largest enumerated size.
    const Case cases[] = {{"exact_p5", 5, 30}, {"exact_p5_subsampled", 5, 150}, {"sampled_p40", 40, 100},
                          {"sampled_p40_subsampled", 40, 150}, {"sampled_p11", 11, 60}};
    for (const Case& c : cases) {
        const Eigen::MatrixXd background = uniform_rows(c.n, c.p, 11);
        Eigen::VectorXd x = uniform_rows(1, c.p, 12, 3.0).row(0).transpose();
        const Entangled f;
        const Explanation e = explain_with(f, background, x);
        // The function takes a matrix with one row per sample, so the row is passed as a 1 x p
        // matrix and the single result read back.
        const double prediction = f(x.transpose())(0);
        EXPECT_NEAR(e.base_value + e.values.sum(), prediction, 1e-9) << c.name;
        // The sum alone could be right while some feature was dropped and its share given to
        // others, so each value must also differ from 0.
        EXPECT_GT(e.values.cwiseAbs().minCoeff(), 0.0) << c.name << ": every feature takes part";
    }
}

TEST(ShapleyExplainer, AdditiveFunctionGivesEachTermsDeviationFromItsMean) {
    for (Eigen::Index p : {Eigen::Index{1}, Eigen::Index{5}, Eigen::Index{10}, Eigen::Index{40}}) {
        const Eigen::MatrixXd background = uniform_rows(80, p, 21);
        const Eigen::VectorXd x = uniform_rows(1, p, 22, 3.0).row(0).transpose();
        Additive f{uniform_rows(p, 1, 23).col(0), uniform_rows(p, 1, 24).col(0)};
        const Explanation e = explain_with(f, background, x);
        for (Eigen::Index j = 0; j < p; ++j) {
            double mean = 0;
            // The mean runs over the whole background. That matches the explainer only because 80
            // rows stay under the subsampling limit of 100; a larger background here would be
            // compared with a different mean.
            for (Eigen::Index i = 0; i < background.rows(); ++i) mean += f.term(j, background(i, j));
            mean /= static_cast<double>(background.rows());
            // In an additive function a feature changes the prediction by the same amount in
            // whatever order features are added. Sampling orders therefore brings no error, and p
            // = 40 is held to the same tolerance as the enumerated sizes.
            EXPECT_NEAR(e.values(j), f.term(j, x(j)) - mean, 1e-12) << "p = " << p << ", feature " << j;
        }
    }
}

// Antithetic orders are exact when no more than two features interact; p = 40 is sampled.
TEST(ShapleyExplainer, PairwiseFunctionGetsItsExactValuesWhenSampled) {
    for (Eigen::Index p : {Eigen::Index{6}, Eigen::Index{40}}) {
        const Eigen::MatrixXd background = uniform_rows(50, p, 31);
        const Eigen::VectorXd x = uniform_rows(1, p, 32, 3.0).row(0).transpose();
        const Pairwise f = Pairwise::over(p);
        const Explanation e = explain_with(f, background, x);
        // The expected values come from the function's own exact method and not from an estimator,
        // so both modes are checked against something independent. The 50 background rows are used
        // whole.
        const Eigen::VectorXd expected = f.exact(x, background);
        for (Eigen::Index j = 0; j < p; ++j) EXPECT_NEAR(e.values(j), expected(j), 1e-12) << "p = " << p << ", feature " << j;
    }
}

TEST(ShapleyEstimators, OneAntitheticPermutationIsExactForAPairwiseGame) {
    const Eigen::Index p = 7;
    const Eigen::MatrixXd background = uniform_rows(20, p, 41);
    const Eigen::VectorXd x = uniform_rows(1, p, 42, 3.0).row(0).transpose();
    const PredictFunction f = Pairwise::over(p);
    std::vector<Eigen::Index> all(p);
    std::iota(all.begin(), all.end(), Eigen::Index{0});
    // The game receives the mean background prediction as its base, the value of the coalition in
    // which no feature is taken from the row.
    const double base = mean_prediction(f(background));
    const CoalitionGame game(f, background, base, x, all);
    const Eigen::VectorXd exact = exact_values(game);
    for (std::uint32_t seed : {1u, 2u, 123u}) {
        // One permutation means one order and its reverse. For a pair of features, each comes
        // second in exactly one of the two, so their joint effect is split in halves, which is its
        // exact Shapley split whatever the seed.
        const Eigen::VectorXd sampled = permutation_values(game, 1, seed);
        for (Eigen::Index j = 0; j < p; ++j) EXPECT_NEAR(sampled(j), exact(j), 1e-12) << "seed " << seed << ", feature " << j;
    }
    // A three-way interaction is where one pair of orders stops being exact.
    const PredictFunction triple = [](const Eigen::MatrixXd& Z) {
        // The product is wrapped in a VectorXd so that the lambda returns evaluated numbers and
        // not an Eigen expression that refers to objects gone after the return.
        return Eigen::VectorXd(Z.col(0).cwiseProduct(Z.col(1)).cwiseProduct(Z.col(2)));
    };
    const CoalitionGame triple_game(triple, background, mean_prediction(triple(background)), x, all);
    // A pure three-way effect is split exactly into thirds. One order and its reverse give a half
    // each to the first and last of the three and nothing to the middle one, so the estimate must
    // visibly differ.
    EXPECT_GT((permutation_values(triple_game, 1, 1) - exact_values(triple_game)).cwiseAbs().maxCoeff(), 1e-6);
}

TEST(ShapleyExplainer, RepeatedRunsAndReusedExplainersGiveIdenticalValues) {
    // With 180 rows and 40 features both random steps take part, the background subsample and the
    // sampled orders, so identical results need both to be repeatable.
    const Eigen::MatrixXd background = uniform_rows(180, 40, 51);
    const Eigen::VectorXd a = uniform_rows(1, 40, 52).row(0).transpose(), b = uniform_rows(1, 40, 53).row(0).transpose();
    const Explainer first(Entangled{}, background, names_of(40));
    const Explainer second(Entangled{}, background, names_of(40));
    const Eigen::VectorXd a_first = first.explain(a).values;
    first.explain(b);
    // Compared bit for bit: an explainer that advanced a random state between calls would give the
    // row slightly different values the second time.
    EXPECT_EQ(first.explain(a).values, a_first) << "explaining another row in between changes nothing";
    EXPECT_EQ(second.explain(a).values, a_first);
    EXPECT_EQ(second.background(), first.background());
}

TEST(ShapleyBackground, LargeBackgroundsAreSubsampledWithoutReplacement) {
    Eigen::MatrixXd rows(250, 2);
    // Row i holds (i, -i), so a kept row can be recognised by its value, and a row assembled from
    // two different ones would show.
    for (Eigen::Index i = 0; i < rows.rows(); ++i) rows.row(i) << static_cast<double>(i), -static_cast<double>(i);
    const Explainer explainer(Entangled{}, rows, names_of(2));
    const Eigen::MatrixXd& used = explainer.background();
    ASSERT_EQ(used.rows(), 100);
    for (Eigen::Index i = 0; i < used.rows(); ++i) {
        EXPECT_EQ(used(i, 1), -used(i, 0)) << "whole rows are kept";
        if (i > 0) {
            // The strict comparison proves two things at once: a row drawn twice would be equal to
            // its neighbour, and a shuffled sample would step down somewhere.
            EXPECT_LT(used(i - 1, 0), used(i, 0)) << "distinct rows, in their original order";
        }
    }
    // A block of 100 consecutive rows spans only 99, so a span above 150 rules out simply taking
    // the first or last rows.
    EXPECT_GT(used(used.rows() - 1, 0) - used(0, 0), 150.0) << "drawn across the whole table";
    // The base value is the mean over the subsample, not over the 250 rows given. The
    // contributions are differences from this same set, so the two must agree.
    EXPECT_EQ(explainer.base_value(), mean_prediction(Entangled{}(used)));

    // The limit is inclusive: exactly 100 rows are kept as they are.
    const Eigen::MatrixXd exactly_100 = rows.topRows(100);
    EXPECT_EQ(Explainer(Entangled{}, exactly_100, names_of(2)).background(), exactly_100);
}

TEST(ShapleyBackground, ClosenessFollowsNumpyIsclose) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double row, background;
        bool close;
    };
    // The rule is |row - background| <= 1e-8 + 1e-5·|background|, so the arguments cannot be
    // swapped. A gap of 0.01000005 is within the 0.01000011 allowed at 1000.01000005, yet beyond
    // the 0.01000001 allowed at 1000.
    const Case cases[] = {
        {"equal", 1.75, 1.75, true},
        {"inside_rtol", 1000.0 + 0.0099, 1000.0, true},
        {"outside_rtol", 1000.0 + 0.0101, 1000.0, false},
        {"rtol_scales_with_the_background_value", 1000.0, 1000.01000005, true},
        {"rtol_not_with_the_row_value", 1000.01000005, 1000.0, false},
        {"inside_atol_at_zero", 9e-9, 0.0, true},
        {"outside_atol_at_zero", 1.1e-8, 0.0, false},
        {"equal_infinities", inf, inf, true},
        {"opposite_infinities", inf, -inf, false},
        {"nan_row", nan_value, 1.0, false},
        {"nan_both", nan_value, nan_value, false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_close(c.row, c.background), c.close) << c.name;

    Eigen::MatrixXd background(3, 4);
    // Column 1 counts as constant because its gap of 0.00001 is under the 0.00005 allowed near 5.
    // Column 2 varies because NaN is not close to NaN, and column 3 because a single row differing
    // is enough.
    background << 1.0, 5.0, nan_value, 2.0,  //
        1.0, 5.0, nan_value, 2.0,            //
        1.0, 5.00001, nan_value, 3.0;
    const Eigen::VectorXd row = (Eigen::VectorXd(4) << 1.0, 5.0, nan_value, 2.0).finished();
    EXPECT_EQ(varying_features(row, background), (std::vector<Eigen::Index>{2, 3}));
}

// Features close to every background value get exactly 0, in both modes, and the rest still add up.
TEST(ShapleyExplainer, FeaturesThatDoNotVaryGetExactlyZero) {
    for (Eigen::Index p : {Eigen::Index{6}, Eigen::Index{40}}) {
        Eigen::MatrixXd background = uniform_rows(40, p, 61);
        Eigen::VectorXd x = uniform_rows(1, p, 62).row(0).transpose();
        // At a background value of 1000 the tolerance is just over 0.01, so the row's 1000.009
        // counts as close.
        background.col(1).setConstant(1000.0);
        x(1) = 1000.0 + 0.009;  // close, not equal: the function still sees the difference
        background.col(3).setConstant(-2.0);
        x(3) = -2.0;
        const Entangled f;
        const Explanation e = explain_with(f, background, x);
        EXPECT_EQ(e.values(1), 0.0) << p;
        EXPECT_EQ(e.values(3), 0.0) << p;
        // The full prediction is still made from the row's own 1000.009, so whatever that small
        // gap changes has to land in the features that do vary.
        EXPECT_NEAR(e.base_value + e.values.sum(), f(x.transpose())(0), 1e-9) << p;
    }
}

TEST(ShapleyExplainer, MissingValuesReachThePredictionFunction) {
    Eigen::MatrixXd background = uniform_rows(30, 3, 71);
    background(4, 0) = nan_value;
    Eigen::VectorXd x = (Eigen::VectorXd(3) << nan_value, 0.5, -0.25).finished();
    // Held by a shared pointer so that copies of the prediction function count into the same place
    // and the test can read the total.
    auto seen_missing = std::make_shared<int>(0);
    const PredictFunction f = [seen_missing](const Eigen::MatrixXd& Z) {
        Eigen::VectorXd out(Z.rows());
        for (Eigen::Index i = 0; i < Z.rows(); ++i) {
            const bool missing = std::isnan(Z(i, 0));
            *seen_missing += missing;
            out(i) = (missing ? 4.0 : Z(i, 0)) * (1.0 + Z(i, 1)) + Z(i, 2);
        }
        return out;
    };
    const Explanation e = explain_with(f, background, x);
    EXPECT_GT(*seen_missing, 0);
    // NaN is unequal to itself, so the row cannot be compared as a whole here; the entries are
    // tested one at a time.
    EXPECT_TRUE(std::isnan(e.data(0)));
    EXPECT_TRUE(std::isnan(e.display_data[0].as_double()));
    EXPECT_TRUE(e.values.allFinite());
    EXPECT_NEAR(e.base_value + e.values.sum(), f(x.transpose())(0), 1e-12);
}

TEST(ShapleyExplainer, ExplanationCarriesTheRowDisplayDataAndNames) {
    const Eigen::MatrixXd background = uniform_rows(10, 3, 81);
    const Eigen::VectorXd x = (Eigen::VectorXd(3) << 0.5, -1.0, 2.0).finished();
    const Explainer explainer(Entangled{}, background, {"age", "income", "colour"});
    const Explanation e = explainer.explain(x);
    EXPECT_EQ(e.data, x);
    EXPECT_EQ(e.feature_names, (std::vector<std::string>{"age", "income", "colour"}));
    ASSERT_EQ(e.display_data.size(), 3u);
    EXPECT_EQ(e.display_data[1], korva_free::Value(-1.0));
    EXPECT_EQ(e.base_value, explainer.base_value());
    EXPECT_EQ(e.values.size(), 3);
}

// Coalitions reach the prediction function as whole copies of the background, many per call; the
// number of coalitions shows which mode ran and that sampling keeps to its budget.
TEST(ShapleyExplainer, CoalitionsArePredictedInBatchesWithinTheBudget) {
    struct Case {
        const char* name;
        Eigen::Index varying, constant, n;
        Eigen::Index coalitions;  // beside the empty and the full one
        std::size_t calls;        // background, row, coalition batches
    };
    // Enumeration needs 2^p - 2 coalitions beside the empty and full ones: 254 for 8 and 1022 for
    // 10. Sampling needs permutations times 2 orders times p - 1 inner steps: 21·2·10 = 420 for
    // 11. The two-batch case would fill 1022·100·30 = 3066000 cells, more than 2^21 = 2097152,
    // while ten columns alone need 1022000.
    const Case cases[] = {
        {"exact_one_feature", 1, 0, 30, 0, 2},
        {"exact_eight", 8, 0, 100, 254, 3},
        {"exact_ten", 10, 0, 100, 1022, 3},
        {"exact_ten_of_thirty_in_two_batches", 10, 20, 100, 1022, 4},
        {"sampled_eleven", 11, 0, 100, 21 * 2 * 10, 3},
        {"sampled_forty", 40, 0, 100, 6 * 2 * 39, 3},
        {"sampled_249", 249, 0, 3, 1 * 2 * 248, 3},
    };
    for (const Case& c : cases) {
        const Eigen::Index p = c.varying + c.constant;
        Eigen::MatrixXd background = uniform_rows(c.n, p, 91);
        Eigen::VectorXd x = uniform_rows(1, p, 92).row(0).transpose();
        for (Eigen::Index j = c.varying; j < p; ++j) {
            background.col(j).setConstant(0.5);
            x(j) = 0.5;
        }
        auto log = std::make_shared<CallLog>();
        const Explanation e = explain_with(logged(Pairwise::over(p), log), background, x);
        EXPECT_EQ(log->rows_per_call.size(), c.calls) << c.name;
        Eigen::Index coalition_rows = 0;
        // The first two calls are the background and the row itself, so the coalition batches
        // start at index 2.
        for (std::size_t k = 2; k < log->rows_per_call.size(); ++k) {
            // A batch may hold many coalitions but must not cut one in two: each takes a full copy
            // of the n background rows.
            EXPECT_EQ(log->rows_per_call[k] % c.n, 0) << c.name;
            coalition_rows += log->rows_per_call[k];
        }
        EXPECT_EQ(coalition_rows, c.coalitions * c.n) << c.name;
        if (c.varying > max_exact_features) {
            // The 2 adds the empty and the full coalition, which cost evaluations although they
            // are not in the batches.
            EXPECT_LE(coalition_rows / c.n + 2, max_evaluations) << c.name;
        }
        // The cell limit gives way to n·p because a batch cannot be smaller than one coalition's
        // copy of the background.
        EXPECT_LE(log->max_cells, std::max<Eigen::Index>(Eigen::Index{1} << 21, c.n * p)) << c.name;
        EXPECT_NEAR(e.base_value + e.values.sum(), Pairwise::over(p)(x.transpose())(0), 1e-9) << c.name;
    }
}

TEST(ShapleyExplainer, BudgetStopsAt250Features) {
    static_assert(within_budget(249) && !within_budget(250));
    // The counts agree with 500/(2p + 1) rounded down: 500/23 gives 21, 500/81 gives 6 and 500/499
    // gives 1. For 250 features 500/501 leaves not even one permutation.
    static_assert(sampled_permutations(11) == 21 && sampled_permutations(40) == 6 && sampled_permutations(249) == 1);
    Eigen::MatrixXd background = uniform_rows(2, 260, 101);
    Eigen::VectorXd x = uniform_rows(1, 260, 102).row(0).transpose();
    // Columns 250 to 259 are made equal in the row and both background rows, which leaves exactly
    // 250 that vary.
    for (Eigen::Index j = 250; j < 260; ++j) x(j) = background(0, j) = background(1, j) = 0.0;
    try {
        Explainer(Pairwise::over(260), background, names_of(260)).explain(x);
        FAIL() << "250 varying features are beyond the budget";
    } catch (const korva_free::ValueError& error) {
        EXPECT_STREQ(error.what(),
                     "Shapley values of 250 varying features need at least 501 evaluations, more than the budget of 500");
    }
    // One more column is held constant while the width stays 260, so it is the number of varying
    // features, not of columns, that the budget limits.
    x(249) = background(0, 249) = background(1, 249) = 0.0;  // 249 varying features fit
    EXPECT_NO_THROW(Explainer(Pairwise::over(260), background, names_of(260)).explain(x));
}

TEST(ShapleyExplainer, RejectsInputsItCannotExplain) {
    const Eigen::MatrixXd background = uniform_rows(5, 3, 111);
    const PredictFunction one_value_short = [](const Eigen::MatrixXd& Z) {
        return Eigen::VectorXd(Eigen::VectorXd::Zero(Z.rows() - 1));
    };
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // Four of the calls only construct an explainer, so those inputs must be refused before a row
    // is given. The short prediction is noticed there as well: 5 background rows come back as 4
    // values. Only the row length has to wait for explain.
    const Case cases[] = {
        {"no_background_rows", [] { Explainer(Entangled{}, Eigen::MatrixXd(0, 3), names_of(3)); },
         "the background of the Shapley explainer has no rows"},
        {"names_do_not_match", [&] { Explainer(Entangled{}, background, names_of(2)); },
         "the background has 3 columns, but 2 feature names were given"},
        {"no_function", [&] { Explainer(PredictFunction{}, background, names_of(3)); },
         "the Shapley explainer needs a prediction function"},
        {"predictions_do_not_match_rows", [&] { Explainer(one_value_short, background, names_of(3)); },
         "the prediction function returned 4 values for 5 rows"},
        {"row_too_short", [&] { Explainer(Entangled{}, background, names_of(3)).explain(Eigen::VectorXd::Zero(2)); },
         "the row has 2 values, but the background has 3 columns"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name << " did not throw";
        } catch (const korva_free::ValueError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
        }
    }
}

}  // namespace
