#pragma once
// Finds the triangle of a Delaunay triangulation that holds a query point, and the point's
// barycentric weights there, the way scipy's find_simplex does: a walk over the lifted facet planes
// to a nearby triangle, a directed walk across edges (tolerance 100·eps on each weight), and a
// brute-force search when degenerate triangles stop the walk. The per-triangle affine maps are
// scipy's (LU of the edge matrix, singular below a reciprocal condition of 1000·eps), so the weights
// agree with scipy's to rounding and the same triangle wins on shared edges.
#include <array>
#include <vector>

#include "platform/interpolation/delaunay.hpp"

namespace korva_free::interpolation {

using Point2 = std::array<double, 2>;

// Barycentric weights = inverse · (x − origin) for the first two vertices, 1 minus both for the third.
// A degenerate triangle has every entry NaN.
struct BarycentricTransform {
    std::array<double, 4> inverse{};  // row-major 2 x 2
    Point2 origin{};                  // the triangle's third vertex
    bool valid() const { return inverse[0] == inverse[0]; }
};

struct SimplexLocation {
    int simplex = -1;                  // -1: outside the convex hull
    std::array<double, 3> weights{};   // barycentric weights of the simplex's vertices
    int walk_end = 0;                  // where the next query's walk starts
};

class SimplexLocator {
public:
    explicit SimplexLocator(DelaunayTriangulation triangulation);

    // Locates `x`, starting the walk at triangle `start` (0 when out of range).
    SimplexLocation locate(const Point2& x, int start = 0) const;

    const DelaunayTriangulation& triangulation() const { return tri_; }
    const std::vector<BarycentricTransform>& transforms() const { return transforms_; }

private:
    SimplexLocation walk_directed(const Point2& x, int start) const;
    SimplexLocation brute_force(const Point2& x) const;
    int nearby_by_planes(const Point2& x, int start) const;

    DelaunayTriangulation tri_;
    std::vector<BarycentricTransform> transforms_;
};

}  // namespace korva_free::interpolation
