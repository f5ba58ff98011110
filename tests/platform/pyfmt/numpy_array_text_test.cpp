// numpy's text of 1-D float arrays against numpy 1.24 (tools/reference/numpy_array_text_cases.py):
// positional and scientific forms, infinities and NaN, cut-off digits, wrapping and summarising.
#include "platform/pyfmt/numpy_array_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixture_reader.hpp"
#include "support/text_token.hpp"

TEST(NumpyArrayText, MatchesNumpyOnTheReferenceArrays) {
    const auto fx = korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/pyfmt/numpy_array_text.txt");
    const long count = fx.integer("count");
    ASSERT_GT(count, 40);
    for (long k = 0; k < count; ++k) {
        const std::string key = std::to_string(k);
        const Eigen::VectorXd v = fx.vector("values_" + key);
        const std::string expected = korva_test::decode_hex_text(fx.text("text_" + key));
        EXPECT_EQ(korva_free::pyfmt::numpy_array_str(std::span<const double>(v.data(), v.size())), expected)
            << "case " << k;
    }
}

TEST(NumpyArrayText, EmptyArrayIsBrackets) {
    EXPECT_EQ(korva_free::pyfmt::numpy_array_str({}), "[]");
}
