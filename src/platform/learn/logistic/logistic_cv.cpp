/*
 * Picks C and the L1 share by cross-validation, then refits on all rows. fit checks the options,
 * data and folds before any solving, and runs one task for each (fold, L1 share) pair. A task
 * walks the C grid in order, starting each solve from the previous solution, and keeps its
 * coefficients and held-out scores. The tasks read one shared Problem and write to separate slots.
 * Once they are done, serial code gathers the slots, chooses the cell and starts the refit from
 * the averaged fold coefficients.
 */
#include "platform/learn/logistic/logistic_cv.hpp"

#include <fmt/format.h>

#include <cmath>

#include "korva_free/errors.hpp"
#include "platform/learn/folds/stratified_kfold.hpp"
#include "platform/learn/logistic/logistic.hpp"
#include "platform/linalg/linspace.hpp"
#include "platform/parallel/tasks.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::learn {

// With start -4, stop 4 and num 5 the exponents are -4, -2, 0, 2, 4, so the result is 0.0001,
// 0.01, 1, 100, 10000.
std::vector<double> logspace(double start, double stop, int num) {
    const Eigen::VectorXd exponents = linalg::linspace(start, stop, num);
    std::vector<double> out(static_cast<std::size_t>(exponents.size()));
    for (Eigen::Index i = 0; i < exponents.size(); ++i) out[static_cast<std::size_t>(i)] = std::pow(10.0, exponents[i]);
    return out;
}

