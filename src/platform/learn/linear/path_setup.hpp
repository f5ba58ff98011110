#pragma once
// What both path operations do around their kernels: the checks of the inputs and options, the
// penalty grid, and the result that collects one solution per penalty.
#include <Eigen/Core>

#include "platform/learn/linear/cd_kernels.hpp"
#include "platform/learn/linear/enet_path.hpp"

namespace korva_free::learn::detail {

// Shape and option checks shared by the path operations; ValueError with a clear message.
void check_path_inputs(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const PathOptions& options);
// The same checks for a problem known by its sizes alone: n rows, p columns, a target of y_size entries.
void check_path_inputs(Eigen::Index n, Eigen::Index p, Eigen::Index y_size, const PathOptions& options);

// The penalties of a path: the explicit grid sorted descending, or the generated grid from X'y.
Eigen::VectorXd path_alphas(Eigen::Index n_samples, const Eigen::VectorXd& Xy, const PathOptions& options);

// The result of a path with its penalties in place and room for one solution per penalty.
PathResult start_path(Eigen::Index n_samples, Eigen::Index p, const Eigen::VectorXd& Xy, const PathOptions& options);
// Stores the solution of penalty i, its duality gap rescaled to the 1/(2n) scale, and its epochs.
void record_penalty(PathResult& result, Eigen::Index i, const Eigen::VectorXd& w, const CdOutcome& outcome,
                    Eigen::Index n_samples);
// The starting coefficients of the first penalty: `coef_init`, or zeros.
Eigen::VectorXd starting_coefficients(Eigen::Index p, const PathOptions& options);

// numpy's logspace(log10(lo), log10(hi), num) reversed: num penalties from hi down to lo.
Eigen::VectorXd log_grid_descending(double hi, double lo, int num);

}  // namespace korva_free::learn::detail
