/*
 * Measures how far a filled row lies outside the data its terminal node was trained on, as a share
 * of the model's columns. The minimum and maximum of each used column are computed on the first
 * visit to a node and cached under its address, so one object must not be used across changes to
 * the tree.
 */
#include "prediction/out_of_range.hpp"

#include <cmath>
#include <limits>

namespace korva_free::prediction {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

const OutOfRangeShare::Ranges& OutOfRangeShare::ranges_of(const Node& node) {
    if (const auto it = ranges_.find(&node); it != ranges_.end()) return it->second;
    const std::vector<int>& columns = *node.nc_ix;
    const Eigen::MatrixXd& X = *node.X_node;
    Ranges ranges{.low = Eigen::VectorXd::Constant(static_cast<Eigen::Index>(columns.size()), kNaN),
                  .high = Eigen::VectorXd::Constant(static_cast<Eigen::Index>(columns.size()), kNaN)};
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const auto kk = static_cast<Eigen::Index>(k);
        for (Eigen::Index r = 0; r < X.rows(); ++r) {
            const double v = X(r, columns[k]);
            if (std::isnan(v)) continue;
            // NaN bounds mean no present value has been seen yet, so the first one sets both ends.
            if (std::isnan(ranges.low[kk]) || v < ranges.low[kk]) ranges.low[kk] = v;
            if (std::isnan(ranges.high[kk]) || v > ranges.high[kk]) ranges.high[kk] = v;
        }
    }
    // References to unordered_map elements survive a rehash, so the returned one stays valid as
    // more nodes are added.
    return ranges_.emplace(&node, std::move(ranges)).first->second;
}

double OutOfRangeShare::operator()(const Node* node, const Eigen::VectorXd& row) {
    if (node == nullptr || !is_terminal(*node) || !node->nc_ix || !node->X_node) return kNaN;
    const std::vector<int>& columns = *node->nc_ix;
    if (columns.empty()) return 0.0;
    // Checked before ranges_of, which indexes the training matrix without checks of its own.
    for (const int c : columns)
        if (c < 0 || c >= node->X_node->cols() || c >= row.size()) return kNaN;
    const Ranges& ranges = ranges_of(*node);
    int outside = 0;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const auto kk = static_cast<Eigen::Index>(k);
        const double x = row[columns[k]];
        // A value the model could not fill, or a column without present training values, is outside.
        if (!(x >= ranges.low[kk] && x <= ranges.high[kk])) ++outside;
    }
    // One column outside out of four gives 0.25. The early return for an empty column list keeps
    // this from being 0 / 0.
    return static_cast<double>(outside) / static_cast<double>(columns.size());
}

}  // namespace korva_free::prediction
