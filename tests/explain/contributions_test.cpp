// The contributions every report reads, on fitted models: a tree's values equal the Shapley values of
// the model's own prediction enumerated over every coalition with the whole encoded training table as
// background (and, where that is out of reach, an enumeration leaf by leaf through the model's own
// prediction); a depth-0 model's linear contributions are the same in `explain` and `compare`.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <sstream>

#include "explain/compare/comparison_entry.hpp"
#include "explain/compare/difference_effects.hpp"
#include "explain/compare/compare.hpp"
#include "explain/contributions.hpp"
#include "explain/explain.hpp"
#include "explain/explain_fixture.hpp"
#include "explain/explanation_entry.hpp"
#include "explain/key_factors.hpp"
#include "explain/profile.hpp"
#include "korva_free/korva_regressor.hpp"
#include "platform/shapley/coalition_game.hpp"
#include "platform/shapley/estimators.hpp"
#include "prediction/descent.hpp"
#include "prediction/batch_prediction.hpp"
#include "support/capture_cout.hpp"
#include "support/chart_harness.hpp"

namespace {

using namespace korva_free;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Data {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
};

// y = 2·x0 + x1 where x2 ≤ 0, else 3·x3 − x0, plus 0.4·x4 and noise; further columns are noise.
// `categories`: column 1 holds one of three levels with its own effect. `missing`: every fifth row
// misses x0, every seventh x3.
Data piecewise(Eigen::Index n, Eigen::Index p, std::uint32_t seed, bool categories, bool missing) {
    // A fixed seed makes the table the same for each call with equal arguments. At least three
    // columns are needed, because the target reads column 2 unconditionally.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Data d{Eigen::MatrixXd(n, p), Eigen::VectorXd(n)};
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < p; ++j) d.X(i, j) = unit(rng);
        // Overwrites a uniform draw that was already taken, so the generator stays in step and the
        // other columns are the same with and without categories.
        if (categories) d.X(i, 1) = static_cast<double>(i % 3);
        const auto r = d.X.row(i);
        // With three columns x3 and x4 count as zero, so the second branch shrinks to −x0 plus
        // noise.
        const double x3 = p > 3 ? r(3) : 0.0, x4 = p > 4 ? r(4) : 0.0;
        d.y(i) = (r(2) <= 0.0 ? 2.0 * r(0) + r(1) : 3.0 * x3 - r(0)) + 0.4 * x4 + 0.05 * unit(rng);
        // r is a view of the row, not a copy, so the gaps may be made only after the target is
        // computed. Made earlier, the NaN would pass into y.
        if (missing && i % 5 == 0) d.X(i, 0) = kNaN;
        if (missing && p > 3 && i % 7 == 0) d.X(i, 3) = kNaN;
    }
    return d;
}

// Fits on the whole table without cross-validation. Whatever the fit prints to cout is captured
// while quiet lives, and catvar marks column 1 as categorical by its index.
KORVARegressor fitted(const Data& d, int depth, bool categories) {
    KORVARegressor model({.max_depth = depth, .CV = "none", .verboseCV = 0});
    korva_test::CaptureCout quiet;
    if (categories)
        model.fit(d.X, d.y, {.catvar = std::vector<int>{1}});
    else
        model.fit(d.X, d.y);
    return model;
}

// The model goes in twice, once as the settings and once as the fitted state; other tests pass
// these two as separate objects. Callers declare the stream before the context, so it outlives it.
explain::ExplainContext context_of(const KORVARegressor& model, const Eigen::VectorXd& x, std::ostream& out) {
    return explain::open_explanation(model, model, explain::flatten_profile(x), {.mode = "summary"}, out);
}

