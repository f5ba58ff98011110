// The accumulated-local-effects section of the importance call: which predictors get panels, the
// notes and filling of missing training values, the grid and its fonts, the discrete/continuous rule,
// tick labels and category names, the effects of a linear model and of a tree against numpy, and the
// PNG file it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

#include "importance/ale_figure.hpp"
#include "importance/ale_selection.hpp"
#include "importance/fitted_model.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/korva_regressor.hpp"
#include "model/encoding.hpp"
#include "platform/ale/accumulated_local_effects.hpp"
#include "platform/chart/png_io.hpp"
#include "support/capture_cout.hpp"
#include "support/chart_harness.hpp"
#include "support/fixture_reader.hpp"
#include "support/lcg.hpp"
#include "support/random_tree.hpp"

namespace {

using namespace korva_free;
using korva_test::CaptureCout;

// Marks a missing training value in the matrices below.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The argument can be "auto", a list of positions or something that asks for no panel. The test
// checks both the positions chosen and the exact text printed.
TEST(AleSelection, ChoosesPanelsFromTheArgument) {
    // Takes the output of the calls that are expected to throw; its content is not checked.
    std::ostringstream unread;
    // Scores rise with the position, so the 24 highest of 30 are positions 29 down to 6, in that
    // order.
    const Eigen::VectorXd scores = Eigen::VectorXd::LinSpaced(30, 0.0, 29.0);
    std::vector<Eigen::Index> top24;
    for (Eigen::Index k = 29; k >= 6; --k) top24.push_back(k);
    std::vector<Eigen::Index> all24;
    for (Eigen::Index k = 0; k < 24; ++k) all24.push_back(k);
    ValueList list25, list24;
    // Positions repeat 0 to 4, so each is valid for 30 predictors. Cutting the list to 24 leaves
    // four full rounds and then 0, 1, 2, 3.
    for (int k = 0; k < 25; ++k) list25.emplace_back(k % 5);
    for (int k = 0; k < 24; ++k) list24.emplace_back(k);
    const std::string many_line =
        "Only the first 24 requested features will be plotted. Leave default ALE_plot value for top 24 instead.\n";
    struct Case {
        const char* what;
        Value ALE_plot;
        std::size_t p;
        // Decides whether the automatic choice of 24 is announced: for the same 30 predictors the
        // selection is equal, but the line is printed only when this is true.
        bool model_class;
        std::vector<Eigen::Index> expected;
        std::string printed;
    };
    // The limit is 24 panels. "auto" with 24 predictors keeps column order, and from 25 on it goes
    // by score. A list keeps the caller's order and its repeats. The word is matched with its
    // case, so "Auto" selects nothing and raises no error.
    const Case cases[] = {
        {"auto below 25", "auto", 24, false, all24, ""},
        {"auto from 25, direct", "auto", 30, false, top24, ""},
        {"auto from 25, ghost", "auto", 30, true, top24,
         "25 or more features implicitly requested, selecting the 24 with highest Ghost importance.\n"},
        {"a list of 25", list25, 30, false, {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3},
         many_line},
        {"a list of 24", list24, 30, false, all24, ""},
        {"repeats kept", ValueList{Value(2), Value(2), Value(0)}, 3, false, {2, 2, 0}, ""},
        {"none", Value(), 3, false, {}, ""},
        {"false", false, 3, false, {}, ""},
        {"an empty list", ValueList{}, 3, false, {}, ""},
        {"another case", "Auto", 3, false, {}, ""},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        // One score per predictor, so the vector is cut to the length `p` of the case.
        const Eigen::VectorXd s = scores.head(static_cast<Eigen::Index>(c.p));
        EXPECT_EQ(importance::ale_selection(c.ALE_plot, c.p, s, c.model_class, out), c.expected) << c.what;
        EXPECT_EQ(out.str(), c.printed) << c.what;
    }
    // For three predictors the valid positions are 0 to 2. Refused are 3, the negative -1, the
    // real number 1.0 although it is whole, and a column name.
    for (const Value& bad : {Value(ValueList{Value(0), Value(3)}), Value(ValueList{Value(-1)}),
                            Value(ValueList{Value(1.0)}), Value(ValueList{Value("x0")})})
        EXPECT_THROW(importance::ale_selection(bad, 3, scores.head(3), false, unread), ValueError) << bad.repr();
}

// A state with missing-value counts per predictor, categorical positions and the encoded predictors.
struct NotesCase {
    const char* what;
    // Missing count for each of the columns a and b, as recorded in the state; the matrix itself
    // is the same in each case.
    std::vector<std::int64_t> missing;
    std::optional<std::vector<int>> catvar;
    std::vector<const char*> lines;  // after the table
};

// The notes follow the state (counts and `catvar`), while the filling follows the NaN entries of
// the table. That is why column a is filled with 3.5 even in the case whose count for it is 0, and
// also where it is categorical.
TEST(AleSelection, NotesOnMissingTrainingValuesAndMedianFilling) {
    // Filled row by row: column a is 1, NaN, 3, 4, 5 and column b is 10, 20, NaN, 40, 50.
    Eigen::MatrixXd X(5, 2);
    X << 1.0, 10.0, kNaN, 20.0, 3.0, kNaN, 4.0, 40.0, 5.0, 50.0;
    const Table encoded = Table::from_matrix(X, {"a", "b"});
    // A step is mentioned only if a predictor of its kind has missing values, and the closing line
    // says "this step" for one and "both steps" for two.
    const NotesCase cases[] = {
        {"numeric only", {1, 1}, std::nullopt, {"- Numeric variables are median-imputed\n",
                                                "ℹ️ Note: this step may introduce distortions.\n\n"}},
        {"a categorical with missing values and a numeric", {1, 1}, std::vector<int>{0},
         {"- Categorical variables are assigned a 'nan' category, then target-encoded\n",
          "- Numeric variables are median-imputed\n", "ℹ️ Note: both steps may introduce distortions.\n\n"}},
        {"all categorical", {1, 1}, std::vector<int>{1, 0},
         {"- Categorical variables are assigned a 'nan' category, then target-encoded\n",
          "ℹ️ Note: this step may introduce distortions.\n\n"}},
        {"categorical without missing values", {0, 1}, std::vector<int>{0},
         {"- Numeric variables are median-imputed\n", "ℹ️ Note: this step may introduce distortions.\n\n"}},
    };
    for (const NotesCase& c : cases) {
        KORVAState state;
        state.catvar = c.catvar;
        std::vector<double> share;
        // One row of five is 20 percent, hence the factor 20.
        for (std::int64_t m : c.missing) share.push_back(static_cast<double>(m) * 20.0);
        state.df_NAs = Table({Column::integer("# missing", c.missing), Column::real("% missing", share)},
                             {std::string("a"), std::string("b")});
        std::ostringstream out;
        const Table filled = importance::ale_training_frame(state, encoded, out);
        // The table is expected exactly as its own text form, so a change of the table's layout
        // does not break this test.
        std::string expected = "⚠️ Note: there are missing values in training data:\n" + state.df_NAs->to_string() +
                               "\nALE plots cannot handle missing values natively, and so, to allow plotting:\n";
        for (const char* line : c.lines) expected += line;
        EXPECT_EQ(out.str(), expected) << c.what;
        EXPECT_EQ(filled.column(0).number(1), 3.5) << c.what;  // the median of 1, 3, 4, 5
        // The median of 10, 20, 40, 50 is 30. An even count takes the mean of the two middle
        // values.
        EXPECT_EQ(filled.column(1).number(2), 30.0) << c.what;
        EXPECT_EQ(filled.column(0).number(0), 1.0);
    }
    // No missing training values: nothing printed, nothing filled.
    KORVAState clean;
    std::ostringstream out;
    EXPECT_TRUE(std::isnan(importance::ale_training_frame(clean, encoded, out).column(0).number(1)));
    EXPECT_EQ(out.str(), "");
}

TEST(AleGrid, SizesFontsAndPadding) {
    struct Case {
        std::size_t n;
        int cols, rows;
        // A 0 in these fields means that the value is not checked for that row, not that it is
        // expected to be 0.
        double fsize_x, fsize_y, padding;
    };
    // Fonts and padding grow from 12, 12 and 1 for one panel to 24, 22 and 2 for twenty-four. The
    // column count does not simply rise with the number of panels: four panels stand in one row of
    // four, five and six in rows of three, seven and eight in rows of four, and nine in a square
    // of three.
    const Case cases[] = {{1, 1, 1, 12.0, 12.0, 1.0},
                          {4, 4, 1, 16.970562748477143, 15.834725042731052, 1.4142135623730951},
                          {5, 3, 2, 0, 0, 0},
                          {6, 3, 2, 0, 0, 0},
                          {7, 4, 2, 0, 0, 0},
                          {8, 4, 2, 0, 0, 0},
                          {9, 3, 3, 19.6737, 19.6737, 0},
                          {10, 4, 3, 0, 0, 0},
                          {13, 4, 4, 0, 0, 0},
                          {17, 4, 5, 0, 0, 0},
                          {21, 4, 6, 0, 0, 0},
                          {24, 4, 6, 24.0, 22.0, 2.0}};
    for (const Case& c : cases) {
        const importance::AleGrid g = importance::ale_grid(c.n);
        EXPECT_EQ(g.cols, c.cols) << c.n;
        EXPECT_EQ(g.rows, c.rows) << c.n;
        if (c.fsize_x > 0) {
            EXPECT_NEAR(g.fsize_x, c.fsize_x, 1e-3) << c.n;
            EXPECT_NEAR(g.fsize_y, c.fsize_y, 1e-3) << c.n;
        }
        if (c.padding > 0) {
            EXPECT_NEAR(g.padding, c.padding, 1e-12) << c.n;
        }
    }
    // Covers each count up to the limit of 24 panels: the grid must hold them and waste at most
    // three cells, as with 13 panels in 4 × 4.
    for (std::size_t n = 1; n <= 24; ++n) {
        const importance::AleGrid g = importance::ale_grid(n);
        EXPECT_GE(static_cast<std::size_t>(g.cols * g.rows), n);
        // The difference is unsigned. A grid that is too small would wrap round to a huge number
        // and so fail here as well.
        EXPECT_LE(static_cast<std::size_t>(g.cols * g.rows) - n, 3u) << n;
    }
}

// A categorical or a text column is discrete whatever its count, as with 500 values in 1000 rows.
// For the others the number of distinct values is weighed against the number of rows.
TEST(AleGrid, DiscreteOrContinuousAndTheGridSize) {
    struct Case {
        bool categorical, text;
        std::size_t n_unique, n_train;
        bool discrete;
    };
    // The pairs sit on either side of the limits: 4 values are discrete in 21 rows but not in 20,
    // 6 but not 8 in 150 rows, and 9 but not 10 in 200. Even a single value is not discrete in 20
    // rows.
    const Case cases[] = {{false, false, 4, 21, true},   {false, false, 4, 20, false}, {false, false, 6, 150, true},
                          {false, false, 8, 150, false}, {false, false, 9, 200, true}, {false, false, 10, 200, false},
                          {false, false, 9, 1000, true}, {true, false, 500, 1000, true}, {false, true, 500, 1000, true},
                          {false, false, 1, 20, false}};
    for (const Case& c : cases)
        EXPECT_EQ(importance::is_discrete_feature(c.categorical, c.text, c.n_unique, c.n_train), c.discrete)
            << c.n_unique << " values, " << c.n_train << " rows";
    // The grid size is one less than the number of distinct values, held between 1 and 20: 15
    // gives 14, 30 gives 20, and both 0 and 1 give 1.
    EXPECT_EQ(importance::ale_grid_size(1), 1);
    EXPECT_EQ(importance::ale_grid_size(0), 1);
    EXPECT_EQ(importance::ale_grid_size(15), 14);
    EXPECT_EQ(importance::ale_grid_size(30), 20);
}

TEST(AleGrid, DiscreteTickLabelsAndCategoryNames) {
    // Without the integer flag, values are rounded to five decimals and printed as floats:
    // 0.123456789 becomes 0.12346, a whole number keeps ".0", and -0.000001 rounds to zero but
    // keeps its sign.
    EXPECT_EQ(importance::discrete_tick_labels({1.0, 0.123456789, 2.5e-5, 1e16, -0.000001}, false),
              (std::vector<std::string>{"1.0", "0.12346", "2e-05", "1e+16", "-0.0"}));
    EXPECT_EQ(importance::discrete_tick_labels({1.0, 12.0}, true), (std::vector<std::string>{"1", "12"}));
    // The largest 64-bit integers become 2^63 as doubles, which no 64-bit integer holds.
    EXPECT_EQ(importance::discrete_tick_labels({-9223372036854775808.0, 9223372036854775808.0}, true),
              (std::vector<std::string>{"-9223372036854775808", "9.223372036854776e+18"}));
    const Table X({Column::text("colour", std::vector<std::string>{"A", "B", "C", "A", "B", "C"})});
    TargetEncoderWrapper encoder({"colour"});
    // The targets of A, B and C lie far apart (around 1, 5 and 9), so the encoded values rise in
    // that order and the sorted values below match A, B, C.
    encoder.fit(X, Eigen::VectorXd((Eigen::VectorXd(6) << 1.0, 5.0, 9.0, 1.5, 5.5, 9.5).finished()));
    const Table& table = encoder.encoding_table("colour");
    std::vector<double> values;
    for (std::size_t r = 0; r < table.n_rows(); ++r) values.push_back(table.column("Encoded Value").number(r));
    std::sort(values.begin(), values.end());
    // No category has this encoding, so its label must be "NA".
    values.push_back(123.0);
    const std::vector<std::string> labels =
        importance::category_tick_labels(encoder, "colour", values, std::vector<std::string>(values.size(), "?"));
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 3), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(labels.back(), "NA");
    // The encoder has no column "shape", so the labels passed in come back unchanged. For a known
    // column the "?" labels above are replaced.
    EXPECT_EQ(importance::category_tick_labels(encoder, "shape", values, {"1.0"}), (std::vector<std::string>{"1.0"}));
}

