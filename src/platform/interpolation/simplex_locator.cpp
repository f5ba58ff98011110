#include "platform/interpolation/simplex_locator.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/linalg/lapack_support.hpp"

namespace korva_free::interpolation {
namespace {

constexpr double machine_eps = std::numeric_limits<double>::epsilon();
constexpr double weight_eps = 100 * machine_eps;          // tolerance on a barycentric weight
constexpr double singular_rcond = 1000 * machine_eps;     // below it a triangle counts as degenerate
const double broad_eps = std::sqrt(machine_eps);          // leeway towards a degenerate neighbour

using Weights = std::array<double, 3>;

// Edge matrix T (column j = vertex j − vertex 2, stored row by row), factorised as LAPACK sees that
// storage; the solve against the identity leaves T⁻¹ row by row in the same storage.
BarycentricTransform transform_of(const Eigen::MatrixXd& points, const std::array<int, 3>& simplex) {
    BarycentricTransform t;
    t.origin = {points(simplex[2], 0), points(simplex[2], 1)};
    double edges[4];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) edges[2 * i + j] = points(simplex[j], i) - t.origin[i];
    t.inverse = {1.0, 0.0, 0.0, 1.0};

    double norm1 = 0.0;
    for (int c = 0; c < 2; ++c) {
        double column_sum = 0.0;
        for (int r = 0; r < 2; ++r) column_sum += std::fabs(edges[2 * c + r]);
        if (norm1 < column_sum) norm1 = column_sum;
    }
    lapack_int pivots[2];
    lapack_int info = LAPACKE_dgetrf_work(LAPACK_COL_MAJOR, 2, 2, edges, 2, pivots);
    if (info == 0) {
        double rcond = 0.0, work[8];
        lapack_int iwork[2];
        info = LAPACKE_dgecon_work(LAPACK_COL_MAJOR, '1', 2, edges, 2, norm1, &rcond, work, iwork);
        if (rcond < singular_rcond) info = 1;
    }
    if (info == 0) info = LAPACKE_dgetrs_work(LAPACK_COL_MAJOR, 'N', 2, 2, edges, 2, pivots, t.inverse.data(), 2);
    if (info != 0) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        t.inverse = {nan, nan, nan, nan};
        t.origin = {nan, nan};
    }
    return t;
}

// Weight k < 2 of `x`; summed term by term in the order scipy sums it.
double weight(const BarycentricTransform& t, const Point2& x, int k) {
    double c = 0.0;
    c += t.inverse[2 * k] * (x[0] - t.origin[0]);
    c += t.inverse[2 * k + 1] * (x[1] - t.origin[1]);
    return c;
}

Weights all_weights(const BarycentricTransform& t, const Point2& x) {
    Weights c{0.0, 0.0, 1.0};
    for (int k = 0; k < 2; ++k) {
        c[k] = weight(t, x, k);
        c[2] -= c[k];
    }
    return c;
}

bool within(double c, double low_eps) { return -low_eps <= c && c <= 1 + weight_eps; }

bool inside_with_weights(const Weights& c) {
    return within(c[0], weight_eps) && within(c[1], weight_eps) && within(c[2], weight_eps);
}

}  // namespace

SimplexLocator::SimplexLocator(DelaunayTriangulation triangulation) : tri_(std::move(triangulation)) {
    linalg::detail::ensure_single_threaded();
    transforms_.reserve(tri_.simplices.size());
    for (const auto& simplex : tri_.simplices) transforms_.push_back(transform_of(tri_.points, simplex));
}

namespace {

bool outside_box(const DelaunayTriangulation& tri, const Point2& x, double eps) {
    for (int d = 0; d < 2; ++d)
        if (x[d] < tri.min_bound[d] - eps || x[d] > tri.max_bound[d] + eps) return true;
    return false;
}

double plane_distance(const std::array<double, 4>& plane, const std::array<double, 3>& z) {
    double dist = plane[3];
    for (int k = 0; k < 3; ++k) dist += plane[k] * z[k];
    return dist;
}

}  // namespace

