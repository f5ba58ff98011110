// The opening of fit: banner, names, the data checks with their notices and errors, the first
// attributes, and the caller's data left as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "fit_run.hpp"
#include "korva_free/korva_regressor.hpp"
#include "model/encoding.hpp"
#include "training/training_input.hpp"
#include "training_data.hpp"

using namespace korva_free;
using korva_test::contains;
using korva_test::run_fit;

namespace {

// Checks the first stage of a fit, from the banner to the attributes that describe the data, by
// comparing printed text, error messages and model fields. Most tests build a small matrix or
// table, pass it to run_fit with a model from quiet_model, and read the returned output and error
// beside the fields left on the model. Helpers that drop repeated columns, renumber categorical
// positions or find constant columns are also called directly with small cases. Expected texts are
// compared character by character, so a change of wording, spacing or order in the opening shows
// up here.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Takes the values by value and moves them on, so a braced list can be written in place. Whole
// numbers in the braces are stored as doubles, which lets a test set a real column beside an
// integer one with equal values.
Column reals(const char* name, std::vector<double> values) { return Column::real(name, std::move(values)); }

// The rules are 24 signs long because the title has 24 characters; a different version length
// changes both rules as well as the title.
const char* const kBanner =
    "========================\n"
    "KORVA™: Velmora [v3.1.3]\n"
    "========================\n";

// CV is overwritten after the options arrive, so a CV passed in has no effect here. The options
// are a copy, and the caller's object keeps its own mode.
KORVARegressor quiet_model(KORVAOptions options = {}) {
    options.CV = "none";
    return KORVARegressor(options);
}

// The position of the first newline is the length of the upper rule. For version 10.0.0 the title
// has 25 characters in 27 bytes, so size() - 2 gives the expected 25.
TEST(TrainingEntry, BannerRulesCountCodePoints) {
    EXPECT_EQ(training::banner("3.1.3"), kBanner);
    // "™" is three bytes but one character of the title.
    EXPECT_EQ(training::banner("10.0.0").find('\n'), std::string("KORVA™: Velmora [v10.0.0]").size() - 2);
}

// A matrix carries no names, so the fit numbers the columns from x0 and calls the target y. Only
// the opening and its attributes are asserted; with three rows the test makes no claim about the
// rest of the fit.
TEST(TrainingEntry, MatricesGetGeneratedNamesAndTheOpeningLines) {
    KORVARegressor model = quiet_model();
    const Eigen::MatrixXd X = korva_test::random_matrix(3, 2);
    const auto run = run_fit(model, X, Eigen::VectorXd(korva_test::linear_target(X)));
    // Searching backwards from position 0 can match at the very start only, so a result of 0 means
    // that the output begins with this text and nothing was printed before the banner.
    EXPECT_EQ(run.out.rfind(std::string(kBanner) +
                                "⚙️ Training model...\n"
                                "  - Number of samples: 3\n"
                                "  - Number of features: 2\n",
                            0),
              0u)
        << run.out;
    EXPECT_EQ(*model.colnamesX, (std::vector<std::string>{"x0", "x1"}));
    EXPECT_EQ(model.nameY, "y");
    EXPECT_EQ(model.n_root, 3);
    EXPECT_EQ(model.p_root, 2);
    EXPECT_EQ(model.row_indices, (std::vector<Eigen::Index>{0, 1, 2}));
}

// An unnamed series leaves nameY empty, unlike a plain vector, whose target is given the name y.
// Code that prints the target's name has to cope with both.
TEST(TrainingEntry, TablesKeepTheCallersNames) {
    const Eigen::MatrixXd X = korva_test::random_matrix(12, 2);
    const Table table = korva_test::named_table(X);
    struct Case {
        const char* what;
        std::optional<std::string> series_name;
    };
    for (const Case& c : {Case{"named series", "price"}, Case{"unnamed series", std::nullopt}}) {
        KORVARegressor model = quiet_model();
        const Series y = Series::from_vector(korva_test::linear_target(X), c.series_name);
        run_fit(model, table, y);
        EXPECT_EQ(*model.colnamesX, (std::vector<std::string>{"a", "b"})) << c.what;
        EXPECT_EQ(model.nameY, c.series_name) << c.what;
    }
}

// The output equals the banner exactly, which fixes the order: banner first, then the pairing
// check, then the sample counts. n_root still has its initial 0 because the error comes before the
// attributes are written.
TEST(TrainingEntry, RowCountsThatDoNotPairAreRejectedBeforeAnyStateChanges) {
    KORVARegressor model = quiet_model();
    const auto run = run_fit(model, korva_test::random_matrix(5, 2), Eigen::VectorXd::Zero(4));
    EXPECT_TRUE(run.value_error);
    EXPECT_EQ(run.error, "Found input variables with inconsistent numbers of samples: [5, 4]");
    EXPECT_EQ(run.out, kBanner);
    EXPECT_EQ(model.n_root, 0);
}

TEST(TrainingEntry, DuplicateColumnsAreRemovedWithTheirNotice) {
    const Eigen::MatrixXd X = korva_test::random_matrix(12, 2);
    const std::vector<double> a = korva_test::column_values(X, 0);
    // Columns c and f repeat a, and e repeats d although one is real and the other integer, so
    // equality goes by value and not by kind. The first of the equal columns stays: six columns
    // less c, e and f leaves a, b and d.
    const Table table({Column::real("a", a), Column::real("b", korva_test::column_values(X, 1)), Column::real("c", a),
                       Column::integer("d", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
                       reals("e", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), Column::real("f", a)});
    KORVARegressor model = quiet_model();
    const auto run = run_fit(model, table, Series::from_vector(korva_test::linear_target(X), "y"));
    EXPECT_TRUE(contains(run.out,
                         "ℹ️ These columns were duplicates of other columns and hence removed: ['c', 'e', 'f'].\n"
                         "ℹ️ Check if they are present in your test set as well, and remove them if so.\n"
                         "ℹ️ Number of duplicate columns removed: 3.\n"))
        << run.out;
    // The printed count is 3 and not 6, so the duplicates must be removed before the feature line
    // is written.
    EXPECT_TRUE(contains(run.out, "  - Number of features: 3\n"));
    EXPECT_EQ(model.p_root, 3);
    EXPECT_EQ(*model.colnamesX, (std::vector<std::string>{"a", "b", "d"}));
}

// Two missing entries in the same row count as equal here, although NaN == NaN is false in C++; a
// plain comparison of doubles would keep column b. A gap opposite a number, as in row 1 of the
// second table, makes the columns differ.
TEST(TrainingEntry, MissingValuesDecideWhetherColumnsRepeat) {
    const Table same_gaps({reals("a", {1, kNaN, 3}), reals("b", {1, kNaN, 3})});
    const Table other_gaps({reals("a", {1, kNaN, 3}), reals("b", {1, 2, 3})});
    EXPECT_EQ(training::remove_repeated_columns(same_gaps).removed, std::vector<std::string>{"b"});
    EXPECT_TRUE(training::remove_repeated_columns(other_gaps).removed.empty());
}

// Positions refer to the columns before removal and move down by the number of removed columns in
// front of them. With 1 and 2 removed, 3 and 4 become 1 and 2; with 1 removed, the list 1, 3 loses
// its first entry and 3 becomes 2. A list emptied by the removal turns into no list, while one
// that was empty from the start stays an empty list.
TEST(TrainingEntry, CategoricalPositionsFollowTheRemainingColumns) {
    struct Case {
        const char* what;
        std::optional<std::vector<int>> catvar;
        std::vector<std::size_t> removed;
        std::optional<std::vector<int>> expected;
    };
    const Case cases[] = {
        {"none stays none", std::nullopt, {1}, std::nullopt},
        {"before the removed column", std::vector<int>{0}, {1}, std::vector<int>{0}},
        {"after removed columns", std::vector<int>{3, 4}, {1, 2}, std::vector<int>{1, 2}},
        {"a removed categorical leaves", std::vector<int>{1, 3}, {1}, std::vector<int>{2}},
        {"all removed", std::vector<int>{2}, {2}, std::nullopt},
        {"an empty list stays", std::vector<int>{}, {}, std::vector<int>{}},
    };
    for (const Case& c : cases) EXPECT_EQ(training::renumber_catvar(c.catvar, 5, c.removed), c.expected) << c.what;
    // With five columns the valid positions are 0 to 4, so -1 and 5 lie just outside at either
    // end.
    for (const int bad : {-1, 5})
        EXPECT_THROW(training::renumber_catvar(std::vector<int>{bad}, 5, {}), ValueError) << bad;
}

// Text that does not parse, such as "abc", becomes a missing value instead of raising an error,
// and the column is still reported as converted. Declaring the column's position in catvar keeps
// it as text.
TEST(TrainingEntry, TextColumnsBecomeNumbersUnlessCategorical) {
    const Table table({reals("a", {1, 2, 3}), Column::text("t", std::vector<std::string>{"1.5", "abc", "2"})});
    const auto coerced = model::coerce_text_columns(table, std::nullopt);
    EXPECT_EQ(coerced.converted, std::vector<std::string>{"t"});
    EXPECT_EQ(coerced.X.column(1).number(0), 1.5);
    EXPECT_TRUE(std::isnan(coerced.X.column(1).number(1)));
    EXPECT_EQ(coerced.X.column(1).number(2), 2.0);
    const auto kept = model::coerce_text_columns(table, std::vector<int>{1});
    EXPECT_TRUE(kept.converted.empty());
    EXPECT_EQ(kept.X.column(1).kind(), Column::Kind::Text);

    const Eigen::MatrixXd X = korva_test::random_matrix(12, 1);
    std::vector<std::string> texts;
    // std::to_string writes six decimals, so the parsed predictor can differ slightly from X. That
    // does not matter here, because only the conversion notice is compared.
    for (Eigen::Index i = 0; i < 12; ++i) texts.push_back(std::to_string(X(i, 0)));
    KORVARegressor model = quiet_model();
    const auto run = run_fit(model, Table({Column::text("t", texts)}), Series::from_vector(korva_test::linear_target(X)));
    EXPECT_TRUE(contains(run.out, "ℹ️ Converted the following object-type columns to float: ['t']\n")) << run.out;
}

// Rows 2 and 5 go, leaving 4 of 6. The remaining rows are numbered afresh as 0 to 3; they do not
// keep their old positions 0, 1, 3 and 4.
TEST(TrainingEntry, RowsWithoutATargetLeave) {
    const Eigen::MatrixXd X = korva_test::random_matrix(6, 1);
    Eigen::VectorXd y = korva_test::linear_target(X);
    y[2] = kNaN;
    y[5] = kNaN;
    KORVARegressor model = quiet_model();
    const auto run = run_fit(model, X, y);
    EXPECT_TRUE(contains(run.out,
                         "ℹ️ The following indices were missing in your target variable: [2, 5], and have been removed.\n"
                         "ℹ️ The corresponding rows in the feature matrix have been removed as well.\n"))
        << run.out;
    EXPECT_EQ(model.n_root, 4);
    EXPECT_EQ(model.row_indices, (std::vector<Eigen::Index>{0, 1, 2, 3}));
}

TEST(TrainingEntry, ChecksOffRunNoneOfTheirSteps) {
    const Eigen::MatrixXd X = korva_test::random_matrix(8, 1);
    Eigen::VectorXd y = korva_test::linear_target(X);
    y[3] = kNaN;
    Eigen::MatrixXd twice(8, 2);
    // The comma initializer places the two 8 x 1 blocks side by side, giving two equal columns.
    // Together with the missing target in row 3, this gives both the duplicate check and the row
    // check something to act on if they ran.
    twice << X, X;
    KORVARegressor model = quiet_model();
    const auto run = run_fit(model, twice, y, {.check_data = false});
    EXPECT_FALSE(contains(run.out, "ℹ️")) << run.out;
    // All 8 rows and both columns are still counted, so the switch turns off the removals
    // themselves and not just their notices.
    EXPECT_EQ(model.n_root, 8);
    EXPECT_EQ(model.p_root, 2);
}

// The message lists the positions separated by spaces, without commas. The feature line has
// already been printed when the error is raised, and it still counts the constant columns.
TEST(TrainingEntry, ConstantColumnsAreRejectedAfterTheNotices) {
    Eigen::MatrixXd X = korva_test::random_matrix(10, 4);
    X.col(1).setConstant(2.0);
    X.col(3).setConstant(-1.0);
    KORVARegressor model = quiet_model();
    const auto run = run_fit(model, X, korva_test::linear_target(X));
    EXPECT_TRUE(run.value_error);
    EXPECT_EQ(run.error,
              "Constant columns detected at index(es) [1 3]. Please remove any constant column, as won't be predictive.");
    EXPECT_TRUE(contains(run.out, "  - Number of features: 4\n"));
    EXPECT_EQ(model.n_root, 10);  // the attributes of the opening are set by then

    struct Case {
        const char* what;
        Table table;
        std::vector<int> expected;
    };
    // A missing value among equal numbers is enough to make a column not constant. A single row is
    // exempt, since with one row any column would have just one value. Text columns are judged by
    // their categories, so three times "u" is constant.
    const Case cases[] = {
        {"missing value breaks constancy", Table({reals("a", {1, 1, kNaN, 1})}), {}},
        {"one row", Table({reals("a", {1}), reals("b", {2})}), {}},
        {"integer and real", Table({Column::integer("a", {4, 4}), reals("b", {4, 4})}), {0, 1}},
        {"one category", Table({Column::text("c", std::vector<std::string>{"u", "u", "u"})}), {0}},
        {"two categories", Table({Column::text("c", std::vector<std::string>{"u", "v", "u"})}), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(training::constant_columns(c.table), c.expected) << c.what;
}

// NaN is accepted as a missing value while infinity of either sign is refused: the predictor case
// uses minus infinity and the target case plus infinity. A column that is missing throughout gets
// its own message, not the one for constant columns.
TEST(TrainingEntry, UnusableValuesAreRejectedNamingTheColumn) {
    const Eigen::MatrixXd X = korva_test::random_matrix(8, 2);
    const Eigen::VectorXd y = korva_test::linear_target(X);
    struct Case {
        const char* what;
        Eigen::MatrixXd X;
        Eigen::VectorXd y;
        const char* message;
    };
    Eigen::MatrixXd all_missing = X;
    all_missing.col(1).setConstant(kNaN);
    Eigen::MatrixXd infinite = X;
    infinite(4, 0) = -std::numeric_limits<double>::infinity();
    Eigen::VectorXd infinite_y = y;
    infinite_y[2] = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"no present value", all_missing, y, "Column 'x1' has no present value: every entry is missing."},
        {"infinite predictor", infinite, y,
         "Column 'x0' holds an infinite value; only numbers and missing values (NaN) are accepted."},
        {"infinite target", X, infinite_y,
         "The target 'y' holds an infinite value; only numbers and missing values (NaN) are accepted."},
    };
    for (const Case& c : cases) {
        KORVARegressor model = quiet_model();
        const auto run = run_fit(model, c.X, c.y);
        EXPECT_TRUE(run.value_error) << c.what;
        EXPECT_EQ(run.error, c.message) << c.what;
    }
}

TEST(TrainingEntry, InputsWithNothingToLearnFromSayWhatIsMissing) {
    const Eigen::MatrixXd X = korva_test::random_matrix(8, 2);
    const Eigen::VectorXd no_target = Eigen::VectorXd::Constant(8, kNaN);
    std::vector<std::string> cities;
    for (int i = 0; i < 8; ++i) cities.push_back(i % 2 ? "Oslo" : "Rome");
    const Table with_words({reals("a", {1, 2, 3, 4, 5, 6, 7, 8}), Column::text("city", cities)});
    const Series y = Series::from_vector(korva_test::linear_target(X), "charges");
    struct Case {
        const char* what;
        // The fit is stored as a callable because the cases pass different argument types to
        // run_fit: matrices, tables, and calls with or without options.
        std::function<korva_test::FitRun(KORVARegressor&)> fit;
        const char* message;
    };
    // The target without values is refused even with check_data off, so that test does not belong
    // to the optional checks. The city column would turn entirely into missing values on
    // conversion, yet the message speaks of text and points to catvar instead of reporting missing
    // entries.
    const Case cases[] = {
        {"no rows", [](KORVARegressor& m) { return run_fit(m, Eigen::MatrixXd(0, 3), Eigen::VectorXd(0)); },
         "fit needs at least one row: X and Y have none."},
        {"no rows in a table",
         [](KORVARegressor& m) { return run_fit(m, Table({reals("a", {})}), Series(std::vector<double>{})); },
         "fit needs at least one row: X and Y have none."},
        {"no target value", [&](KORVARegressor& m) { return run_fit(m, X, no_target); },
         "The target 'y' has no value: all 8 of its entries are missing."},
        {"no target value, checks off",
         [&](KORVARegressor& m) { return run_fit(m, X, no_target, {.check_data = false}); },
         "The target 'y' has no value: all 8 of its entries are missing."},
        {"a text column left out of catvar", [&](KORVARegressor& m) { return run_fit(m, with_words, y); },
         "Column 'city' holds text and no number: declare it in catvar to use it as a categorical predictor."},
    };
    for (const Case& c : cases) {
        KORVARegressor model = quiet_model();
        const auto run = c.fit(model);
        EXPECT_TRUE(run.value_error) << c.what;
        EXPECT_EQ(run.error, c.message) << c.what;
    }
    // The same table is accepted once position 1 is declared categorical, which shows that the
    // declaration alone decides between the error and a fit.
    KORVARegressor model = quiet_model();
    EXPECT_FALSE(run_fit(model, with_words, y, {.catvar = std::vector<int>{1}}).error);
}

TEST(TrainingEntry, FirstAttributes) {
    const Eigen::MatrixXd X = korva_test::random_matrix(12, 3);
    KORVARegressor model = quiet_model();
    // Stands for a score left over from an earlier fit. No cross-validation runs here to replace
    // it, so the field can be empty afterwards only if the fit clears it.
    model.R2_CV_Avg = 0.5;
    run_fit(model, X, korva_test::linear_target(X), {.catvar = std::vector<int>{2}, .y_LB = -4.0, .y_UB = 9.0});
    EXPECT_EQ(model.catvar, std::vector<int>{2});
    // The non-categorical positions are the complement of catvar: with three columns and catvar 2,
    // they are 0 and 1. Without catvar, all three are listed.
    EXPECT_EQ(model.non_categ_cols, (std::vector<int>{0, 1}));
    EXPECT_EQ(model.y_LB, -4.0);
    EXPECT_EQ(model.y_UB, 9.0);
    EXPECT_FALSE(model.R2_CV_Avg.has_value());

    KORVARegressor plain = quiet_model();
    run_fit(plain, X, korva_test::linear_target(X));
    EXPECT_FALSE(plain.catvar.has_value());
    EXPECT_EQ(plain.non_categ_cols, (std::vector<int>{0, 1, 2}));
}

TEST(TrainingEntry, TheCallersTableAndSeriesStayAsTheyWere) {
    const Eigen::MatrixXd X = korva_test::random_matrix(10, 2);
    const std::vector<double> a = korva_test::column_values(X, 0);
    std::vector<RowLabel> labels;
    // Labels run 10, 20, up to 100 and so differ from the row positions; an index that had been
    // reset to 0, 1, 2 would be noticed.
    for (int i = 0; i < 10; ++i) labels.emplace_back(std::int64_t{10 * (i + 1)});
    // This input calls for each kind of change: a2 repeats a, t is text with one entry that is no
    // number, and one target is missing. Without these the fit would have no reason to alter
    // anything.
    const Table table({Column::real("a", a), Column::real("b", korva_test::column_values(X, 1)), Column::real("a2", a),
                       Column::text("t", std::vector<std::string>{"1", "2", "x", "4", "5", "6", "7", "8", "9", "1"})},
                      labels);
    Eigen::VectorXd yv = korva_test::linear_target(X);
    yv[4] = kNaN;
    const Series y(Column::real("y", yv), labels);
    const std::string table_before = table.to_string();
    const std::string y_before = y.to_string();
    KORVARegressor model = quiet_model();
    run_fit(model, table, y);
    // Nine rows show that the row with the missing target was dropped inside the fit, so the
    // comparisons below are made after a real change to the working data.
    EXPECT_EQ(model.n_root, 9);
    EXPECT_EQ(table.to_string(), table_before);
    EXPECT_EQ(table.index(), labels);
    EXPECT_EQ(table.column(3).kind(), Column::Kind::Text);
    EXPECT_EQ(y.to_string(), y_before);
}

}  // namespace
