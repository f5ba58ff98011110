// The contribution marker: sign and circle from the text of the value, for both aims.
#include <gtest/gtest.h>

#include "explain/contribution_marker.hpp"

using korva_free::Value;
using korva_free::explain::Aim;
using korva_free::explain::color_shap;

namespace {

TEST(ColorShap, SignAndCircleFollowTheTextAndTheAim) {
    struct Case {
        Value value;
        const char* increase;
        const char* decrease;
    };
    // The text decides, not the number: "0" is neutral, but "0.00" gets a plus and "-0.00" keeps
    // its minus. The integer 0 and the double 0.0 differ likewise, since they read "0" and "0.0".
    const Case cases[] = {
        {"1.25", "+1.25 🟢", "+1.25 🔴"},
        {"-0.4", "-0.4 🔴", "-0.4 🟢"},
        {"0", "0 🟡", "0 🟡"},
        {"0.00", "+0.00 🟢", "+0.00 🔴"},
        {"-0.00", "-0.00 🔴", "-0.00 🟢"},
        {"1.2K", "+1.2K 🟢", "+1.2K 🔴"},
        {0, "0 🟡", "0 🟡"},
        {0.0, "+0.0 🟢", "+0.0 🔴"},
        {-2.5, "-2.5 🔴", "-2.5 🟢"},
    };
    for (const Case& c : cases) {
        // Leaving out the aim must equal Aim::increase, while Aim::automatic takes the colours of
        // Aim::decrease.
        EXPECT_EQ(c.increase, color_shap(c.value)) << c.value.repr();
        EXPECT_EQ(c.increase, color_shap(c.value, Aim::increase)) << c.value.repr();
        EXPECT_EQ(c.decrease, color_shap(c.value, Aim::decrease)) << c.value.repr();
        EXPECT_EQ(c.decrease, color_shap(c.value, Aim::automatic)) << c.value.repr();
    }
}

}  // namespace
