#pragma once
// numpy's legacy RandomState draws on the Mersenne Twister (RandomState(int) seeds MT19937 as
// std::mt19937(seed) does): one seed gives the values numpy gives, on every machine and standard
// library. Sizes are limited to 2^32 entries (32-bit draws), far beyond any table held in memory here.
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "korva_free/errors.hpp"

namespace korva_free::numpy_random {

// random_interval(max): a uniform draw in [0, max] by rejection under the smallest bit mask covering max.
std::uint64_t random_interval(std::mt19937& generator, std::uint64_t max);

// RandomState.shuffle of a one-dimensional array: Fisher–Yates from the last position, in place.
template <class T>
void legacy_shuffle(std::vector<T>& values, std::mt19937& generator) {
    if (values.size() > 0xffffffffULL) throw ValueError("too many values to shuffle");
    for (std::size_t i = values.size(); i-- > 1;) {
        const auto j = static_cast<std::size_t>(random_interval(generator, i));
        std::swap(values[i], values[j]);
    }
}

}  // namespace korva_free::numpy_random
