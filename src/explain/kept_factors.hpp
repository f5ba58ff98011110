#pragma once
// The kept-factor list of the explanation report: the contributions selected to the requested share
// (at most seven, never one left out alone), with the shares and sums the report prints.
#include <Eigen/Core>
#include <vector>

#include "explain/share_selection.hpp"

namespace korva_free::explain {

// The key-factor list of one prediction: which factors are kept and what share they cover.
struct KeptFactors {
    std::vector<Eigen::Index> kept;        // positions, largest absolute contribution first
    std::vector<Eigen::Index> left_out;    // the other positions, in the same order
    double cumsum = 0.0;                   // absolute contribution of the kept factors
    double total = 0.0;                    // of all factors
    double prop_left_out = 0.0;            // share left out; 0 below 1e-06 (and without any contribution)
    long long residual_contrib_perc = 0;   // that share in whole percent, rounded up; 0 when it is NaN
    double perc_explained = 0.0;           // the kept share in percent, rounded down (100 without any contribution)
    double others_sum = 0.0;               // signed sum of the left-out contributions (0 when nothing is left)
    double others_sum_abs = 0.0;           // their absolute sum (the same)
};

// The kept factors of `contributions` for a share `prop_explained` (cap 7). Contributions that are
// all zero leave nothing to divide: the shares are 0 left out and 100 explained.
KeptFactors kept_factors(const Eigen::VectorXd& contributions, double prop_explained);

}  // namespace korva_free::explain
