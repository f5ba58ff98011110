#pragma once
// The correlation analysis that closes an importance call: the features ranked by the strength of
// their correlation with the target in the training data (stage 2), then the conditional order of
// the scores set beside the marginal order of varImpMarg in four lists of warnings (stage 3).
#include <Eigen/Core>
#include <iosfwd>
#include <string>
#include <vector>

#include "korva_free/korva_state.hpp"

namespace korva_free::importance {

// Rows printed in stage 2 for p features: half of them (halves to even), at least 5, at most 20 and
// never more than p.
int top_correlated_count(std::size_t p);

// Python's list of texts: ['a', 'b'].
std::string python_list(const std::vector<std::string>& names);

// The four lists of stage 3, each in the order its walk visits the features: from the two rankings of
// the feature names with their shares by rank (`conditional`(i) belongs to `conditional_order`[i]);
// `rnd` sets the negligible share 10^(−rnd).
struct IntegrationLists {
    std::vector<std::string> isolated;      // important alone, less so given the rest
    std::vector<std::string> conditional;   // important given the rest, less so alone
    std::vector<std::string> both;          // important both ways
    std::vector<std::string> neither;       // unimportant both ways
};
IntegrationLists integration_lists(const std::vector<std::string>& conditional_order, const Eigen::VectorXd& conditional,
                                   const std::vector<std::string>& marginal_order, const Eigen::VectorXd& marginal,
                                   int rnd);

// Prints the three stages for the scores `rel_importance` (predictor order) of the kind `kind_`.
void correlation_analysis(const KORVAState& state, const std::string& kind_, const Eigen::VectorXd& rel_importance,
                          int rnd, std::ostream& out);

}  // namespace korva_free::importance
