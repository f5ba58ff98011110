// The importance call on hand-built fitted models: its argument checks (nothing printed before them),
// the one-predictor table, the headers, the ranked and signed score tables with numpy's rounding, the
// model attributes it sets, the caller's own rows, and the order of its sections.
#include <gtest/gtest.h>

#include <cmath>

#include "importance/fitted_model.hpp"
#include "importance/importance_test_support.hpp"
#include "importance/score_table.hpp"
#include "korva_free/errors.hpp"
#include "platform/pyfmt/numpy_round.hpp"
#include "support/capture_cout.hpp"
#include "support/chart_harness.hpp"
#include "support/lcg.hpp"
#include "support/random_tree.hpp"

namespace {

using korva_test::row_names;

using namespace korva_free;
using korva_test::CaptureCout;

// A depth-0 model f = 0.5 + X·β on 80 rows, its target the fits plus a little noise.
struct LinearCase {
    Eigen::MatrixXd X;
    Eigen::VectorXd beta, y;
    KORVARegressor model;
    // X is declared before beta, so b.size() is read before b is moved from; swapping the two
    // members would size X from an emptied vector.
    explicit LinearCase(Eigen::VectorXd b, std::uint32_t seed = 3) : X(korva_test::random_rows(80, b.size(), seed)), beta(std::move(b)) {
        y = (X * beta).array() + 0.5;
        // The noise generator gets a seed of its own, 103 for the default 3. The model itself is
        // built with the exact intercept 0.5 and beta, so y differs from the fits by the noise
        // alone.
        korva_test::Lcg rng(seed + 100);
        for (Eigen::Index i = 0; i < y.size(); ++i) y(i) += 0.05 * rng.uniform();
        korva_test::make_linear(model, X, y, 0.5, beta);
    }
};

// Both switches are needed for a run without figures: plot = false alone still leaves the ALE
// figure, and the empty ALE_plot turns that one off. Tests that need one more setting copy this
// constant and change the copy.
const ImportanceOptions quiet{.plot = false, .ALE_plot = Value()};

// All cases run on one model, so a refused call that changed it would show in the later cases or
// in the check after the loop.
TEST(ImportanceCall, RefusesAnUnknownKindAHalfPairAndUnfillableRowsBeforeAnyOutput) {
    LinearCase c((Eigen::VectorXd(3) << 1.0, -2.0, 0.5).finished());
    // Trained without missing values, the model has nothing to fill these with.
    Eigen::MatrixXd X_missing = c.X;
    // Column 0 stays complete, so the message must list x1 and x2 but not x0.
    X_missing(3, 1) = std::nan("");
    X_missing(9, 2) = std::nan("");
    // The names come from the model: the systemic case passes its columns as a, b and c and still
    // expects x1 and x2.
    const char* unfillable =
        "X has missing values the model cannot fill, as it was trained without missing values: x1, x2.";
    struct Case {
        ImportanceOptions options;
        const char* message;
    };
    // Kinds are matched with their letter case, so "Direct" is refused like an unknown word. The
    // table without columns must report that no features were detected, and not that 0 columns
    // differ from 3, which fixes the order of those two checks.
    const Case cases[] = {
        {{.kind = "direct", .X = X_missing, .y = Eigen::VectorXd(c.y)}, unfillable},
        {{.kind = "systemic", .X = Table::from_matrix(X_missing, {"a", "b", "c"}), .y = Eigen::VectorXd(c.y)},
         unfillable},
        {{.kind = "model_class", .X = X_missing, .y = Eigen::VectorXd(c.y)}, unfillable},
        {{.kind = "Direct"}, "kind must be one of {'direct', 'systemic', 'model_class'}"},
        {{.kind = "ghost"}, "kind must be one of {'direct', 'systemic', 'model_class'}"},
        {{.X = Eigen::MatrixXd(c.X)}, "X and y must be given together"},
        {{.y = Eigen::VectorXd(c.y)}, "X and y must be given together"},
        {{.X = Eigen::MatrixXd(c.X.leftCols(2)), .y = Eigen::VectorXd(c.y)},
         "X has 2 columns, but the model was fitted on 3 features"},
        {{.X = Eigen::MatrixXd(c.X), .y = Eigen::VectorXd(c.y.head(10))}, "y has 10 values, but X has 80 rows"},
        {{.X = Eigen::MatrixXd(80, 0), .y = Eigen::VectorXd(c.y)}, "No features detected."},
    };
    for (const Case& k : cases) {
        // A new capture for each case, so text printed by one cannot be blamed on the next.
        CaptureCout out;
        try {
            c.model.importance(k.options);
            // ADD_FAILURE records the failure and carries on, so the remaining cases still run.
            // Another exception type would pass the handler below and fail the whole test.
            ADD_FAILURE() << "no error for " << k.message;
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), k.message);
        }
        // Even the header must not have appeared, which means that these checks come before the
        // first print.
        EXPECT_EQ(out.text(), "") << k.message;
    }
    EXPECT_FALSE(c.model.feature_colors.has_value());
}

