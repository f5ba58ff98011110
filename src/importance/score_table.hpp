#pragma once
// The score table of the importance call: one relative importance per predictor, signed on request
// by the direction of its effect, ranked by the unsigned importance.
#include <Eigen/Core>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/table.hpp"

namespace korva_free::importance {

class ScoreTable {
public:
    // `colors` (one direction per predictor) makes the table signed.
    ScoreTable(std::vector<std::string> names, Eigen::VectorXd importance, std::optional<Eigen::VectorXd> colors);

    const std::vector<std::string>& names() const { return names_; }
    const Eigen::VectorXd& importance() const { return importance_; }  // predictor order
    bool is_signed() const { return colors_.has_value(); }
    const Eigen::VectorXd& colors() const { return *colors_; }
    // importance × sign(colors): −1, 0 or +1 (NaN for a NaN direction); the importance when unsigned.
    Eigen::VectorXd signed_importance() const;
    // Predictor positions by descending importance, missing ones last, ties in predictor order.
    const std::vector<std::size_t>& order() const { return order_; }

    // The signed bar chart takes the directions out of the returned table.
    void drop_colors() { colors_dropped_ = true; }

    // The ranked table, every value rounded to `rnd` decimals as numpy rounds: "Importance", or
    // "Signed Importance" and (unless dropped) "colors"; row labels the predictor names.
    Table ranked(int rnd) const;

private:
    std::vector<std::string> names_;
    Eigen::VectorXd importance_;
    std::optional<Eigen::VectorXd> colors_;
    std::vector<std::size_t> order_;
    bool colors_dropped_ = false;
};

// Positions by descending value, NaN last, equal values in position order.
std::vector<std::size_t> descending_order(const Eigen::VectorXd& values);

}  // namespace korva_free::importance
