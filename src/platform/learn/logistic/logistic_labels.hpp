#pragma once
// Input checks and label handling shared by the logistic learners, as scikit-learn 1.2 does them:
// check_X_y, check_classification_targets, LabelEncoder and compute_class_weight.
#include <Eigen/Core>

#include <optional>
#include <string>
#include <string_view>

#include "korva_free/learning_types.hpp"

namespace korva_free::learn {

// None, "balanced", or a weight per class label (labels absent from the map weigh 1).
using ClassWeight = ClassWeightSpec;

// ValueError unless X has rows and columns and y one entry per row (scikit-learn's messages).
void check_X_y(const Eigen::MatrixXd& X, const Eigen::VectorXd& y);

// Labels encoded as positions in the sorted distinct labels. ValueError "Unknown label type:
// 'continuous'" when a label is not a whole number (or NaN), as for a regression target.
struct EncodedLabels {
    Eigen::VectorXd classes;  // sorted distinct labels
    Eigen::VectorXi codes;    // position of each row's label in `classes`
    int n_classes() const { return static_cast<int>(classes.size()); }
};
EncodedLabels encode_labels(const Eigen::VectorXd& y);

// ValueError "This solver needs samples of at least 2 classes ..." for fewer than two classes.
void check_two_classes(const EncodedLabels& labels);

// One weight per class position: ones for None, n / (K · count) for "balanced", the map's entries
// otherwise. `estimator` names the learner in the parameter error.
Eigen::VectorXd class_weights(const std::optional<ClassWeight>& class_weight, const EncodedLabels& labels,
                              std::string_view estimator);

// The weight of each row's class.
Eigen::VectorXd row_weights(const Eigen::VectorXd& per_class, const Eigen::VectorXi& codes);

}  // namespace korva_free::learn
