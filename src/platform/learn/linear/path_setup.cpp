/*
 * Checks the inputs of a penalty path, works out its penalties and collects one solution for each.
 * A caller runs check_path_inputs first, then start_path, which takes its grid from path_alphas,
 * and then solves the penalties in grid order, passing each solution to record_penalty. The grid
 * descends, so the coefficients of one penalty can serve as the starting point of the next,
 * smaller one.
 */
#include "platform/learn/linear/path_setup.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "korva_free/errors.hpp"
#include "platform/linalg/linspace.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::learn::detail {

void check_path_inputs(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const PathOptions& options) {
    check_path_inputs(X.rows(), X.cols(), y.size(), options);
}

void check_path_inputs(Eigen::Index n, Eigen::Index p, Eigen::Index y_size, const PathOptions& options) {
    if (n < 1) {
        throw ValueError(fmt::format(
            "Found array with 0 sample(s) (shape=({}, {})) while a minimum of 1 is required.", n, p));
    }
    if (p < 1) {
        throw ValueError(fmt::format(
            "Found array with 0 feature(s) (shape=({}, {})) while a minimum of 1 is required.", n, p));
    }
    if (n != y_size) {
        throw ValueError(fmt::format(
            "Found input variables with inconsistent numbers of samples: [{}, {}]", n, y_size));
    }
    // Written as a negation because a NaN fails both comparisons and so ends in the error; tol and
    // the alphas below are tested the same way.
    if (!(options.l1_ratio >= 0.0 && options.l1_ratio <= 1.0)) {
        throw ValueError(fmt::format("l1_ratio must be in [0, 1], got {}.", options.l1_ratio));
    }
    if (options.max_iter < 1) {
        throw ValueError(fmt::format("max_iter must be at least 1, got {}.", options.max_iter));
    }
    if (!(options.tol >= 0.0)) throw ValueError(fmt::format("tol must be >= 0, got {}.", options.tol));
    if (options.coef_init && options.coef_init->size() != p) {
        throw ValueError(fmt::format("coef_init has {} entries but X has {} columns.", options.coef_init->size(), p));
    }
    if (options.alphas) {
        for (Eigen::Index i = 0; i < options.alphas->size(); ++i) {
            if (!((*options.alphas)[i] >= 0.0)) {
                throw ValueError(fmt::format("alphas[{}] == {}, must be >= 0.0.", i, pyfmt::repr((*options.alphas)[i])));
            }
        }
    }
}

PathResult start_path(Eigen::Index n_samples, Eigen::Index p, const Eigen::VectorXd& Xy, const PathOptions& options) {
    PathResult result;
    result.alphas = path_alphas(n_samples, Xy, options);
    const Eigen::Index m = result.alphas.size();
    result.coefs.resize(p, m);
    result.dual_gaps.resize(m);
    // Only reserved, not sized, because record_penalty appends to it: penalties must be recorded
    // once each and in grid order, or n_iters no longer lines up with coefs and dual_gaps.
    result.n_iters.reserve(static_cast<std::size_t>(m));
    return result;
}

void record_penalty(PathResult& result, Eigen::Index i, const Eigen::VectorXd& w, const CdOutcome& outcome,
                    Eigen::Index n_samples) {
    result.coefs.col(i) = w;
    result.dual_gaps[i] = outcome.gap / static_cast<double>(n_samples);
    result.n_iters.push_back(outcome.n_iter);
}

Eigen::VectorXd starting_coefficients(Eigen::Index p, const PathOptions& options) {
    return options.coef_init ? *options.coef_init : Eigen::VectorXd::Zero(p);
}

Eigen::VectorXd log_grid_descending(double hi, double lo, int num) {
    const Eigen::VectorXd exponents = linalg::linspace(std::log10(lo), std::log10(hi), num);
    Eigen::VectorXd grid(num);
    // The exponents ascend, so they are read from the back: hi = 1, lo = 0.001 and num = 4 give
    // exponents -3, -2, -1, 0 and the grid 1, 0.1, 0.01, 0.001.
    for (int i = 0; i < num; ++i) grid[i] = std::pow(10.0, exponents[num - 1 - i]);
    return grid;
}

Eigen::VectorXd path_alphas(Eigen::Index n_samples, const Eigen::VectorXd& Xy, const PathOptions& options) {
    if (options.alphas) {
        Eigen::VectorXd alphas = *options.alphas;
        // The comparison is a valid ordering only without NaN, which check_path_inputs rejects;
        // repeated penalties stay, each with its own column in the result.
        std::sort(alphas.begin(), alphas.end(), [](double a, double b) { return a > b; });
        return alphas;
    }
    if (options.l1_ratio == 0.0) {
        throw ValueError(
            "Automatic alpha grid generation is not supported for l1_ratio=0. Please supply a grid by "
            "providing your estimator with the appropriate `alphas=` argument.");
    }
    if (options.n_alphas < 1) {
        throw ValueError(fmt::format("n_alphas must be at least 1, got {}.", options.n_alphas));
    }
    if (!(options.eps > 0.0)) throw ValueError(fmt::format("eps must be > 0, got {}.", options.eps));
    // The grid starts at the smallest penalty for which all coefficients are zero: n = 10,
    // l1_ratio = 0.5 and a largest |X'y| entry of 20 give 20 / 5 = 4, and eps = 0.001 then ends it
    // at 0.004.
    const double n = static_cast<double>(n_samples);
    // numpy's max: a NaN anywhere makes the grid NaN rather than being skipped.
    const double alpha_max = Xy.cwiseAbs().maxCoeff<Eigen::PropagateNaN>() / (n * options.l1_ratio);
    // Below numpy's float resolution the grid collapses onto that floor.
    constexpr double resolution = 1e-15;
    // This also covers X'y = 0, whose logarithm would be minus infinity; a NaN compares false and
    // passes on into the logarithmic grid.
    if (alpha_max <= resolution) return Eigen::VectorXd::Constant(options.n_alphas, resolution);
    return log_grid_descending(alpha_max, alpha_max * options.eps, options.n_alphas);
}

}  // namespace korva_free::learn::detail
