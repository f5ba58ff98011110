#pragma once
// AdaLogitCV: a two-stage adaptive elastic-net logistic classifier. A cross-validated pilot fit
// gives one importance per feature and a first optimum of C; the second stage refines the C grid
// around it, reweights the columns by a power of the importances and picks the power (and, outside
// fast mode, C and the L1 share) by an information criterion. The final model takes the caller's
// features unchanged.
//
// Labels are numbers (whole numbers, as class codes); `classes_` holds them sorted.
#include <Eigen/Core>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korva_free/learning_types.hpp"
#include "korva_free/value.hpp"

namespace korva_free {

// A fitted logistic learner of AdaLogitCV, held by value: the plain learner (one C and L1 share) or
// the cross-validated one, with the learned attributes of each and the prediction methods they share.
struct FittedLogistic {
    bool cross_validated = false;     // the cross-validated learner (else the plain one)
    Eigen::VectorXd classes_;         // sorted distinct training labels
    Eigen::MatrixXd coef_;            // 1 × p for two classes, K × p otherwise
    Eigen::VectorXd intercept_;       // one per row of coef_ (zeros without an intercept)
    Eigen::Index n_features_in_ = 0;
    int n_iter_ = 0;                  // Newton steps of the (final) fit
    // The cross-validated learner only.
    std::vector<double> Cs_;          // the C grid used
    std::vector<double> l1_ratios_;   // the L1 shares used
    double C_ = 0.0;                  // chosen C, an element of Cs_
    double l1_ratio_ = 0.0;           // chosen L1 share, an element of l1_ratios_
    std::vector<Eigen::MatrixXd> scores_;  // scores_[fold](ratio, C): held-out score, greater is better
    // coefs_paths_[fold][ratio][C]: one row per coefficient vector, the intercept as a last column
    // when it is fitted.
    std::vector<std::vector<std::vector<Eigen::MatrixXd>>> coefs_paths_;

    // X · coef_ᵀ + intercept_ and what follows from it: labels, class probabilities (one column per
    // entry of classes_) and their logarithms, the share of correct labels. ValueError when X's
    // column count differs from n_features_in_.
    Eigen::VectorXd predict(const Eigen::MatrixXd& X) const;
    Eigen::MatrixXd predict_proba(const Eigen::MatrixXd& X) const;
    Eigen::MatrixXd predict_log_proba(const Eigen::MatrixXd& X) const;
    Eigen::MatrixXd decision_function(const Eigen::MatrixXd& X) const;
    double score(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) const;
};

struct AdaLogitCVOptions {
    std::vector<double> l1_ratios_pilot = {0.99};  // L1 shares (0 … 1) tried by the pilot stage
    std::vector<double> l1_ratios = {0.5};         // L1 shares tried by the second stage
    TextOrNumber gamma = std::string("cv");         // "cv": choose among 0.5, 1 and 2; a number: used as is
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
    TextOrNumber gamma;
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
    std::optional<FittedLogistic> stage1_;  // the pilot: a cross-validated learner
    std::vector<double> Cs_;
    std::optional<double> C_;
    std::optional<double> l1_ratio_;
    std::optional<Number> gamma_ = std::nullopt;
    Eigen::VectorXd weights_;
    std::optional<FittedLogistic> model_;   // the final model, its coefficients on the caller's scale
    Eigen::MatrixXd coef_;  // one row for two classes, one per class otherwise; caller's feature scale
    Eigen::VectorXd intercept_;

private:
    const FittedLogistic& fitted_model() const;
};

}  // namespace korva_free
