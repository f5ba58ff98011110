#pragma once
// The background of a Shapley explanation: the reference rows whose values stand in for the features
// a coalition leaves out, and the test that decides which features of a row vary against them.
#include <Eigen/Core>

#include <cstdint>
#include <random>
#include <vector>

namespace korva_free::shapley {

// The positions 0 … n - 1 in a random order: Fisher–Yates from the last position, each draw uniform
// by rejection, so a seed gives the same order with every standard library.
std::vector<Eigen::Index> random_order(Eigen::Index n, std::mt19937& generator);

// The rows themselves when there are at most `max_rows`; otherwise `max_rows` of them drawn without
// replacement with `seed`, kept in their original order.
Eigen::MatrixXd sample_background(const Eigen::MatrixXd& rows, Eigen::Index max_rows, std::uint32_t seed);

// numpy's isclose(a, b) with rtol 1e-5 and atol 1e-8: |a - b| <= atol + rtol·|b|, equal infinities
// close, NaN close to nothing.
bool is_close(double a, double b);

// Positions of the features whose value in `row` is not close to the value of every background row,
// ascending. The others cannot move a prediction beyond rounding and get a contribution of 0.
std::vector<Eigen::Index> varying_features(const Eigen::VectorXd& row, const Eigen::MatrixXd& background);

}  // namespace korva_free::shapley