// A depth-0 model of p predictors on 60 rows: the figure the call draws with the given panels.
struct Drawn {
    KORVARegressor model;
    Eigen::MatrixXd X;
    // The coefficients from which the targets are built; the slopes of the drawn curves are
    // compared with them.
    Eigen::VectorXd beta;
};

// Sixty random rows, with coefficients evenly spaced from 1 to -1; three predictors get 1, 0 and
// -1. The seed is fixed by default, so repeated runs draw the same data.
void make_drawn(Drawn& d, Eigen::Index p, std::uint32_t seed = 9) {
    d.X = korva_test::random_rows(60, p, seed);
    d.beta = Eigen::VectorXd::LinSpaced(p, 1.0, -1.0);
    korva_test::make_linear(d.model, d.X, d.X * d.beta, 0.5, d.beta);
}

// Goes through the public call instead of the plotting function, so the selection, the file name
// and the layout are checked together.
TEST(AleFigure, GridCasesOfTheCall) {
    struct Case {
        Eigen::Index n;
        int cols, rows;
        std::vector<std::size_t> first_column;  // panels that carry the y label
    };
    const Case cases[] = {{1, 1, 1, {0}},         {5, 3, 2, {0, 3}},          {7, 4, 2, {0, 4}},
                          {9, 3, 3, {0, 3, 6}},   {13, 4, 4, {0, 4, 8, 12}}, {24, 4, 6, {0, 4, 8, 12, 16, 20}}};
    for (const Case& c : cases) {
        // A one-predictor model never reaches the panels: one panel is asked of a model of two.
        Drawn d;
        make_drawn(d, std::max<Eigen::Index>(c.n, 2));
        korva_test::ChartHarness h;
        CaptureCout out;
        ValueList wanted;
        // Used only for the one-panel case, where the list is just position 0. The other cases
        // rely on "auto", which takes each predictor below 25.
        for (Eigen::Index k = 0; k < c.n; ++k) wanted.emplace_back(static_cast<int>(k));
        d.model.importance({.plot = false, .ALE_plot = c.n == 1 ? Value(wanted) : Value("auto"),
                            .filename = std::string("run1")});
        const auto& saved = h.only_saved();
        EXPECT_EQ(saved.path, "ALE_plot_run1.png");
        EXPECT_DOUBLE_EQ(saved.options.dpi, 250.0);
        EXPECT_TRUE(saved.options.bbox_tight);
        const chart::Figure& fig = saved.figure;
        // Each grid cell adds 5 to the width or height, so seven panels on a 4 × 2 grid make a
        // figure of 20 by 10.
        EXPECT_DOUBLE_EQ(fig.width, 5.0 * c.cols) << c.n;
        EXPECT_DOUBLE_EQ(fig.height, 5.0 * c.rows) << c.n;
        EXPECT_TRUE(fig.sharey);
        ASSERT_EQ(fig.axes.size(), static_cast<std::size_t>(c.n)) << c.n;  // empty cells removed
        // The expected font sizes come from the same grid function, whose own numbers are checked
        // in the grid tests above.
        const importance::AleGrid g = importance::ale_grid(static_cast<std::size_t>(c.n));
        for (std::size_t k = 0; k < fig.axes.size(); ++k) {
            const chart::Axes& ax = fig.axes[k];
            // Panels fill the cells row by row without gaps, so the removed cells are the last
            // ones.
            EXPECT_EQ(ax.cell, static_cast<int>(k));
            // Only the first panel of each row carries the y label. With 3 columns and 5 panels
            // these are panels 0 and 3.
            const bool labelled = std::find(c.first_column.begin(), c.first_column.end(), k) != c.first_column.end();
            EXPECT_EQ(ax.y.label, labelled ? "Effect on Prediction" : "") << c.n << " panel " << k;
            if (labelled) {
                EXPECT_DOUBLE_EQ(ax.y.label_style.size, g.fsize_y);
            }
            EXPECT_EQ(ax.x.label, "x" + std::to_string(k));
            EXPECT_DOUBLE_EQ(ax.x.label_style.size, g.fsize_x);
            EXPECT_DOUBLE_EQ(ax.x.tick_style.size, 0.75 * g.fsize_x);
            EXPECT_DOUBLE_EQ(ax.y.tick_style.size, 0.8 * g.fsize_y);
            EXPECT_DOUBLE_EQ(ax.x.tick_style.rotation, 30.0);
            EXPECT_TRUE(ax.title.text.empty());
            EXPECT_FALSE(ax.legend.has_value());
            EXPECT_FALSE(ax.x.offset_text_visible);
        }
        ASSERT_TRUE(fig.tight_layout_options.has_value());
        // The padding enters the layout with a lower bound of 1 and a factor of 1.08: 24 panels
        // have padding 2 and so a pad of 2.16.
        EXPECT_NEAR(fig.tight_layout_options->pad, 1.08 * std::max(g.padding, 1.0), 1e-12) << c.n;
        EXPECT_EQ(saved.drawing.axes_boxes.size(), static_cast<std::size_t>(c.n));
    }
}

