/*
 * Scans the rows once and keeps the smallest squared distance, which ranks points as the distance
 * itself would.
 */
#include "platform/interpolation/nearest.hpp"

#include <cmath>
#include <string>

#include "korva_free/errors.hpp"

namespace korva_free::interpolation {

Eigen::Index nearest_point(const Eigen::MatrixXd& points, double x, double y) {
    if (points.cols() != 2 || points.rows() == 0)
        throw ValueError("nearest-neighbour search needs a non-empty n x 2 point set, got " +
                         std::to_string(points.rows()) + " x " + std::to_string(points.cols()));
    if (!points.allFinite()) throw ValueError("nearest-neighbour search needs finite point coordinates");
    // A NaN would make each later comparison false, and row 0 would win silently.
    if (std::isnan(x) || std::isnan(y)) throw ValueError("nearest-neighbour query has a NaN coordinate");
    Eigen::Index best = 0;
    double best_squared = 0.0;
    for (Eigen::Index i = 0; i < points.rows(); ++i) {
        const double dx = points(i, 0) - x, dy = points(i, 1) - y;
        const double squared = dx * dx + dy * dy;
        // The first row seeds the minimum; the strict < then keeps the earlier row on a tie, so
        // squared distances 4, 1, 1 give index 1.
        if (i == 0 || squared < best_squared) {
            best = i;
            best_squared = squared;
        }
    }
    return best;
}

}  // namespace korva_free::interpolation
