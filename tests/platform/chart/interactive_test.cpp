// Interactive figures: subplot grids, traces in cells, layout updates with the embedded template,
// and the show-or-return rule of the front end.
#include <gtest/gtest.h>

#include "korva_free/errors.hpp"
#include "platform/chart/interactive.hpp"
#include "support/fake_front_end.hpp"

namespace {

using korva_free::chart::InteractiveFigure;
using nlohmann::json;

// Two cells in one row are parted by a gap of 0.1 of the paper width, so each is (1 - 0.1) / 2 =
// 0.45 wide: the first runs from 0 to 0.45, the second from 0.55 to 1. A single row takes the full
// height.
TEST(InteractiveFigure, PieCellsShareThePaperAndCarryTheirTitles) {
    InteractiveFigure fig = InteractiveFigure::make_subplots(1, 2, {{"domain", "domain"}}, {"Profile 1", "Profile 2"});
    fig.add_trace({{"type", "pie"}}, 1, 1);
    fig.add_trace({{"type", "pie"}}, 1, 2);
    EXPECT_EQ(fig.data()[0]["domain"]["x"], json({0.0, 0.45}));
    EXPECT_EQ(fig.data()[1]["domain"]["x"], json({0.55, 1.0}));
    EXPECT_EQ(fig.data()[1]["domain"]["y"], json({0.0, 1.0}));
    const json& titles = fig.layout()["annotations"];
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0]["text"], "Profile 1");
    // A title is centred over its cell: (0 + 0.45) / 2 = 0.225 and (0.55 + 1) / 2 = 0.775.
    EXPECT_DOUBLE_EQ(titles[0]["x"].get<double>(), 0.225);
    EXPECT_DOUBLE_EQ(titles[1]["x"].get<double>(), 0.775);
    EXPECT_EQ(titles[1]["yanchor"], "bottom");
    EXPECT_EQ(titles[1]["showarrow"], false);
}

TEST(InteractiveFigure, PolarAndCartesianCellsNameTheirSubplots) {
    InteractiveFigure fig = InteractiveFigure::make_subplots(2, 1, {{"polar"}, {"xy"}});
    fig.add_trace({{"type", "scatterpolar"}}, 1, 1);
    fig.add_trace({{"type", "bar"}}, 2, 1);
    EXPECT_EQ(fig.data()[0]["subplot"], "polar");
    // The bar sits in the second row yet gets the plain name "x", so axes are numbered among the
    // cartesian cells and not by grid position.
    EXPECT_EQ(fig.data()[1]["xaxis"], "x");
    EXPECT_TRUE(fig.layout().contains("polar"));
    EXPECT_EQ(fig.layout()["yaxis"]["anchor"], "x");
    // Rows and columns count from 1, so row 3 lies outside this grid of two rows.
    EXPECT_THROW(fig.add_trace({{"type", "bar"}}, 3, 1), korva_free::ValueError);
    EXPECT_THROW(InteractiveFigure::make_subplots(1, 1, {{"map"}}), korva_free::ValueError);
    // The kinds must fill the grid: here one kind is given for two columns.
    EXPECT_THROW(InteractiveFigure::make_subplots(1, 2, {{"xy"}}), korva_free::ValueError);
}

TEST(InteractiveFigure, LayoutUpdatesMergeAndEmbedTheTemplate) {
    InteractiveFigure fig;
    fig.update_layout({{"title", {{"text", "T"}, {"font", {{"size", 20}}}}}, {"template", "plotly_white"}});
    // This update brings just a font colour. A shallow merge would replace the whole title and
    // lose the text and the size set before.
    fig.update_layout({{"title", {{"font", {{"color", "black"}}}}}, {"showlegend", false}});
    EXPECT_EQ(fig.layout()["title"]["text"], "T");
    EXPECT_EQ(fig.layout()["title"]["font"]["size"], 20);
    EXPECT_EQ(fig.layout()["title"]["font"]["color"], "black");
    // The layout holds the template itself as an object, not the name that was passed in.
    const json& tmpl = fig.layout()["template"];
    ASSERT_TRUE(tmpl.is_object());
    EXPECT_EQ(tmpl["layout"]["paper_bgcolor"], "white");
    EXPECT_EQ(tmpl["layout"]["plot_bgcolor"], "white");
    EXPECT_TRUE(tmpl["data"].contains("pie"));
    EXPECT_THROW(fig.update_layout({{"template", "seaborn"}}), korva_free::ValueError);
    const json whole = json::parse(fig.dump());
    EXPECT_EQ(whole["layout"], fig.layout());
    // No trace was added, and the data must still come out as an empty array; a default json value
    // would be written as null.
    EXPECT_TRUE(whole["data"].is_array());
}

// Each byte of a label that is not UTF-8 is written as U+FFFD; valid text, emoji included, as it is.
TEST(InteractiveFigure, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
    InteractiveFigure fig;
    // The first label ends in two bytes that never occur in UTF-8, the second is valid two-byte
    // and four-byte text, and the third ends in a lead byte without its continuation. The JSON
    // library's default dump throws on such bytes.
    fig.add_trace({{"type", "pie"}, {"labels", {"size\xff\xfe", "caf\xc3\xa9 \xf0\x9f\x9f\xa2", "cut \xc3"}}});
    const json labels = json::parse(fig.dump())["data"][0]["labels"];
    // The bytes ef bf bd are U+FFFD in UTF-8. Two bad bytes give two of them, so bad bytes are not
    // merged into one mark.
    EXPECT_EQ(labels, (json{"size\xef\xbf\xbd\xef\xbf\xbd", "caf\xc3\xa9 \xf0\x9f\x9f\xa2", "cut \xef\xbf\xbd"}));
}

TEST(InteractiveFigure, ShownOnceOrReturnedWhenAWebApplicationIsLoaded) {
    InteractiveFigure fig;
    fig.add_trace({{"type", "pie"}, {"values", {1, 2}}});
    {
        // The fake takes effect by being constructed and is not passed on. Its own block ends its
        // reach before the next one is set up.
        korva_test::FakeFrontEnd console;
        EXPECT_FALSE(korva_free::chart::show_or_return(fig));
        ASSERT_EQ(console.figures.size(), 1u);
        EXPECT_EQ(json::parse(console.figures[0]), fig.to_json());
    }
    {
        // A notebook that could show the figure is present too, so this checks that the loaded web
        // application takes precedence: the figure is returned and nothing is shown.
        korva_test::FakeFrontEnd web(/*notebook=*/true, /*web_app_loaded=*/true);
        const auto returned = korva_free::chart::show_or_return(fig);
        ASSERT_TRUE(returned);
        EXPECT_EQ(returned->to_json(), fig.to_json());
        EXPECT_TRUE(web.figures.empty());
    }
}

}  // namespace
