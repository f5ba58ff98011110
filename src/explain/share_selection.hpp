#pragma once
// Selection to a share: the leading values by descending magnitude whose running sum reaches a share
// of the total (greater or equal, no tolerance), at most `cap` of them, and never a single value left
// out on its own (it is taken too, so the cap can be passed by one). The reports pick their kept
// factors, table rows and pie slices this way, each with its own share and cap.
#include <Eigen/Core>
#include <vector>

namespace korva_free::explain {

struct KeptWalk {
    int k = 0;            // values kept
    double cumsum = 0.0;  // their sum
};

// Walks `sorted_abs` (descending) adding each value and stopping once k reaches `cap` or the sum
// reaches `threshold`; a stop that would leave exactly one value out takes it too.
KeptWalk kept_factor_walk(const std::vector<double>& sorted_abs, double threshold, int cap);

// Positions 0 … n − 1 ordered by descending absolute value, NaN first (ties keep their column order).
std::vector<Eigen::Index> by_descending_magnitude(const Eigen::VectorXd& values);

struct ShareSelection {
    std::vector<Eigen::Index> order;  // every position, largest magnitude first
    std::vector<double> sorted_abs;   // the magnitudes in that order
    int k = 0;                        // the first k positions of `order` are kept
    double cumsum = 0.0;              // magnitude of the kept positions
    double total = 0.0;               // of all positions, summed in the walk's order

    std::vector<Eigen::Index> kept() const;
    std::vector<Eigen::Index> left_out() const;
    // The share of the total left out, 1 − cumsum / total: 0 below 1e-06, and 0 without any magnitude.
    double prop_left_out() const;
    // The kept share in whole percent, rounded down: floor(cumsum / total × 100); 100 without any
    // magnitude (there is nothing left to explain).
    double perc_explained() const;
};

// The selection of `values` for `share` of their total magnitude. The total adds the magnitudes in
// the walk's order, so a share of 1 stops exactly at the last nonzero one.
ShareSelection select_to_share(const Eigen::VectorXd& values, double share, int cap);

}  // namespace korva_free::explain
