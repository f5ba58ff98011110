#include "korva_free/warnings.hpp"

#include <gtest/gtest.h>

using namespace korva_free;

TEST(WarningChannel, CaptureCollectsAndSilenceDrops) {
    CaptureWarnings capture;
    warn(WarningCategory::Future, "first", "origin");
    {
        SilenceWarnings quiet({WarningCategory::Future});
        warn(WarningCategory::Future, "dropped");
        warn(WarningCategory::User, "kept");
    }
    warn(WarningCategory::Future, "after");
    ASSERT_EQ(capture.caught().size(), 3u);
    EXPECT_EQ(capture.caught()[0].message, "first");
    EXPECT_EQ(capture.caught()[0].origin, "origin");
    EXPECT_EQ(capture.caught()[1].message, "kept");
    EXPECT_EQ(capture.caught()[2].message, "after");
    EXPECT_STREQ(category_name(WarningCategory::Future), "FutureWarning");
}
