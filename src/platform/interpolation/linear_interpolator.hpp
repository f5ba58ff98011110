#pragma once
// Piecewise-linear interpolation over scattered 2-D points: linear on each triangle of the points'
// Delaunay triangulation, NaN outside their convex hull, in raw units (no rescaling of the axes).
// Values equal scipy's LinearNDInterpolator(points, values) on the same points to rounding.
#include <Eigen/Core>

#include "platform/interpolation/simplex_locator.hpp"

namespace korva_free::interpolation {

class LinearInterpolator {
public:
    // `points` is n x 2 and `values` has n entries. ValueError on a shape mismatch or on points that
    // the triangulation rejects (see delaunay()).
    LinearInterpolator(const Eigen::MatrixXd& points, const Eigen::VectorXd& values);

    // The interpolated value at (x, y); NaN outside the convex hull or for a NaN coordinate.
    double operator()(double x, double y) const;

    // One value per row of the m x 2 `queries`; each search starts where the previous one ended.
    Eigen::VectorXd operator()(const Eigen::MatrixXd& queries) const;

    const DelaunayTriangulation& triangulation() const { return locator_.triangulation(); }

private:
    double value_at(const SimplexLocation& location) const;

    SimplexLocator locator_;
    Eigen::VectorXd values_;
};

}  // namespace korva_free::interpolation