// Every coalition of every predictor, each worth the mean prediction over the whole background.
Eigen::VectorXd brute_force(const KORVARegressor& model, const Eigen::MatrixXd& background, const Eigen::VectorXd& x) {
    // The worths come from the model's own prediction on encoded rows, so the reference shares no
    // step with the closed computation under test.
    const shapley::PredictFunction predict = [&model](const Eigen::MatrixXd& rows) {
        return prediction::predict_encoded_rows(model, model, rows);
    };
    std::vector<Eigen::Index> all(static_cast<std::size_t>(x.size()));
    for (Eigen::Index j = 0; j < x.size(); ++j) all[static_cast<std::size_t>(j)] = j;
    // The mean prediction over the untouched background is the worth of the empty coalition. The
    // work doubles with each predictor: ten of them already mean 1,024 coalitions over 120 rows,
    // which is why the cases stop there.
    const double base = shapley::mean_prediction(predict(background));
    return shapley::exact_values(shapley::CoalitionGame(predict, background, base, x, all));
}

// Profiles of the table: a training row, one far outside the training range (the leaves clip it),
// and, with missing values, one that misses x0.
std::vector<Eigen::VectorXd> profiles_of(const Data& d, bool missing) {
    // Needs at least twelve rows. In the tables with gaps, rows 3 and 11 are complete, and the
    // missing value of row 10 (10 is divisible by 5) is overwritten below. The only gap in a
    // profile is thus the one set on purpose. With categories, rows 3, 10 and 11 hold the levels
    // 0, 1 and 2.
    std::vector<Eigen::VectorXd> out{d.X.row(3).transpose(), d.X.row(10).transpose()};
    out[1](0) = 2.5;
    if (d.X.cols() > 3) out[1](3) = -2.5;
    if (missing) {
        out.push_back(d.X.row(11).transpose());
        out.back()(0) = kNaN;
    }
    return out;
}

// One fitted model per entry: depth is the largest depth allowed, not the one reached, and name
// only labels failures.
struct Case {
    const char* name;
    Eigen::Index p;
    int depth;
    bool categories;
    bool missing;
};

TEST(ExactContributions, EqualTheEnumerationOfEveryCoalitionOverTheWholeTrainingTable) {
    const Case cases[] = {
        {"p3_depth1", 3, 1, false, false},       {"p3_depth3", 3, 3, false, false},
        {"p8_depth2", 8, 2, false, false},       {"p8_depth3_missing", 8, 3, false, true},
        {"p10_depth3", 10, 3, false, false},     {"p10_depth2_categorical", 10, 2, true, false},
        {"p8_depth3_categorical_missing", 8, 3, true, true},
    };
    for (const Case& k : cases) {
        const Data d = piecewise(120, k.p, 17, k.categories, k.missing);
        const KORVARegressor model = fitted(d, k.depth, k.categories);
        // Without a split the model would take the linear route of depth 0 and the case would show
        // nothing about trees. An empty tree_depth counts as 0 and fails too.
        ASSERT_GE(model.tree_depth.value_or(0), 1) << k.name;
        for (const Eigen::VectorXd& x : profiles_of(d, k.missing)) {
            std::ostringstream quiet;
            const explain::ExplainContext c = context_of(model, x, quiet);
            const explain::ContributionExplainer explainer(model, model, c.X_encoded, c.X_encoded_noNAs,
                                                           c.colnamesX_noInt);
            const shapley::Explanation e = explainer.explain(c.x_encoded, c.x_encoded_noNAs);
            const Eigen::VectorXd reference = brute_force(model, c.X_encoded, c.x_encoded);
            // The tolerance of 1e-9 below makes sense only for computed values, so the run must
            // not have fallen back on sampling.
            EXPECT_FALSE(e.sampled) << k.name;
            for (Eigen::Index j = 0; j < k.p; ++j) EXPECT_NEAR(e.values(j), reference(j), 1e-9) << k.name << " " << j;
            // The values must add up: the base value plus all contributions gives the prediction
            // for the profile. This holds for the clipped profile as well.
            EXPECT_NEAR(e.base_value + e.values.sum(), c.pred, 1e-9) << k.name;
            // Checks the base on its own, because a wrong base and wrong contributions could
            // cancel in the sum above.
            EXPECT_NEAR(e.base_value, prediction::predict_encoded_rows(model, model, c.X_encoded).mean(), 1e-12) << k.name;
        }
    }
}

