/*
 * Estimates how a prediction responds to one feature by moving rows a short step along that
 * feature and averaging the prediction differences. Both entry points follow one order: validate,
 * drop rows with a missing value, derive ascending levels, stack altered copies of the rows, call
 * the predictor once, then average, accumulate and centre. Predictions are matched to rows purely
 * by position, so the loops that read them must visit rows in the same order as the loops that
 * filled the stack. With no present value both return an empty Effects without calling the
 * predictor.
 */
#include "platform/ale/accumulated_local_effects.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "korva_free/errors.hpp"

namespace korva_free::ale {
namespace {

void check_feature(const Eigen::MatrixXd& X, Eigen::Index feature) {
    if (feature < 0 || feature >= X.cols())
        throw ValueError("feature position " + std::to_string(feature) + " is outside the " + std::to_string(X.cols()) +
                         " columns");
}

// Dropping NaN here is what lets sorted_values use std::sort and the callers use std::lower_bound,
// whose ordering a NaN would break. An infinity counts as present.
std::vector<Eigen::Index> present_rows(const Eigen::MatrixXd& X, Eigen::Index feature) {
    std::vector<Eigen::Index> rows;
    for (Eigen::Index i = 0; i < X.rows(); ++i)
        if (!std::isnan(X(i, feature))) rows.push_back(i);
    return rows;
}

std::vector<double> sorted_values(const Eigen::MatrixXd& X, Eigen::Index feature, const std::vector<Eigen::Index>& rows) {
    std::vector<double> v;
    v.reserve(rows.size());
    for (Eigen::Index i : rows) v.push_back(X(i, feature));
    std::sort(v.begin(), v.end());
    return v;
}

// The k-th of `steps` quantiles by the inverted CDF: the ⌈m·k/steps⌉-th smallest value (the smallest
// for k = 0), in integers so that no rounding moves a grid value.
double inverted_cdf_quantile(const std::vector<double>& sorted, long k, long steps) {
    const long m = static_cast<long>(sorted.size());
    // Adding steps − 1 before the integer division rounds up. With m = 5 and steps = 2, k = 0, 1,
    // 2 gives ranks 0, 3, 5; the clamp below lifts 0 to 1, so the grid starts at the minimum and
    // ends at the maximum.
    const long rank = (m * k + steps - 1) / steps;
    // Needs a non-empty vector, which the caller ensures by returning early when no row is
    // present.
    return sorted[static_cast<std::size_t>(std::max(rank, 1L) - 1)];
}

// Accumulated effects centred by a weighted mean.
void centre(std::vector<double>& eff, double weighted_mean) {
    for (double& e : eff) e -= weighted_mean;
}

// `base` rows of X stacked in blocks, each block's feature column set from its own values.
struct Stack {
    Eigen::MatrixXd X;
    Eigen::Index filled = 0;
    // The whole row is copied first and its feature then overwritten, so the two statements cannot
    // be swapped. X must already have a row for every call, as nothing here grows it.
    void add(const Eigen::MatrixXd& source, Eigen::Index row, Eigen::Index feature, double value) {
        X.row(filled) = source.row(row);
        X(filled++, feature) = value;
    }
};

}  // namespace

Effects continuous_effects(const Eigen::MatrixXd& X, Eigen::Index feature, int grid_size,
                           const PredictFunction& predict) {
    check_feature(X, feature);
    if (grid_size < 1) throw ValueError("grid_size must be at least 1");
    const std::vector<Eigen::Index> rows = present_rows(X, feature);
    if (rows.empty()) return {};
    const std::vector<double> sorted = sorted_values(X, feature, rows);
    std::vector<double> grid;
    for (long k = 0; k <= grid_size; ++k) {
        const double g = inverted_cdf_quantile(sorted, k, grid_size);
        // Quantiles ascend, so comparing with the last one kept finds every duplicate. Values 1,
        // 1, 1, 4 with grid_size 2 give quantiles 1, 1, 4 and the grid {1, 4}.
        if (grid.empty() || g != grid.back()) grid.push_back(g);
    }
    const std::size_t bins = grid.size() - 1;
    // A single grid value leaves no interval to move across, so the effect is 0 and all present
    // rows are counted there.
    if (bins == 0) return {.values = grid, .eff = {0.0}, .size = {static_cast<Eigen::Index>(rows.size())}};

    // Interval k of each row, then both of its ends in one matrix: lower ends first, upper ends after.
    const Eigen::Index m = static_cast<Eigen::Index>(rows.size());
    std::vector<std::size_t> bin_of(rows.size());
    Stack stack{Eigen::MatrixXd(2 * m, X.cols())};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const double x = X(rows[r], feature);
        // Searching from the second grid value puts a row equal to g₀ in the first interval and a
        // row equal to an inner grid value in the interval it ends. For the grid {1, 4, 9}, x = 1
        // and 4 give 0, x = 5 and 9 give 1. The last grid value is the maximum, so the search
        // cannot run off the end.
        bin_of[r] = static_cast<std::size_t>(std::lower_bound(grid.begin() + 1, grid.end(), x) - (grid.begin() + 1));
        stack.add(X, rows[r], feature, grid[bin_of[r]]);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) stack.add(X, rows[r], feature, grid[bin_of[r] + 1]);
    const Eigen::VectorXd predictions = predict(stack.X);
    if (predictions.size() != 2 * m) throw ValueError("the prediction function must return one value per row");