// Calls the plotting function directly, with chosen columns and no file name, so the name falls
// back to the date.
TEST(AleFigure, DiscretePanelsWithCategorySizesLabelsAndPadding) {
    // Five predictors: x1 with 3 values (discrete), x3 with 25 values, x4 with 12 (both categorical).
    Drawn d;
    make_drawn(d, 5);
    // The three columns are overwritten with repeating values to fix their number of categories.
    // x4 is divided by 4, so its values step by 0.25.
    for (Eigen::Index i = 0; i < 60; ++i) {
        d.X(i, 1) = static_cast<double>(i % 3);
        d.X(i, 3) = static_cast<double>(i % 25);
        d.X(i, 4) = static_cast<double>(i % 12) / 4.0;
    }
    // The model was built on the earlier random columns, so it is built again to fit the changed
    // matrix.
    korva_test::make_linear(d.model, d.X, d.X * d.beta, 0.5, d.beta);
    d.model.catvar = std::vector<int>{3, 4};  // encoded already: the encoder is not consulted without one
    d.model.fitted_encoder.reset();
    korva_test::ChartHarness h;
    std::ostringstream out;
    // Axes follow this order and not the column order: axes 0 to 3 show x1, x3, x4 and x0.
    std::vector<Eigen::Index> wanted{1, 3, 4, 0};
    importance::plot_ale_figure({.requested_feats = wanted,
                                 .X_train = Table::from_matrix(d.X, *d.model.colnamesX),
                                 .state = d.model,
                                 .predict = [&](const Eigen::MatrixXd& M) { return prediction::predict_encoded_rows(d.model, d.model, M); },
                                 .filename = std::nullopt, .out = out});
    const auto& saved = h.only_saved();
    EXPECT_EQ(saved.path, "ALE_plot_2024-03-05.png");
    const chart::Figure& fig = saved.figure;
    const importance::AleGrid g = importance::ale_grid(4);
    // The category-size axes come after the four panels. Only the discrete panels have one, so x0
    // adds none.
    ASSERT_EQ(fig.axes.size(), 4u + 3u);  // three category-size axes
    for (std::size_t k = 4; k < 7; ++k) {
        const chart::Axes& sizes = fig.axes[k];
        EXPECT_TRUE(sizes.secondary);
        EXPECT_EQ(sizes.y.label, "Category Size");
        EXPECT_DOUBLE_EQ(sizes.y.label_style.size, 0.95 * g.fsize_y);
        EXPECT_DOUBLE_EQ(sizes.y.tick_style.size, 0.8 * g.fsize_y);
        EXPECT_TRUE(sizes.title.text.empty());
    }
    // The rotation depends on the number of categories: three labels are tilted by 30 degrees and
    // right-aligned, while the panels with 25 and 12 stand upright at 90.
    const chart::Axes& three = fig.axes[0];
    EXPECT_EQ(*three.x.tick_labels, (std::vector<std::string>{"0.0", "1.0", "2.0"}));
    EXPECT_DOUBLE_EQ(three.x.tick_style.rotation, 30.0);
    EXPECT_EQ(three.x.tick_style.ha, chart::HAlign::right);
    EXPECT_DOUBLE_EQ(three.x.tick_style.size, 0.75 * g.fsize_x);
    const chart::Axes& many = fig.axes[1];
    EXPECT_DOUBLE_EQ(many.x.tick_style.rotation, 90.0);
    EXPECT_EQ(many.x.tick_style.ha, chart::HAlign::center);
    ASSERT_EQ(many.x.tick_label_shown.size(), 25u);
    // With 25 categories every second label is shown, beginning with the first. With 12 none is
    // hidden, and the list of flags stays empty.
    for (std::size_t j = 0; j < 25; ++j) EXPECT_EQ(many.x.tick_label_shown[j], j % 2 == 0) << j;
    const chart::Axes& twelve = fig.axes[2];
    EXPECT_DOUBLE_EQ(twelve.x.tick_style.rotation, 90.0);
    EXPECT_TRUE(twelve.x.tick_label_shown.empty());
    // Without an encoder there are no category names, so even a categorical column is labelled
    // with its numbers.
    EXPECT_EQ(twelve.x.tick_labels->at(1), "0.25");
    EXPECT_FALSE(fig.axes[3].x.tick_labels.has_value());  // x0 is continuous
    // With discrete panels the padding is an eighth of the x font size. For four panels that is
    // 16.97 / 8 = 2.12, giving a pad of about 2.29, where the grid's own padding of 1.41 would
    // give about 1.53.
    EXPECT_NEAR(fig.tight_layout_options->pad, 1.08 * g.fsize_x / 8.0, 1e-12);
}