// A depth-0 model: the closed form is the Shapley values of its linear function over the whole table.
TEST(ExactContributions, ADepthZeroModelGetsTheLinearContributionsOfItsWholeTable) {
    for (const bool missing : {false, true}) {
        const Data d = piecewise(150, 6, 23, false, missing);
        const KORVARegressor model = fitted(d, 0, false);
        // Stops here if the tree has split, since the closed form describes a single linear
        // function.
        ASSERT_EQ(model.tree_depth, 0);
        std::ostringstream quiet;
        const explain::ExplainContext c = context_of(model, d.X.row(4).transpose(), quiet);
        const explain::ContributionExplainer explainer(model, model, c.X_encoded, c.X_encoded_noNAs,
                                                       c.colnamesX_noInt);
        const shapley::Explanation e = explainer.explain(c.x_encoded, c.x_encoded_noNAs);
        // Clipping is switched off because a clipped prediction is no longer linear in the
        // predictors, and the linear contributions would then not equal its Shapley values.
        const shapley::PredictFunction unclipped = [&model](const Eigen::MatrixXd& rows) {
            return prediction::predict_encoded_rows(model, model, rows, {.truncation = false});
        };
        // Six predictors give 64 coalitions, few enough to enumerate in full.
        const Eigen::VectorXd reference = shapley::exact_values(shapley::CoalitionGame(
            unclipped, c.X_encoded, shapley::mean_prediction(unclipped(c.X_encoded)), c.x_encoded,
            {0, 1, 2, 3, 4, 5}));
        for (Eigen::Index j = 0; j < 6; ++j) EXPECT_NEAR(e.values(j), reference(j), 1e-9) << missing << " " << j;
        // For depth 0 the base value is the model's mean fitted value, which is compared here
        // directly instead of with the mean of the reference.
        EXPECT_DOUBLE_EQ(e.base_value, explain::mean_fitted_value(model));
    }
}

// The reference where every coalition is out of reach: each leaf's term (the row reaches the leaf,
// times the model's prediction) enumerated over its path's features and its model's columns with
// nonzero slopes, through the model's own prediction and descent.
struct LeafOfTree {
    const Node* node;
    std::set<Eigen::Index> features;
};

// Collects the leaves from left to right. The path is taken by value, so what one branch or leaf
// inserts does not show up in its sibling.
void leaves_of(const Node& node, std::set<Eigen::Index> path, std::vector<LeafOfTree>& out) {
    if (is_terminal(node)) {
        for (std::size_t k = 0; k < node.nc_ix->size(); ++k) {
            const Eigen::VectorXd& betas = *node.betas;
            // The intercept comes first, and the slopes have two layouts. With nc_ix {1, 4}, three
            // coefficients are compact and column 4 has its slope at position 2; with six
            // coefficients they cover all columns and the slope is at position 5.
            const double slope = betas.size() == static_cast<Eigen::Index>(node.nc_ix->size()) + 1
                                     ? betas(static_cast<Eigen::Index>(k) + 1)
                                     : betas((*node.nc_ix)[k] + 1);
            if (slope != 0.0 && *node.p_true != 0) path.insert((*node.nc_ix)[k]);
        }
        out.push_back({&node, path});
        return;
    }
    // Inserted before both calls, because the split decides for either side whether a row gets
    // there.
    path.insert(*node.feature_index);
    leaves_of(*node.left, path, out);
    leaves_of(*node.right, path, out);
}