namespace {

using Eigen::Index;

std::string list_text(const std::vector<double>& values) {
    std::string out = "[";
    // The separator goes in front of each element but the first, so an empty list prints as "[]".
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + pyfmt::repr(values[i]);
    return out + "]";
}

// A count is expanded to points between 1e-4 and 1e4. An explicit list keeps its order and
// duplicates, and that order matters because fold_path warm-starts along it.
std::vector<double> C_grid(const CsSpec& Cs) {
    if (const int* count = std::get_if<int>(&Cs)) {
        if (*count < 1)
            throw ValueError(fmt::format("The 'Cs' parameter of LogisticRegressionCV must be an array-like or an int in "
                                         "the range [1, inf). Got {} instead.",
                                         *count));
        return logspace(-4.0, 4.0, *count);
    }
    const auto& grid = std::get<std::vector<double>>(Cs);
    // best_cell reads cell (0, 0) and fit indexes Cs with the result, so the grid must hold at
    // least one value.
    if (grid.empty()) throw ValueError("attempt to get argmax of an empty sequence");
    // The negated comparison also rejects NaN, which `C <= 0` would let through.
    for (double C : grid)
        if (!(C > 0)) throw ValueError(fmt::format("Cs must hold positive numbers; got (Cs={})", list_text(grid)));
    return grid;
}

void check_options(const LogisticRegressionCVOptions& o) {
    // An empty list would leave best_cell without a row to read. The negated range test rejects
    // NaN as well.
    if (o.l1_ratios.empty() ||
        std::any_of(o.l1_ratios.begin(), o.l1_ratios.end(), [](double r) { return !(r >= 0 && r <= 1); }))
        throw ValueError(fmt::format("l1_ratios must be a list of numbers between 0 and 1; got (l1_ratios={})",
                                     list_text(o.l1_ratios)));
    if (o.max_iter < 0)
        throw ValueError(fmt::format(
            "The 'max_iter' parameter of LogisticRegressionCV must be an int in the range [0, inf). Got {} instead.",
            o.max_iter));
    if (!(o.tol >= 0))
        throw ValueError(fmt::format(
            "The 'tol' parameter of LogisticRegressionCV must be a float in the range [0, inf). Got {} instead.",
            pyfmt::repr(o.tol)));
    check_solver(o.solver, "LogisticRegressionCV");
    // The same default is applied in fold_path. Checking the name here makes a bad one fail before
    // any model is trained.
    check_scoring(o.scoring.value_or("accuracy"));
}

// A fold count is handed to stratified_kfold with the class codes. Explicit folds are checked for
// empty parts and index range, while repeated rows and overlap between the two parts are accepted.
Folds make_folds(const CVSpec& cv, const Eigen::VectorXi& codes) {
    if (const int* k = std::get_if<int>(&cv)) return stratified_kfold(codes, *k);
    const Folds& folds = std::get<Folds>(cv);
    if (folds.empty()) throw ValueError("cv holds no (train, test) pair.");
    const Index n = codes.size();
    for (const auto& [train, test] : folds) {
        // An empty test part would turn the accuracy into 0/0, and that NaN would win in
        // best_cell.
        if (train.empty() || test.empty()) throw ValueError("Every fold needs at least one training and one test row.");
        for (const auto* part : {&train, &test})
            for (Index i : *part)
                if (i < 0 || i >= n)
                    throw ValueError(fmt::format("Fold index {} is out of bounds for {} samples.", i, n));
    }
    return folds;
}

// Coefficients with the intercept as a last column, as the fold paths store them.
Eigen::MatrixXd packed(const LogisticCoefs& c, bool fit_intercept) {
    if (!fit_intercept) return c.coef;
    Eigen::MatrixXd m(c.coef.rows(), c.coef.cols() + 1);
    // The comma initialiser fills from left to right: a 3 × 4 coef and 3 intercepts give a 3 × 5
    // matrix with the intercepts in column 4.
    m << c.coef, c.intercept;
    return m;
}

// Inverse of packed. p is the feature count and so also the index of the intercept column; without
// an intercept, zeros stand in for it.
LogisticCoefs unpacked(const Eigen::MatrixXd& m, Index p, bool fit_intercept) {
    if (!fit_intercept) return {m, Eigen::VectorXd::Zero(m.rows())};
    return {m.leftCols(p), m.col(p)};
}

struct FoldPath {
    std::vector<Eigen::MatrixXd> coefs;  // per C
    Eigen::VectorXd scores;              // per C
    bool converged = true;
};

// Holds references only, so the objects behind them must outlive it. They are read through const,
// which lets the fold tasks share one instance.
struct Problem {
    const Eigen::MatrixXd& X;
    const EncodedLabels& labels;
    const Eigen::VectorXd& weights;
    const std::vector<double>& Cs;
    const LogisticRegressionCVOptions& options;
};

FoldPath fold_path(const Problem& pb, const Fold& fold, double l1_ratio) {
    const Eigen::MatrixXd X_train = pb.X(fold.first, Eigen::all);
    const Eigen::MatrixXd X_test = pb.X(fold.second, Eigen::all);
    const Eigen::VectorXi codes_train = pb.labels.codes(fold.first);
    const Eigen::VectorXi codes_test = pb.labels.codes(fold.second);
    const Eigen::VectorXd weights_train = pb.weights(fold.first);
    // Counted over the full data, not the fold, so class codes keep their meaning even when a
    // fold's training rows lack a class.
    const int K = pb.labels.n_classes();
    const LogisticData data{X_train, codes_train, K, weights_train};
    const LogisticControl control{pb.options.fit_intercept, pb.options.max_iter, pb.options.tol};
    const std::string scoring = pb.options.scoring.value_or("accuracy");

    FoldPath path;
    path.scores.resize(static_cast<Index>(pb.Cs.size()));
    // Empty for the first C, then the previous solution. This dependency is why the C values of
    // one path run in sequence inside a single task.
    std::optional<LogisticCoefs> start;
    for (std::size_t c = 0; c < pb.Cs.size(); ++c) {
        const LogisticSolution sol = solve_logistic(data, {pb.Cs[c], l1_ratio}, control, start);
        path.converged = path.converged && sol.converged;
        path.coefs.push_back(packed(sol.coefs, pb.options.fit_intercept));
        path.scores(static_cast<Index>(c)) = fold_score(scoring, sol.coefs, K, X_test, codes_test);
        start = sol.coefs;
    }
    return path;
}

// First position of the largest fold-summed score in (ratio, C) order; a NaN wins, as in argmax.
std::pair<std::size_t, std::size_t> best_cell(const std::vector<Eigen::MatrixXd>& scores) {
    // Sums suffice, since dividing by the fold count would not change which cell is largest.
    Eigen::MatrixXd total = scores[0];
    for (std::size_t f = 1; f < scores.size(); ++f) total += scores[f];
    std::pair<std::size_t, std::size_t> best{0, 0};
    double best_value = total(0, 0);
    for (Index l = 0; l < total.rows(); ++l)
        for (Index c = 0; c < total.cols(); ++c) {
            const double v = total(l, c);
            if (std::isnan(best_value)) return best;
            // The strict comparison keeps the earlier cell: for rows (0.8, 0.9) and (0.9, 0.7) the
            // result is (0, 1), not (1, 0).
            if (std::isnan(v) || v > best_value) {
                best = {static_cast<std::size_t>(l), static_cast<std::size_t>(c)};
                best_value = v;
            }
        }
    return best;
}

}  // namespace