// A table of integer columns, fitted: the encoded rows the panels read are floats, but the categories
// of a discrete panel read as the caller's integers.
TEST(AleFigure, IntegerColumnsOfTheCallerGetIntegerCategoryTicks) {
    std::vector<std::int64_t> a, b;
    std::vector<double> y;
    for (int i = 0; i < 90; ++i) {
        a.push_back(i % 3 + 1);
        // 7 and 40 share no factor, so 90 rows run through each of the 40 values, too many for a
        // discrete panel.
        b.push_back((i * 7) % 40);
        y.push_back(2.0 * static_cast<double>(a.back()) + 0.1 * static_cast<double>(b.back()) + 0.01 * (i % 5));
    }
    KORVARegressor model({.max_depth = 1, .CV = "none", .verboseCV = 0});
    {
        // Holds back what fitting prints; the braces end the capture before the figure is drawn.
        CaptureCout quiet;
        model.fit(Table({Column::integer("a", a), Column::integer("b", b)}), Series(y, std::string("y")));
    }
    korva_test::ChartHarness h;
    std::ostringstream out;
    const std::vector<Eigen::Index> wanted{0, 1};
    // The same preparation as for the real panels: the encoded training rows are taken from the
    // model and passed through the step that fills missing values.
    const Table X_train = importance::ale_training_frame(model, model::get_X_encoded(model).X_encoded, out);
    importance::plot_ale_figure({.requested_feats = wanted,
                                 .X_train = X_train,
                                 .state = model,
                                 .predict = [&](const Eigen::MatrixXd& M) { return prediction::predict_encoded_rows(model, model, M); },
                                 .filename = std::nullopt, .out = out});
    const chart::Figure& fig = h.only_saved().figure;
    // Must stop the test when the labels are absent, because the next line dereferences them.
    ASSERT_TRUE(fig.axes[0].x.tick_labels);
    EXPECT_EQ(*fig.axes[0].x.tick_labels, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_FALSE(fig.axes[1].x.tick_labels.has_value());  // 40 values of 90 rows: continuous
}

// Twenty and 25 categories show every second label and 61 every fourth, so the last case shows 0,
// 4, ..., 60, which are 16 labels.
TEST(AleFigure, StepOfTheLabelsByCategoryCount) {
    struct Case {
        int n_unique;
        std::size_t step;
    };
    for (const Case c : {Case{20, 2}, Case{25, 2}, Case{61, 4}}) {
        Drawn d;
        make_drawn(d, 2);
        // The added rows hold no defined values until the loop below writes both columns in full.
        // 122 rows are twice 61, so each category of the largest case occurs twice.
        d.X.conservativeResize(122, 2);
        for (Eigen::Index i = 0; i < 122; ++i) {
            d.X(i, 0) = static_cast<double>(i % c.n_unique);
            d.X(i, 1) = static_cast<double>(i) / 122.0;
        }
        korva_test::make_linear(d.model, d.X, d.X.col(0), 0.0, Eigen::VectorXd::Ones(2));
        // Declares x0 categorical, which makes its panel discrete however many values it has.
        d.model.catvar = std::vector<int>{0};
        korva_test::ChartHarness h;
        std::ostringstream out;
        importance::plot_ale_figure({.requested_feats = std::vector<Eigen::Index>{0},
                                     .X_train = Table::from_matrix(d.X, *d.model.colnamesX),
                                     .state = d.model,
                                     .predict = [&](const Eigen::MatrixXd& M) { return prediction::predict_encoded_rows(d.model, d.model, M); },
                                     .filename = std::nullopt, .out = out});
        const chart::Axes& panel = h.only_saved().figure.axes[0];
        // Stops the test on a wrong length before the flags are read by index.
        ASSERT_EQ(panel.x.tick_label_shown.size(), static_cast<std::size_t>(c.n_unique));
        for (std::size_t j = 0; j < panel.x.tick_label_shown.size(); ++j)
            EXPECT_EQ(panel.x.tick_label_shown[j], j % c.step == 0) << c.n_unique << " at " << j;
    }
}

// A column without a single value must not stop the figure: a warning is written to `out`, and the
// panel keeps its place but draws nothing.
TEST(AleFigure, AnAllMissingTrainingColumnGetsAnEmptyPanel) {
    Drawn d;
    make_drawn(d, 3);
    // Only this copy loses its column. The model was built on the complete matrix and still
    // predicts for the other panel.
    Eigen::MatrixXd X = d.X;
    X.col(2).setConstant(kNaN);
    korva_test::ChartHarness h;
    std::ostringstream out;
    importance::plot_ale_figure({.requested_feats = std::vector<Eigen::Index>{0, 2},
                                 .X_train = Table::from_matrix(X, *d.model.colnamesX),
                                 .state = d.model,
                                 .predict = [&](const Eigen::MatrixXd& M) { return prediction::predict_encoded_rows(d.model, d.model, M); },
                                 .filename = std::nullopt, .out = out});
    EXPECT_EQ(out.str(), "⚠️ Feature 'x2' has no values in the training data; its ALE panel is left empty.\n");
    const chart::Figure& fig = h.only_saved().figure;
    ASSERT_EQ(fig.axes.size(), 2u);
    EXPECT_FALSE(fig.axes[0].artists.empty());
    EXPECT_TRUE(fig.axes[1].artists.empty());
}

// In a linear model the accumulated effect of a predictor is a straight line with its coefficient
// as slope. Slopes are compared instead of heights, so a constant shift of the curve does not
// matter.
TEST(AleFigure, LinearModelCurveHasTheSlopeOfEachPredictor) {
    Drawn d;
    make_drawn(d, 3);
    korva_test::ChartHarness h;
    CaptureCout out;
    d.model.importance({.kind = "model_class", .plot = false});
    const chart::Figure& fig = h.only_saved().figure;
    for (std::size_t j = 0; j < 3; ++j) {
        const auto lines = fig.axes[j].all<chart::Line>();
        ASSERT_EQ(lines.size(), 1u);
        const chart::Line& line = *lines[0];
        // Guards against a curve of too few points, for which the loop over neighbouring points
        // would check little or nothing.
        ASSERT_GT(line.x.size(), 10u);
        for (std::size_t k = 1; k < line.x.size(); ++k)
            EXPECT_NEAR((line.y[k] - line.y[k - 1]) / (line.x[k] - line.x[k - 1]), d.beta(static_cast<Eigen::Index>(j)),
                        1e-9)
                << j;
    }
}

// The expected values and effects are read from a fixture, where each case has a key and its
// entries are found by suffix: feature, kind, grid, values and eff.
TEST(AleFigure, TreeEffectsEqualTheNumpyReference) {
    const auto fx = korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/ale/effects.txt");
    const Eigen::MatrixXd X = fx.matrix("X");
    KORVARegressor model;
    korva_test::make_tree(model, X, Eigen::VectorXd::Zero(X.rows()), korva_test::reference_tree(), 2);
    int calls = 0;
    // Wraps the prediction to count its calls, so that the test can demand a single batch per
    // effect instead of one prediction per grid value.
    const ale::PredictFunction predict = [&](const Eigen::MatrixXd& M) {
        ++calls;
        return prediction::predict_encoded_rows(model, model, M);
    };
    int checked = 0;
    for (const std::string& key : fx.tokens("cases")) {
        // Only the cases whose key begins with "tree_" belong to this model; the others are passed
        // over.
        if (key.rfind("tree_", 0) != 0) continue;
        calls = 0;
        const Eigen::Index j = fx.integer(key + "_feature");
        const ale::Effects e = fx.text(key + "_kind") == "continuous"
                                   ? ale::continuous_effects(X, j, static_cast<int>(fx.integer(key + "_grid")), predict)
                                   : ale::discrete_effects(X, j, predict);
        EXPECT_EQ(calls, 1) << key;
        const Eigen::VectorXd values = fx.vector(key + "_values"), eff = fx.vector(key + "_eff");
        ASSERT_EQ(e.values.size(), static_cast<std::size_t>(values.size())) << key;
        for (std::size_t k = 0; k < e.values.size(); ++k) {
            // Grid values are compared exactly, whereas the effects, being sums and means of
            // predictions, get a tolerance of 1e-12.
            EXPECT_EQ(e.values[k], values(static_cast<Eigen::Index>(k))) << key;
            EXPECT_NEAR(e.eff[k], eff(static_cast<Eigen::Index>(k)), 1e-12) << key << " at " << k;
        }
        ++checked;
    }
    // Without this count the test would pass with nothing checked if the fixture held no tree
    // cases.
    EXPECT_EQ(checked, 5);
}

// Draws the figure twice: first into a real PNG file that is decoded, then into a recorder that
// yields the layout. The boxes of the second run tell where to look in the image of the first.
TEST(AleFigure, WrittenFileDecodesWithOnePanelPerFeature) {
    Drawn d;
    make_drawn(d, 5);
    for (Eigen::Index i = 0; i < 60; ++i) d.X(i, 4) = static_cast<double>(i % 3);  // one discrete panel
    // Column x4 was changed after the model was built, so the model is built again.
    korva_test::make_linear(d.model, d.X, d.X * d.beta, 0.5, d.beta);
    korva_test::ScopedWorkDir dir;
    korva_free::clock::TestClock clock(korva_test::kTestDate);
    CaptureCout out;
    d.model.importance({.plot = false, .filename = std::string("run1")});
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"ALE_plot_run1.png"}));
    const chart::RgbaImage image = chart::decode_png(chart::read_file("ALE_plot_run1.png"));
    // PNG stores the resolution as whole pixels per metre, so 250 dpi does not come back exactly
    // and needs a tolerance.
    EXPECT_NEAR(*image.dpi, 250.0, 0.1);

    chart::RecordingBackEnd recorder;  // the same figure, laid out, to find the panels in the image
    {
        // Takes over the drawing only within these braces. The call must have the same arguments
        // as the one that wrote the file, or the boxes would not fit the image.
        chart::ScopedStaticBackEnd use(recorder);
        d.model.importance({.plot = false, .filename = std::string("run1")});
    }
    const chart::Drawing& drawing = recorder.of(chart::RecordingBackEnd::Action::saved).at(0)->drawing;
    EXPECT_EQ(image.width, chart::pixel_extent(drawing.canvas.width(), 250.0));
    // The extra box belongs to x4, the only discrete panel. It comes after the five panels, so the
    // loop below can use the panel number as index.
    ASSERT_EQ(drawing.axes_boxes.size(), 5u + 1u);  // five panels and one category-size axes
    // Every panel shows the effect curve's blue somewhere inside its box.
    for (std::size_t k = 0; k < 5; ++k) {
        const chart::Box& box = drawing.axes_boxes[k];
        bool blue = false;
        // Turns layout coordinates into pixels: the canvas origin is subtracted, because a tight
        // canvas need not begin at 0, and the result is multiplied by the 250 dots per unit.
        const int x0 = static_cast<int>((box.x0 - drawing.canvas.x0) * 250.0), x1 = static_cast<int>((box.x1 - drawing.canvas.x0) * 250.0);
        // Layout heights grow upwards but image rows are counted from the top, so the upper edge
        // `y1` of the box gives the first row.
        const int y0 = static_cast<int>((drawing.canvas.y1 - box.y1) * 250.0), y1 = static_cast<int>((drawing.canvas.y1 - box.y0) * 250.0);
        for (int y = y0; y < y1 && !blue; ++y)
            for (int x = x0; x < x1 && !blue; ++x) {
                const std::uint8_t* px = image.at(x, y);
                // Each channel may differ by up to 7 from 1f 77 b4, so slightly blended pixels
                // still count. One match ends both loops.
                blue = std::abs(px[0] - 0x1f) < 8 && std::abs(px[1] - 0x77) < 8 && std::abs(px[2] - 0xb4) < 8;
            }
        EXPECT_TRUE(blue) << "panel " << k;
    }
}

}  // namespace
