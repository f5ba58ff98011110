#pragma once
// numpy's linspace, point for point: grids built from it (penalty paths, relaxation factors, sampled
// positions) must hold exactly the values numpy computes.
#include <Eigen/Core>

namespace korva_free::linalg {

// linspace(start, stop, num): start + i·step with step = (stop - start) / (num - 1), the last point
// set to `stop` exactly; when the step underflows to zero, start + (i / (num - 1))·(stop - start).
// One point is `start`; none is an empty vector.
inline Eigen::VectorXd linspace(double start, double stop, Eigen::Index num) {
    Eigen::VectorXd points(num < 0 ? 0 : num);
    const Eigen::Index div = num - 1;
    if (div > 0) {
        const double delta = stop - start;
        const double step = delta / static_cast<double>(div);
        for (Eigen::Index i = 0; i < num; ++i) {
            const double offset = step == 0.0 ? (static_cast<double>(i) / static_cast<double>(div)) * delta
                                              : static_cast<double>(i) * step;
            points[i] = offset + start;
        }
        points[num - 1] = stop;
    } else if (num == 1) {
        points[0] = start;
    }
    return points;
}

}  // namespace korva_free::linalg
