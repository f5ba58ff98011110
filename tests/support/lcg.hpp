#pragma once
// A 32-bit linear congruential generator for test data: the same numbers on every platform and
// standard library, so expectations written against generated data stay put.
#include <cstdint>

namespace korva_test {

class Lcg {
public:
    explicit Lcg(std::uint32_t seed, std::uint32_t multiplier = 1664525u, std::uint32_t increment = 1013904223u)
        : state_(seed), multiplier_(multiplier), increment_(increment) {}

    // The next state, modulo 2^32.
    std::uint32_t next() {
        state_ = state_ * multiplier_ + increment_;
        return state_;
    }

    // Uniform in [-1, 1) from the top 23 bits of the next state.
    double uniform() { return static_cast<double>(next() >> 9) / static_cast<double>(1u << 23) - 1.0; }

private:
    std::uint32_t state_;
    std::uint32_t multiplier_;
    std::uint32_t increment_;
};

}  // namespace korva_test
