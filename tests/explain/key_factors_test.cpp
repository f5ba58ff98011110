// The key-factors section: linear contributions against exact Shapley values, the whole section's
// text on a hand-worked depth-0 case, the mode matrix of printed output and files, the notebook
// variant, the skip from 250 predictors, the table of Shapley values, categorical and missing
// values, all contributions zero, and the summary sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/chart_harness.hpp"
#include "explain/explain.hpp"
#include "explain/contributions.hpp"
#include "explain/key_factors.hpp"
#include "explain_fixture.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "platform/shapley/explainer.hpp"
#include "prediction/batch_prediction.hpp"

namespace {

using namespace korva_free;
using korva_test::ChartHarness;
namespace kx = korva_test::explain;

// The Map only views v's memory; converting it to the returned VectorXd copies the numbers, so a
// temporary list may be passed.
Eigen::VectorXd vec(const std::vector<double>& v) {
    return Eigen::Map<const Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Keeps the order of saving. Tests compare the whole vector, so a chart saved earlier or later
// than expected fails as well.
std::vector<std::string> saved_paths(const ChartHarness& h) {
    std::vector<std::string> paths;
    for (const auto* r : h.saved()) paths.push_back(r->path);
    return paths;
}

// Contributions measured from the column means are the Shapley values of a linear function over the
// training rows; the root may keep slopes for some columns only.
TEST(KeyFactors, LinearContributionsAreTheExactShapleyValuesOfTheRootModel) {
    // The second case drops x1 and x3 from the root, so that positions among the kept slopes
    // differ from column numbers.
    struct Case {
        const char* name;
        std::vector<int> kept_columns;
    };
    const Case cases[] = {{"every_column", {0, 1, 2, 3, 4}}, {"some_columns", {0, 2, 4}}};
    const Eigen::MatrixXd X = kx::uniform_rows(60, 5, 17);
    const Eigen::VectorXd slopes = vec({1.5, -0.75, 2.0, 0.25, -3.0});
    for (const auto& c : cases) {
        kx::Model m = kx::linear_model(X, 0.4, slopes);
        // Two layouts of the same coefficients, both with the intercept first. kept_betas has one
        // slope per kept column, full has one per predictor with zeros for the dropped ones. For
        // {0, 2, 4} they are (0.4, 1.5, 2, −3) and (0.4, 1.5, 0, 2, 0, −3).
        Eigen::VectorXd kept_betas(static_cast<Eigen::Index>(c.kept_columns.size()) + 1);
        kept_betas(0) = 0.4;
        Eigen::VectorXd full = Eigen::VectorXd::Zero(6);
        full(0) = 0.4;
        for (std::size_t k = 0; k < c.kept_columns.size(); ++k) {
            kept_betas(static_cast<Eigen::Index>(k) + 1) = slopes(c.kept_columns[k]);
            full(c.kept_columns[k] + 1) = slopes(c.kept_columns[k]);
        }
        // The root's compact betas are read through nc_ix and the state holds the full layout, so
        // all of these must change together. If one kept the old slopes, the contributions and the
        // predictions would describe different functions.
        m.state.root->betas = m.state.root->betas_orig = kept_betas;
        m.state.root->nc_ix = c.kept_columns;
        m.state.betas_LM = m.state.betas_LM_orig = full;
        m.state.root_nc_ix = c.kept_columns;

        const Eigen::VectorXd x = vec({0.3, -0.9, 0.05, 0.7, -0.2});
        const Eigen::VectorXd linear = explain::linear_contributions(m.settings, m.state, X, x);
        // X is the background as well as the training data, so both methods measure from the same
        // column means. The lambda holds m by reference, so the explainer must not outlive it.
        const shapley::Explainer exact(
            [&m](const Eigen::MatrixXd& rows) { return prediction::predict_encoded_rows(m.settings, m.state, rows); }, X,
            kx::names_of(5));
        const Eigen::VectorXd phi = exact.explain(x).values;
        // A dropped column has slope 0, so both sides must give it a contribution of 0.
        for (Eigen::Index j = 0; j < 5; ++j) EXPECT_NEAR(linear(j), phi(j), 1e-12) << c.name << " " << j;
    }
}

// Rows (0, 1, 0), (1, 1, 0), (2, 3, 0), (3, 3, 4) under 2·x0 − x1 + 0.5·x2: column means 1.5, 2, 1,
// fitted values −1, 1, 1, 5 (mean 1.5, median 1). The profile (3.5, 0, 2) predicts 8 with
// contributions 4, 2 and 0.5.
kx::Model worked_linear_model() {
    const Eigen::MatrixXd X = (Eigen::MatrixXd(4, 3) << 0, 1, 0, 1, 1, 0, 2, 3, 0, 3, 3, 4).finished();
    // y equals the fitted values, for example 2·3 − 3 + 0.5·4 = 5 in the last row, so the model
    // has no residuals.
    const Eigen::VectorXd y = vec({-1, 1, 1, 5});
    kx::Model m{model::settings_from({.max_depth = 0, .scaling = "none"}), {}};
    m.state.root = kx::linear_leaf(1, 0.0, vec({2.0, -1.0, 0.5}));
    m.state.betas_LM = m.state.betas_LM_orig = m.state.root->betas;
    m.state.root_nc_ix = {0, 1, 2};
    m.state.tree_depth = 0;
    // Comes last because it completes the state from the coefficients set above. The four ones put
    // the rows in the root, which was made with the same number 1.
    kx::finish_state(m, X, {1, 1, 1, 1}, &y);
    return m;
}

// The contributions are 2·(3.5 − 1.5) = 4, −(0 − 2) = 2 and 0.5·(2 − 1) = 0.5, total 6.5. x0 has
// 61.5% and reaches 0.5 alone. The other 2.5 is 38.5%, rounded up to 39 in the text, while the
// footnote gives the explained share as 61. Added to the mean, 1.5 + 6.5 = 8.
TEST(KeyFactors, WholeSectionOfAWorkedDepthZeroCase) {
    ChartHarness h;
    kx::Model m = worked_linear_model();
    std::ostringstream out;
    const explain::ExplainOutcome outcome =
        explain::explain(m.settings, m.state, vec({3.5, 0.0, 2.0}), out, {.prop_explained = 0.5});
    // Positive effects are red here because the automatic aim became "decrease": the prediction 8
    // lies above the median 1.
    const std::string expected =
        "\n🗂 KORVA™ Prediction Report\n==========================\n\n📈 Predicted y: 8.00 (very high)\n\n"
        "ℹ️ Aim: auto (set to 'decrease', as the requested prediction (8.00) is above the median prediction "
        "(1.00)).\n"
        "(This parameter only affects text phrasing and the color choice (🟢/🔴) for positive and negative effects; "
        "all numerical and graphical analyses remain neutral.)\n"
        "\n🔹 Key Factors Behind This Prediction\n------------------------------------\n"
        "Top factors driving this prediction, based on linear model coefficients learnt from data.\n"
        "Positive factors push the prediction upward (🔴) relative to the average; negative ones lower it (🟢).\n"
        "\nThe most influential factors, ranked by their contribution to your prediction, are listed below:\n\n"
        " - Very high x0 (3.50): +4.00 🔴\n"
        " - 2 other factors: +2.50 🔴 (impact < 39%)\n"
        "\nComplementing this, the pie chart saved to your device shows how much each factor contributed to this "
        "prediction, expressed as a share of the total impact.\n"
        "\nSummary: This prediction (8.00) is higher than average (1.50), mainly due to a key factor: very high x0.\n";
    // The section is followed by the closest-profile section.
    EXPECT_EQ(out.str().substr(0, expected.size()), expected);
    // rfind with start 0 can match only at the beginning, so this checks that the next section
    // follows directly, with no text between.
    EXPECT_EQ(out.str().substr(expected.size()).rfind("\n🔹 Closest Profile\n", 0), 0u);
    EXPECT_FALSE(outcome.SHAP_table);  // a depth-0 model makes no table of Shapley values
    // The pie: the kept factor and the absolute rest, 61 % explained, shown after saving.
    ASSERT_EQ(saved_paths(h), (std::vector<std::string>{"Pie_chart_2024-03-05.png"}));
    EXPECT_EQ(h.shown().size(), 1u);
    const auto& fig = h.saved()[0]->figure;
    ASSERT_EQ(fig.texts.size(), 1u);
    EXPECT_EQ(fig.texts[0].text, "Only the top feature (out of 3) is shown (accounting for over 61% of this prediction)");
}

// 4 + 2 = 6 is 92% of 6.5. That would leave x2 as a single remaining factor, and a lone one is
// listed itself instead of becoming a remainder row. With nothing left out the sentence says
// "entirely", not "mainly".
TEST(KeyFactors, EveryFactorKeptLeavesNoRemainderRowAndAnIncreaseAimReadsGreen) {
    ChartHarness h;
    kx::Model m = worked_linear_model();
    std::ostringstream out;
    explain::explain(m.settings, m.state, vec({3.5, 0.0, 2.0}), out, {.aim = "increase"});
    // 4 and 2 reach 0.9 of 6.5 only with the last one, which is taken along.
    EXPECT_TRUE(contains(out.str(), " - Very high x0 (3.50): +4.00 🟢\n - Very low x1 (0): +2.00 🟢\n"
                                     " - High x2 (2.00): +0.50 🟢\n\n"));
    EXPECT_FALSE(contains(out.str(), "other factors"));
    EXPECT_TRUE(contains(out.str(), "Summary: This prediction (8.00) is higher than average (1.50), entirely due to "
                                     "3 key factors: very high x0, very low x1, and high x2.\n"));
    EXPECT_TRUE(korva_test::figure_texts(h.only_saved().figure).empty());  // every feature shown: no footnote
}

// Contributions 71, 15 and −14 (total 100) with prop_explained 0.7 keep x0 alone; 1 − 71/100 is
// 0.29000000000000004, so the remainder's impact prints as below 30%, not 29%.
TEST(KeyFactors, TheRemainderRowRoundsItsShareUp) {
    // From the column means: 2·(37 − 1.5) = 71, −(−13 − 2) = 15 and 0.5·(−27 − 1) = −14. The row
    // shows the signed sum 15 − 14 = +1.00, but its impact counts magnitudes, 29 of 100, so a
    // small sum can stand beside a large share.
    ChartHarness h;
    kx::Model m = worked_linear_model();
    std::ostringstream out;
    explain::explain(m.settings, m.state, vec({37.0, -13.0, -27.0}), out, {.prop_explained = 0.7});
    EXPECT_TRUE(contains(out.str(), " - Very high x0 (37.00): +71.00 🔴\n - 2 other factors: +1.00 🔴 (impact < 30%)\n\n"))
        << out.str();
}

// At the column means the prediction equals the average, 1.50, and the contributions total 0. The
// first factor already reaches a threshold of 0, so one is kept and two remain, and the sentence
// still names a key factor. A pie has no shares to draw from a total of 0.
TEST(KeyFactors, AllContributionsZeroDrawNoPie) {
    ChartHarness h;
    kx::Model m = worked_linear_model();
    std::ostringstream out;
    explain::explain(m.settings, m.state, vec({1.5, 2.0, 1.0}), out, {.aim = "increase"});  // the column means
    EXPECT_TRUE(h.saved().empty());
    EXPECT_FALSE(contains(out.str(), "pie chart"));
    EXPECT_TRUE(contains(out.str(), " - 2 other factors: 0 🟡\n"));
    EXPECT_TRUE(contains(out.str(), "is equal to the average (1.50), entirely due to a key factor: "));
}

// A tree of five predictors explained with exact Shapley values.
kx::Model five_predictor_tree() {
    const Eigen::MatrixXd X = kx::uniform_rows(40, 5, 23);
    // The two slope vectors differ, with opposite signs for x0 and x1, so no single set of
    // coefficients describes the whole tree.
    return kx::tree_model(X, vec({2.0, -1.0, 0.5, 0.0, 1.5}), vec({-1.0, 0.25, 3.0, -2.0, 0.0}));
}
// The five values are distinct, so a waterfall label can be matched to one predictor only.
const Eigen::VectorXd kTreeProfile = vec({0.4, -0.8, 0.9, 0.1, -0.6});

// Each mode adds to the one before: "summary" only prints, "report" adds the headings, the ranked
// list, the pie and the path diagram, and "detailed" adds the waterfall and the printed table of
// Shapley values.
TEST(KeyFactors, ModesDecideWhatIsPrintedAndWritten) {
    struct Case {
        const char* mode;
        // Without a name the files are stamped with the date; a given name takes its place in the
        // chart files and the path diagram alike.
        std::optional<std::string> filename;
        std::vector<std::string> files;
        bool heading, shap_table_printed;
    };
    const Case cases[] = {
        {"summary", std::nullopt, {}, false, false},
        {"report", std::nullopt, {"Pie_chart_2024-03-05.png"}, true, false},
        {"detailed", std::nullopt, {"Waterfall_plot_2024-03-05.png", "Pie_chart_2024-03-05.png"}, true, true},
        {"detailed", "abc", {"Waterfall_plot_abc.png", "Pie_chart_abc.png"}, true, true},
    };
    kx::Model m = five_predictor_tree();
    for (const auto& c : cases) {
        // A new harness per case starts with no saved charts and no files, so one mode's output
        // cannot count for the next. The model is shared by the cases.
        ChartHarness h;
        std::ostringstream out;
        const explain::ExplainOutcome outcome =
            explain::explain(m.settings, m.state, kTreeProfile, out, {.mode = c.mode, .filename = c.filename});
        const std::string text = out.str();
        EXPECT_EQ(saved_paths(h), c.files) << c.mode;
        // The recording back end writes nothing itself; the path diagram is drawn by dot.
        const std::vector<std::string> written =
            c.heading ? std::vector<std::string>{"Root-to-Leaf_path_" + c.filename.value_or("2024-03-05") + ".png"}
                      : std::vector<std::string>{};
        EXPECT_EQ(h.dir.files(), written) << c.mode;
        EXPECT_EQ(contains(text, "🔹 Key Factors Behind This Prediction\n"), c.heading) << c.mode;
        EXPECT_EQ(contains(text, "SHAP values show how much each feature"), c.heading) << c.mode;
        EXPECT_EQ(contains(text, "are listed below:"), c.heading) << c.mode;
        // ASSERT, not EXPECT, because the next check dereferences the table. The outcome carries
        // it even in modes that do not print it.
        ASSERT_TRUE(outcome.SHAP_table) << c.mode;  // set in every mode
        EXPECT_EQ(contains(text, "\nTable of SHAP values\n" + *outcome.SHAP_table + "\n"), c.shap_table_printed)
            << c.mode;
        // Without section headings the sentence has to open its own paragraph, so the bullet
        // replaces the word "Summary:".
        const std::string opener = std::string(c.heading ? "Summary: This prediction (" : "🔹 This prediction (");
        EXPECT_TRUE(contains(text, "\n" + opener)) << c.mode;
    }
}

TEST(KeyFactors, TheWaterfallChainsFromTheMeanPredictionToThisOneOverTheRawValues) {
    ChartHarness h;
    kx::Model m = five_predictor_tree();
    // Prediction works on a matrix of rows, so the profile becomes a single row and (0) takes its
    // one result.
    const double pred = prediction::predict_encoded_rows(m.settings, m.state, Eigen::MatrixXd(kTreeProfile.transpose()))(0);
    std::ostringstream out;
    const explain::ExplainOutcome outcome =
        explain::explain(m.settings, m.state, kTreeProfile, out, {.mode = "detailed", .rnd = 3});
    // In "detailed" mode the waterfall is saved before the pie, so index 0 is the waterfall.
    const auto& waterfall = h.saved()[0]->figure.ax();
    const chart::Polygon* top = nullptr;
    // Finds the topmost bar by the height of its third corner. The bars are chained upward from
    // the mean prediction, so the end of the top one is where the sum of all contributions lands.
    for (const chart::Polygon* a : waterfall.all<chart::Polygon>())
        if (!top || a->y[2] > top->y[2]) top = a;
    ASSERT_TRUE(top);
    EXPECT_NEAR(top->x[2], pred, 1e-9);  // efficiency: base value + contributions = prediction
    std::vector<std::string> labels;
    for (const auto& t : waterfall.texts) labels.push_back(t.text);
    for (const char* label : {"0.4 = x0", "-0.8 = x1", "0.9 = x2", "0.1 = x3", "-0.6 = x4"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
    // The table's first two columns: the prediction and the mean training prediction.
    std::istringstream lines(*outcome.SHAP_table);
    std::string header, row;
    std::getline(lines, header);
    std::getline(lines, row);
    std::istringstream cells(row);
    double shown_pred = 0.0, shown_base = 0.0;
    cells >> shown_pred >> shown_base;
    EXPECT_EQ(shown_pred, pyfmt::round_half_even(pred, 3));
    // Recomputes the base value from the training table. Columns 1 to 5 are the predictors; column
    // 0 is the node number, and the target and fitted values come after them.
    const Eigen::VectorXd fits = prediction::predict_encoded_rows(
        m.settings, m.state, m.state.df_Leaf_X_train_original_Y_Yhat->select(std::vector<std::size_t>{1, 2, 3, 4, 5}).to_matrix());
    EXPECT_EQ(shown_base, pyfmt::round_half_even(fits.mean(), 3));
}

TEST(KeyFactors, TableOfShapleyValuesNamesTheNineLargestAndSumsTheRest) {
    std::vector<double> values;
    std::vector<std::string> names;
    // Signs alternate and magnitudes grow with j: f0 is 0.104, f1 −0.196, up to f10 1.104 and f11
    // −1.196. Ordering by signed value instead of magnitude would therefore give other columns.
    for (int j = 0; j < 12; ++j) {
        values.push_back((j % 2 ? -1.0 : 1.0) * 0.1 * (j + 1) + 0.004);
        names.push_back("f" + std::to_string(j));
    }
    const std::string text = explain::shap_table_text(vec(values), names, 10.125, 12.3456, 2);
    std::istringstream lines(text);
    std::string header, row, extra;
    std::getline(lines, header);
    std::getline(lines, row);
    // The text is exactly one header line and one row of values.
    EXPECT_FALSE(std::getline(lines, extra));
    std::istringstream h(header), r(row);
    std::vector<std::string> heads, cells;
    // The header yields 13 words but the row only 12 cells, because "avg pred." splits in two.
    // Cell k therefore belongs to header word k + 1 from the first factor on.
    for (std::string t; h >> t;) heads.push_back(t);
    for (std::string t; r >> t;) cells.push_back(t);
    EXPECT_EQ(heads, (std::vector<std::string>{"prediction", "avg", "pred.", "f11", "f10", "f9", "f8", "f7", "f6", "f5",
                                               "f4", "f3", "Others"}));
    ASSERT_EQ(cells.size(), 12u);
    EXPECT_EQ(std::stod(cells[0]), 12.35);
    // 10.125 is exact in binary, so this is a true tie and half-to-even gives 10.12, where
    // rounding half up would give 10.13.
    EXPECT_EQ(std::stod(cells[1]), 10.12);  // halves to even
    EXPECT_EQ(std::stod(cells[2]), -1.2);   // -1.196
    EXPECT_EQ(std::stod(cells[3]), 1.1);    // 1.104
    EXPECT_EQ(std::stod(cells[11]), 0.21);  // 0.304 - 0.196 + 0.104 = 0.212
    // Two values fit within the nine named columns, so no column for the rest appears.
    const std::string small = explain::shap_table_text(vec({0.5, -0.25}), {"a", "b"}, 1.0, 1.25, 2);
    EXPECT_FALSE(contains(small, "Others"));
}

// The interactive figure goes to the notebook's front end as JSON. The static pie is still written
// for the user to keep, but is not shown, or the notebook would display the same chart twice.
TEST(KeyFactors, NotebookShowsTheInteractivePieAndOnlySavesTheStaticOne) {
    ChartHarness h(/*notebook=*/true);
    kx::Model m = five_predictor_tree();
    std::ostringstream out;
    explain::explain(m.settings, m.state, kTreeProfile, out, {.prop_explained = 0.6});
    EXPECT_TRUE(contains(out.str(), "Complementing this, the pie chart below reveals how much each factor contributed "
                                     "to this prediction, expressed as a share of the total impact.\n"));
    EXPECT_EQ(saved_paths(h), (std::vector<std::string>{"Pie_chart_2024-03-05.png"}));
    EXPECT_TRUE(h.shown().empty());
    ASSERT_EQ(h.front.figures.size(), 1u);
    const auto fig = nlohmann::json::parse(h.front.figures[0]);
    const auto labels = fig["data"][0]["labels"];
    // back() needs a non-empty list, and two labels mean that at least one factor stands beside
    // the remainder.
    ASSERT_GE(labels.size(), 2u);
    // Each label carries the profile's raw value; the remainder slice an empty one.
    const std::string last = labels.back();
    // The length is tested before the subtraction, since size() is unsigned and size() − 3 would
    // wrap around for a shorter label.
    EXPECT_TRUE(last.rfind("Other (", 0) == 0 && last.size() > 3 && last.substr(last.size() - 3) == " ()") << last;
}

// Tests the limit itself, exactly 250 columns. The slopes can all be zero because the section is
// left out before any contribution matters, and in "detailed" mode too there is no chart and no
// table.
TEST(KeyFactors, SkippedWholeFrom250PredictorsOfATree) {
    const Eigen::MatrixXd X = kx::uniform_rows(12, 250, 3);
    kx::Model m = kx::tree_model(X, Eigen::VectorXd::Zero(250), Eigen::VectorXd::Zero(250));
    for (const char* mode : {"summary", "report", "detailed"}) {
        ChartHarness h;
        std::ostringstream out;
        const explain::ExplainOutcome outcome = explain::explain(m.settings, m.state, X.row(0).transpose(), out, {.mode = mode});
        EXPECT_FALSE(contains(out.str(), "Key Factors")) << mode;
        EXPECT_FALSE(contains(out.str(), "This prediction (")) << mode;
        EXPECT_TRUE(h.saved().empty()) << mode;
        EXPECT_FALSE(outcome.SHAP_table) << mode;
    }
}

// Forty predictors have 2^40 subsets, far too many to enumerate. The values are thus estimates,
// and the test checks only the structure: a table with a column for the rest, a remainder row and
// both charts.
TEST(KeyFactors, ManyPredictorsAreSampledWithinTheBudget) {
    const Eigen::MatrixXd X = kx::uniform_rows(30, 40, 9);
    Eigen::VectorXd left(40), right(40);
    for (Eigen::Index j = 0; j < 40; ++j) {
        // Sine and cosine give varied slopes that are the same in each run, without a random
        // generator.
        left(j) = std::sin(static_cast<double>(j));
        right(j) = std::cos(static_cast<double>(j));
    }
    kx::Model m = kx::tree_model(X, left, right);
    ChartHarness h;
    std::ostringstream out;
    const explain::ExplainOutcome outcome = explain::explain(m.settings, m.state, X.row(3).transpose(), out, {.mode = "detailed"});
    ASSERT_TRUE(outcome.SHAP_table);
    EXPECT_TRUE(contains(*outcome.SHAP_table, "Others"));
    EXPECT_TRUE(contains(out.str(), "other factors: "));
    EXPECT_EQ(saved_paths(h).size(), 2u);
}

TEST(KeyFactors, CategoricalAndMissingFactorsAreWrittenAsTheyAre) {
    // x1 holds categories; x2 had missing training values (filled by the median 0).
    const std::vector<std::string> colors = {"red", "blue", "green", "red", "blue", "red", "green", "blue"};
    Eigen::MatrixXd X = kx::uniform_rows(8, 3, 41);
    // One missing training value in x2, which the NAs count of 1 below has to match.
    X(2, 2) = std::nan("");
    std::vector<Column> predictors{Column::real("x0", X.col(0)), Column::text("x1", colors), Column::real("x2", X.col(2))};
    const Eigen::VectorXd y = vec({3, 1, 2, 3.5, 1.2, 2.8, 2.1, 0.9});
    // The encoder is fitted on the raw table and the target, and turns the colors of x1 into
    // numbers. The tree predicts from encoded rows, while the report shows the raw category.
    TargetEncoderWrapper encoder({"x1"});
    encoder.fit(Table(predictors), y);
    const Eigen::MatrixXd encoded = encoder.transform(Table(predictors)).to_matrix();

    // The zeros only give the shape of 8 rows and 3 predictors; the training table is replaced by
    // the real one further down.
    kx::Model m = kx::tree_model(Eigen::MatrixXd::Zero(8, 3), vec({1.0, 2.0, -1.5}), vec({0.5, 1.0, 2.5}), &y);
    // These fields must agree with each other: x1 is the categorical column, x0 and x2 the numeric
    // ones, and stat_vals has one fill value for each of those two.
    m.state.catvar = std::vector<int>{1};
    m.state.non_categ_cols = {0, 2};
    m.state.fitted_encoder = encoder;
    m.state.stat_vals = vec({0.0, 0.0});
    m.state.df_NAs = Table({Column::real("NAs", std::vector<double>{1.0})});
    // Column order matters: node number, predictors as the user gave them, target, fitted values.
    // The predictors stay raw, with text and the missing value, but Y_hat is computed from the
    // encoded rows.
    std::vector<Column> table{Column::integer("Node_ID", std::vector<std::int64_t>(8, 2))};
    for (const Column& c : predictors) table.push_back(c);
    table.push_back(Column::real("y", y));
    table.push_back(Column::real("Y_hat", prediction::predict_encoded_rows(m.settings, m.state, encoded)));
    m.state.df_Leaf_X_train_original_Y_Yhat = Table(table);

    ChartHarness h;
    std::ostringstream out;
    // A profile with text in it cannot be a numeric vector, so it is passed as a one-row table
    // with the training column names.
    const Table profile({Column::real("x0", std::vector<double>{-0.25}), Column::text("x1", std::vector<std::string>{"red"}),
                         Column::real("x2", std::vector<double>{std::nan("")})});
    // prop_explained 1.0 keeps all three factors, so the rows for x1 and x2 are printed whatever
    // their size.
    explain::explain(m.settings, m.state, profile, out, {.aim = "increase", .prop_explained = 1.0});
    const std::string text = out.str();
    // A category has no rank among the training values, so its row carries no word such as "high".
    // A missing value is called "Missing" in that place and "(missing)" instead of a number, and
    // no "nan" may appear anywhere in the report.
    EXPECT_TRUE(contains(text, " - x1 (red): ")) << text;
    EXPECT_TRUE(contains(text, " - Missing x2 (missing): ")) << text;
    EXPECT_FALSE(contains(text, "nan")) << text;
}

// No factor ends the sentence at the average and drops "mainly" as well. One factor reads "a key
// factor" without a count; from two on the count is given, and a comma precedes "and" even for
// two.
TEST(KeyFactors, SummarySentenceForEachCountOfRelevantFactors) {
    struct Case {
        std::vector<std::string> relevant;
        const char* ending;
    };
    const Case cases[] = {
        {{}, "."},
        {{"very high age"}, ", mainly due to a key factor: very high age."},
        {{"a", "b"}, ", mainly due to 2 key factors: a, and b."},
        {{"a", "b", "color ('red')"}, ", mainly due to 3 key factors: a, b, and color ('red')."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(explain::first_summary_sentence("🔹 This prediction", "8.00", "higher than", "1.50", "mainly", c.relevant),
                  std::string("🔹 This prediction (8.00) is higher than average (1.50)") + c.ending);
}

}  // namespace
