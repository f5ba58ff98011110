// The end of fit: the final tree, the in-sample R² (checked against scikit-learn's r2_score), the
// per-node summary, the counts, the training table and the report, on every road.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "fit_run.hpp"
#include "korva_free/korva_regressor.hpp"
#include "platform/clock/clock.hpp"
#include "support/fixture_reader.hpp"
#include "training/final_tree.hpp"
#include "training_data.hpp"

using namespace korva_free;
using korva_test::contains;
using korva_test::run_fit;

namespace {

// Reads the fixture anew on each call, from a directory that the build passes in as the macro
// KORVA_FIXTURE_DIR. The tests look entries up by name: X, y, and the pairs y_hat_<case> and
// r2_<case>.
korva_test::Fixture piecewise() {
    return korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/training/piecewise.txt");
}

// The column holds one id per training row; the set folds the repeats, so a comparison shows which
// leaves own rows but not how many rows each owns.
std::set<long long> node_ids(const Table& table) {
    std::set<long long> ids;
    for (const std::int64_t id : table.column("Node_ID").integers()) ids.insert(id);
    return ids;
}

TEST(FinalTree, InSampleR2IsScikitLearnsR2Score) {
    const auto fx = piecewise();
    const Eigen::VectorXd y = fx.vector("y");
    // Each name selects one pair of fixture entries, for example y_hat_mean and r2_mean, so the
    // reference scores are read from the file and no Python is needed when the test runs.
    for (const char* name : {"clean", "mean", "shifted", "scaled"}) {
        const double r2 = training::in_sample_R2(y, fx.vector(std::string("y_hat_") + name));
        EXPECT_NEAR(r2, fx.number(std::string("r2_") + name), 1e-12) << name;
    }
}

// R² is a ratio of two sums of squares, so scaling targets and predictions by the same factor must
// leave it unchanged. A power of two alters only the exponent of a normal double, which is why the
// comparison can be exact instead of within a tolerance.
TEST(FinalTree, InSampleR2OfTargetsFarFromUnitSpread) {
    const auto fx = piecewise();
    const Eigen::VectorXd y = fx.vector("y"), y_hat = fx.vector("y_hat_shifted");
    const double r2 = training::in_sample_R2(y, y_hat);
    // Squaring 2^1000 passes the double limit near 2^1024, and squaring 2^-1000 falls below the
    // smallest subnormal, 2^-1074. Plain sums of squares would end as infinity over infinity or
    // zero over zero.
    for (const int e : {-1000, -500, 500, 1000})  // squares under- or overflow at these scales
        EXPECT_EQ(training::in_sample_R2(y * std::ldexp(1.0, e), y_hat * std::ldexp(1.0, e)), r2) << e;
}

TEST(FinalTree, OneSplitOnAPiecewiseLinearTarget) {
    const auto fx = piecewise();
    const Eigen::MatrixXd X = fx.matrix("X");
    const Eigen::VectorXd y = fx.vector("y");
    // Set up before the fit and not handed to the model; the elapsed time of exactly 0.0 seconds
    // expected below depends on it.
    const clock::TestClock fixed("2024-03-05", 1000.0);
    // Without cross-validation the requested depth goes straight to the final tree, so the counts
    // below can be exact.
    KORVARegressor model({.max_depth = 1, .CV = "none"});
    const auto run = run_fit(model, X, y);
    ASSERT_FALSE(run.error) << *run.error;
    EXPECT_TRUE(contains(run.out, "  - Number of missing values: 0\n"
                                  "Proceeding to train a Sarvo™ Tree with requested max depth of 1.\n"))
        << run.out;
    // The match stops just before the R² figure, and the ends_with check resumes right after it,
    // so the printed number itself is not pinned.
    EXPECT_TRUE(contains(run.out, "✅ Training complete.\n"
                                  "Proportion of variance (R²) explained by the model: 🏆 "))
        << run.out;
    EXPECT_TRUE(run.out.ends_with(" (in-sample).\nTotal time elapsed: 0.0 seconds.\n\n")) << run.out;

    // One split gives root 1 with children 2 and 3: three nodes, two of them leaves. Depth counts
    // levels of splits, so a lone root has depth 0.
    EXPECT_EQ(model.num_nodes, 3);
    EXPECT_EQ(model.num_leaves, 2);
    EXPECT_EQ(model.tree_depth, 1);
    EXPECT_EQ(model.leafIDs, (std::vector<int>{2, 3}));
    ASSERT_TRUE(model.df_Leaf_X_train_original_Y_Yhat.has_value());
    const Table& table = *model.df_Leaf_X_train_original_Y_Yhat;
    // A plain matrix and vector carry no names, so the features become x0 and x1 and the target y.
    // The fitted column takes the target's name plus _hat.
    EXPECT_EQ(table.names(), (std::vector<std::string>{"Node_ID", "x0", "x1", "y", "y_hat"}));
    EXPECT_EQ(table.n_rows(), 200u);
    EXPECT_EQ(node_ids(table), (std::set<long long>{2, 3}));

    ASSERT_TRUE(model.modelR2.has_value());
    EXPECT_GT(*model.modelR2, 0.98);
    // Predicting the training rows again must reproduce the stored score, which ties the
    // prediction path to the fitted values of the training table.
    EXPECT_NEAR(*model.modelR2, training::in_sample_R2(y, model.predict(X)), 1e-12);

    // Entries are keyed by node id starting at 1, and at() throws if an id is absent, so the size
    // is asserted first.
    ASSERT_EQ(model.summary.size(), 3u);
    EXPECT_EQ(model.summary.at(1).at("col").repr(), "'x0'");
    EXPECT_NEAR(model.summary.at(1).at("th_raw").as_double(), 0.0, 0.1);
    EXPECT_EQ(model.summary.at(1).at("children").repr(), "[2, 3]");
    // Pins the number of keys in a leaf's entry; adding or dropping one means updating this count.
    EXPECT_EQ(model.summary.at(2).size(), 13u);
    EXPECT_EQ(model.summary.at(3).at("parent").repr(), "1");
    EXPECT_EQ(model.sorted_ix_dict.size(), 2u);
    EXPECT_GT(model.num_coefs_total, 2);
}

TEST(FinalTree, DepthZeroModelIsOneLeaf) {
    const Eigen::MatrixXd X = korva_test::random_matrix(40, 2);
    const Eigen::VectorXd y = korva_test::linear_target(X);
    KORVARegressor model({.max_depth = 0});
    // Passes a named table and series instead of bare matrices, so that the target name price can
    // be followed into the column price_hat.
    const auto run = run_fit(model, korva_test::named_table(X), Series::from_vector(y, "price"));
    ASSERT_FALSE(run.error) << *run.error;
    ASSERT_EQ(model.summary.size(), 1u);
    // The root's parent is None, not 0 or a missing key.
    EXPECT_TRUE(model.summary.at(1).at("parent").is_none());
    EXPECT_EQ(model.num_nodes, 1);
    EXPECT_EQ(model.num_leaves, 1);
    EXPECT_EQ(model.tree_depth, 0);
    const Table& table = *model.df_Leaf_X_train_original_Y_Yhat;
    EXPECT_EQ(node_ids(table), std::set<long long>{1});
    EXPECT_EQ(table.names().back(), "price_hat");
    // Exact equality: with a single leaf, the table's fitted column must hold the root model's
    // fitted values unchanged.
    EXPECT_EQ(table.column("price_hat").to_vector(), *model.Y_hat_LM);
    EXPECT_NEAR(*model.modelR2, training::in_sample_R2(y, model.predict(X)), 1e-12);
}

TEST(FinalTree, ASecondFitDescribesOnlyTheNewTree) {
    const auto fx = piecewise();
    KORVARegressor model({.max_depth = 1, .CV = "none"});
    run_fit(model, fx.matrix("X"), fx.vector("y"));
    // Makes sure the first fit left a larger tree, otherwise the checks after the second fit could
    // not reveal leftovers.
    ASSERT_EQ(model.num_nodes, 3);
    model.max_depth = 0;
    const Eigen::MatrixXd X = korva_test::random_matrix(30, 3);
    const Eigen::VectorXd y = korva_test::linear_target(X);
    const auto run = run_fit(model, X, y);
    ASSERT_FALSE(run.error) << *run.error;
    EXPECT_EQ(model.summary.size(), 1u);
    EXPECT_EQ(model.num_nodes, 1);
    EXPECT_EQ(model.num_leaves, 1);
    EXPECT_EQ(model.leafIDs, std::vector<int>{1});
    EXPECT_EQ(model.df_Leaf_X_train_original_Y_Yhat->n_rows(), 30u);
    // Node id, three features, target and fitted value: 1 + 3 + 1 + 1 = 6.
    EXPECT_EQ(model.df_Leaf_X_train_original_Y_Yhat->n_cols(), 6u);
    EXPECT_NEAR(*model.modelR2, training::in_sample_R2(y, model.predict(X)), 1e-12);
}

TEST(FinalTree, InputsMayBeTheModelsOwnTables) {
    const auto fx = piecewise();
    KORVARegressor model({.max_depth = 1, .CV = "none"});
    run_fit(model, fx.matrix("X"), fx.vector("y"));
    // The inputs are copied before the previous state is taken over.
    const Table& own = *model.df_Leaf_X_train_original_Y_Yhat;
    // Both arguments come from a table that this same fit replaces. Position 3 is y, counting from
    // zero in Node_ID, x0, x1, y, y_hat.
    const auto run = run_fit(model, own, own.series(3));
    ASSERT_FALSE(run.error) << *run.error;
    EXPECT_EQ(model.n_root, 200);
    EXPECT_EQ(*model.colnamesX, (std::vector<std::string>{"Node_ID", "x0", "x1", "y", "y_hat"}));
}

TEST(FinalTree, DefaultDepthEveryTimeNoneIsConfigured) {
    const auto fx = piecewise();
    const Eigen::MatrixXd X = fx.matrix("X");
    const Eigen::VectorXd y = fx.vector("y");
    KORVARegressor model({.CV = "none", .verboseCV = 0});
    const auto silent = run_fit(model, X, y);
    ASSERT_FALSE(silent.error) << *silent.error;
    EXPECT_FALSE(contains(silent.out, "Proceeding")) << silent.out;
    EXPECT_FALSE(contains(silent.out, "Training complete")) << silent.out;
    // The fit writes the depth it settled on into the public setting, so a caller reads 2 here
    // although none was given.
    EXPECT_EQ(model.max_depth, 2);
    // The next fit starts from the configured None again, not from the depth this one settled.
    model.verboseCV = 1;
    // The word default, where a depth taken from the setting would read requested, shows that the
    // 2 left by the silent fit was not mistaken for a caller's choice.
    const auto loud = run_fit(model, X, y);
    EXPECT_TRUE(contains(loud.out, "Proceeding to train a Sarvo™ Tree with default max depth of 2.\n")) << loud.out;

    // The flag selects between default and requested in the wording, and an unset depth prints as
    // 2. The two notices spell the adaptive model differently, AdaptiveNet and Adaptive Net, and
    // both spellings are pinned.
    EXPECT_EQ(training::final_tree_notice(KORVARegressor({.model_in_leaves = "adaptive"}), true),
              "Proceeding to train an AdaptiveNet Tree with default max depth of 2.\n");
    EXPECT_EQ(training::final_tree_notice(KORVARegressor({.max_depth = 3, .model_in_leaves = "adaptive"}), false),
              "Proceeding to train an Adaptive Net Tree with requested max depth of 3.\n");
}

}  // namespace
