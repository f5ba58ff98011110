/*
 * Ranks predictors by importance and lays them out as a table. The constructor fixes the order
 * once from the unsigned, unrounded importances, and every column and row label of the ranked
 * table is then read through that order. Signing and rounding happen only on output, so neither
 * can change the ranking.
 */
#include "importance/score_table.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "korva_free/errors.hpp"
#include "platform/linalg/numpy_sign.hpp"
#include "platform/pyfmt/numpy_round.hpp"

namespace korva_free::importance {
namespace {

Column ranked_column(std::string name, const Eigen::VectorXd& values, const std::vector<std::size_t>& order, int rnd) {
    std::vector<double> out;
    for (std::size_t i : order) out.push_back(pyfmt::numpy_round(values(static_cast<Eigen::Index>(i)), rnd));
    return Column::real(std::move(name), std::move(out));
}

}  // namespace

std::vector<std::size_t> descending_order(const Eigen::VectorXd& values) {
    std::vector<std::size_t> order(static_cast<std::size_t>(values.size()));
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The comparator must stay a strict ordering with NaN present: a number goes before NaN, and
    // NaN goes before nothing. The stable sort keeps ties in place, so [0.2, NaN, 0.5, 0.2] gives
    // [2, 0, 3, 1].
    std::stable_sort(order.begin(), order.end(), [&values](std::size_t a, std::size_t b) {
        const double x = values(static_cast<Eigen::Index>(a)), y = values(static_cast<Eigen::Index>(b));
        return std::isnan(y) ? !std::isnan(x) : x > y;
    });
    return order;
}

ScoreTable::ScoreTable(std::vector<std::string> names, Eigen::VectorXd importance, std::optional<Eigen::VectorXd> colors)
    : names_(std::move(names)), importance_(std::move(importance)), colors_(std::move(colors)) {
    // Reads the members, as the parameters have been moved from by now.
    if (static_cast<std::size_t>(importance_.size()) != names_.size() ||
        (colors_ && colors_->size() != importance_.size()))
        throw ValueError("the score table needs one importance and one direction per predictor");
    order_ = descending_order(importance_);
}

Eigen::VectorXd ScoreTable::signed_importance() const {
    if (!colors_) return importance_;
    Eigen::VectorXd out(importance_.size());
    // An importance of 0.4 with a colour of −0.02 becomes −0.4: only the sign of the colour
    // counts, and a colour of 0 gives 0.
    for (Eigen::Index j = 0; j < out.size(); ++j) out(j) = importance_(j) * linalg::numpy_sign((*colors_)(j));
    return out;
}

Table ScoreTable::ranked(int rnd) const {
    std::vector<RowLabel> index;
    for (std::size_t i : order_) index.emplace_back(names_[i]);
    std::vector<Column> columns;
    if (!colors_) {
        columns.push_back(ranked_column("Importance", importance_, order_, rnd));
    } else {
        // Still in the unsigned order, so −0.6 stands above 0.4.
        columns.push_back(ranked_column("Signed Importance", signed_importance(), order_, rnd));
        // Dropping hides this column only; the importances stay signed.
        if (!colors_dropped_) columns.push_back(ranked_column("colors", *colors_, order_, rnd));
    }
    return Table(std::move(columns), std::move(index));
}

}  // namespace korva_free::importance
