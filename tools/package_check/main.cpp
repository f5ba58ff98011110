/*
 * Builds against the library's public header alone and exercises a regressor's text output, a
 * least-squares solve and a cross-validated classifier, returning 0 only if the regressor's name
 * and the number of predictions are right.
 */
#include <korva_free/korva_free.hpp>

#include <iostream>

int main() {
    korva_free::KORVARegressor model({.max_depth = 3});
    std::cout << model << '\n';
    // Searching backwards from position 0 can match only at the very start.
    if (model.repr().rfind("KORVARegressor(", 0) != 0) return 1;

    // The estimators reach LAPACK and the text formatting inside the library.
    Eigen::MatrixXd X(8, 2);
    X << 0, 1, 1, 0, 2, 1, 3, 0, 4, 1, 5, 0, 6, 1, 7, 0;
    const Eigen::VectorXd y = (Eigen::VectorXd(8) << 0, 0, 0, 0, 1, 1, 1, 1).finished();
    const auto ls = korva_free::turbosolve(X, y, {.ridge = false});
    korva_free::AdaLogitCV classifier({.Cs = 4, .cv = 2, .fast = true});
    classifier.fit(X, y);
    std::cout << classifier.repr() << ' ' << ls.betas.size() << ' ' << classifier.stage1_->Cs_.size() << '\n';
    return classifier.predict(X).size() == 8 ? 0 : 1;
}
