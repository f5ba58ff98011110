#pragma once
// The single nearest neighbour of a query among scattered 2-D points by Euclidean distance in raw
// units, as scipy's NearestNDInterpolator finds it. Among equally near points the lowest index wins.
#include <Eigen/Core>

namespace korva_free::interpolation {

// Row index into the n x 2 `points`. ValueError when `points` is empty or not n x 2, or when a
// coordinate of the query is NaN.
Eigen::Index nearest_point(const Eigen::MatrixXd& points, double x, double y);

}  // namespace korva_free::interpolation
