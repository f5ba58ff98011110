/*
 * Draws bounded integers by masking the generator's output and redrawing whatever exceeds the
 * bound.
 */
#include "platform/numpy_random/legacy_shuffle.hpp"

namespace korva_free::numpy_random {

std::uint64_t random_interval(std::mt19937& generator, std::uint64_t max) {
    if (max == 0) return 0;
    // max = 5 gives the mask 7; draws of 6 and 7 are rejected.
    std::uint64_t mask = max;
    for (int shift = 1; shift <= 32; shift *= 2) mask |= mask >> shift;
    std::uint64_t value = 0;
    do {
        value = static_cast<std::uint64_t>(generator()) & mask;
    } while (value > max);
    return value;
}

}  // namespace korva_free::numpy_random
