#pragma once
// The designs of the turbosolve fixtures, generated exactly as tools/reference/turbosolve_cases.py
// generates them: splitmix64 draws on a 2^-52 grid, combined by plain double operations in the same
// order, so the C++ and Python matrices agree bit for bit (the fixture's checksum confirms it).
#include <Eigen/Core>

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace korva_test {

class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A double in [-1, 1), exact: an integer below 2^53 scaled by a power of two.
    double uniform() {
        const auto grid = static_cast<std::int64_t>(next() >> 11) - (std::int64_t{1} << 52);
        return static_cast<double>(grid) / static_cast<double>(std::int64_t{1} << 52);
    }

private:
    std::uint64_t state_;
};

struct Design {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
};

inline double hadamard_entry(long i, long j) { return std::popcount(static_cast<unsigned long>(i & j)) % 2 ? -1.0 : 1.0; }

// `modifiers` is the fixture's token list: "zero j", "dup from to", "shift j offset",
// "near_rows a b delta", repeated.
inline Design make_design(long n, long p, std::uint64_t seed, const std::string& design,
                          const std::vector<std::string>& modifiers) {
    SplitMix64 gen(seed);
    Eigen::MatrixXd X(n, p);
    if (design == "random") {
        for (long i = 0; i < n; ++i)
            for (long j = 0; j < p; ++j) X(i, j) = gen.uniform() * static_cast<double>(1 + j % 5);
    } else if (design == "hadamard") {
        for (long i = 0; i < n; ++i)
            for (long j = 0; j < p; ++j) X(i, j) = hadamard_entry(i, j + 1);
    } else {
        throw std::runtime_error("unknown design " + design);
    }
    for (std::size_t t = 0; t < modifiers.size();) {
        const std::string& kind = modifiers[t];
        if (kind == "none") {
            t += 1;
        } else if (kind == "zero") {
            X.col(std::stol(modifiers[t + 1])).setZero();
            t += 2;
        } else if (kind == "dup") {
            X.col(std::stol(modifiers[t + 2])) = X.col(std::stol(modifiers[t + 1]));
            t += 3;
        } else if (kind == "shift") {
            X.col(std::stol(modifiers[t + 1])).array() += std::strtod(modifiers[t + 2].c_str(), nullptr);
            t += 3;
        } else if (kind == "near_rows") {
            const long a = std::stol(modifiers[t + 1]), b = std::stol(modifiers[t + 2]);
            const double delta = std::strtod(modifiers[t + 3].c_str(), nullptr);
            for (long j = 0; j < p; ++j) X(b, j) = X(a, j) + delta * X(b, j);
            t += 4;
        } else {
            throw std::runtime_error("unknown modifier " + kind);
        }
    }
    Eigen::VectorXd y(n);
    for (long i = 0; i < n; ++i) {
        double acc = 0.5 * gen.uniform();
        for (long j = 0; j < p; ++j) acc += (static_cast<double>(j % 7 - 3) * 0.25) * X(i, j);
        y(i) = acc;
    }
    return {std::move(X), std::move(y)};
}

// Sum of X column by column, then of y, in plain sequential order.
inline double checksum(const Design& d) {
    double total = 0.0;
    for (long j = 0; j < d.X.cols(); ++j)
        for (long i = 0; i < d.X.rows(); ++i) total += d.X(i, j);
    for (long i = 0; i < d.y.size(); ++i) total += d.y(i);
    return total;
}

}  // namespace korva_test
