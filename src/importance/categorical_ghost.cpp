/*
 * Turns category codes into class numbers 0, 1, 2 and so on, fits a classifier on them, and turns
 * the most probable class of each row back into its code. The rows predicted are the same ones the
 * classifier was fitted on.
 */
#include "importance/categorical_ghost.hpp"

#include <algorithm>
#include <map>
#include <string>

#include "korva_free/errors.hpp"
#include "platform/learn/logistic/logistic.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::importance {

Eigen::VectorXd get_categ_predic(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) {
    if (X.array().isNaN().any()) throw ValueError("Input X contains NaN.");
    if (y.size() != X.rows())
        throw ValueError("y holds " + std::to_string(y.size()) + " codes for " + std::to_string(X.rows()) + " rows");
    // Each distinct text is one class; the classes follow the order of their texts.
    std::map<std::string, double> code_of_label;
    std::vector<std::string> labels(static_cast<std::size_t>(y.size()));
    for (Eigen::Index i = 0; i < y.size(); ++i) {
        // Keying by text lets NaN codes share the one class "nan"; as doubles they would not
        // compare equal to each other.
        labels[static_cast<std::size_t>(i)] = pyfmt::repr(y(i));
        code_of_label.emplace(labels[static_cast<std::size_t>(i)], y(i));
    }
    std::vector<double> codes_in_order;
    std::map<std::string, double> position;
    // The map iterates in text order: codes 2.0 and 10.0 give class 0 to 10.0 and class 1 to 2.0.
    // codes_in_order is the inverse, from class number to code.
    for (const auto& [label, code] : code_of_label) {
        position[label] = static_cast<double>(codes_in_order.size());
        codes_in_order.push_back(code);
    }
    Eigen::VectorXd classes(y.size());
    for (Eigen::Index i = 0; i < y.size(); ++i) classes(i) = position.at(labels[static_cast<std::size_t>(i)]);

    learn::LogisticRegression classifier(
        {.solver = "lbfgs", .max_iter = 1000, .class_weight = learn::ClassWeight(std::string("balanced"))});
    classifier.fit(X, classes);
    const Eigen::MatrixXd proba = classifier.predict_proba(X);
    Eigen::VectorXd out(X.rows());
    for (Eigen::Index i = 0; i < X.rows(); ++i) {
        Eigen::Index best = 0;  // the first of equal largest probabilities
        for (Eigen::Index k = 1; k < proba.cols(); ++k)
            if (proba(i, k) > proba(i, best)) best = k;
        // Column k of proba belongs to class k, so the winning column indexes codes_in_order
        // directly.
        out(i) = codes_in_order[static_cast<std::size_t>(best)];
    }
    return out;
}

}  // namespace korva_free::importance
