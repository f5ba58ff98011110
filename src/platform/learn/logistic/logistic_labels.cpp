/*
 * Checks the training input and turns labels and class-weight settings into the arrays the solver
 * works on. encode_labels replaces each label by its position in the sorted distinct labels, and
 * the later steps use those positions. class_weights gives one weight per position, which
 * row_weights then spreads over the rows. Both need the codes and classes to come from the same
 * encoding.
 */
#include "platform/learn/logistic/logistic_labels.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "korva_free/errors.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::learn {

// Looks at shapes only, not at the values. Rows are tested first, so a 0 × 0 matrix is reported as
// having no samples.
void check_X_y(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) {
    if (X.rows() < 1)
        throw ValueError(fmt::format("Found array with {} sample(s) (shape=({}, {})) while a minimum of 1 is required.",
                                     X.rows(), X.rows(), X.cols()));
    if (X.cols() < 1)
        throw ValueError(fmt::format("Found array with {} feature(s) (shape=({}, {})) while a minimum of 1 is required.",
                                     X.cols(), X.rows(), X.cols()));
    if (X.rows() != y.size())
        throw ValueError(fmt::format("Found input variables with inconsistent numbers of samples: [{}, {}]", X.rows(),
                                     y.size()));
}

EncodedLabels encode_labels(const Eigen::VectorXd& y) {
    // The finiteness test is needed for infinity, which equals its own truncation and would
    // otherwise pass as a whole number.
    for (Eigen::Index i = 0; i < y.size(); ++i)
        if (!std::isfinite(y(i)) || y(i) != std::trunc(y(i))) throw ValueError("Unknown label type: 'continuous'");
    std::vector<double> distinct(y.data(), y.data() + y.size());
    // std::unique removes only adjacent duplicates, hence the sort. Labels 3, 1, 3, 7 give classes
    // 1, 3, 7 and codes 1, 0, 1, 2.
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EncodedLabels out;
    // The Map only views the local vector; assigning it to a VectorXd copies the values, so they
    // outlive this function.
    out.classes = Eigen::Map<const Eigen::VectorXd>(distinct.data(), static_cast<Eigen::Index>(distinct.size()));
    out.codes.resize(y.size());
    for (Eigen::Index i = 0; i < y.size(); ++i)
        out.codes(i) = static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), y(i)) - distinct.begin());
    return out;
}

void check_two_classes(const EncodedLabels& labels) {
    // Zero classes are handled apart in the message, because classes(0) does not exist then.
    if (labels.n_classes() < 2)
        throw ValueError(fmt::format(
            "This solver needs samples of at least 2 classes in the data, but the data contains only one class: {}",
            labels.n_classes() == 0 ? std::string("None") : pyfmt::repr(labels.classes(0))));
}

namespace {

std::string label_list(const std::vector<double>& labels) {
    std::string out = "[";
    for (std::size_t i = 0; i < labels.size(); ++i) out += (i ? ", " : "") + pyfmt::repr(labels[i]);
    return out + "]";
}

Eigen::VectorXd balanced_weights(const EncodedLabels& labels) {
    const int K = labels.n_classes();
    Eigen::VectorXd counts = Eigen::VectorXd::Zero(K);
    for (Eigen::Index i = 0; i < labels.codes.size(); ++i) counts(labels.codes(i)) += 1.0;
    const double n = static_cast<double>(labels.codes.size());
    Eigen::VectorXd w(K);
    // No count is zero, as each class comes from at least one row. Codes 0, 0, 0, 1 give 4 / (2 ·
    // 3) ≈ 0.67 and 4 / (2 · 1) = 2, and the row weights still sum to 4.
    for (int k = 0; k < K; ++k) w(k) = n / (static_cast<double>(K) * counts(k));
    return w;
}

Eigen::VectorXd mapped_weights(const std::map<double, double>& map, const EncodedLabels& labels) {
    Eigen::VectorXd w = Eigen::VectorXd::Ones(labels.n_classes());
    std::vector<double> unweighted;
    for (int k = 0; k < labels.n_classes(); ++k) {
        auto it = map.find(labels.classes(k));
        if (it != map.end())
            w(k) = it->second;
        else
            unweighted.push_back(labels.classes(k));
    }
    // Classes missing from the map are tolerated only if every map key matched a class. With
    // labels 0, 1, 2, the map {0: 2} passes, but {0: 2, 5: 3} matches one key of two and throws,
    // naming 1 and 2. Extra keys are ignored once all classes are covered.
    const std::size_t weighted = static_cast<std::size_t>(labels.n_classes()) - unweighted.size();
    if (!unweighted.empty() && weighted != map.size())
        throw ValueError(fmt::format("The classes, {}, are not in class_weight", label_list(unweighted)));
    return w;
}

}  // namespace

Eigen::VectorXd class_weights(const std::optional<ClassWeight>& class_weight, const EncodedLabels& labels,
                              std::string_view estimator) {
    if (!class_weight) return Eigen::VectorXd::Ones(labels.n_classes());
    if (const auto* text = std::get_if<std::string>(&*class_weight)) {
        if (*text != "balanced")
            throw ValueError(fmt::format("The 'class_weight' parameter of {} must be an instance of 'dict', a str "
                                         "among {{'balanced'}} or None. Got '{}' instead.",
                                         estimator, *text));
        return balanced_weights(labels);
    }
    const auto& map = std::get<std::map<double, double>>(*class_weight);
    // mapped_weights would give the same ones: no class is matched and the map size is zero.
    if (map.empty()) return Eigen::VectorXd::Ones(labels.n_classes());
    return mapped_weights(map, labels);
}

// Each code must be a valid position in per_class.
Eigen::VectorXd row_weights(const Eigen::VectorXd& per_class, const Eigen::VectorXi& codes) {
    Eigen::VectorXd w(codes.size());
    for (Eigen::Index i = 0; i < codes.size(); ++i) w(i) = per_class(codes(i));
    return w;
}

}  // namespace korva_free::learn
