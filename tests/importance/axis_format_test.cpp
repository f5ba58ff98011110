// Tick texts and labels of the effects-chart axes: the exponent form when the default formatter had
// factored out a power of ten, three significant digits otherwise, the hidden offset text, the label
// size and the refusal of an unknown axis.
#include <gtest/gtest.h>

#include "importance/axis_format.hpp"
#include "korva_free/errors.hpp"
#include "platform/chart/layout.hpp"

namespace {

using korva_free::importance::format_axis_with_sci;
using namespace korva_free::chart;

// Calls the axis's formatter directly, so the tests read tick texts without drawing a chart; the
// formatter must already be set.
std::vector<std::string> texts(const AxisSpec& spec, const std::vector<double>& values) {
    std::vector<std::string> out;
    for (double v : values) out.push_back(spec.formatter(v));
    return out;
}

TEST(AxisFormat, TickTextsByTheFactoredPowerOfTen) {
    const std::vector<double> values = {12000, 0.012345, 0, -20000, 25000, 0.0025, 123.456, 1234.5, 0.00001};
    Axes exponent;
    // Only the fact that the order is nonzero matters here: each text takes its exponent from its
    // own value, so 0.012345 gives 1e-02, not a multiple of 1e+04.
    exponent.x.order_of_magnitude = 4;
    format_axis_with_sci(exponent, "x", "feature");
    // One digit is kept, rounded from the stored binary value: 25000 is an exact tie and goes to
    // the even digit, 2e+04, while 0.0025 is stored slightly above the tie and gives 3e-03.
    EXPECT_EQ(texts(exponent.x, values), (std::vector<std::string>{"1e+04", "1e-02", "0e+00", "-2e+04", "2e+04",
                                                                    "3e-03", "1e+02", "1e+03", "1e-05"}));
    EXPECT_FALSE(exponent.x.offset_text_visible);
    Axes general;
    format_axis_with_sci(general, "y", "Effect on Prediction", 14.0);
    // With three significant digits, exponents from -4 to 2 print in plain form: 123.456 becomes
    // 123, but 1234.5 has exponent 3 and becomes 1.23e+03.
    EXPECT_EQ(texts(general.y, values), (std::vector<std::string>{"1.2e+04", "0.0123", "0", "-2e+04", "2.5e+04",
                                                                   "0.0025", "123", "1.23e+03", "1e-05"}));
    EXPECT_EQ(general.y.label, "Effect on Prediction");
    EXPECT_EQ(general.y.label_style.size, 14.0);
    EXPECT_TRUE(general.x.formatter == nullptr);  // the other axis is untouched
}

TEST(AxisFormat, GeneralFormWhereNoPowerOfTenIsFactoredOut) {
    struct Case {
        const char* name;
        bool use_offset;
        int order;
        bool hand_labels;
        bool second_call;
    };
    // Each row departs from the exponent setup in one respect, so that condition alone must turn
    // 1e+04 into 1.2e+04.
    const Case cases[] = {{"offset_switch_off", false, 4, false, false},
                          {"order_zero", true, 0, false, false},
                          {"labels_fixed_by_hand", true, 4, true, false},
                          {"second_call_finds_a_callback", true, 4, false, true}};
    for (const Case& c : cases) {
        Axes ax;
        ax.x.use_offset = c.use_offset;
        ax.x.order_of_magnitude = c.order;
        if (c.hand_labels) ax.set_xticks({0.0, 1.0}, std::vector<std::string>{"a", "b"});
        // This call installs an exponent formatter; the next finds it in place and switches to the
        // general form, so repeating the call changes the texts.
        if (c.second_call) format_axis_with_sci(ax, "x", "first");
        format_axis_with_sci(ax, "x", "f");
        EXPECT_EQ(ax.x.formatter(12000), "1.2e+04") << c.name;
        EXPECT_FALSE(ax.x.tick_labels.has_value()) << c.name;
        EXPECT_EQ(ax.x.label_style.size, 9.0) << c.name;
    }
    // A negative order also selects the exponent form, so the condition is "not zero" rather than
    // "positive".
    Axes negative;
    negative.y.order_of_magnitude = -3;
    format_axis_with_sci(negative, "y", "v");
    EXPECT_EQ(negative.y.formatter(0.001), "1e-03");
    EXPECT_EQ(negative.y.formatter(0.0015), "2e-03");
}

TEST(AxisFormat, UnknownAxisChangesNothing) {
    for (const char* axis : {"X", "z", ""}) {
        Axes ax;
        try {
            format_axis_with_sci(ax, axis, "label");
            // Records the failure without leaving the test, so the state checks below and the
            // remaining names still run.
            ADD_FAILURE() << axis << ": no error";
        } catch (const korva_free::ValueError& e) {
            EXPECT_STREQ(e.what(), "Axis must be 'x' or 'y'");
        }
        // A fresh Axes starts with these values, so they show that the refusal comes before any
        // write to either axis.
        EXPECT_TRUE(ax.x.label.empty() && ax.y.label.empty());
        EXPECT_TRUE(ax.x.formatter == nullptr && ax.y.formatter == nullptr);
        EXPECT_TRUE(ax.x.offset_text_visible && ax.y.offset_text_visible);
    }
}

}  // namespace
