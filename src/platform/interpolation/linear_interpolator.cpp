/*
 * Triangulates the points once in the constructor, then answers each query by finding its triangle
 * and blending the three vertex values with the barycentric weights. Both call operators end in
 * value_at, so single and batch queries treat points outside the hull alike.
 */
#include "platform/interpolation/linear_interpolator.hpp"

#include <limits>
#include <string>

#include "korva_free/errors.hpp"

namespace korva_free::interpolation {
namespace {

const Eigen::MatrixXd& checked_points(const Eigen::MatrixXd& points, const Eigen::VectorXd& values) {
    if (values.size() != points.rows())
        throw ValueError("interpolation needs one value per point: " + std::to_string(points.rows()) +
                         " points, " + std::to_string(values.size()) + " values");
    return points;
}

}  // namespace

// checked_points runs while locator_ is being initialised, so a length mismatch throws before the
// triangulation is computed.
LinearInterpolator::LinearInterpolator(const Eigen::MatrixXd& points, const Eigen::VectorXd& values)
    : locator_(delaunay(checked_points(points, values))), values_(values) {}

double LinearInterpolator::value_at(const SimplexLocation& location) const {
    if (location.simplex < 0) return std::numeric_limits<double>::quiet_NaN();
    const auto& vertices = triangulation().simplices[static_cast<std::size_t>(location.simplex)];
    double value = 0.0;
    // Weights 0.2, 0.3, 0.5 on vertex values 10, 20, 30 give 2 + 6 + 15 = 23.
    for (int j = 0; j < 3; ++j) value = value + location.weights[j] * values_(vertices[j]);
    return value;
}

double LinearInterpolator::operator()(double x, double y) const { return value_at(locator_.locate({x, y})); }

Eigen::VectorXd LinearInterpolator::operator()(const Eigen::MatrixXd& queries) const {
    if (queries.cols() != 2)
        throw ValueError("interpolation queries need 2 coordinates, got " + std::to_string(queries.cols()));
    Eigen::VectorXd out(queries.rows());
    int start = 0;
    for (Eigen::Index i = 0; i < queries.rows(); ++i) {
        const SimplexLocation location = locator_.locate({queries(i, 0), queries(i, 1)}, start);
        // After a miss walk_end can be -1; locate() then restarts from triangle 0.
        start = location.walk_end;
        out(i) = value_at(location);
    }
    return out;
}

}  // namespace korva_free::interpolation
