#pragma once
// Vocabulary that the public estimators share with the learning facility beneath them: explicit folds
// and class weights.
#include <Eigen/Core>

#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace korva_free {

// Explicit folds: (training row positions, test row positions) pairs, in the order they are used.
using FoldSplits = std::vector<std::pair<std::vector<Eigen::Index>, std::vector<Eigen::Index>>>;

// Class weights of a logistic fit: "balanced" or a weight per class label (absent labels weigh 1).
using ClassWeightSpec = std::variant<std::string, std::map<double, double>>;

}  // namespace korva_free
