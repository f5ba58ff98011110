/*
 * Compares the two vector kernels with plain scalar loops, demanding exact equality instead of a
 * tolerance. For the dot product this fixes the order of the additions, since floating-point sums
 * depend on it. The lengths are chosen around block boundaries, where full blocks hand over to the
 * leftover entries.
 */
#include "platform/learn/linear/vector_kernels.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

using korva_free::learn::detail::add_scaled;
using korva_free::learn::detail::dot;

// The summation order the kernel promises on every instruction set: eight interleaved partial sums
// over whole blocks of eight, paired (k, k + 4), then ((0 + 1) + (2 + 3)), then the tail in order.
double reference_dot(const Eigen::VectorXd& a, const Eigen::VectorXd& b) {
    const Eigen::Index n = a.size();
    // Integer division rounds down to a multiple of eight: n = 17 gives 16 and leaves one tail
    // entry, while n = 7 gives 0 and leaves everything to the tail.
    const Eigen::Index blocks = n / 8 * 8;
    std::array<double, 8> partial{};
    for (Eigen::Index i = 0; i < blocks; ++i) partial[static_cast<std::size_t>(i % 8)] += a[i] * b[i];
    std::array<double, 4> lanes{};
    for (std::size_t k = 0; k < 4; ++k) lanes[k] = partial[k] + partial[k + 4];
    // The parentheses are part of the contract: adding the four lanes from left to right could
    // round differently.
    double sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (Eigen::Index i = blocks; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

TEST(VectorKernels, DotFollowsItsFixedSummationOrderBitForBit) {
    // Length 0 must give exactly 0, and 7, 8, 9 and 15, 16, 17 step across one and two whole
    // blocks.
    for (const Eigen::Index n : {0, 1, 7, 8, 9, 15, 16, 17, 100, 1001}) {
        const Eigen::VectorXd a = Eigen::VectorXd::Random(n) * 1e3;
        const Eigen::VectorXd b = Eigen::VectorXd::Random(n);
        EXPECT_EQ(dot(a.data(), b.data(), n), reference_dot(a, b)) << "n = " << n;
    }
}

TEST(VectorKernels, AddScaledUpdatesEveryEntryOnce) {
    for (const Eigen::Index n : {0, 3, 4, 5, 64, 67}) {
        const Eigen::VectorXd x = Eigen::VectorXd::Random(n);
        Eigen::VectorXd r = Eigen::VectorXd::Random(n);
        Eigen::VectorXd expected = r;
        // Entries are independent, so no summation order is involved, but the exact comparison
        // still requires the same rounding per entry. A fused multiply-add on one side only could
        // change the last bit.
        for (Eigen::Index i = 0; i < n; ++i) expected[i] += -0.37 * x[i];
        add_scaled(-0.37, x.data(), r.data(), n);
        EXPECT_EQ(r, expected) << "n = " << n;
    }
}

}  // namespace
