// AdaLogitCV.fit: the pilot stage, the adaptive weights and the second-stage selection.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "estimators/ada_logit_cv/ada_logit_cv_detail.hpp"
#include "estimators/ada_logit_cv/fitted_logistic.hpp"
#include "korva_free/ada_logit_cv.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "platform/learn/folds/folds.hpp"
#include "platform/learn/logistic/logistic.hpp"
#include "platform/learn/logistic/logistic_cv.hpp"
#include "platform/learn/logistic/logistic_labels.hpp"

namespace korva_free {
namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

// The settings one cross-validated fit of either stage receives.
learn::LogisticRegressionCV make_cv_learner(const AdaLogitCV& est, const std::vector<double>& l1_ratios,
                                            const std::vector<double>& Cs, const std::variant<int, FoldSplits>& cv,
                                            int max_iter, double tol) {
    learn::LogisticRegressionCVOptions o;
    o.Cs = Cs;
    o.fit_intercept = est.fit_intercept;
    if (const int* k = std::get_if<int>(&cv))
        o.cv = *k;
    else
        o.cv = std::get<FoldSplits>(cv);
    o.scoring = est.scoring;
    o.solver = est.solver;
    o.tol = tol;
    o.max_iter = max_iter;
    o.class_weight = est.class_weight;
    o.n_jobs = est.n_jobs;
    // A fixed seed, so repeated fits on the same data do not differ through the random state.
    o.random_state = 0;
    o.l1_ratios = l1_ratios;
    return learn::LogisticRegressionCV(std::move(o));
}

// Multiplies column j by weight j. The learner penalises the coefficient of the scaled column,
// which is the original coefficient divided by the weight, so features with a large weight are
// penalised less.
MatrixXd reweighted(const MatrixXd& X, const VectorXd& weights) { return X * weights.asDiagonal(); }

// Goodness of fit from a cross-validated score (a deviance for "neg_log_loss") plus the penalty.
double selection_criterion(double score, Index n_coefs, Index n, const AdaLogitCV& est) {
    const double penalty = estimators::get_penalty(static_cast<double>(n_coefs), static_cast<double>(n), est.criterion);
    const double two_n = 2.0 * static_cast<double>(n);
    // The score is the negated mean log loss, so −2n · score is a deviance. With score −0.5, n =
    // 100 and an "aic" penalty of 8, the criterion is 108; smaller is better.
    if (est.scoring == "neg_log_loss") return penalty - two_n * score;
    // Other scores are treated like a mean likelihood: 0.9 with n = 100 adds about 21.1. The small
    // addend keeps a score of zero finite.
    return penalty - two_n * std::log(score + 1e-12);
}

// Compares with exact zero, so tiny coefficients count, and so does NaN.
Index count_nonzero(const MatrixXd& m) { return (m.array() != 0.0).count(); }

// Fold scores averaged over folds and ratios together, then the largest over the C grid.
double best_pooled_score(const learn::LogisticRegressionCV& m) {
    // One slot per C. Each row of a fold's score matrix belongs to one l1 ratio, and cells counts
    // the rows added over all folds.
    VectorXd total = VectorXd::Zero(static_cast<Index>(m.Cs_.size()));
    std::size_t cells = 0;
    for (const MatrixXd& fold : m.scores_)
        for (Index l = 0; l < fold.rows(); ++l, ++cells) total += fold.row(l).transpose();
    const VectorXd mean = total / static_cast<double>(cells);
    // maxCoeff gives no dependable answer when NaN is present, so NaN is returned explicitly; the
    // caller's comparison then rejects the candidate.
    if (mean.hasNaN()) return std::numeric_limits<double>::quiet_NaN();
    return mean.maxCoeff();
}

// Keeps ratios as rows and C values as columns, so the caller can address a cell by its positions
// in l1_ratios and Cs_.
MatrixXd fold_mean_scores(const learn::LogisticRegressionCV& m) {
    MatrixXd total = m.scores_[0];
    for (std::size_t f = 1; f < m.scores_.size(); ++f) total += m.scores_[f];
    return total / static_cast<double>(m.scores_.size());
}

// Element-wise median over folds of the coefficient array of one (ratio, C) cell.
MatrixXd fold_median_coefs(const learn::LogisticRegressionCV& m, std::size_t l, std::size_t c) {
    // Indexed by fold, then ratio, then C. The cell's shape is taken from the first fold.
    const auto& paths = m.coefs_paths_;
    MatrixXd median(paths[0][l][c].rows(), paths[0][l][c].cols());
    std::vector<double> values(paths.size());
    for (Index i = 0; i < median.size(); ++i) {
        bool nan = false;
        for (std::size_t f = 0; f < paths.size(); ++f) {
            values[f] = paths[f][l][c](i);
            nan = nan || std::isnan(values[f]);
        }
        // NaN has no place in the ordering std::sort needs, so such an entry is settled before
        // sorting.
        if (nan) {
            median(i) = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        std::sort(values.begin(), values.end());
        const std::size_t mid = values.size() / 2;
        // Fold values 0, 0, 0.5 give 0, so a feature picked in a minority of folds is not counted.
        // With an even number of folds the middle two are averaged: 0, 0, 0.2, 0.4 give 0.1.
        median(i) = values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
    }
    return median;
}

// Reached when no criterion was below infinity, which is the case when each one is NaN or positive
// infinity.
[[noreturn]] void no_candidate() {
    throw ValueError(
        "No candidate of the second stage has a finite selection criterion; the cross-validated scores cannot be "
        "turned into a criterion.");
}

}  // namespace

namespace estimators {

// Runs the pilot, derives weights and a refined C grid from it, then fits the weighted columns
// either for three exponents or for one given gamma. Results are written into est along the way,
// so a throw can leave some of them updated; model_ is assigned last.
AdaLogitCV& fit(AdaLogitCV& est, const MatrixXd& X, const VectorXd& y, std::ostream& notices) {
    if (const auto* g = std::get_if<Number>(&est.gamma); g && !std::isfinite(g->as_double()))
        throw ValueError(fmt::format("gamma must be a finite number, got {}", g->repr()));
    learn::check_X_y(X, y);
    const Index n = X.rows(), p = X.cols();
    est.n_features_in_ = p;

    // k points into est.cv, so the adjusted fold count replaces the parameter itself: get_params
    // reports it afterwards, and both stages start from it. Explicit splits are left alone.
    if (int* k = std::get_if<int>(&est.cv)) {
        if (n < 4) notices << "Less than 4 samples, default to 2 folds." << '\n';
        *k = learn::allowed_fold_count(*k, n);
    } else if (n < 4) {
        notices << "Warning: less than 4 samples supplied." << '\n';
    }

    est.classes_ = learn::encode_labels(y).classes;
    const int n_classes = static_cast<int>(est.classes_.size());

    // Pilot stage.
    const std::vector<double> custom_Cs = estimators::pilot_C_grid(est.Cs, est.fast);
    learn::LogisticRegressionCV stage1 =
        make_cv_learner(est, est.l1_ratios_pilot, custom_Cs, est.cv, est.max_iter, est.tol);
    {
        // The inner block limits the silence to this one fit. The scope is process-wide, so it
        // also covers warnings from worker threads.
        SilenceWarnings quiet({WarningCategory::Convergence});
        stage1.fit(X, y);
    }
    // stage1 is moved from here; everything below reads est.stage1_ instead.
    est.stage1_ = estimators::fitted_logistic(std::move(stage1));
    const VectorXd importance = estimators::feature_importance(est.stage1_->coef_, n_classes);

    const std::vector<double>& grid = est.stage1_->Cs_;
    // Exact comparison works because the chosen C is one of the grid's own values. A miss would
    // give grid.size(), which stage_two_C_grid asserts against.
    const std::size_t idx =
        static_cast<std::size_t>(std::find(grid.begin(), grid.end(), est.stage1_->C_) - grid.begin());

    // Second-stage folds, grid and limits.
    std::variant<int, FoldSplits> cv_stage2 = est.cv;
    // Works on a copy, so fast mode's cap of 3 does not reach the cv parameter: 5 folds become 3,
    // 2 stay 2. Explicit splits are not capped.
    if (int* k = std::get_if<int>(&cv_stage2); k && est.fast) *k = std::min(3, *k);
    const estimators::StageTwoGrid stage2 = estimators::stage_two_C_grid(grid, idx, est.fast);
    est.Cs_ = stage2.Cs;
    if (stage2.C) est.C_ = stage2.C;
    // Fast mode can tighten the tolerance but not loosen it: 0.01 becomes 0.001, while 0.0001
    // stays. The iteration limit is likewise only lowered.
    const double tol2 = est.fast ? std::min(0.001, est.tol) : est.tol;
    const int max_iter2 = est.fast ? std::min(100, est.max_iter) : est.max_iter;

    std::optional<FittedLogistic> final_model;
    const auto* gamma_text = std::get_if<std::string>(&est.gamma);
    if (gamma_text && *gamma_text == "cv") {
        double best_criterion = std::numeric_limits<double>::infinity();
        std::optional<Number> best_gamma;
        VectorXd best_weights;
        std::optional<learn::LogisticRegressionCV> best_model;
        std::optional<double> best_ratio, best_C;
        for (const Number g : {Number(0.5), Number(1), Number(2)}) {
            // Weights of unit root mean square put the three exponents on a common scale, so the
            // same C grid means a comparable penalty strength for each.
            const VectorXd weights = estimators::unit_rms_weights(importance, g.as_double());
            learn::LogisticRegressionCV m = make_cv_learner(est, est.l1_ratios, est.Cs_, cv_stage2, max_iter2, tol2);
            {
                SilenceWarnings quiet({WarningCategory::Convergence});
                m.fit(reweighted(X, weights), y);
            }
            if (est.fast) {
                // Fast mode judges an exponent as a whole, by its best pooled score and the size
                // of the model the learner ended with. The added 1 counts the intercept.
                const double crit = selection_criterion(best_pooled_score(m), count_nonzero(m.coef_) + 1, n, est);
                if (crit < best_criterion) {
                    best_criterion = crit;
                    best_gamma = g;
                    // The fitted learner is kept because fast mode uses it as the final model
                    // without another fit. m is not read again after the move.
                    best_model = std::move(m);
                    best_weights = weights;
                }
                continue;
            }
            const MatrixXd avg_scores = fold_mean_scores(m);
            for (std::size_t i = 0; i < est.l1_ratios.size(); ++i)
                for (std::size_t j = 0; j < m.Cs_.size(); ++j) {
                    const MatrixXd coefs = fold_median_coefs(m, i, j);
                    // Outside fast mode each ratio and C competes on its own. Its size is taken
                    // from the fold medians, as m.coef_ describes only the learner's own choice.
                    const double crit = selection_criterion(avg_scores(static_cast<Index>(i), static_cast<Index>(j)),
                                                            count_nonzero(coefs) + 1, n, est);
                    // The strict comparison lets NaN lose and keeps the earlier candidate on a
                    // tie, so the smaller exponent is preferred, then the earlier ratio, then the
                    // smaller C.
                    if (crit < best_criterion) {
                        best_criterion = crit;
                        best_gamma = g;
                        best_ratio = est.l1_ratios[i];
                        best_C = m.Cs_[j];
                        best_weights = weights;
                    }
                }
        }
        // Must precede the dereferences below, since the best values are empty if nothing was
        // recorded.
        if (!best_gamma) no_candidate();
        est.gamma_ = best_gamma;
        est.weights_ = best_weights;
        if (est.fast) {
            final_model = estimators::fitted_logistic(std::move(*best_model));
        } else {
            est.C_ = best_C;
            est.l1_ratio_ = best_ratio;
            learn::LogisticRegressionOptions o;
            o.C = *best_C;
            o.l1_ratio = *best_ratio;
            o.fit_intercept = est.fit_intercept;
            o.solver = est.solver;
            o.max_iter = max_iter2;
            o.class_weight = est.class_weight;
            o.tol = tol2;
            o.random_state = 0;
            // The winning cell was judged from fold results, so one plain model is now fitted on
            // all rows with its C, ratio and weights.
            learn::LogisticRegression refit(std::move(o));
            refit.fit(reweighted(X, est.weights_), y);
            final_model = estimators::fitted_logistic(std::move(refit));
        }
    } else {
        // A text that reaches this branch is something other than 'cv'.
        if (gamma_text)
            throw TypeError(fmt::format("gamma must be 'cv' or a number, got '{}'", *gamma_text));
        const Number g = std::get<Number>(est.gamma);
        est.gamma_ = g;
        // With a single exponent there are no candidates to bring to a common scale, so the powers
        // are used without dividing by their root mean square.
        est.weights_ = estimators::elementwise_power(importance, g.as_double());
        learn::LogisticRegressionCV m = make_cv_learner(est, est.l1_ratios, est.Cs_, cv_stage2, max_iter2, tol2);
        // No silencing scope surrounds this fit, unlike the others under cross-validation of
        // gamma.
        m.fit(reweighted(X, est.weights_), y);
        final_model = estimators::fitted_logistic(std::move(m));
    }

    // Carry the coefficients back to the caller's feature scale and into the final model.
    est.coef_ = final_model->coef_ * est.weights_.asDiagonal();
    est.intercept_ = final_model->intercept_;
    // The learner saw X · w, so its coefficient b acts on the original column as w · b: weight 2
    // and coefficient 0.3 give 0.6. Storing the product in the model lets predictions take
    // unweighted X. The intercept needs no change, as only columns were scaled.
    final_model->coef_ = est.coef_;
    final_model->intercept_ = est.intercept_;
    est.model_ = std::move(final_model);
    return est;
}

}  // namespace estimators

AdaLogitCV& AdaLogitCV::fit(const MatrixXd& X, const VectorXd& y) {
    return estimators::fit(*this, X, y, std::cout);
}

}  // namespace korva_free
