// The closest-profile search: the chosen row against numpy (and the extreme rows with their tie
// rule on the same data), effects that add up to the prediction gap on random trees, the truncation
// notices and rows, and the introduction and none-found wordings.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "explain/closest_profile.hpp"
#include "explain/closest_profile_report.hpp"
#include "explain/explain.hpp"
#include "explain/extremes.hpp"
#include "explain/profile.hpp"
#include "explain/report_text.hpp"
#include "explain_fixture.hpp"
#include "model/scaling.hpp"
#include "prediction/make_prediction.hpp"
#include "prediction/batch_prediction.hpp"
#include "support/chart_harness.hpp"
#include "support/fixture_reader.hpp"
#include "support/random_tree.hpp"

namespace {

using namespace korva_free;
namespace kx = korva_test::explain;

// Runs the real search on small models and checks both the returned result and the printed text. A
// context comes from opened, closest_profile searches with it and writes to its stream, and
// extremes then needs that result and its current node, so the order of the calls is fixed. The
// models differ by purpose: a two-leaf tree with stored fitted values for comparison with numpy,
// random trees whose fitted values are their own predictions, and a single linear model whose
// numbers can be checked by hand.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The entry's own lines go nowhere; the sections write to `sections`.
explain::ExplainContext opened(const kx::Model& m, const Eigen::VectorXd& x, const ExplainOptions& options,
                               std::ostream& sections) {
    // This stream ends with the function, so the context must not go on writing to it after the
    // return.
    std::ostringstream header;
    explain::ExplainContext c =
        explain::open_explanation(m.settings, m.state, explain::flatten_profile(x), options, header);
    // The context keeps a pointer, so the caller's stream has to outlive it.
    c.out = &sections;
    return c;
}

// The state of the reference data: the depth-1 tree of two linear leaves, the stored fitted values
// as given (not the model's), the imputation statistics and the robust root scaler.
kx::Model reference_model(const korva_test::Fixture& fx) {
    const Eigen::MatrixXd X = fx.matrix("X");
    const Eigen::VectorXd fits = fx.vector("fits"), left = fx.vector("left"), right = fx.vector("right");
    kx::Model m{model::settings_from({.max_depth = 1, .scaling = "none"}), {}};
    auto root = std::make_unique<Node>();
    root->split_type = 2;
    // Rows are split on x0 at 0 into leaves 2 and 3, the ids that the fixture's "leaves" vector
    // has to use as well.
    root->feature_index = 0;
    root->threshold = 0.0;
    // A stored leaf vector has five entries: the intercept first, then the slopes of the four
    // predictors.
    root->left = kx::linear_leaf(2, left(0), left.tail(4));
    root->right = kx::linear_leaf(3, right(0), right.tail(4));
    m.state.root = std::move(root);
    m.state.tree_depth = 1;
    KORVAState& s = m.state;
    s.p_root = 4;
    s.n_root = static_cast<int>(X.rows());
    s.colnamesX = kx::names_of(4);
    s.nameY = "y";
    s.non_categ_cols = {0, 1, 2, 3};
    s.stat_vals = fx.vector("stat_vals");
    // One table row stands for missing values seen in training; random_scaled_tree adds the same
    // row only when it produces some.
    s.df_NAs = Table({Column::real("NAs", std::vector<double>{1.0})});
    s.scaler_root = Scaler{.kind = ScalerKind::robust, .center = fx.vector("center"), .scale = fx.vector("scale")};
    const Eigen::VectorXd leaves = fx.vector("leaves");
    // The fixture delivers the leaf ids as doubles, while the Node_ID column and the leaf rows
    // need integers.
    std::vector<std::int64_t> ids;
    for (Eigen::Index i = 0; i < leaves.size(); ++i) ids.push_back(static_cast<std::int64_t>(leaves(i)));
    std::vector<Column> columns{Column::integer("Node_ID", ids)};
    for (Eigen::Index j = 0; j < 4; ++j) columns.push_back(Column::real("x" + std::to_string(j), X.col(j)));
    // Observed and fitted columns both receive the stored values, so the search works on the
    // fixture's numbers and not on what the leaves would predict.
    columns.push_back(Column::real("y", fits));
    columns.push_back(Column::real("Y_hat", fits));
    s.df_Leaf_X_train_original_Y_Yhat = Table(columns);
    // The training range is set one unit wider than the stored values on both sides, so none of
    // them lies on its edge.
    s.Ymin_root = fits.minCoeff() - 1.0;
    s.Ymax_root = fits.maxCoeff() + 1.0;
    kx::attach_leaf_rows(s, X, ids, fits, fits);
    return m;
}

TEST(ClosestProfile, RowsMatchNumpyOnAScaledLeafWithMissingValues) {
    const auto fx = korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/explain/closest_profile.txt");
    kx::Model m = reference_model(fx);
    const Eigen::VectorXd fits = fx.vector("fits");
    for (long k = 0; k < fx.integer("cases"); ++k) {
        const std::string tag = std::to_string(k);
        std::ostringstream quiet;
        const explain::ExplainContext c =
            opened(m, fx.vector("x_" + tag),
                   {.aim = fx.text("aim_" + tag), .min_diff = fx.number("min_diff_" + tag)}, quiet);
        const explain::ClosestProfile closest = explain::closest_profile(m.settings, m.state, c);
        // A negative row number in the fixture means that no row qualifies.
        const long expected = fx.integer("closest_" + tag);
        ASSERT_EQ(closest.found, expected >= 0) << tag;
        if (closest.found) {
            // The result carries values and not a row number, so the expected row is looked up in
            // the context's own copy of the training data.
            const ValueList row = explain::row_values(c.X_train_copy, static_cast<std::size_t>(expected));
            ASSERT_EQ(closest.x_array_closest.size(), row.size()) << tag;
            // Cells may be missing, and NaN never equals itself under ==, hence the comparison
            // through same_value.
            for (std::size_t j = 0; j < row.size(); ++j)
                EXPECT_TRUE(explain::same_value(closest.x_array_closest[j], row[j])) << tag << " " << j;
            // Exact equality works because the stored fitted value is expected back, not a
            // prediction computed again from the slopes.
            EXPECT_EQ(closest.pred_closest, fits(expected)) << tag;
        }
        // Also runs when no closest profile was found, so curr_node has to be set in that case
        // too. The nullopt stands for absent key-factors results.
        const explain::Extremes ext = explain::extremes(m.settings, m.state, c, closest, std::nullopt, *closest.curr_node);
        EXPECT_EQ(static_cast<long>(ext.max.row), fx.integer("max_" + tag)) << tag;
        EXPECT_EQ(static_cast<long>(ext.min.row), fx.integer("min_" + tag)) << tag;
    }
}

// A random tree with scaled leaves, open bounds and stored fitted values that are the model's own
// predictions.
kx::Model random_scaled_tree(std::uint32_t seed, double missing_share) {
    const Eigen::Index p = 5;
    // The rows use a different seed from the tree, so that the two are not drawn from the same
    // random sequence.
    const Eigen::MatrixXd X = korva_test::random_rows(120, p, seed + 1, missing_share);
    // Handed to the tree builder as a callback. It captures by reference, which is fine as long as
    // it runs before this function returns.
    const auto imputation_and_scaler = [&](KORVAState& s) {
        s.stat_vals = Eigen::VectorXd::Zero(p);
        if (missing_share > 0) s.df_NAs = Table({Column::real("NAs", std::vector<double>{1.0})});
        // Missing cells are replaced by 0, the same value stat_vals imputes, before the scaler is
        // fitted. A NaN left in the column could spoil its centre and scale.
        s.scaler_root = fit_scaler(ScalerKind::robust, Eigen::MatrixXd(X.array().isNaN().select(0.0, X)));
    };
    return kx::random_open_tree(model::settings_from({.max_depth = 2, .scaling = "RobS"}), seed, X, [](Node&) {},
                                imputation_and_scaler);
}

// An extreme in another leaf is tested against that leaf's bounds; without Shapley values (no
// key-factors result) its side is out of reach.
TEST(Extremes, AnotherLeafsExtremeMeetsItsOwnBoundsAndIsOutOfReachWithoutShapleyValues) {
    const auto fx = korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/explain/closest_profile.txt");
    kx::Model m = reference_model(fx);
    const Eigen::VectorXd x = fx.vector("x_8");  // in leaf 3; its highest extreme (row 12) is in leaf 2
    // The bound is the largest stored value, so no stored value lies above it, and reaching it is
    // already enough to count as truncated below.
    m.state.root->left->yUB = fx.vector("fits").maxCoeff();
    std::ostringstream out;
    const explain::ExplainContext c = opened(m, x, {.aim = "increase"}, out);
    const explain::ClosestProfile closest = explain::closest_profile(m.settings, m.state, c);
    // Together with the leaf check on the maximum, this confirms that the two rows really lie in
    // different leaves; otherwise the notices below would not be put to the test.
    ASSERT_EQ(closest.ref_leaf, 3);
    const explain::Extremes ext = explain::extremes(m.settings, m.state, c, closest, std::nullopt, *closest.curr_node);
    ASSERT_EQ(ext.max.leaf_id, 2);
    EXPECT_TRUE(ext.max.truncated);
    // Truncation is still recorded and reported although this side is marked as not present.
    EXPECT_FALSE(ext.max.present);
    EXPECT_TRUE(
        contains(out.str(), "ℹ️ The highest prediction was truncated at the calculated leaf upper bound (" +
                                 explain::report_number(fx.vector("fits").maxCoeff(), 2) + ").\n"))
        << out.str();
    EXPECT_TRUE(contains(out.str(), "\n⚠️ Profile with highest prediction falls in a different leaf, and the number "
                                     "of features exceeds 250, more than what SHAP explainer can handle.\n"))
        << out.str();
}

TEST(ClosestProfile, EffectsAddUpToThePredictionGapWithoutTruncationOrBlending) {
    int found = 0;
    for (const double missing_share : {0.0, 0.15}) {
        kx::Model m = random_scaled_tree(31, missing_share);
        // The profiles have missing values only when the training rows had them too, so the model
        // always has a fill value.
        const Eigen::MatrixXd profiles = korva_test::random_rows(25, 5, 97, missing_share);
        for (Eigen::Index r = 0; r < profiles.rows(); ++r) {
            for (const char* aim : {"increase", "decrease"}) {
                std::ostringstream quiet;
                const explain::ExplainContext c = opened(m, profiles.row(r).transpose(), {.aim = aim}, quiet);
                const explain::ClosestProfile closest = explain::closest_profile(m.settings, m.state, c);
                // A profile at the edge of its leaf may have no row in the wanted direction, which
                // is a valid outcome.
                if (!closest.found) continue;
                ++found;
                // Both predictions come from the same linear leaf, so the intercept cancels and
                // the slopes times the differences make up the whole gap. The tolerance covers
                // rounding from scaling and summing.
                EXPECT_NEAR(closest.delta_feat_contributions.sum(), c.pred - closest.pred_closest, 1e-9) << r << aim;
            }
        }
    }
    // The loops make 2 × 25 × 2 = 100 searches. Without a minimum the test would also pass if none
    // of them found a row.
    EXPECT_GT(found, 40);
}

// Depth 0: 2·x0 − x1 + 0.5·x2 on four rows whose fitted values are −1, 1, 1, 5; the caller's upper
// bound 6 (also the training maximum) clips the profile (3.5, 0, 2), whose own prediction is 8.
kx::Model bounded_linear_model() {
    // The comma initializer fills row by row, so each group of three numbers is one observation.
    // The last one, (3, 3, 4), gives 6 − 3 + 2 = 5.
    const Eigen::MatrixXd X = (Eigen::MatrixXd(4, 3) << 0, 1, 0, 1, 1, 0, 2, 3, 0, 3, 3, 4).finished();
    kx::Model m = kx::linear_model(X, 0.0, (Eigen::VectorXd(3) << 2.0, -1.0, 0.5).finished());
    m.state.y_UB = 6.0;
    m.state.Ymax_root = 6.0;
    return m;
}

// A missing value that the model cannot fill (it saw none in training) may still reach a leaf whose
// slope for that predictor is 0: the predictor then has no effect rather than a NaN one.
TEST(ClosestProfile, EffectsAreSlopeTimesDifferenceAndZeroWithoutASlope) {
    const double nan = std::nan("");
    struct Case {
        const char* what;
        // betas starts with the intercept and is therefore one longer than the two profiles.
        Eigen::VectorXd betas, requested, other, expected;
    };
    const auto v = [](std::initializer_list<double> values) {
        Eigen::VectorXd out(static_cast<Eigen::Index>(values.size()));
        Eigen::Index i = 0;
        for (double value : values) out(i++) = value;
        return out;
    };
    // In the first case the effects are 2 × (1 − 0.5) = 1 and −1 × (3 − 1) = −2, and the intercept
    // 9 plays no part. A plain product would turn slope 0 with a missing value into NaN, so the
    // middle cases need their own rule in the code.
    const Case cases[] = {
        {"slopes times differences", v({9.0, 2.0, -1.0}), v({1.0, 3.0}), v({0.5, 1.0}), v({1.0, -2.0})},
        {"no slope, requested missing", v({1.0, 0.0, 2.0}), v({nan, 3.0}), v({0.5, 1.0}), v({0.0, 4.0})},
        {"no slope, other missing", v({1.0, 2.0, 0.0}), v({1.0, 3.0}), v({0.5, nan}), v({1.0, 0.0})},
        {"constant leaf", v({1.98, 0.0}), v({nan}), v({0.06}), v({0.0})},
        {"a slope keeps the missing value's NaN", v({0.0, 2.0}), v({nan}), v({1.0}), v({nan})},
    };
    for (const Case& c : cases) {
        const Eigen::VectorXd effects = explain::profile_effects(c.betas, c.requested, c.other);
        ASSERT_EQ(effects.size(), c.expected.size()) << c.what;
        for (Eigen::Index j = 0; j < effects.size(); ++j) {
            // NaN has to be tested separately, because an equality check between two NaNs fails.
            if (std::isnan(c.expected(j)))
                EXPECT_TRUE(std::isnan(effects(j))) << c.what << " at " << j;
            else
                EXPECT_EQ(effects(j), c.expected(j)) << c.what << " at " << j;
        }
    }
}

TEST(ClosestProfile, APredictionClippedAtTheUserBoundGetsThatNoticeAndTheUntruncatedRow) {
    kx::Model m = bounded_linear_model();
    // Has to exist before explain runs, so that charts drawn on the way end up in the harness.
    korva_test::ChartHarness h;
    std::ostringstream out;
    explain::explain(m.settings, m.state, (Eigen::VectorXd(3) << 3.5, 0.0, 2.0).finished(), out, {.aim = "decrease"});
    const std::string text = out.str();
    EXPECT_TRUE(contains(text, "in the direction of interest.\n"
                               "ℹ️ Your prediction was truncated at the user-defined upper bound of 6.00.\n\n"
                               "Closest profile comparison table:\n"))
        << text;
    // The first bound met is the only one reported, although the training maximum is 6 as well.
    const std::size_t from = text.find("\n🔹 Closest Profile\n"), to = text.find("\n🔹 How Your Prediction Was Made\n");
    // A missing first heading gives npos, the largest value, and fails here instead of making
    // substr throw.
    ASSERT_LT(from, to) << text;
    // The count is limited to this section because other parts of the report may mention
    // truncation as well.
    const std::string section = text.substr(from, to - from);
    std::size_t notices = 0;
    // Restarting one character after each hit finds the next occurrence and keeps the loop from
    // finding the same one forever.
    for (std::size_t at = section.find("was truncated at"); at != std::string::npos;
         at = section.find("was truncated at", at + 1))
        ++notices;
    EXPECT_EQ(notices, 1u) << section;
    // Nearest with a lower fitted value: (1, 1, 0) at 1; untruncated the gap is 8 − 1.
    EXPECT_TRUE(contains(text, "\nPrediction                       6.00    1.00  +5.00 🔴\n"
                               "Prediction (w/o truncation)      8.00    1.00  +7.00 🔴\n"))
        << text;
}

TEST(ClosestProfile, IntroductionAndNoneFoundWordingFollowMinDiff) {
    struct Case {
        const char* aim;
        Number min_diff;
        const char* introduction;
        const char* none_found;
    };
    // A positive min_diff appears in the text as "at least", while 0 and negative values use the
    // plain wording. At 0 the introduction speaks of small differences, at 0.5 just of
    // differences. With −0.25 the search still finds nothing, since the best fitted value, 5, is
    // far below 8 − 0.25.
    const Case cases[] = {
        {"increase", 0, "most similar one with a higher prediction in the same cohort.\nIt shows how small differences",
         "No observations with a higher prediction in the same cohort.\n"},
        {"decrease", 0.5, "most similar one with a prediction at least 0.5 lower in the same cohort.\nIt shows how differences",
         "No observations with a prediction at least 0.5 lower in the same cohort.\n"},
        {"increase", 2, "most similar one with a prediction at least 2 higher in the same cohort.",
         "No observations with a prediction at least 2 higher in the same cohort.\n"},
        {"increase", -0.25, "most similar one with a higher prediction in the same cohort.",
         "No observations with a higher prediction in the same cohort.\n"},
    };
    // The same data and slopes as in bounded_linear_model but without its upper bound, so the
    // requested prediction stays at 8.
    const Eigen::MatrixXd X = (Eigen::MatrixXd(4, 3) << 0, 1, 0, 1, 1, 0, 2, 3, 0, 3, 3, 4).finished();
    kx::Model m = kx::linear_model(X, 0.0, (Eigen::VectorXd(3) << 2.0, -1.0, 0.5).finished());
    for (const Case& k : cases) {
        // Above every fitted value (8) for "increase", below every one (−3) for "decrease".
        const Eigen::VectorXd x = std::string(k.aim) == "increase" ? (Eigen::VectorXd(3) << 3.5, 0.0, 2.0).finished()
                                                                   : (Eigen::VectorXd(3) << -1.0, 1.0, 0.0).finished();
        std::ostringstream out;
        const explain::ExplainContext c = opened(m, x, {.aim = k.aim, .min_diff = k.min_diff}, out);
        const explain::ClosestProfile closest = explain::closest_profile(m.settings, m.state, c);
        EXPECT_FALSE(closest.found) << k.aim;
        EXPECT_TRUE(contains(out.str(), k.introduction)) << out.str();
        // The message must be the last thing printed: no table may follow when there is nothing to
        // compare with.
        EXPECT_TRUE(out.str().ends_with(k.none_found)) << out.str();
    }
    // In summary mode the search runs and prints nothing.
    std::ostringstream out;
    // Row 1 has the fitted value 1, and only the last row, at 5, is higher, so there is exactly
    // one candidate to find.
    const explain::ExplainContext c = opened(m, X.row(1).transpose(), {.aim = "increase", .mode = "summary"}, out);
    EXPECT_TRUE(explain::closest_profile(m.settings, m.state, c).found);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
