// numpy's rounding against numpy 1.24 on 10^5 doubles (tools/reference/numpy_round_cases.py, whose
// inputs both sides draw from the same generator) and on the cases where it parts from Python's.
#include "platform/pyfmt/numpy_round.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/fixture_reader.hpp"
#include "support/lcg.hpp"

namespace pyfmt = korva_free::pyfmt;

namespace {

double power(int k) {
    constexpr double exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return exact[k];
}

// The generator of the reference script, draw for draw (each operand drawn in its own statement, in
// Python's left-to-right order).
double draw(korva_test::Lcg& rng, int i, int decimals) {
    switch (i % 4) {
        case 0: {
            const double k = static_cast<double>(rng.next() % 20001) - 10000.0;
            return decimals >= 0 ? (k + 0.5) / power(decimals) : (k + 0.5) * power(-decimals);
        }
        case 1: {
            const double u = rng.uniform();
            return u * power(static_cast<int>(rng.next() % 9)) / 1e4;
        }
        case 2: {
            const double k = static_cast<double>(rng.next() % 2000001) - 1000000.0;
            return decimals >= -1 ? k / power(decimals + 1) : k * power(-decimals - 1);
        }
        default: {
            const double u = rng.uniform();
            return std::ldexp(u, static_cast<int>(rng.next() % 121) - 60);
        }
    }
}

}  // namespace

TEST(NumpyRoundReference, MatchesNumpyOnTheGeneratedDoubles) {
    const auto fx = korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/pyfmt/numpy_round.txt");
    const long count = fx.integer("count");
    for (const std::string& token : fx.tokens("decimals")) {
        const int decimals = std::stoi(token);
        korva_test::Lcg rng(static_cast<std::uint32_t>(1000 + decimals));
        std::vector<double> x(static_cast<std::size_t>(count));
        for (long i = 0; i < count; ++i) x[static_cast<std::size_t>(i)] = draw(rng, static_cast<int>(i), decimals);

        const Eigen::VectorXd head = fx.vector("inputs_head_" + token);
        for (Eigen::Index i = 0; i < head.size(); ++i) ASSERT_EQ(x[static_cast<std::size_t>(i)], head[i]) << "generator, decimals " << token;
        const Eigen::VectorXd expected = fx.vector("rounded_" + token);
        ASSERT_EQ(expected.size(), count);
        int mismatches = 0;
        for (long i = 0; i < count; ++i) {
            const double got = pyfmt::numpy_round(x[static_cast<std::size_t>(i)], decimals);
            if (got != expected[i] || std::signbit(got) != std::signbit(expected[i])) {
                if (++mismatches <= 5)
                    ADD_FAILURE() << "np.round(" << x[static_cast<std::size_t>(i)] << ", " << decimals << "): expected "
                                  << expected[i] << ", got " << got;
            }
        }
        EXPECT_EQ(mismatches, 0) << "decimals " << token;
    }
}

TEST(NumpyRoundCases, ScalingDecidesTiesUnlikePython) {
    struct Case {
        double x;
        int decimals;
        double numpy;
    };
    const Case cases[] = {
        {0.125, 2, 0.12},      // exact tie, to even
        {0.375, 2, 0.38},      // exact tie, to even
        {2.675, 2, 2.68},      // 267.49999999999997 scales to 267.5; Python's round gives 2.67
        {2.5, 0, 2.0},         {-2.5, 0, -2.0}, {-0.1, 0, -0.0},
        {1250.0, -2, 1200.0},  {1350.0, -2, 1400.0}, {-49.0, -2, -0.0},
        {1.23456789e-5, 30, 1.23456789e-5},
    };
    for (const Case& c : cases) {
        const double got = pyfmt::numpy_round(c.x, c.decimals);
        EXPECT_EQ(got, c.numpy) << c.x << " to " << c.decimals;
        EXPECT_EQ(std::signbit(got), std::signbit(c.numpy)) << c.x << " to " << c.decimals;
    }
}

// numpy gives inf for np.round(1e300, 10) and NaN for np.round(1.5, 400) or np.round(5.0, -400): its
// scaling overflows. The values themselves are representable, and come back rounded correctly.
TEST(NumpyRoundCases, OverflowingScaleKeepsTheValue) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(pyfmt::numpy_round(1e300, 10), 1e300);
    EXPECT_EQ(pyfmt::numpy_round(-1.7976931348623157e308, 1), -1.7976931348623157e308);
    EXPECT_EQ(pyfmt::numpy_round(1.5, 400), 1.5);
    EXPECT_EQ(pyfmt::numpy_round(0.0, 400), 0.0);
    EXPECT_EQ(pyfmt::numpy_round(5e-324, 310), 0.0);  // finer than the scale numpy can form, coarser than the value
    EXPECT_EQ(pyfmt::numpy_round(5.0, -400), 0.0);
    EXPECT_TRUE(std::signbit(pyfmt::numpy_round(-5.0, -400)));
    EXPECT_EQ(pyfmt::numpy_round(3.0, std::numeric_limits<int>::max()), 3.0);
    EXPECT_EQ(pyfmt::numpy_round(3.0, std::numeric_limits<int>::min()), 0.0);
    EXPECT_EQ(pyfmt::numpy_round(1.7e308, -308), inf);  // the rounded value 2e308 overflows, as in numpy
    EXPECT_EQ(pyfmt::numpy_round(inf, 2), inf);
    EXPECT_TRUE(std::isnan(pyfmt::numpy_round(std::numeric_limits<double>::quiet_NaN(), 2)));
}