TEST(ImportanceCall, OnePredictorModelReturnsItsCorrelationWithTheTarget) {
    const auto fx = korva_test::importance_fixture("importance_call.txt");
    // The fixture vector becomes a matrix with a single column, the shape of a one-predictor X.
    const Eigen::MatrixXd X = fx.vector("single_x");
    const Eigen::VectorXd y = fx.vector("single_y");
    struct Case {
        int depth;
        const char* method;
        const char* key;
    };
    // The depth selects the correlation: 0 is a purely linear model and gives Pearson, 1 is a
    // model with a split and gives Kendall.
    for (const Case c : {Case{0, "Pearson", "single_pearson"}, Case{1, "Kendall", "single_kendall"}}) {
        KORVARegressor model;
        if (c.depth == 0) korva_test::make_linear(model, X, y, 0.0, Eigen::VectorXd::Ones(1), {"size"});
        else korva_test::make_tree(model, X, y, korva_test::constant_leaf(1, 0.0), 1, {"size"});
        korva_test::ChartHarness h;
        CaptureCout out;
        // A systemic run with correlation analysis is requested on purpose: with one predictor the
        // call returns early, so neither the header nor the analysis may show up in the output.
        const Table t = model.importance({.kind = "systemic", .corAnalysis = true});
        EXPECT_EQ(out.text(), std::string("Only 1 feature present. Reporting ") + c.method + " correlation with response:\n");
        EXPECT_EQ(t.names(), (std::vector<std::string>{"Correlation"}));
        EXPECT_EQ(row_names(t), (std::vector<std::string>{"size"}));
        // Compared without a tolerance, so the value must agree with the fixture to the last bit.
        EXPECT_EQ(t.column(0).number(0), fx.number(c.key)) << c.method;
        EXPECT_TRUE(h.recorder.records().empty());
        // The early return also skips the scoring, so the attributes a normal run sets stay empty.
        EXPECT_FALSE(model.feature_colors.has_value());
        EXPECT_FALSE(model.importance_local.has_value());
    }
}

// The rule is as long as its title in characters, not in bytes. The direct title has 35 characters
// but takes 40 bytes in UTF-8, as the chart sign needs four and the trademark sign three.
TEST(ImportanceCall, HeadersAndTheirRules) {
    LinearCase c((Eigen::VectorXd(3) << 1.0, -2.0, 0.5).finished());
    struct Case {
        const char* kind;
        const char* title;
        std::size_t rule;
    };
    for (const Case k : {Case{"direct", "📊 KORVA™ Direct Variable Importance", 35},
                         Case{"systemic", "📊 KORVA™ Systemic Variable Importance", 37},
                         Case{"model_class", "📊 KORVA™ Model-Class Variable Importance (Ghost Variable Method)", 64}}) {
        CaptureCout out;
        ImportanceOptions options = quiet;
        options.kind = k.kind;
        c.model.importance(options);
        // The comparison covers the whole output, so with these options a run prints its header
        // and nothing more, for each of the three kinds.
        EXPECT_EQ(out.text(), "\n" + std::string(k.title) + "\n" + std::string(k.rule, '=') + "\n") << k.kind;
    }
}

TEST(ImportanceCall, DirectScoresRankedWithTheEngineAttributes) {
    // The sizes of the coefficients fix the ranking: 3, 1, 0.5 and 0 put x1 first and x2 last. The
    // model ignores x2, so its score is exactly zero and needs no tolerance.
    LinearCase c((Eigen::VectorXd(4) << 1.0, -3.0, 0.0, 0.5).finished());
    CaptureCout out;
    const Table t = c.model.importance(quiet);
    EXPECT_EQ(t.names(), (std::vector<std::string>{"Importance"}));
    EXPECT_EQ(row_names(t), (std::vector<std::string>{"x1", "x0", "x3", "x2"}));
    EXPECT_EQ(t.column(0).number(3), 0.0);

    // The same as the engine on the model's batch prediction, rounded as numpy rounds.
    FeatureImportance fi;
    const PredictFunction f = [&](const Eigen::MatrixXd& M) { return prediction::predict_encoded_rows(c.model, c.model, M); };
    fi.fit(f, Table::from_matrix(c.X, {"x0", "x1", "x2", "x3"}), c.y);
    // These shares are in column order while the returned table is in rank order, so row 0 of the
    // table is compared with share 1 and row 1 with share 0.
    const Eigen::VectorXd shares = fi.direct_importance();
    EXPECT_EQ(t.column(0).number(0), pyfmt::numpy_round(shares(1), 2));
    EXPECT_EQ(t.column(0).number(1), pyfmt::numpy_round(shares(0), 2));
    // ASSERT stops the test here, as the next line dereferences the optional.
    ASSERT_TRUE(c.model.importance_local.has_value());
    EXPECT_EQ(*c.model.importance_local, *fi.local_importance_matrix);
    EXPECT_EQ(*c.model.feature_colors, *fi.colors_toPlot);
    // The colors are in column order and carry the direction: x0 has the slope 1 and is positive,
    // x1 has the slope -3 and is negative.
    EXPECT_GT((*c.model.feature_colors)(0), 0.0);
    EXPECT_LT((*c.model.feature_colors)(1), 0.0);
}