    std::vector<double> sum(bins, 0.0);
    std::vector<Eigen::Index> count(bins, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Eigen::Index i = static_cast<Eigen::Index>(r);
        sum[bin_of[r]] += predictions[m + i] - predictions[i];
        ++count[bin_of[r]];
    }
    Effects out{.values = grid, .eff = {0.0}, .size = {0}};
    double weighted = 0.0;
    for (std::size_t k = 0; k < bins; ++k) {
        // The count is at least 1: the upper end of each interval is a value of the column, and
        // the row holding it falls in that interval.
        const double next = out.eff.back() + sum[k] / static_cast<double>(count[k]);
        // Each interval weighs in with the mean of its two end effects. Counts 3 and 1 with mean
        // steps 2 and 4 give effects 0, 2, 6 and a sum of 3·1 + 1·4 = 7; centring subtracts 7 / 4
        // = 1.75.
        weighted += static_cast<double>(count[k]) * (out.eff.back() + next) / 2.0;
        out.eff.push_back(next);
        out.size.push_back(count[k]);
    }
    centre(out.eff, weighted / static_cast<double>(m));
    return out;
}

Effects discrete_effects(const Eigen::MatrixXd& X, Eigen::Index feature, const PredictFunction& predict) {
    check_feature(X, feature);
    const std::vector<Eigen::Index> rows = present_rows(X, feature);
    if (rows.empty()) return {};
    std::vector<double> categories = sorted_values(X, feature, rows);
    categories.erase(std::unique(categories.begin(), categories.end()), categories.end());
    const std::size_t K = categories.size();
    std::vector<std::size_t> code(rows.size());
    std::vector<Eigen::Index> size(K, 0);
    Eigen::Index up = 0, down = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const double x = X(rows[r], feature);
        code[r] = static_cast<std::size_t>(std::lower_bound(categories.begin(), categories.end(), x) - categories.begin());
        ++size[code[r]];
        // Rows in the top category have no upper neighbour and rows in the bottom one no lower, so
        // the stack is sized by exact counts. Categories of 2, 3 and 1 rows give up = 5, down = 4
        // and 15 stacked rows.
        up += code[r] + 1 < K;
        down += code[r] > 0;
    }
    const Eigen::Index m = static_cast<Eigen::Index>(rows.size());
    if (K == 1) return {.values = categories, .eff = {0.0}, .size = size};

    // The rows as they are, then each moved up a category, then each moved down one.
    Stack stack{Eigen::MatrixXd(m + up + down, X.cols())};
    for (std::size_t r = 0; r < rows.size(); ++r) stack.add(X, rows[r], feature, categories[code[r]]);
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (code[r] + 1 < K) stack.add(X, rows[r], feature, categories[code[r] + 1]);
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (code[r] > 0) stack.add(X, rows[r], feature, categories[code[r] - 1]);
    const Eigen::VectorXd predictions = predict(stack.X);
    if (predictions.size() != stack.X.rows()) throw ValueError("the prediction function must return one value per row");

    std::vector<double> sum(K, 0.0);
    std::vector<Eigen::Index> count(K, 0);
    // Starts just past the unchanged rows and runs on through both loops without a reset; their
    // conditions must stay the same as those of the stacking loops.
    Eigen::Index at = m;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (code[r] + 1 < K) {
            sum[code[r] + 1] += predictions[at++] - predictions[static_cast<Eigen::Index>(r)];
            ++count[code[r] + 1];
        }
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (code[r] > 0) {
            sum[code[r]] += predictions[static_cast<Eigen::Index>(r)] - predictions[at++];
            ++count[code[r]];
        }
    Effects out{.values = categories, .eff = {0.0}, .size = size};
    double weighted = 0.0;
    // Step k averages over the rows of categories k − 1 and k together, and both occur in the
    // data, so the count is never zero.
    for (std::size_t k = 1; k < K; ++k) out.eff.push_back(out.eff.back() + sum[k] / static_cast<double>(count[k]));
    for (std::size_t k = 0; k < K; ++k) weighted += out.eff[k] * (static_cast<double>(size[k]) / static_cast<double>(m));
    centre(out.eff, weighted);
    return out;
}

}  // namespace korva_free::ale
