// The process-wide front end: the plain-console default, scoped installation, and the hooks.
#include <gtest/gtest.h>

#include "platform/frontend/frontend.hpp"
#include "support/fake_front_end.hpp"

namespace {

namespace frontend = korva_free::frontend;

// The front end is shared by the whole process, so these defaults hold only while no other test
// leaves its own installed.
TEST(FrontEnd, DefaultIsAPlainConsoleThatShowsNothing) {
    EXPECT_FALSE(frontend::in_notebook());
    EXPECT_FALSE(frontend::web_app_loaded());
    EXPECT_FALSE(frontend::shows_images());
    frontend::show_image({1, 2, 3});  // no hook: nothing happens
    frontend::show_figure("{}");
}

TEST(FrontEnd, ScopedFakeRecordsAndRestores) {
    {
        // The fake is in force from its construction to the end of its block, so the braces decide
        // which front end each call reaches.
        korva_test::FakeFrontEnd fake(/*notebook=*/true, /*web_app_loaded=*/false);
        EXPECT_TRUE(frontend::in_notebook());
        EXPECT_FALSE(frontend::web_app_loaded());
        EXPECT_TRUE(frontend::shows_images());
        frontend::show_image({137, 80});
        frontend::show_figure(R"({"data":[]})");
        ASSERT_EQ(fake.images.size(), 1u);
        EXPECT_EQ(fake.images[0], (std::vector<std::uint8_t>{137, 80}));
        ASSERT_EQ(fake.figures.size(), 1u);
        EXPECT_EQ(fake.figures[0], R"({"data":[]})");
        {
            korva_test::FakeFrontEnd inner(false, true);
            EXPECT_TRUE(frontend::web_app_loaded());
            frontend::show_figure("x");
            EXPECT_EQ(inner.figures.size(), 1u);
        }
        EXPECT_EQ(fake.figures.size(), 1u);  // the inner one took it
        // With the inner fake gone the outer one answers again, not the default: scopes nest.
        EXPECT_TRUE(frontend::in_notebook());
    }
    EXPECT_FALSE(frontend::in_notebook());
    EXPECT_FALSE(frontend::shows_images());
}

TEST(FrontEnd, InstallReplacesForTheProcessAndReturnsThePrevious) {
    int shown = 0;
    // Members not named here keep their defaults. The hook holds a reference to the local counter,
    // so it must be uninstalled before the test returns.
    frontend::FrontEnd previous = frontend::install({.web_app_loaded = true, .show_figure = [&](const std::string&) { ++shown; }});
    EXPECT_TRUE(frontend::web_app_loaded());
    frontend::show_figure("{}");
    EXPECT_EQ(shown, 1);
    // Puts the earlier front end back. The count staying at 1 after one more figure shows that the
    // hook is no longer called.
    frontend::install(std::move(previous));
    EXPECT_FALSE(frontend::web_app_loaded());
    frontend::show_figure("{}");
    EXPECT_EQ(shown, 1);
}

}  // namespace
