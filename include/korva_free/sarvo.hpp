#pragma once
// Sarvo: the relaxed-lasso regressor placed in the tree's leaves by default. It chooses a penalty on
// an elastic-net path and a relaxation factor theta by two-dimensional cross-validation; its
// coefficients blend the penalised solution with an unpenalised least-squares refit on the same
// non-zero columns (theta = 1 keeps the penalised solution, theta near 0 gives the refit). With
// `relax` off it is a plain cross-validated elastic net.
#include <Eigen/Core>

#include <optional>

#include "korva_free/value.hpp"

namespace korva_free {

struct SarvoOptions {
    double l1_ratio = 0.95;       // L1 share of the elastic-net penalty
    bool relax = true;            // relaxed lasso over (penalty, theta); false: one cross-validated elastic net
    int n_alphas = 50;            // penalties on the path (relaxed mode; the non-relaxed mode asks for 50)
    int cv_n_folds = 5;           // folds; `fit` lowers it to what the number of rows allows
    Number se_mult = 1;           // standard errors allowed above the minimum error; 0 switches the rule off
    std::optional<double> tol = std::nullopt;  // solver tolerance; None: the defaults by problem size
    bool TS = false;              // forward-chaining time-series folds instead of shuffled folds
    int verbose = 1;              // handed to the least-squares refit
};

// The path operation for a problem of a given size and the settings that go with it.
struct SarvoSolverChoice {
    enum class Path { coordinate_descent, working_set };
    Path path = Path::coordinate_descent;
    bool check_input = false;     // coordinate-descent path: validate (and convert) its inputs
    bool prune = false;           // working-set path: squared-error family with working-set pruning
    friend bool operator==(const SarvoSolverChoice&, const SarvoSolverChoice&) = default;
};

class Sarvo {
public:
    explicit Sarvo(const SarvoOptions& options = {});

    // The six reported hyper-parameters, in order: l1_ratio, relax, n_alphas, cv_n_folds, se_mult, tol.
    ValueDict get_params(bool deep = true) const;
    // Sets each named hyper-parameter (any of the eight), in the order given. ValueError on an unknown
    // name, TypeError on a value of the wrong kind.
    Sarvo& set_params(const ValueDict& params);

    // Chooses the path operation from the rows n and columns p of the problem about to be solved.
    SarvoSolverChoice get_solver(Eigen::Index n, Eigen::Index p) const;

    // Learns the coefficients; returns the estimator.
    Sarvo& fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y);

    // X * coef_ + intercept_: one prediction per row, or one value for a single row of length p.
    Eigen::VectorXd predict(const Eigen::MatrixXd& X) const;
    double predict(const Eigen::VectorXd& row) const;
    // Eigen expressions: a vector or a single row (`X.row(i)`) predicts one value, anything else a vector.
    template <class Derived>
    auto predict(const Eigen::MatrixBase<Derived>& X) const {
        if constexpr (Derived::RowsAtCompileTime == 1 || Derived::ColsAtCompileTime == 1) {
            return predict(Eigen::VectorXd(X.reshaped()));
        } else {
            return predict(Eigen::MatrixXd(X));
        }
    }

    // Hyper-parameters, under their own names.
    double l1_ratio;
    bool relax;
    int n_alphas;
    int cv_n_folds;
    Number se_mult;
    std::optional<double> tol;
    bool TS;
    int verbose;

    // Learned attributes (None until a fit writes them; a non-relaxed fit leaves the last two alone).
    std::optional<Eigen::VectorXd> coef_;
    std::optional<double> intercept_;
    std::optional<int> lambda_star_idx_;
    std::optional<double> theta_star_;

    // Further state written by `fit`: sizes in both modes; the theta grid and tolerances in relaxed mode.
    std::optional<Eigen::Index> n_samples;
    std::optional<Eigen::Index> n_features;
    std::optional<Eigen::VectorXd> theta_grid;
    std::optional<int> n_thetas;
    std::optional<double> main_tol_;
    std::optional<double> cv_tol_;

private:
    // Both return the slopes on the data centred by X_mean (y_c: the centred target).
    Eigen::VectorXd fit_relaxed(const Eigen::MatrixXd& X, const Eigen::RowVectorXd& X_mean, const Eigen::VectorXd& y,
                                Eigen::VectorXd y_c);
    Eigen::VectorXd fit_elastic_net_cv(const Eigen::MatrixXd& X, const Eigen::RowVectorXd& X_mean,
                                       const Eigen::VectorXd& y_c);
};

}  // namespace korva_free
