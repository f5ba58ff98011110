#pragma once
// The out-of-distribution value that public prediction records for each row of a table when asked
// (OOD_info): the share of the terminal node's model columns at which the filled row lies outside the
// range of that node's training rows. 0 inside the range everywhere, 1 outside it in every used
// column; NaN when the walk ended elsewhere than at a terminal node that keeps its training rows.
#include <Eigen/Core>
#include <unordered_map>
#include <utility>

#include "korva_free/node.hpp"

namespace korva_free::prediction {

class OutOfRangeShare {
public:
    // `row`: the sample as the node's model read it (encoded and filled).
    double operator()(const Node* node, const Eigen::VectorXd& row);

private:
    struct Ranges {
        Eigen::VectorXd low, high;  // per used column: the smallest and largest present training value
    };
    const Ranges& ranges_of(const Node& node);

    std::unordered_map<const Node*, Ranges> ranges_;  // computed once per node and call
};

}  // namespace korva_free::prediction
