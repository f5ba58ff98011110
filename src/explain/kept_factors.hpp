#pragma once
// The kept-factor lists of the explanation report: the fewest factors, by descending absolute
// contribution, whose running sum reaches a share of the total, at most `cap` of them, and never a
// single factor left out on its own (it is kept too, so the cap can be passed by one).
#include <Eigen/Core>
#include <vector>

namespace korva_free::explain {

struct KeptWalk {
    int k = 0;            // factors kept
    double cumsum = 0.0;  // their absolute contribution
};

// Walks `sorted_abs` (descending) adding each value and stopping once k reaches `cap` or the sum
// reaches `threshold` (greater or equal); a stop that would leave exactly one value out takes it too.
KeptWalk kept_factor_walk(const std::vector<double>& sorted_abs, double threshold, int cap);

// Positions 0 … n − 1 ordered by descending absolute value, NaN first (ties keep their column order).
std::vector<Eigen::Index> by_descending_magnitude(const Eigen::VectorXd& values);

// The key-factor list of one prediction: which factors are kept and what share they cover.
struct KeptFactors {
    std::vector<Eigen::Index> kept;        // positions, largest absolute contribution first
    std::vector<Eigen::Index> left_out;    // the other positions, in the same order
    double cumsum = 0.0;                   // absolute contribution of the kept factors
    double total = 0.0;                    // of all factors
    double prop_left_out = 0.0;            // share left out; 0 below 1e-06 (and without any contribution)
    long long residual_contrib_perc = 0;   // that share in whole percent, rounded up
    double perc_explained = 0.0;           // the kept share in percent, rounded down (100 without any contribution)
    double others_sum = 0.0;               // signed sum of the left-out contributions (0 when nothing is left)
    double others_sum_abs = 0.0;           // their absolute sum (the same)
};

// The kept factors of `contributions` for a share `prop_explained` (cap 7). Contributions that are
// all zero leave nothing to divide: the shares are 0 left out and 100 explained.
KeptFactors kept_factors(const Eigen::VectorXd& contributions, double prop_explained);

}  // namespace korva_free::explain