LogisticRegressionCV& LogisticRegressionCV::fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) {
    check_options(options);
    const std::vector<double> Cs = C_grid(options.Cs);
    check_X_y(X, y);
    const EncodedLabels labels = encode_labels(y);
    const Folds folds = make_folds(options.cv, labels.codes);
    check_two_classes(labels);
    // "balanced" weights come from all rows and stay fixed in every fold, as scikit-learn does.
    const Eigen::VectorXd weights =
        row_weights(class_weights(options.class_weight, labels, "LogisticRegressionCV"), labels.codes);

    const Problem problem{X, labels, weights, Cs, options};
    const std::size_t n_ratios = options.l1_ratios.size();
    // Sized up front so that each task assigns its own element and no lock is needed.
    std::vector<FoldPath> paths(folds.size() * n_ratios);
    // The task number encodes fold and share: with 2 shares, task 5 is fold 5 / 2 = 2 and share 5
    // % 2 = 1. The gathering loop below uses the inverse, f * n_ratios + l.
    parallel::run_tasks(paths.size(), parallel::effective_jobs(options.n_jobs), [&](std::size_t task) {
        paths[task] = fold_path(problem, folds[task / n_ratios], options.l1_ratios[task % n_ratios]);
    });

    bool converged = true;
    // assign also drops the results of an earlier fit. The matrices start uninitialised, and the
    // loop below writes every row.
    scores_.assign(folds.size(), Eigen::MatrixXd(static_cast<Index>(n_ratios), static_cast<Index>(Cs.size())));
    coefs_paths_.assign(folds.size(), std::vector<std::vector<Eigen::MatrixXd>>(n_ratios));
    for (std::size_t f = 0; f < folds.size(); ++f)
        for (std::size_t l = 0; l < n_ratios; ++l) {
            FoldPath& path = paths[f * n_ratios + l];
            converged = converged && path.converged;
            scores_[f].row(static_cast<Index>(l)) = path.scores.transpose();
            coefs_paths_[f][l] = std::move(path.coefs);
        }

    const auto [best_l, best_c] = best_cell(scores_);
    Cs_ = Cs;
    l1_ratios_ = options.l1_ratios;
    C_ = Cs[best_c];
    l1_ratio_ = options.l1_ratios[best_l];

    // Refit on all rows, started from the fold mean of the chosen cell's coefficients.
    Eigen::MatrixXd start = coefs_paths_[0][best_l][best_c];
    for (std::size_t f = 1; f < folds.size(); ++f) start += coefs_paths_[f][best_l][best_c];
    start /= static_cast<double>(folds.size());
    const LogisticData data{X, labels.codes, labels.n_classes(), weights};
    const LogisticSolution sol = solve_logistic(data, {C_, l1_ratio_},
                                                {options.fit_intercept, options.max_iter, options.tol},
                                                unpacked(start, X.cols(), options.fit_intercept));
    // The flags of all fold paths and of the refit are merged, so store_fit is told once whether
    // any solve fell short.
    store_fit(labels.classes, sol.coefs, X.cols(), converged && sol.converged);
    n_iter_ = sol.n_iter;
    return *this;
}

}  // namespace korva_free::learn
