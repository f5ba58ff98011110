// Public prediction: tables, matrices, rows and single values; the missing-value count, progress,
// notes and completion lines of OOD_info; global clipping; the depth-0 root linear model.
#include "prediction/predict.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <variant>

#include "korva_free/errors.hpp"
#include "korva_free/target_encoder.hpp"
#include "prediction/make_prediction.hpp"
#include "tree_fixture.hpp"

using namespace korva_free;
using namespace korva_test;

namespace {

// Column 0 splits at 0 (type 2). Leaf 2 uses column 0 only (1 + 2·x0), leaf 3 both (x0 + x1);
// each keeps its training rows for the out-of-range share.
KORVAState two_leaves() {
    // Its training rows span x0 in [-2, -1]. x1 spans [5, 6], but that range has no effect on the
    // out-of-range share because nc_ix names column 0 only.
    auto left = leaf({.id = 2, .betas = {1.0, 2.0}, .nc_ix = {0}, .p_true = 1, .X_node = rows({{-2, 5}, {-1, 6}})});
    // Training ranges here are [1, 3] for x0 and [0, 1] for x1. With two used columns, one value
    // outside its range gives a share of 0.5.
    auto right = leaf(
        {.id = 3, .betas = {0.0, 1.0, 1.0}, .nc_ix = {0, 1}, .p_true = 2, .X_node = rows({{1, 0}, {3, 1}, {2, 0.5}})});
    return state_with(split(1, 2, 0, 0.0, std::move(left), std::move(right)), 2);
}

// A depth of 1 sends prediction through the tree instead of the root linear model. Scaling has to
// be off because the leaves of two_leaves carry no scaler, and a scaled evaluation without one
// raises AttributeError.
const KORVASettings unscaled = settings({.max_depth = 1, .scaling = "none"});

Table table_of(const Eigen::MatrixXd& X) { return Table::from_matrix(X, {"x0", "x1"}); }

TEST(PublicPrediction, SevenRowsWithOODInfo) {
    KORVAState state = two_leaves();
    // One fill value per column, used only once a row has reached its leaf. Row 2 therefore still
    // goes right as missing, although its fill value 0.5 would have sent it right as well.
    state.stat_vals = vec({0.5, 0.25});
    // Rows 0 and 4 go left and give 1 + 2·(-1) = -1 and 1 + 2·(-2) = -3. The others go right: row
    // 2 becomes 0.5 + 1 = 1.5 and row 5 becomes 3 + 0.25 = 3.25.
    const Eigen::MatrixXd X = rows({{-1, 3}, {1, 0.5}, {kNaN, 1}, {2, 0}, {-2, 1}, {3, kNaN}, {4, 1}});
    const std::string note = " was non-constant (therefore used) in training terminal node.\n\n";
    // The order matters: a progress line comes before the note of the same row. Progress is
    // written at rows 0, 2, 4 and 6 and cut to whole percents (2/7 gives 28, 6/7 gives 85),
    // whereas the missing count is rounded to one decimal (28.6). Only rows 0 and 4 get a note,
    // since the right leaf uses both columns.
    const std::string expected =
        "Number of instances with >= 1 missing value: 2 (28.6%)\n"
        "Indices of such instances:[2, 5]\n"
        "0% complete\n"
        "ℹ️ Note: only feature ['x0'] for obs. 0" +
        note +
        "28% complete\n"
        "57% complete\n"
        "ℹ️ Note: only feature ['x0'] for obs. 4" +
        note +
        "85% complete\n"
        "✅ Predictions successfully completed.\n";
    // verbose adds the line listing the row indices; with OOD_info alone only the count is
    // written.
    const PredictOptions options{.OOD_info = true, .verbose = true};
    for (const bool as_table : {true, false}) {
        std::ostringstream out;
        const prediction::Predictions result = as_table ? prediction::predict(unscaled, state, table_of(X), out, options)
                                                        : prediction::predict(unscaled, state, X, out, options);
        EXPECT_EQ(out.str(), expected) << as_table;
        // Row 0 has x1 = 3, outside the left leaf's [5, 6], yet its share stays 0 because that
        // leaf does not use x1.
        EXPECT_TRUE(same_values(std::get<Eigen::VectorXd>(result.values), vec({-1, 1.5, 1.5, 2, -3, 3.25, 5})));
        // Outside the leaf's training range in half the used columns: row 2 (filled x0 = 0.5) and row 6.
        EXPECT_EQ(*result.OOD_prob_vector, (std::vector<double>{0, 0, 0.5, 0, 0, 0, 0.5}));
    }
}

TEST(PublicPrediction, ThreeRowsWithAFailedPrediction) {
    const KORVAState state = two_leaves();  // no stat_vals: the missing x0 of row 1 stays missing
    std::ostringstream out;
    const prediction::Predictions result =
        prediction::predict(unscaled, state, rows({{1, 1}, {kNaN, 0}, {2, 2}}), out, {.OOD_info = true});
    EXPECT_EQ(out.str(),
              "Number of instances with >= 1 missing value: 1 (33.3%)\n0% complete\n33% complete\n66% complete\n"
              "🚨 Predictions *not* successfully completed: nan value(s) returned.\n");
    // The NaN stays confined to its own row: the neighbours still give 1 + 1 = 2 and 2 + 2 = 4.
    // One NaN is enough to change the closing line from success to failure.
    EXPECT_TRUE(same_values(std::get<Eigen::VectorXd>(result.values), vec({2, kNaN, 4})));
    // The failed row keeps its entry, so the shares stay aligned with the rows.
    EXPECT_EQ(result.OOD_prob_vector->size(), 3u);
}

TEST(PublicPrediction, QuietWithoutOODInfoAndEmptyTable) {
    const KORVAState state = two_leaves();
    {
        std::ostringstream out;
        const prediction::Predictions result =
            prediction::predict(unscaled, state, rows({{1, 1}, {kNaN, 0}}), out, {.verbose = true});
        // verbose alone writes nothing for a matrix, even though row 1 has a missing value and
        // predicts NaN. The share vector exists but is empty, unlike at depth 0, where it is not
        // set.
        EXPECT_EQ(out.str(), "");
        EXPECT_TRUE(result.OOD_prob_vector && result.OOD_prob_vector->empty());
    }
    std::ostringstream out;
    const prediction::Predictions result =
        prediction::predict(unscaled, state, table_of(Eigen::MatrixXd(0, 2)), out, {.OOD_info = true});
    // With no rows the percentage must come out as 0.0 rather than 0/0, and no progress line
    // appears.
    EXPECT_EQ(out.str(),
              "Number of instances with >= 1 missing value: 0 (0.0%)\n✅ Predictions successfully completed.\n");
    EXPECT_EQ(std::get<Eigen::VectorXd>(result.values).size(), 0);
}

TEST(PublicPrediction, TextNanCountsAsMissingButOnlyMissingCellsTakeTheMissingCategory) {
    KORVAState state = two_leaves();
    Table train({Column::real("x0", std::vector<double>{1, 2, 3, 4}),
                 Column::text("x1", std::vector<std::string>{"a", "b", "NaN", "a"})});
    TargetEncoderWrapper encoder({"x1"});
    encoder.fit(train, vec({1.0, 2.0, 6.0, 3.0}));
    // state_with lists both columns as non-categorical, so catvar and non_categ_cols have to
    // change together: column 1 now goes through the encoder and only column 0 remains numeric.
    state.catvar = std::vector<int>{1};
    state.non_categ_cols = {0};
    state.fitted_encoder = encoder;
    const CategoryEncoder& x1 = encoder.encoders()[0].second;

    // Three kinds of cell: a known category, the text "nan" and a truly missing cell. Since x0 = 1
    // sends each row to the right leaf, predictions differ only by the encoding of x1.
    const Table X({Column::real("x0", std::vector<double>{1, 1, 1}),
                   Column::text("x1", std::vector<TextCell>{std::string("a"), std::string("nan"), std::monostate{}})});
    std::ostringstream out;
    const prediction::Predictions result = prediction::predict(unscaled, state, X, out, {.OOD_info = true, .verbose = true});
    EXPECT_TRUE(out.str().starts_with(
        "Number of instances with >= 1 missing value: 2 (66.7%)\nIndices of such instances:[1, 2]\n0% complete\n"))
        << out.str();
    // The text "nan" was not among the training categories, so it takes the target mean like an
    // unseen one. The missing cell takes the encoding learned for the training text "NaN".
    EXPECT_TRUE(same_values(std::get<Eigen::VectorXd>(result.values),
                            vec({1 + x1.encode("a"), 1 + x1.target_mean, 1 + x1.encode("NaN")})));
}

TEST(PublicPrediction, UnreadableRowPredictsNaNAndTheOthersGoOn) {
    std::ostringstream out;
    const KORVAState state = two_leaves();
    // Text that reads as a number is accepted in a numeric column: "1" and "2" give 1 + 1 = 2 and
    // 2 + 1 = 3. Only the row with "abc" becomes NaN, without an exception reaching the caller.
    const Table X({Column::text("x0", std::vector<std::string>{"1", "abc", "2"}),
                   Column::real("x1", std::vector<double>{1, 1, 1})});
    const prediction::Predictions result = prediction::predict(unscaled, state, X, out);
    EXPECT_TRUE(same_values(std::get<Eigen::VectorXd>(result.values), vec({2, kNaN, 3})));
}

TEST(PublicPrediction, WrongColumnCountAndUnfittedModelRaise) {
    std::ostringstream out;
    const KORVAState state = two_leaves();
    const std::string message = "X has 3 features, but KORVARegressor is expecting 2 features as input.";
    // Caught by hand instead of with EXPECT_THROW because the exact message is compared;
    // ADD_FAILURE covers the case where nothing is thrown.
    try {
        prediction::predict(unscaled, state, Eigen::MatrixXd(Eigen::MatrixXd::Zero(4, 3)), out);
        ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_THROW(prediction::predict(unscaled, state, Table::from_matrix(Eigen::MatrixXd::Zero(1, 3)), out), ValueError);
    EXPECT_THROW(prediction::predict_row(unscaled, state, vec({1, 2, 3}), out), ValueError);
    // A single value counts as a row of one column, so a model of two predictors refuses it.
    EXPECT_THROW(prediction::predict_value(unscaled, state, 1.0, out), ValueError);
    EXPECT_THROW(prediction::predict_encoded_row(unscaled, state, vec({1, 2, 3}), *state.root), ValueError);
    EXPECT_THROW(prediction::find_leaf_node(state, vec({1})), ValueError);
    // A state without a fitted tree gives AttributeError, which callers can tell apart from the
    // ValueError for a wrong width.
    EXPECT_THROW(prediction::predict(unscaled, KORVAState{}, rows({{1, 2}}), out), AttributeError);
}

// One predictor; the root leaf predicts 1 + 2·x, the training target ranged over [0, 5].
KORVAState one_predictor(bool depth_zero) {
    KORVAState state = state_with(
        leaf({.ybar = 2.0, .betas = {1.0, 2.0}, .nc_ix = {0}, .p_true = 1, .Fpval = 0.5, .yLB = -100, .yUB = 100}), 1);
    // These replace the infinite target bounds set by state_with, so global clipping has something
    // to act on. The node's own bounds of ±100 are wide enough never to interfere with the values
    // used here.
    state.YLB_root0 = 0.0;
    state.YUB_root0 = 5.0;
    if (depth_zero) {
        state.betas_LM = vec({1.0, 2.0});
        state.root_nc_ix = {0};
        state.YLB_root = -100;
        state.YUB_root = 100;
    }
    return state;
}

TEST(PublicPrediction, GlobalClippingSparesASingleValue) {
    std::ostringstream unread;
    const KORVAState state = one_predictor(false);
    const KORVASettings s = settings({.max_depth = 1, .truncGlobal = true, .scaling = "none"});
    // The value 1 + 2·3 = 7 lies above the target maximum of 5 but is returned unclipped; the same
    // number passed as a row gives 5.
    EXPECT_EQ(prediction::predict_value(s, state, 3.0, unread), 7.0);
    EXPECT_EQ(prediction::predict_row(s, state, vec({3.0}), unread), 5.0);
    EXPECT_EQ(prediction::predict_row(s, state, vec({3.0}), unread, {.truncation = false}), 7.0);
    // Both ends are exercised: 7 is cut to 5, and 1 + 2·(-3) = -5 is raised to 0.
    const prediction::Predictions table = prediction::predict(s, state, rows({{3.0}, {-3.0}}), unread);
    EXPECT_TRUE(same_values(std::get<Eigen::VectorXd>(table.values), vec({5.0, 0.0})));
    const prediction::Predictions unclipped = prediction::predict(s, state, rows({{3.0}}), unread, {.truncation = false});
    EXPECT_TRUE(same_values(std::get<Eigen::VectorXd>(unclipped.values), vec({7.0})));  // one row: an array

    std::ostringstream out;
    // No stat_vals are set, so both results stay NaN. The fresh stream keeps the two cautions
    // apart from earlier output; their wording differs between a value and a row.
    EXPECT_TRUE(std::isnan(prediction::predict_value(s, state, kNaN, out, {.verbose = true})));
    EXPECT_TRUE(std::isnan(prediction::predict_row(s, state, vec({kNaN}), out, {.verbose = true})));
    EXPECT_EQ(out.str(), "Caution: missing value.\nCaution: instance with missing value(s).\n");
}

TEST(PublicPrediction, DepthZeroSingleValueGoesThroughTheRootNode) {
    std::ostringstream out;
    const KORVAState state = one_predictor(true);
    // psi is set below the root's Fpval of 0.5 so that blending applies in the node: 2·0.5 + 3·0.5
    // = 2.5. The row and matrix calls return the plain 3.
    const KORVASettings s = settings({.max_depth = 0, .psi = 0.1, .scaling = "none"});
    // The root node blends (Fpval 0.5 > psi); the root linear model does not.
    EXPECT_EQ(prediction::predict_value(s, state, 1.0, out), 2.0 * 0.5 + 3.0 * (1 - 0.5));
    EXPECT_EQ(prediction::predict_row(s, state, vec({1.0}), out), 3.0);
    // At depth 0 a one-row matrix yields a double, whereas at depth 1 it yields a vector of one
    // entry; std::get throws if the other alternative is held.
    EXPECT_EQ(std::get<double>(prediction::predict(s, state, rows({{1.0}}), out).values), 3.0);
}

// Three predictors, column 1 constant in training: the root model uses columns 0 and 2.
KORVAState depth_zero_state() {
    // The betas hold the intercept and then one slope per predictor, including the constant
    // column. The 99.0 in that column's place would distort the result visibly if slopes were
    // paired with columns by position in nc_ix.
    KORVAState state = state_with(leaf({.betas = {0.5, 2.0, 99.0, -1.0}, .nc_ix = {0, 2}, .p_true = 2}), 3);
    state.betas_LM = vec({0.5, 2.0, 99.0, -1.0});
    state.root_nc_ix = {0, 2};
    state.scaler_root = scaler({1.0, 0.0, -2.0}, {0.5, 1.0, 4.0});
    state.YLB_root = -100.0;
    state.YUB_root = 100.0;
    return state;
}

TEST(PublicPrediction, DepthZeroRootLinearModel) {
    const Eigen::MatrixXd X = rows({{0.3, 7.0, 1.1}, {-2.0, 7.0, kNaN}});
    const Table X_table = Table::from_matrix(X, {"x0", "x1", "x2"});
    // The root model on (possibly scaled) columns 0 and 2, summed as the evaluation sums.
    const auto root_model = [](double x0, double x2, bool scaled) {
        // Centers and scales repeat those of scaler_root. The results are compared exactly, so the
        // grouping of the sum matters too: another order could round differently.
        const double z0 = scaled ? (x0 - 1.0) / 0.5 : x0;
        const double z2 = scaled ? (x2 + 2.0) / 4.0 : x2;
        return 0.5 + (z0 * 2.0 + z2 * -1.0);
    };
    struct Case {
        const char* name;
        std::string scaling;
        bool training_had_missing;
        bool truncGlobal;
        double YLB_root, YUB_root;
        bool truncation;
        Eigen::VectorXd expected;
    };
    // Row 0 scaled is 0.5 + (-1.4·2 - 0.775) = -3.075, which the target minimum of 0.5 lifts to
    // 0.5 in the global case. Unscaled, row 1 filled with 3 gives 0.5 - 4 - 3 = -6.5. With crossed
    // bounds 5 and 1 the upper one wins, the opposite of a terminal node, where the lower one
    // wins.
    const Case cases[] = {
        {"scaled_missing_stays_missing", "robs", false, false, -100, 100, true,
         vec({root_model(0.3, 1.1, true), kNaN})},
        {"unscaled_missing_filled", "none", true, false, -100, 100, true,
         vec({root_model(0.3, 1.1, false), root_model(-2.0, 3.0, false)})},
        {"crossed_bounds_give_the_upper", "none", true, false, 5, 1, true, vec({1, 1})},
        {"global_truncation_adds_the_target_range", "robs", false, true, -100, 100, true, vec({0.5, kNaN})},
        {"truncation_off", "none", true, true, 5, 1, false,
         vec({root_model(0.3, 1.1, false), root_model(-2.0, 3.0, false)})},
    };
    for (const Case& c : cases) {
        KORVAState state = depth_zero_state();
        // Fill values are present in all cases, so they alone do not trigger filling. The 9.0
        // entries differ from the 3.0 of column 2 to expose a wrong index.
        state.stat_vals = vec({9.0, 9.0, 3.0});
        // An empty table suffices: that df_NAs is set, not what it contains, turns on filling in
        // the root model.
        if (c.training_had_missing) state.df_NAs = Table();
        state.YLB_root = c.YLB_root;
        state.YUB_root = c.YUB_root;
        state.YLB_root0 = 0.5;
        const KORVASettings s = settings({.max_depth = 0, .truncGlobal = c.truncGlobal, .scaling = c.scaling});
        const PredictOptions options{.OOD_info = true, .truncation = c.truncation};
        std::ostringstream out;
        const prediction::Predictions result = prediction::predict(s, state, X, out, options);
        EXPECT_TRUE(same_values(std::get<Eigen::VectorXd>(result.values), c.expected)) << c.name;
        EXPECT_FALSE(result.OOD_prob_vector) << c.name;  // the root model leaves OOD_prob_vector alone
        EXPECT_TRUE(same_values(as_vector(prediction::predict(s, state, X_table, out, options)), c.expected)) << c.name;
        // One row: a double, from a table as from the row itself.
        const prediction::Predictions one = prediction::predict(s, state, X_table.take_rows({0}), out, options);
        EXPECT_EQ(std::get<double>(one.values), c.expected[0]) << c.name;
        EXPECT_EQ(prediction::predict_row(s, state, Eigen::VectorXd(X.row(0).transpose()), out, options), c.expected[0])
            << c.name;
        // The stream is shared by the four calls above; none of them writes counts, progress or a
        // completion line, although OOD_info is on.
        EXPECT_EQ(out.str(), "") << c.name;
    }
}

TEST(PublicPrediction, DepthZeroErrorsReachTheCaller) {
    std::ostringstream out;
    KORVAState state = depth_zero_state();
    const KORVASettings s = settings({.max_depth = 0});
    const Table text({Column::real("x0", std::vector<double>{1}), Column::text("x1", std::vector<std::string>{"abc"}),
                      Column::real("x2", std::vector<double>{1})});
    // A fit with its data checks read such a text as missing, and so does prediction; without the
    // checks the text must be a number.
    const Table missing({Column::real("x0", std::vector<double>{1}), Column::real("x1", std::vector<double>{NAN}),
                         Column::real("x2", std::vector<double>{1})});
    // The two tables differ only in how the x1 cell is given, as unreadable text or as NaN.
    EXPECT_TRUE(same_values(as_vector(prediction::predict(s, state, text, out)),
                            as_vector(prediction::predict(s, state, missing, out))));
    // From here the same text raises ValueError. On the tree path an unreadable row becomes NaN
    // instead, but the root model passes the error on to the caller.
    state.check_data = false;
    EXPECT_THROW(prediction::predict(s, state, text, out), ValueError);
    state.scaler_root.reset();
    // The default settings scale, so the root model needs scaler_root; without it both the matrix
    // and the row call raise instead of falling back to unscaled values.
    EXPECT_THROW(prediction::predict(s, state, rows({{1, 2, 3}}), out), AttributeError);
    EXPECT_THROW(prediction::predict_row(s, state, vec({1, 2, 3}), out), AttributeError);
}

}  // namespace
