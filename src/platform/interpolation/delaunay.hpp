#pragma once
// Delaunay triangulation of scattered 2-D points by reentrant qhull, run as scipy.spatial.Delaunay
// runs it ("qhull d Qbb Qc Qz Q12 Qt"), so that the triangles, their vertex order and the choice of
// diagonal in cospherical cells (grid rectangles) are scipy's. Duplicated points are kept out of the
// triangles (qhull's coplanar points).
#include <Eigen/Core>

#include <array>
#include <vector>

namespace korva_free::interpolation {

struct DelaunayTriangulation {
    Eigen::MatrixXd points;                       // n x 2, as given
    std::vector<std::array<int, 3>> simplices;    // point indices, counter-clockwise
    std::vector<std::array<int, 3>> neighbors;    // neighbour k lies opposite vertex k; -1 on the hull
    std::vector<std::array<double, 4>> equations; // lifted facet planes: normal (3), offset
    double paraboloid_scale = 1.0;                // the lift z = |x|² · scale + shift of the facet planes
    double paraboloid_shift = 0.0;
    std::array<double, 2> min_bound{};            // bounding box of the points
    std::array<double, 2> max_bound{};
};

// ValueError unless `points` has two columns, at least three rows and finite coordinates;
// RuntimeError carrying qhull's report when qhull fails (all points on one line, for example).
DelaunayTriangulation delaunay(const Eigen::MatrixXd& points);

}  // namespace korva_free::interpolation
