// Code points of UTF-8 texts (what Python's len() counts) and ASCII lower-casing.
#include "platform/text/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace text = korva_free::text;

TEST(CodePoints, CountAndSplitByCodePointNotByte) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> points;
    };
    // The expected pieces also give the expected count: "x🌳y" takes six bytes but has three code
    // points, so counting bytes would fail.
    const Case cases[] = {
        {"empty", "", {}},
        {"ASCII", "ab", {"a", "b"}},
        {"two-byte letter", "Ø1", {"Ø", "1"}},
        {"three-byte sign", "€", {"€"}},
        {"four-byte emoji", "x🌳y", {"x", "🌳", "y"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::code_point_count(c.text), c.points.size()) << c.what;
        EXPECT_EQ(text::code_points(c.text), c.points) << c.what;
        // An empty text has no first piece, and points[0] would read past the end of an empty
        // vector.
        if (!c.text.empty()) {
            EXPECT_EQ(text::first_code_point_size(c.text), c.points[0].size()) << c.what;
        }
    }
}

TEST(LowerCase, OnlyAsciiLettersChange) {
    EXPECT_EQ(text::lower_case("RobS"), "robs");
    // Digits and the hyphen pass through unchanged.
    EXPECT_EQ(text::lower_case("MinMaxS-1"), "minmaxs-1");
    EXPECT_EQ(text::lower_case("ÄÖ"), "ÄÖ");  // bytes beyond ASCII are left alone
}

}  // namespace
