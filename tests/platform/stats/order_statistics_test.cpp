// Order statistics found by selection as they are read: in any order of reads, every value is the one
// std::sort puts at that position, and the median and percentiles are the same numbers, to the last
// bit, as on the sorted sample (for a sample holding both -0.0 and 0.0 too, whose places in the sort
// decide the sign of a zero result).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/stats/quantiles.hpp"

using korva_free::stats::OrderStatistics;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

struct Case {
    const char* name;
    std::vector<double> values;
};

std::vector<double> uniform(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-5.0, 5.0);
    std::vector<double> v(n);
    for (double& x : v) x = u(gen);
    return v;
}

std::vector<double> from_levels(std::size_t n, const std::vector<double>& levels, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<double> v(n);
    for (double& x : v) x = levels[gen() % levels.size()];
    return v;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"one value", {4.5}},
        {"two values", {3.0, -1.0}},
        {"odd count of distinct values", uniform(101, 1)},
        {"even count of distinct values", uniform(1000, 2)},
        {"many ties among four levels", from_levels(500, {-2.0, 1.0, 3.0, 7.5}, 3)},
        {"both signed zeros among the ties", from_levels(300, {-0.0, 0.0, 1.0, -2.0}, 5)},
        {"negative zeros alone", from_levels(200, {-0.0, 1.0}, 6)},
        {"large sample of distinct values", uniform(4000, 7)},
        {"large sample with few levels", from_levels(3000, {-1.0, 0.5, 2.0}, 8)},
        {"one level only", std::vector<double>(2000, 1.25)},
        {"infinities at both ends", [] {
             std::vector<double> v = uniform(48, 4);
             v.insert(v.end(), {inf, -inf, inf, -inf});
             return v;
         }()},
    };
    return all;
}

// One read of a sample: a median, a percentile or the k-th smallest value.
struct Read {
    enum Kind { median, percentile, order } kind;
    double q = 0.0;
    std::size_t k = 0;
};

double read(OrderStatistics& s, const Read& r) {
    switch (r.kind) {
        case Read::median: return s.median();
        case Read::percentile: return s.percentile(r.q);
        case Read::order: return s.order_statistic(r.k);
    }
    return 0.0;
}

// The same read of the sorted sample, position by position.
double read_sorted(const std::vector<double>& sorted, const Read& r) {
    switch (r.kind) {
        case Read::median: return korva_free::stats::sorted_median(sorted);
        case Read::percentile: return korva_free::stats::sorted_percentile(sorted, r.q);
        case Read::order: return sorted[r.k];
    }
    return 0.0;
}

std::string describe(const Read& r) {
    switch (r.kind) {
        case Read::median: return "median";
        case Read::percentile: return "percentile " + std::to_string(r.q);
        case Read::order: return "order statistic " + std::to_string(r.k);
    }
    return "";
}

// The quartiles and tails the scalers and reports read, a few positions between them and every order
// statistic, in a shuffled order; with `quantiles_first` the fresh sample meets the quantiles first.
std::vector<Read> shuffled_reads(std::size_t n, unsigned seed, bool quantiles_first) {
    std::vector<Read> reads{{Read::median}};
    for (double q : {0.0, 0.1, 25.0, 33.3, 50.0, 75.0, 99.9, 100.0}) reads.push_back({Read::percentile, q});
    for (std::size_t k = 0; k < n; ++k) reads.push_back({Read::order, 0.0, k});
    std::mt19937 gen(seed);
    std::shuffle(reads.begin(), reads.end(), gen);
    if (quantiles_first)
        std::stable_partition(reads.begin(), reads.end(), [](const Read& r) { return r.kind != Read::order; });
    return reads;
}

}  // namespace

TEST(OrderStatistics, SelectionReadsWhatTheSortedSampleHolds) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (unsigned seed : {1u, 2u, 3u}) {
            std::vector<double> shuffled = c.values;
            std::mt19937 gen(seed + 100);
            std::shuffle(shuffled.begin(), shuffled.end(), gen);
            std::vector<double> sorted = shuffled;
            std::sort(sorted.begin(), sorted.end());
            OrderStatistics selected(shuffled);
            for (const Read& r : shuffled_reads(sorted.size(), seed, seed != 3)) {
                const double expected = read_sorted(sorted, r);
                const double got = read(selected, r);
                EXPECT_TRUE(same_bits(expected, got)) << describe(r) << ": " << got << " instead of " << expected;
            }
        }
    }
}

TEST(OrderStatistics, EmptySampleHasNoMedianOrPercentile) {
    OrderStatistics empty({});
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_TRUE(std::isnan(empty.median()));
    EXPECT_TRUE(std::isnan(empty.percentile(25.0)));
}