// Climbs from `start` towards the lifted facet that lies highest above the lifted query point; the
// eps margin guarantees the climb ends. Each improvement continues with the next neighbour slot.
int SimplexLocator::nearby_by_planes(const Point2& x, int start) const {
    std::array<double, 3> z{x[0], x[1], 0.0};
    z[2] += x[0] * x[0];
    z[2] += x[1] * x[1];
    z[2] *= tri_.paraboloid_scale;
    z[2] += tri_.paraboloid_shift;

    int current = start;
    bool changed = true;
    while (changed) {
        changed = false;
        double best = plane_distance(tri_.equations[current], z);
        for (int k = 0; k < 3; ++k) {
            const int neighbor = tri_.neighbors[current][k];
            if (neighbor == -1) continue;
            const double dist = plane_distance(tri_.equations[neighbor], z);
            if (dist > best + weight_eps * (1 + std::fabs(best))) {
                current = neighbor;
                best = dist;
                changed = true;
            }
        }
    }
    return current;
}

// Walks across the edge of the first weight below −eps; leaving the triangulation means outside.
SimplexLocation SimplexLocator::walk_directed(const Point2& x, int start) const {
    const int n = static_cast<int>(tri_.simplices.size());
    int current = start;
    for (int cycle = 0; cycle < 1 + n / 4; ++cycle) {
        const BarycentricTransform& t = transforms_[current];
        Weights c{};
        int inside = 1;  // 1 inside, -1 moved to a neighbour, 0 undecided (degenerate triangle)
        for (int k = 0; k < 3; ++k) {
            if (k < 2) {
                c[k] = weight(t, x, k);
            } else {
                c[2] = 1.0;
                c[2] -= c[0];
                c[2] -= c[1];
            }
            if (c[k] < -weight_eps) {
                const int neighbor = tri_.neighbors[current][k];
                if (neighbor == -1) return {.simplex = -1, .weights = {}, .walk_end = current};
                current = neighbor;
                inside = -1;
                break;
            }
            if (!(c[k] <= 1 + weight_eps)) inside = 0;
        }
        if (inside == 1) return {.simplex = current, .weights = c, .walk_end = current};
        if (inside == 0) break;
    }
    SimplexLocation found = brute_force(x);
    found.walk_end = found.simplex;
    return found;
}

// Every triangle in turn; a degenerate one hands the test to its neighbours, with broad leeway on
// the side that faces it.
SimplexLocation SimplexLocator::brute_force(const Point2& x) const {
    if (outside_box(tri_, x, broad_eps)) return {};
    const int n = static_cast<int>(tri_.simplices.size());
    for (int s = 0; s < n; ++s) {
        if (transforms_[s].valid()) {
            const Weights c = all_weights(transforms_[s], x);
            if (inside_with_weights(c)) return {.simplex = s, .weights = c};
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            const int neighbor = tri_.neighbors[s][k];
            if (neighbor == -1 || !transforms_[neighbor].valid()) continue;
            const Weights c = all_weights(transforms_[neighbor], x);
            bool inside = true;
            for (int m = 0; m < 3 && inside; ++m)
                inside = within(c[m], tri_.neighbors[neighbor][m] == s ? broad_eps : weight_eps);
            if (inside) return {.simplex = neighbor, .weights = c};
        }
    }
    return {};
}

SimplexLocation SimplexLocator::locate(const Point2& x, int start) const {
    const int n = static_cast<int>(tri_.simplices.size());
    if (outside_box(tri_, x, weight_eps) || n == 0) return {.simplex = -1, .weights = {}, .walk_end = start};
    if (start < 0 || start >= n) start = 0;
    return walk_directed(x, nearby_by_planes(x, start));
}

}  // namespace korva_free::interpolation
