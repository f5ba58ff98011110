#pragma once
// AdaLogitCV: a two-stage adaptive elastic-net logistic classifier. A cross-validated pilot fit
// gives one importance per feature and a first optimum of C; the second stage refines the C grid
// around it, reweights the columns by a power of the importances and picks the power (and, outside
// fast mode, C and the L1 share) by an information criterion. The final model takes the caller's
// features unchanged.
//
// Labels are numbers (whole numbers, as class codes); `classes_` holds them sorted.
#include <Eigen/Core>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "korva_free/value.hpp"

namespace korva_free {

namespace learn {
class LogisticModel;
class LogisticRegressionCV;
}  // namespace learn

// Explicit folds: (training row positions, test row positions) pairs.
using FoldSplits = std::vector<std::pair<std::vector<Eigen::Index>, std::vector<Eigen::Index>>>;
// Class weights of every logistic fit: "balanced" or a weight per class label.
using ClassWeightSpec = std::variant<std::string, std::map<double, double>>;
// The exponent of the adaptive weights: the text "cv" or a number.
using GammaSpec = std::variant<std::string, Number>;

struct AdaLogitCVOptions {
    std::vector<double> l1_ratios_pilot = {0.99};  // L1 shares (0 … 1) tried by the pilot stage
    std::vector<double> l1_ratios = {0.5};         // L1 shares tried by the second stage
    GammaSpec gamma = std::string("cv");           // "cv": choose among 0.5, 1 and 2; a number: used as is
    int Cs = 10;                                   // points of the pilot C grid, 10^-4 … 10^3 (fast: at most 7)
    bool fit_intercept = true;                     // every logistic fit has an intercept
    std::variant<int, FoldSplits> cv = 5;          // fold count (rewritten by fit for small samples) or folds
    std::string criterion = "bic";                 // "bic", "hqic", "aic", "aicc_mod" or "unpenalized"
    std::string scoring = "neg_log_loss";          // cross-validation score ("neg_log_loss" or "accuracy")
    bool fast = false;                             // shorter pilot grid, one second-stage C, looser limits
    std::string solver = "saga";                   // solver name handed to every logistic fit
    int max_iter = 200;                            // iteration limit of the logistic fits
    std::optional<ClassWeightSpec> class_weight = std::nullopt;   // class weights of every logistic fit
    std::optional<int> n_jobs = std::nullopt;                     // threads of the cross-validated fits
    double tol = 0.0001;                           // convergence tolerance of the logistic fits
};

class AdaLogitCV {
public:
    AdaLogitCV() : AdaLogitCV(AdaLogitCVOptions{}) {}
    // Stores the parameters; nothing is checked until fit.
    explicit AdaLogitCV(const AdaLogitCVOptions& options);

    // Learns both stages; returns the instance. May print one small-sample notice.
    AdaLogitCV& fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y);

    // The methods of the final model on X in the caller's units. AttributeError "This AdaLogitCV
    // instance is not fitted yet." before fit. Labels; probabilities (one column per class of
    // classes_); their logarithms; scores (one column for two classes, one per class otherwise).
    Eigen::VectorXd predict(const Eigen::MatrixXd& X) const;
    Eigen::MatrixXd predict_proba(const Eigen::MatrixXd& X) const;
    Eigen::MatrixXd predict_log_proba(const Eigen::MatrixXd& X) const;
    Eigen::MatrixXd decision_function(const Eigen::MatrixXd& X) const;

    // Estimator protocol: the fourteen parameters by name (in sorted order, as scikit-learn lists
    // them), setting them (ValueError for an unknown name), the share of correct labels, and the
    // text form with the parameters that differ from their defaults, e.g. "AdaLogitCV(Cs=5, cv=3)".
    ValueDict get_params(bool deep = true) const;
    AdaLogitCV& set_params(const ValueDict& params);
    double score(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) const;
    std::string repr() const;

    // --- parameters, under their constructor names ---
    std::vector<double> l1_ratios_pilot;
    std::vector<double> l1_ratios;
    GammaSpec gamma;
    int Cs;
    bool fit_intercept;
    std::variant<int, FoldSplits> cv;
    std::string criterion;
    std::string scoring;
    bool fast;
    std::string solver;
    int max_iter;
    std::optional<ClassWeightSpec> class_weight;
    std::optional<int> n_jobs;
    double tol;

    // --- fitted attributes (absent / empty before the fit whose path writes them) ---
    std::optional<Eigen::Index> n_features_in_ = std::nullopt;
    Eigen::VectorXd classes_;
    // The fitted learners; their interface is the learning facility's (platform/learn/logistic_cv.hpp).
    std::shared_ptr<const learn::LogisticRegressionCV> stage1_;
    std::vector<double> Cs_;
    std::optional<double> C_;
    std::optional<double> l1_ratio_;
    std::optional<Number> gamma_ = std::nullopt;
    Eigen::VectorXd weights_;
    std::shared_ptr<const learn::LogisticModel> model_;
    Eigen::MatrixXd coef_;  // one row for two classes, one per class otherwise; caller's feature scale
    Eigen::VectorXd intercept_;

private:
    const learn::LogisticModel& fitted_model() const;
};

}  // namespace korva_free
