// The entry of the explanation: argument errors and their order, the header and aim lines in the
// three modes, the discrepancy grades, level words against scipy's percentileofscore, the median of
// the fitted values against numpy, the Shapley feasibility switch.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <limits>
#include <sstream>

#include "explain/explain.hpp"
#include "explain/explanation_entry.hpp"
#include "explain/level_words.hpp"
#include "explain/profile.hpp"
#include "explain_fixture.hpp"
#include "korva_free/errors.hpp"
#include "support/fixture_reader.hpp"

namespace {

using namespace korva_free;
namespace kx = korva_test::explain;

// The Map only views the vector's storage, but the return type is a VectorXd, so the values are
// copied out before a temporary argument such as vec({...}) dies.
Eigen::VectorXd vec(const std::vector<double>& v) {
    return Eigen::Map<const Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

// Ten rows on two predictors: x0 ≤ 0 predicts 1 (five rows), x0 > 0 predicts −0.5 (five rows); the
// targets are 0 … 9. The profile (−0.2, 0.3) predicts 1, whose quantile among the targets is 0.15.
kx::Model ten_row_tree(Eigen::Index left_rows = 5) {
    // With the default of five left rows, x0 runs from -0.5 to -0.3 on the left and from 0.5 to
    // 0.9 on the right, so no row sits near the split at 0 and left_rows alone sets the size of
    // each leaf.
    Eigen::MatrixXd X(10, 2);
    for (Eigen::Index i = 0; i < 10; ++i) {
        X(i, 0) = i < left_rows ? -0.5 + 0.05 * static_cast<double>(i) : 0.1 * static_cast<double>(i);
        X(i, 1) = 0.25 * static_cast<double>(i);
    }
    // Passing targets keeps finish_state from adding its random disturbance to the fits. The
    // prediction 1 then has one target below it and one equal to it, which gives (1 + 0.5) / 10 =
    // 0.15 and the word "low".
    const Eigen::VectorXd targets = Eigen::VectorXd::LinSpaced(10, 0.0, 9.0);
    // Zero slopes make each leaf predict its bare intercept, so the expected texts can rely on
    // exact figures wherever in a leaf the profile lies.
    return kx::tree_model(X, Eigen::VectorXd::Zero(2), Eigen::VectorXd::Zero(2), &targets);
}

const Eigen::VectorXd kProfile = vec({-0.2, 0.3});

// Runs only the opening step, not the whole report, so a test can read the context's fields and,
// through `printed`, the header text.
explain::ExplainContext open(const kx::Model& m, const Eigen::VectorXd& x, const ExplainOptions& options,
                             std::string* printed = nullptr) {
    std::ostringstream out;
    explain::ExplainContext c =
        explain::open_explanation(m.settings, m.state, explain::flatten_profile(x), options, out);
    // The text has to be taken here, because the stream is local and ends with this call.
    if (printed) *printed = out.str();
    c.out = nullptr;  // the stream ends here; the tests read the context's values
    return c;
}

// The note under the aim line in the report and detailed modes; summary mode prints a shorter one
// that leaves out the colours.
const std::string kLongNote =
    "(This parameter only affects text phrasing and the color choice (🟢/🔴) for positive and negative effects; "
    "all numerical and graphical analyses remain neutral.)\n";

// Compares the whole printed text, so blank lines, underline lengths and line order are fixed too.
// The options mix upper and lower case to show that aim and mode are matched without regard to
// case.
TEST(ExplainEntry, HeaderAndAimLinesInEachMode) {
    struct Case {
        const char* name;
        ExplainOptions options;
        std::string expected;
    };
    // Five fits of 1 and five of -0.5 put the median halfway between the two middle values, (1 -
    // 0.5) / 2 = 0.25. The prediction of 1 lies above it, hence 'decrease'.
    const std::string decrease = "ℹ️ Aim: auto (set to 'decrease', as the requested prediction (1.00) is above the "
                                 "median prediction (0.25)).\n";
    // The discrepancy is relative to the actual value: (1.00 - 1.05) / 1.05 = -4.76%. The summary
    // case also supplies an actual value, and its expected text shows that this mode prints
    // neither the prediction nor the actual.
    const Case cases[] = {
        {"report", {.aim = "Auto"},
         "\n🗂 KORVA™ Prediction Report\n==========================\n\n📈 Predicted y: 1.00 (low)\n\n" + decrease +
             kLongNote},
        {"detailed_with_actual", {.aim = "INCREASE", .mode = "Detailed", .actual = 1.05},
         "\n🗂 KORVA™ In-Depth Prediction Report\n===================================\n\n📈 Predicted y: 1.00 (low)\n"
         "✅ Actual y: 1.05 (low)\n✨ Discrepancy: -4.76%\n\nℹ️ Aim: increase\n" +
             kLongNote},
        {"summary", {.aim = "decrease", .mode = "SUMMARY", .actual = 3.0},
         "\n📋 KORVA™ Prediction Executive Summary\n=====================================\n\nℹ️ Aim: decrease\n"
         "(This parameter only affects text phrasing; all analyses remain neutral.)\n"},
    };
    for (const auto& c : cases) {
        std::string printed;
        const explain::ExplainContext ctx = open(ten_row_tree(), kProfile, c.options, &printed);
        EXPECT_EQ(printed, c.expected) << c.name;
        EXPECT_EQ(ctx.pred, 1.0) << c.name;
    }
}

TEST(ExplainEntry, APredictionAtTheMedianSetsTheAimToIncrease) {
    // Six rows predict 1 and four −0.5: the median fitted value is 1, the profile's prediction too.
    std::string printed;
    // The comparison with the median is strict, so a tie falls on the 'increase' side.
    const explain::ExplainContext ctx = open(ten_row_tree(6), kProfile, {}, &printed);
    EXPECT_EQ(ctx.aim, explain::Aim::increase);
    EXPECT_NE(printed.find("ℹ️ Aim: auto (set to 'increase', as the requested prediction (1.00) is not above the "
                           "median prediction (1.00)).\n"),
              std::string::npos);
}

// Default options open the sections as a report does, with "Summary:" phrases; summary mode uses
// bullets instead. Its second opener can be the short "It" because the number of predictors is
// small; the 250-predictor test covers the other wording.
TEST(ExplainEntry, SummaryOpenersFollowTheModeAndTheBudget) {
    const explain::ExplainContext report = open(ten_row_tree(), kProfile, {});
    EXPECT_EQ(report.section_intro[0], "Summary: This prediction");
    EXPECT_EQ(report.section_intro[1], "Summary: Your prediction");
    EXPECT_EQ(report.section_intro[2], "Summary:");
    EXPECT_EQ(report.section_intro[3], "Summary:");
    const explain::ExplainContext summary = open(ten_row_tree(), kProfile, {.mode = "summary"});
    EXPECT_EQ(summary.section_intro[0], "🔹 This prediction");
    EXPECT_EQ(summary.section_intro[1], "🔹 It");
    EXPECT_EQ(summary.section_intro[2], "🔹");
    EXPECT_FALSE(summary.skip_section1);
}

// The grade follows the size of the gap, while the printed figure keeps its sign.
TEST(ExplainEntry, DiscrepancyGrades) {
    struct Case {
        double pred, actual;
        const char* expected;
    };
    // The gap is divided by the magnitude of the actual value: 1.5 against -1 gives 2.5 / 1 =
    // 250%, still positive. An actual of 0 allows no percentage, so the plain difference -2.50 is
    // printed. From 100% on, the expected figures carry no decimals.
    const Case cases[] = {
        {9.5, 10.0, "✨ Discrepancy: -5.00%"},  {11.0, 10.0, "ℹ️ Discrepancy: 10.00%"},
        {14.0, 10.0, "ℹ️ Discrepancy: 40.00%"}, {15.0, 10.0, "⚠️ Discrepancy: 50.00%"},
        {20.0, 10.0, "🚨 Discrepancy: 100%"},    {1.5, -1.0, "🚨 Discrepancy: 250%"},
        {-2.5, 0.0, "ℹ️ Discrepancy: -2.50"},
    };
    for (const auto& c : cases) EXPECT_EQ(explain::discrepancy_line(c.pred, c.actual, 2), c.expected) << c.pred;
}

TEST(ExplainEntry, ErrorsComeInOrderBeforeAnythingIsPrinted) {
    struct Case {
        const char* name;
        Eigen::VectorXd x;
        ExplainOptions options;
        const char* message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first case has both a bad aim and a bad mode, and only the aim is reported, which fixes
    // the order of the checks. The last supplies a prediction as well, yet the message is about
    // the nan and not about a mismatch.
    const Case cases[] = {
        {"aim_first", kProfile, {.aim = "up", .mode = "full"}, "aim must be one of {'auto', 'increase', 'decrease'}."},
        {"mode", kProfile, {.aim = "Increase", .mode = "full"}, "mode must be one of {'summary', 'report', 'detailed'}."},
        {"length", vec({1.0, 2.0, 3.0}), {}, "X has 3 features, but KORVARegressor is expecting 2 features as input."},
        {"pred_shortened", kProfile, {.pred = 1.0000001}, "Prediction supplied is 1.0000001 but should be 1.0."},
        // x0 missing goes right, where the slope of 0 meets the missing value.
        {"nan_prediction", vec({nan, 0.3}), {.pred = 1.0},
         "The model cannot predict this profile (its prediction is nan), so there is nothing to explain."},
    };
    kx::Model m = ten_row_tree();
    for (const auto& c : cases) {
        std::ostringstream out;
        try {
            explain::explain(m.settings, m.state, c.x, out, c.options);
            // Reached only if explain returns normally. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        // An empty stream shows that the check ran before the header was written, so a refused
        // call leaves no partial report.
        EXPECT_EQ(out.str(), "") << c.name;
    }
    std::ostringstream out;
    // The counterpart of the shortened prediction above: a supplied value equal to the model's own
    // is accepted.
    EXPECT_NO_THROW(explain::open_explanation(m.settings, m.state, explain::flatten_profile(kProfile), {.pred = 1.0}, out));
    KORVAState unfitted;
    // A default state has no fitted tree, and this is reported as an AttributeError, unlike the
    // ValueErrors for bad arguments.
    EXPECT_THROW(explain::explain(m.settings, unfitted, kProfile, out), AttributeError);
}

// Whether `word` stands in `text` as a word of its own (not inside "informed").
bool has_word(const std::string& text, const std::string& word) {
    // The cast matters because the reports hold UTF-8 symbols, whose bytes may be negative as
    // char, and isalnum is undefined for such values. Digits count as letters here, so "inf2" is
    // not a match for "inf".
    const auto letter = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0; };
    // A rejected hit moves the search on by one character, so a later standalone occurrence is
    // still found. The tests for the start and end of the text come first in each condition and
    // keep the index within bounds.
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        if ((at == 0 || !letter(text[at - 1])) && (at + word.size() == text.size() || !letter(text[at + word.size()])))
            return true;
    return false;
}

// Values the report cannot turn into figures: infinite ones (in the words of the comparison), and
// finite ones whose effects through some leaf's slopes overflow, alone or summed. Each is refused
// before anything is printed; a large value whose effects stay finite is explained.
TEST(ExplainEntry, InfiniteValuesAndValuesWhoseEffectsOverflowAreRefused) {
    const double inf = kx::kInf, nan = std::numeric_limits<double>::quiet_NaN();
    const Eigen::MatrixXd X = kx::uniform_rows(30, 4, 7);
    kx::Model linear = kx::linear_model(X, 0.5, vec({2.0, -1.0, 0.0, 0.5}));
    // x0 <= 0 reads no slope; x0 > 0 reads x0, x2 and x3.
    kx::Model tree = kx::tree_model(X, vec({0.0, 0.0, 0.0, 0.0}), vec({3.0, 0.0, 2.0, 0.5}));
    const std::string infinite = "The profile holds infinite values; only numbers and missing values (NaN) are accepted: ";
    const std::string overflow = "The profile holds values too large to explain; their effects on the prediction overflow: ";
    // The cases point at the two models above, which therefore have to outlive the table.
    struct Case {
        const char* name;
        kx::Model* model;
        Eigen::VectorXd x;
        std::string message;
    };
    // The largest double is about 1.8e308. A slope of 2 turns 1e308 into 2e308, which overflows
    // alone. In the last case 2 · 8e307 = 1.6e308 and -1 · -1.7e308 = 1.7e308 are each finite, but
    // their sum of 3.3e308 is not, so both predictors are named. Infinite values are refused
    // whatever the slopes, as the x2 case with its slope of 0 shows.
    const Case cases[] = {
        {"depth 0, -inf beside values it cannot fill", &linear, vec({-inf, 0.0, nan, nan}), infinite + "x0."},
        {"both signs, named in column order", &tree, vec({0.2, inf, 0.1, -inf}), infinite + "x1, x3."},
        {"where no slope reads it", &linear, vec({0.1, 0.1, inf, 0.1}), infinite + "x2."},
        {"1e308 through a slope of 2", &linear, vec({1e308, 0.0, 0.0, 0.0}), overflow + "x0."},
        {"in a leaf the profile does not reach", &tree, vec({-0.5, 0.0, -1e308, 0.0}), overflow + "x2."},
        {"two finite effects whose sum overflows", &linear, vec({8e307, -1.7e308, 0.0, 0.0}), overflow + "x0, x1."},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        try {
            explain::explain(c.model->settings, c.model->state, c.x, out, {.mode = "report"});
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ValueError& e) {
            EXPECT_EQ(e.what(), c.message) << c.name;
        }
        EXPECT_EQ(out.str(), "") << c.name;
    }
    // These effects stay finite: the linear model gives about 2e200 and the tree's right leaf
    // 3e200 - 2e200 = 1e200. Squaring such a value would overflow, so the check on the printed
    // words also covers figures derived from the effects.
    for (kx::Model* m : {&linear, &tree}) {
        std::ostringstream out;
        explain::explain(m->settings, m->state, vec({1e200, 0.0, -1e200, 0.0}), out, {.mode = "summary"});
        EXPECT_FALSE(has_word(out.str(), "inf")) << out.str();
        EXPECT_FALSE(has_word(out.str(), "nan")) << out.str();
    }
}

// The expected quantiles come from the fixture file and are compared exactly, since a difference
// in the last bit at a band edge would change the word.
TEST(ExplainEntry, LevelWordsFollowScipyPercentileOfScore) {
    const auto fx = korva_test::Fixture::load(std::filesystem::path(KORVA_FIXTURE_DIR) / "explain/level_words.txt");
    const Eigen::MatrixXd X = fx.matrix("X");
    const Eigen::MatrixXd profiles = fx.matrix("profiles");
    const Eigen::MatrixXd q = fx.matrix("q");
    // The slopes only serve to make a model that predicts; the level words rank each profile value
    // within its training column.
    kx::Model m = kx::tree_model(X, vec({0.5, 0.0, 0.0}), vec({0.0, 0.1, 0.0}));
    for (Eigen::Index r = 0; r < profiles.rows(); ++r) {
        const explain::ExplainContext ctx = open(m, profiles.row(r).transpose(), {});
        for (Eigen::Index j = 0; j < X.cols(); ++j) {
            // A mid rank counts the values below plus half of the equal ones: 35.5 among 0 … 39
            // has 36 of 40 below it, which is 0.9.
            EXPECT_EQ(explain::mid_rank_quantile(X.col(j), profiles(r, j)), q(r, j)) << r << "," << j;
            EXPECT_EQ(ctx.adjectives[static_cast<std::size_t>(j)], explain::predictor_level_word(q(r, j)))
                << r << "," << j;
        }
    }
    // The edges: 35.5 among 0 … 39 sits at 0.9 exactly, 3.5 at 0.1, a constant column at 0.5.
    EXPECT_EQ(open(m, profiles.row(0).transpose(), {}).adjectives, (std::vector<std::string>{"very low ", "high ", "medium "}));
    EXPECT_EQ(open(m, profiles.row(1).transpose(), {}).adjectives[1], "very low ");
    // Against a constant column the quantile can only be 0, 0.5 or 1, so "very low" here means a
    // value below the constant.
    EXPECT_EQ(open(m, profiles.row(2).transpose(), {}).adjectives[2], "very low ");
}

TEST(ExplainEntry, LevelWordEdges) {
    struct Case {
        double q;
        const char* predictor;
        const char* target;
    };
    // Upper band limits are inclusive: 0.9 is still "high", and the next double above it is "very
    // high". The two word lists share their limits but differ in the middle word, and the
    // predictor words end in a space.
    const Case cases[] = {{1.0, "very high ", "very high"}, {0.9, "high ", "high"},   {0.6, "medium ", "moderate"},
                          {0.5, "medium ", "moderate"},     {0.4, "low ", "low"},     {0.1, "very low ", "very low"},
                          {0.0, "very low ", "very low"},   {0.9000000000000001, "very high ", "very high"}};
    for (const auto& c : cases) {
        EXPECT_EQ(explain::predictor_level_word(c.q), c.predictor) << c.q;
        EXPECT_EQ(explain::target_level_word(c.q), c.target) << c.q;
    }
}

TEST(ExplainEntry, MissingValuesGetTheirWordAndAreFilledWhenTheModelHasStatistics) {
    kx::Model m = ten_row_tree();
    // The profile's leaf reads x0 only, so a missing x1 still predicts.
    m.state.root->left->nc_ix = std::vector<int>{0};
    // The coefficients are the intercept followed by one slope per entry of nc_ix, so cutting
    // nc_ix to one column requires a vector of two.
    m.state.root->left->betas = vec({1.0, 0.0});
    EXPECT_EQ(open(m, vec({-0.2, std::nan("")}), {}).adjectives[1], "missing ");
    // Without imputation statistics the profile's missing value stays.
    EXPECT_TRUE(std::isnan(open(m, vec({-0.2, std::nan("")}), {}).x_encoded_noNAs(1)));
    // One fill value per column. 1.125 is the middle of x1's training values, halfway between 1.0
    // and 1.25.
    m.state.stat_vals = vec({0.0, 1.125});
    const explain::ExplainContext ctx = open(m, vec({-0.2, std::nan("")}), {});
    // The filled value goes into a separate vector; x_encoded keeps the NaN, so the report can
    // still tell that the value was missing.
    EXPECT_EQ(ctx.x_encoded_noNAs(1), 1.125);
    EXPECT_TRUE(std::isnan(ctx.x_encoded(1)));
    EXPECT_FALSE(ctx.NAs_present);  // the training rows had none
}

TEST(ExplainEntry, MedianOfTheFittedValuesIsNumpys) {
    const auto fx = korva_test::Fixture::load(std::filesystem::path(KORVA_FIXTURE_DIR) / "explain/level_words.txt");
    const Eigen::MatrixXd X = fx.matrix("X");
    const Eigen::VectorXd fits = fx.vector("fits");
    // An even and an odd number of rows: with 40 the median averages the two middle fits, with 39
    // it is the middle one.
    for (const Eigen::Index n : {Eigen::Index{40}, Eigen::Index{39}}) {
        kx::Model m = kx::tree_model(X.topRows(n), vec({0.5, 0.0, 0.0}), vec({0.0, 0.1, 0.0}));
        Table& table = *m.state.df_Leaf_X_train_original_Y_Yhat;
        // finish_state appends Y_hat as the last column, so this swaps the model's own fits for
        // the fixture's. The reference makes the change reach the model that is opened below.
        table.set_column(table.n_cols() - 1, Column::real("Y_hat", fits.head(n)));
        const double expected = fx.number(n == 40 ? "median_40" : "median_39");
        EXPECT_EQ(open(m, X.row(0).transpose(), {}).median_pred, expected) << n;
    }
}

TEST(ExplainEntry, ShapleyValuesAreOutOfReachForATreeFrom250Predictors) {
    struct Case {
        Eigen::Index p;
        bool tree;
        bool skipped;
    };
    // 249 and 250 sit on either side of the limit. The 300-predictor case is a depth-0 model,
    // which keeps its first section however many predictors it has.
    const Case cases[] = {{249, true, false}, {250, true, true}, {300, false, false}};
    for (const auto& c : cases) {
        const Eigen::MatrixXd X = kx::uniform_rows(12, c.p, 5);
        kx::Model m = c.tree ? kx::tree_model(X, Eigen::VectorXd::Zero(c.p), Eigen::VectorXd::Zero(c.p))
                                   : kx::linear_model(X, 0.0, Eigen::VectorXd::Ones(c.p));
        for (const char* mode : {"summary", "report"}) {
            std::string printed;
            const explain::ExplainContext ctx = open(m, X.row(0).transpose(), {.mode = mode}, &printed);
            EXPECT_EQ(ctx.skip_section1, c.skipped) << c.p;
            const bool warned =
                printed.find("\n⚠️ Number of features exceeds 250, more than what SHAP explainer can handle.\n") !=
                std::string::npos;
            // The warning needs both a skipped section and report mode; in summary mode the
            // section is skipped silently.
            EXPECT_EQ(warned, c.skipped && std::string(mode) == "report") << c.p << " " << mode;
            if (std::string(mode) == "summary") {
                // The opener depends on the number of predictors alone: the depth-0 model with 300
                // also gets "Your prediction", although its first section is not skipped.
                EXPECT_EQ(ctx.section_intro[1], c.p >= 250 ? "🔹 Your prediction" : "🔹 It") << c.p;
            }
        }
    }
}

}  // namespace
