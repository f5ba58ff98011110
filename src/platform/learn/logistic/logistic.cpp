/*
 * Fits a penalised logistic regression by checking the settings, encoding the labels and handing
 * the numeric problem to solve_logistic. The options are checked before the data is looked at, so
 * a bad setting throws with the model unchanged. Row weights and solver both work on the encoded
 * labels, while store_fit receives the original classes together with the coefficients.
 */
#include "platform/learn/logistic/logistic.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>

#include "korva_free/errors.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::learn {

void check_solver(const std::string& solver, const char* estimator) {
    static constexpr std::array<const char*, 6> names = {"lbfgs", "liblinear", "newton-cg", "newton-cholesky",
                                                         "sag",   "saga"};
    for (const char* name : names)
        if (solver == name) return;
    // The doubled braces are fmt's escape for literal ones; single braces mark the arguments.
    throw ValueError(fmt::format("The 'solver' parameter of {} must be a str among {{'lbfgs', 'liblinear', "
                                 "'newton-cg', 'newton-cholesky', 'sag', 'saga'}}. Got '{}' instead.",
                                 estimator, solver));
}

namespace {

void check_options(const LogisticRegressionOptions& o) {
    // The negated test also rejects NaN, while an infinite C passes and means no penalty.
    if (!(o.C > 0))
        throw ValueError(fmt::format("The 'C' parameter of LogisticRegression must be a float in the range (0, inf]. "
                                     "Got {} instead.",
                                     pyfmt::repr(o.C)));
    if (!(o.l1_ratio >= 0 && o.l1_ratio <= 1))
        throw ValueError(
            fmt::format("l1_ratio must be between 0 and 1; got (l1_ratio={})", pyfmt::repr(o.l1_ratio)));
    if (o.max_iter < 0)
        throw ValueError(fmt::format(
            "The 'max_iter' parameter of LogisticRegression must be an int in the range [0, inf). Got {} instead.",
            o.max_iter));
    if (!(o.tol >= 0))
        throw ValueError(fmt::format(
            "The 'tol' parameter of LogisticRegression must be a float in the range [0, inf). Got {} instead.",
            pyfmt::repr(o.tol)));
    // The name is only validated: fit does not pass it to solve_logistic, so it has no effect on
    // the result.
    check_solver(o.solver, "LogisticRegression");
}

}  // namespace

LogisticRegression& LogisticRegression::fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) {
    check_options(options);
    check_X_y(X, y);
    const EncodedLabels labels = encode_labels(y);
    check_two_classes(labels);
    // The weights are worked out per class and then spread over the rows through the codes, giving
    // the solver one weight per sample.
    const Eigen::VectorXd weights =
        row_weights(class_weights(options.class_weight, labels, "LogisticRegression"), labels.codes);

    const LogisticData data{X, labels.codes, labels.n_classes(), weights};
    const LogisticSolution solution = solve_logistic(data, {options.C, options.l1_ratio},
                                                     {options.fit_intercept, options.max_iter, options.tol});
    // The solution is stored even when the solver did not converge; the converged flag goes along
    // with it.
    store_fit(labels.classes, solution.coefs, X.cols(), solution.converged);
    n_iter_ = solution.n_iter;
    return *this;
}

}  // namespace korva_free::learn