// Relies on Shapley values being additive. Each row reaches one leaf, so the prediction is the sum
// over the leaves of "reaches this leaf" times the prediction, and the values of these smaller
// games add up to those of the model. A feature that a leaf does not use has no part in its game.
Eigen::VectorXd leaf_by_leaf(const KORVARegressor& model, const Eigen::MatrixXd& background, const Eigen::VectorXd& x) {
    std::vector<LeafOfTree> leaves;
    leaves_of(*model.root, {}, leaves);
    Eigen::VectorXd values = Eigen::VectorXd::Zero(x.size());
    for (const LeafOfTree& leaf : leaves) {
        const std::vector<Eigen::Index> players(leaf.features.begin(), leaf.features.end());
        const auto m = static_cast<int>(players.size());
        // Guards the running time: 14 players already mean 16,384 predictions of the whole
        // background for a single leaf. The expectation only reports; it does not stop the loop.
        EXPECT_LE(m, 14) << "the reference enumerates 2^" << m << " coalitions";
        Eigen::VectorXd worth(Eigen::Index{1} << m);
        // Bit k of the mask says whether player k takes the profile's value. With players {0, 3,
        // 7}, mask 5 sets columns 0 and 7 in all rows and leaves column 3 as in the background;
        // mask 0 changes nothing.
        for (Eigen::Index mask = 0; mask < worth.size(); ++mask) {
            Eigen::MatrixXd rows = background;
            for (int k = 0; k < m; ++k)
                if ((mask >> k) & 1) rows.col(players[static_cast<std::size_t>(k)]).setConstant(x(players[static_cast<std::size_t>(k)]));
            const Eigen::VectorXd predictions = prediction::predict_encoded_rows(model, model, rows);
            double sum = 0.0;
            for (Eigen::Index i = 0; i < rows.rows(); ++i) {
                const Eigen::VectorXd row = rows.row(i).transpose();
                // Changed columns can send a row to another leaf, so the descent is repeated for
                // each coalition. Comparing node addresses tells whether it ended in this leaf.
                if (prediction::descend(*model.root, row.data(), row.size(), false).node == leaf.node) sum += predictions(i);
            }
            // Divides by all rows, not just those in the leaf, because the others count as zero.
            // Otherwise the leaves' worths would not add up to the mean prediction.
            worth(mask) = sum / static_cast<double>(rows.rows());
        }
        const Eigen::VectorXd phi = shapley::values_of_worths(worth, m);
        // Position k in the result is a player, not a column, so it is mapped back. The sum is
        // needed because several leaves can use the same feature.
        for (int k = 0; k < m; ++k) values(players[static_cast<std::size_t>(k)]) += phi(k);
    }
    return values;
}

// y = sin(3·x0) + x1·x2 + 0.5·x3 plus noise: no shallow tree explains it, so growth goes deep.
Data curved(Eigen::Index n, Eigen::Index p, std::uint32_t seed, bool missing) {
    // Needs at least four columns. As in piecewise, the target is computed before x3 is removed,
    // so y has no gaps.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Data d{Eigen::MatrixXd(n, p), Eigen::VectorXd(n)};
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < p; ++j) d.X(i, j) = unit(rng);
        const auto r = d.X.row(i);
        d.y(i) = std::sin(3.0 * r(0)) + r(1) * r(2) + 0.5 * r(3) + 0.1 * unit(rng);
        if (missing && i % 5 == 0) d.X(i, 3) = kNaN;
    }
    return d;
}

TEST(ExactContributions, EqualTheLeafByLeafEnumerationWithManyPredictors) {
    // The smaller table has gaps in x3, the larger none. With 40 predictors, full enumeration
    // would need 2^40 coalitions, about a trillion, while a leaf uses only a few features.
    for (const Eigen::Index p : {12, 40}) {
        const Data d = curved(p == 12 ? 300 : 400, p, 31, p == 12);
        const KORVARegressor model = fitted(d, 3, false);
        // Demands at least two levels, so that some leaf lies behind more than one split.
        ASSERT_GE(model.tree_depth.value_or(0), 2) << p;
        for (const Eigen::VectorXd& x : profiles_of(d, p == 12)) {
            std::ostringstream quiet;
            const explain::ExplainContext c = context_of(model, x, quiet);
            const explain::ContributionExplainer explainer(model, model, c.X_encoded, c.X_encoded_noNAs,
                                                           c.colnamesX_noInt);
            const shapley::Explanation e = explainer.explain(c.x_encoded, c.x_encoded_noNAs);
            const Eigen::VectorXd reference = leaf_by_leaf(model, c.X_encoded, c.x_encoded);
            for (Eigen::Index j = 0; j < p; ++j) EXPECT_NEAR(e.values(j), reference(j), 1e-9) << p << " " << j;
            EXPECT_NEAR(e.base_value + e.values.sum(), c.pred, 1e-9) << p;
        }
    }
}

