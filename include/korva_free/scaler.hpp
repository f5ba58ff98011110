#pragma once
// Column scalers with scikit-learn 1.2's semantics: RobustScaler(), StandardScaler() and
// MinMaxScaler(feature_range=(-1, 1)). A fitted scaler is a plain value holding one centre and one
// spread per column, so every kind scales as (x - center) / scale and unscales the same way.
#include <Eigen/Core>
#include <string_view>

namespace korva_free {

// The kinds named by the scaling texts "robs", "stds" and "minmaxs".
enum class ScalerKind { robust, standard, minmax };

struct Scaler {
    ScalerKind kind = ScalerKind::robust;
    // Per column. robust: median and interquartile range (linear percentiles); standard: mean and
    // population standard deviation; minmax: min + R/2 and R/2 with R = max - min, which maps the
    // training range onto [-1, 1]. A spread that scikit-learn treats as zero is stored as 1 (for
    // minmax: R is taken as 1, so a constant column maps to -1).
    Eigen::VectorXd center;
    Eigen::VectorXd scale;

    Eigen::Index n_features() const { return center.size(); }
    // ValueError "Scaler has 3 centers but 2 scales" when the two disagree in length (a scaler built
    // by hand); every operation below checks it first.
    void check_sizes() const;

    // (x - center) / scale column by column; missing entries stay missing. ValueError when the
    // number of columns differs from the fitted one.
    Eigen::MatrixXd transform(const Eigen::MatrixXd& X) const;
    // One row: a vector, or any vector expression such as X.row(i).
    template <class Derived>
        requires(Derived::IsVectorAtCompileTime == 1)
    Eigen::VectorXd transform(const Eigen::MatrixBase<Derived>& row) const {
        return transform_row(row);
    }
    Eigen::VectorXd transform_row(const Eigen::VectorXd& row) const;
    // x = scaled · scale + center.
    Eigen::MatrixXd inverse_transform(const Eigen::MatrixXd& X_scaled) const;
};

// The kind a scaling text names: "robs", "stds" or "minmaxs" (already lower-case). Any other text
// raises ValueError "scaling must be one of {'RobS', 'StdS', 'MinMaxS', 'none'}".
ScalerKind scaler_kind(std::string_view scaling);

// Fits a scaler on the columns of X (missing entries ignored, as scikit-learn does). X needs at least
// one row and one column.
Scaler fit_scaler(ScalerKind kind, const Eigen::MatrixXd& X);
Scaler fit_scaler(std::string_view kind, const Eigen::MatrixXd& X);

}  // namespace korva_free