// A sort on the signed values would put x1 last, since its score is negative. Expecting it first
// shows that the ranking is done on the size and that the sign is applied for display.
TEST(ImportanceCall, SignedTableRankedByTheUnsignedImportance) {
    LinearCase c((Eigen::VectorXd(3) << 1.0, -3.0, 0.5).finished());
    ImportanceOptions options = quiet;
    options.show_direction = true;
    options.rnd = 4;
    CaptureCout out;
    const Table t = c.model.importance(options);
    EXPECT_EQ(t.names(), (std::vector<std::string>{"Signed Importance", "colors"}));
    EXPECT_EQ(row_names(t), (std::vector<std::string>{"x1", "x0", "x2"}));
    EXPECT_LT(t.column(0).number(0), 0.0);  // the largest, with its minus sign
    EXPECT_GT(t.column(0).number(1), 0.0);
    EXPECT_LT(t.column(1).number(0), 0.0);
    // A drawn signed chart takes "colors" out of the returned table.
    korva_test::ChartHarness h;
    options.plot = true;
    const Table drawn = c.model.importance(options);
    EXPECT_EQ(drawn.names(), (std::vector<std::string>{"Signed Importance"}));
    EXPECT_EQ(h.saved().size(), 1u);
}

TEST(ImportanceCall, ScoreTableRoundsAsNumpyAndPutsMissingScoresLast) {
    // The second vector holds the colors, of which only the sign matters: each score is rounded
    // and then multiplied by -1, 0 or 1. So c has the score 0.375 but shows 0, and still ranks
    // second by its unsigned score.
    importance::ScoreTable t({"a", "b", "c", "d", "e"},
                             (Eigen::VectorXd(5) << 0.125, std::nan(""), 0.375, 0.5, 0.0).finished(),
                             (Eigen::VectorXd(5) << -1.0, 2.0, 0.0, 3.0, -0.5).finished());
    const Table r = t.ranked(2);
    EXPECT_EQ(row_names(r), (std::vector<std::string>{"d", "c", "a", "e", "b"}));
    const Eigen::VectorXd signed_ = r.column(0).to_vector();
    EXPECT_EQ(signed_(0), 0.5);
    EXPECT_EQ(signed_(1), 0.0);   // a zero direction
    EXPECT_EQ(signed_(2), -0.12);  // 0.125 goes to the even digit
    // Negative zero compares equal to zero, so the sign bit has to be tested as well.
    EXPECT_TRUE(std::signbit(signed_(3)) && signed_(3) == 0.0);  // 0 × −1
    EXPECT_TRUE(std::isnan(signed_(4)));
    // Without colors the scores stay unsigned. Both are halfway cases at two digits: 37.5 goes up
    // to the even 38 and 62.5 goes down to the even 62.
    EXPECT_EQ(importance::ScoreTable({"a", "b"}, (Eigen::VectorXd(2) << 0.375, 0.625).finished(), std::nullopt)
                  .ranked(2).column(0).to_vector(),
              (Eigen::VectorXd(2) << 0.62, 0.38).finished());
    // Comes last because it changes t. Only the extra column goes; the scores keep their signed
    // heading.
    t.drop_colors();
    EXPECT_EQ(t.ranked(2).names(), (std::vector<std::string>{"Signed Importance"}));
}