// `explain` and `compare` read the same contributions of the same profile.
TEST(ExactContributions, ExplainAndCompareAgreeOnTheSameProfile) {
    for (const int depth : {0, 3}) {
        const Data d = piecewise(300, 5, 41, false, true);
        const KORVARegressor model = fitted(d, depth, false);
        // Makes sure that the two rounds cover both routes: no split for depth 0 and at least one
        // for depth 3.
        ASSERT_EQ(model.tree_depth.value_or(-1) > 0, depth > 0);
        // Row 5 misses x0, since 5 is divisible by 5, and row 8 is complete. The compared profile
        // x1 therefore also covers a missing value.
        const Eigen::VectorXd x1 = d.X.row(5).transpose(), x2 = d.X.row(8).transpose();
        korva_test::ChartHarness h;
        std::ostringstream quiet;
        const explain::ExplainContext c = context_of(model, x1, quiet);
        const std::optional<explain::KeyFactors> key = explain::key_factors(model, model, c);
        ASSERT_TRUE(key);
        const explain::ComparisonInputs inputs =
            explain::open_comparison(model, model, x1, x2, {.mode = "summary"}, quiet);
        const explain::ProfileShapley shap = explain::profile_shapley(model, model, inputs);
        // Only the first profile of the comparison has a counterpart in explain. The bound is
        // tighter than in the reference tests because both sides should come from the same
        // computation.
        for (Eigen::Index j = 0; j < 5; ++j) EXPECT_NEAR(key->shap_vals(j), shap.x1.values(j), 1e-12) << depth << " " << j;
    }
}

// A leaf whose model reads 18 predictors and clips: its clipped part is sampled, and each report says
// so once (not in summary mode), however many profiles it explains.
TEST(ExactContributions, AReportSaysOnceThatSomeValuesAreSampled) {
    namespace kx = korva_test::explain;
    const Eigen::MatrixXd X = kx::uniform_rows(60, 18, 3);
    // All 18 slopes are nonzero in both leaves, so no predictor drops out and an enumeration would
    // face 2^18 = 262,144 coalitions.
    kx::Model m = kx::tree_model(X, Eigen::VectorXd::Constant(18, 0.3), Eigen::VectorXd::Constant(18, -0.2));
    for (const int id : {2, 3}) {
        Node& leaf = *kx::node_with_id(*m.state.root, id);
        // The bounds are set by hand after the tree is built, on both leaves, so the case does not
        // depend on which side a profile falls.
        leaf.yLB = -0.6, leaf.yUB = 1.2;
    }
    const Eigen::VectorXd x1 = X.row(1).transpose(), x2 = X.row(2).transpose();
    const std::string notice = explain::sampled_shapley_notice;
    const auto count = [&notice](const std::string& text) {
        std::size_t n = 0;
        // Each search starts one character after the last hit, so the loop moves on and ends when
        // no further notice is found.
        for (std::size_t at = text.find(notice); at != std::string::npos; at = text.find(notice, at + 1)) ++n;
        return n;
    };
    {
        std::ostringstream quiet;
        const explain::ExplainContext c =
            explain::open_explanation(m.settings, m.state, explain::flatten_profile(x1), {.mode = "summary"}, quiet);
        const explain::ContributionExplainer explainer(m.settings, m.state, c.X_encoded, c.X_encoded_noNAs,
                                                       c.colnamesX_noInt);
        const shapley::Explanation e = explainer.explain(c.x_encoded, c.x_encoded_noNAs);
        // First shows that this model really causes sampling; without that, the counts below would
        // prove nothing. Even then the sampled values must still add up to the prediction.
        EXPECT_TRUE(e.sampled);
        EXPECT_NEAR(e.base_value + e.values.sum(), c.pred, 1e-9);
    }
    for (const char* mode : {"report", "summary"}) {
        korva_test::ChartHarness h;
        std::ostringstream out;
        explain::explain(m.settings, m.state, x1, out, {.mode = mode});
        explain::compare(m.settings, m.state, x1, x2, out, {.mode = mode});
        // Both reports write to the same stream, so 2 means one notice from explain and one from
        // compare, although compare explains two profiles.
        EXPECT_EQ(count(out.str()), std::string(mode) == "report" ? 2u : 0u) << mode;
    }
}

}  // namespace
