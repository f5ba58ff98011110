#pragma once
// A training part of Sarvo (a fold's, or all rows) centred by its own means, in the form its path
// reads: the Gram system X_c'X_c, X_c'y_c when the path is the Gram variant of coordinate descent
// (more rows than columns), else the centred rows. In the Gram form the least-squares refit of an
// active set solves on its block of the Gram matrix and the matching entries of X_c'y_c, the same
// normal equations turbosolve forms from the copied columns, and a relaxed path of the Gram variant
// runs on the same block; the centred columns are gathered only where a solver needs the rows.
#include <Eigen/Core>

#include <optional>
#include <vector>

#include "korva_free/sarvo.hpp"
#include "platform/learn/linear/centred_rows.hpp"
#include "platform/learn/linear/enet_path.hpp"

namespace korva_free::estimators {

class CentredTraining {
public:
    // The selected rows of X, centred by X_mean, with their centred targets y_c; the Gram form when
    // `choice` is coordinate descent on more rows than columns. X and the selection's row list must
    // outlive the result.
    static CentredTraining of_rows(const Eigen::MatrixXd& X, const learn::RowSelection& rows,
                                   const Eigen::RowVectorXd& X_mean, Eigen::VectorXd y_c,
                                   const SarvoSolverChoice& choice, learn::CentredGramBuilder& builder);
    // An already centred training part, kept as rows.
    static CentredTraining of_centred(Eigen::MatrixXd X_c, Eigen::VectorXd y_c);

    Eigen::Index rows() const { return y_c_.size(); }
    Eigen::Index cols() const;
    bool has_gram() const { return gram_.has_value(); }

    // The path on a generated grid (the `choice` this part was formed for).
    learn::PathResult generated_path(const SarvoSolverChoice& choice, double l1_ratio, int n_alphas, double tol) const;
    // Least squares on the active columns without intercept and with the automatic ridge (turbosolve).
    Eigen::VectorXd refit(const std::vector<Eigen::Index>& active, int verbose) const;
    // The path on the active columns over the given penalties, warm-started from coef_init.
    learn::PathResult relaxed_path(const SarvoSolverChoice& choice, const std::vector<Eigen::Index>& active,
                                   double l1_ratio, const Eigen::VectorXd& coef_init, const Eigen::VectorXd& alphas,
                                   double tol) const;

private:
    CentredTraining() = default;
    // The centred training values of the given columns.
    Eigen::MatrixXd columns(const std::vector<Eigen::Index>& active) const;
    // The Gram system of the active columns, a block of the whole one.
    learn::CentredGram active_gram(const std::vector<Eigen::Index>& active) const;

    Eigen::VectorXd y_c_;
    std::optional<Eigen::MatrixXd> X_c_;          // rows form
    std::optional<learn::CentredGram> gram_;      // Gram form, with where its rows come from:
    const Eigen::MatrixXd* X_ = nullptr;
    std::optional<learn::RowSelection> selection_;
    Eigen::RowVectorXd X_mean_;
};

// X_test[:, active] · beta_active + intercept, one prediction per test row.
Eigen::VectorXd sparse_predictions(const Eigen::Ref<const Eigen::MatrixXd>& X_test,
                                   const std::vector<Eigen::Index>& active, const Eigen::VectorXd& beta_active,
                                   double intercept);
// The intercept that maps a fit on centred data to raw rows: yt_mean - Xt_mean[active] · beta_active.
double raw_intercept(const Eigen::RowVectorXd& Xt_mean, double yt_mean, const std::vector<Eigen::Index>& active,
                     const Eigen::VectorXd& beta_active);

}  // namespace korva_free::estimators