TEST(ImportanceCall, CallersRowsAreScoredAndTheTrainingDataStillDrawn) {
    LinearCase c((Eigen::VectorXd(3) << 1.0, -3.0, 0.5).finished());
    // The 30 rows differ in number from the 80 training rows, so the size of the local matrix
    // tells which of them were explained.
    const Eigen::MatrixXd X_new = korva_test::random_rows(30, 3, 41);
    const Eigen::VectorXd y_new = (X_new * c.beta).array() + 0.5;
    korva_test::ChartHarness h;
    CaptureCout out;
    // The columns are called p, q and r, and the target is a named series. The next call passes
    // the same numbers as plain matrices and must get the same scores, so columns are matched by
    // position.
    const Table from_table = c.model.importance(
        {.X = Table::from_matrix(X_new, {"p", "q", "r"}), .y = Series(Column::real("t", y_new)), .plot = false});
    ASSERT_TRUE(c.model.importance_local.has_value());
    EXPECT_EQ(c.model.importance_local->rows(), 30);  // the caller's rows were explained
    // ALE_plot is emptied here, so this call adds no figure and the count below stays at the one
    // from the first call.
    const Table from_matrix = c.model.importance({.X = X_new, .y = y_new, .plot = false, .ALE_plot = Value()});
    EXPECT_EQ(from_table.column(0).to_vector(), from_matrix.column(0).to_vector());
    EXPECT_EQ(row_names(from_table), (std::vector<std::string>{"x1", "x0", "x2"}));  // the model's names
    // The first call still draws its ALE figure, from the training rows.
    ASSERT_EQ(h.saved().size(), 1u);
    // Without a filename option the name ends in a date, not in a given suffix such as run1 in the
    // next test.
    EXPECT_EQ(h.saved()[0]->path, "ALE_plot_2024-03-05.png");
}

TEST(ImportanceCall, SectionsRunInOrderAndAFailureKeepsTheAttributes) {
    LinearCase c((Eigen::VectorXd(3) << 1.0, -3.0, 0.5).finished());
    korva_test::ChartHarness h;
    CaptureCout out;
    // Plots are left at their defaults, so the ALE figure and the bar chart are both saved, in
    // that order. The correlation stage adds text but no third file.
    c.model.importance({.corAnalysis = true, .filename = std::string("run1")});
    ASSERT_EQ(h.saved().size(), 2u);
    EXPECT_EQ(h.saved()[0]->path, "ALE_plot_run1.png");
    EXPECT_EQ(h.saved()[1]->path, "Direct_Importance_plot_run1.png");
    // The two stage lines are searched as one string, so nothing may be printed between them.
    EXPECT_NE(out.text().find("Stage 1: Direct Variable Importance - Completed\nStage 2: Pearson Correlation Analysis\n"),
              std::string::npos);

    // An ALE list entry outside the predictors: refused after the scores, before any figure.
    KORVARegressor fresh;
    // A new model is needed because c.model already has its attributes from the call above, which
    // would make the last two checks pass without proof.
    korva_test::make_linear(fresh, c.X, c.y, 0.5, c.beta);
    korva_test::ChartHarness h2;
    try {
        // Position 0 is valid and only 3 lies past the end, yet no figure is drawn for 0 either:
        // the list is checked as a whole before drawing starts.
        fresh.importance({.ALE_plot = std::vector<int>{0, 3}});
        ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "ALE_plot entries must be feature positions from 0 to 2, got 3");
    }
    EXPECT_TRUE(h2.recorder.records().empty());
    EXPECT_TRUE(fresh.feature_colors.has_value());
    EXPECT_TRUE(fresh.importance_local.has_value());
}

// These options are checked while scoring, after the header is out, unlike the arguments in the
// first test, which are refused in silence. The attributes are set only once scoring has
// succeeded.
TEST(ImportanceCall, EngineErrorsComeAfterTheHeaderAndLeaveTheAttributes) {
    LinearCase c((Eigen::VectorXd(3) << 1.0, -3.0, 0.5).finished());
    struct Case {
        ImportanceOptions options;
        const char* message;
    };
    const Case cases[] = {{{.metric = "huber"}, "metric must be one of {mae, mse, rmse}"},
                          {{.kind = "systemic", .corr_quantile = 1.5}, "corr_quantile must be in [0,1]"}};
    for (const Case& k : cases) {
        CaptureCout out;
        EXPECT_THROW(c.model.importance(k.options), ValueError) << k.message;
        EXPECT_EQ(out.text().substr(0, 1), "\n");
        // The end of the rule must be there too, so the header was printed in full before the
        // error.
        EXPECT_NE(out.text().find("====\n"), std::string::npos);
        EXPECT_FALSE(c.model.feature_colors.has_value());
    }
    CaptureCout out;
    // The same model is used again after both failures, which shows that they left it fit for a
    // normal run.
    c.model.importance({.metric = "MSE", .plot = false, .ALE_plot = Value()});  // any letter case
    EXPECT_TRUE(c.model.feature_colors.has_value());
}

}  // namespace
