/*
 * Fits one centre and one scale per column and applies them to whole matrices or single rows, as
 * (x - center) / scale or backwards as x * scale + center. Fitting refuses a matrix without rows
 * or columns, then measures the columns one after another through scalers::fit_column, so no
 * column influences another. Applying a scaler first checks its two vectors against each other and
 * against the input's width, because the arithmetic pairs them by column position.
 */
#include "korva_free/scaler.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "korva_free/errors.hpp"
#include "platform/scalers/scaler_fits.hpp"

namespace korva_free {

namespace {

const char* class_name(ScalerKind kind) {
    switch (kind) {
        case ScalerKind::robust: return "RobustScaler";
        case ScalerKind::standard: return "StandardScaler";
        case ScalerKind::minmax: return "MinMaxScaler";
    }
    return "Scaler";
}

// The scaler's own vectors are compared first, so 3 centers with 2 scales are reported as that and
// not as a mismatch with the input.
void check_width(const Scaler& s, Eigen::Index cols) {
    s.check_sizes();
    if (cols != s.n_features())
        throw ValueError("X has " + std::to_string(cols) + " features, but " + class_name(s.kind) +
                         " is expecting " + std::to_string(s.n_features()) + " features as input.");
}

void check_not_empty(ScalerKind kind, const Eigen::MatrixXd& X) {
    const std::string shape = "(shape=(" + std::to_string(X.rows()) + ", " + std::to_string(X.cols()) + "))";
    // Rows are tested before columns, so a 0 x 0 matrix is reported as having no samples.
    if (X.rows() == 0)
        throw ValueError("Found array with 0 sample(s) " + shape + " while a minimum of 1 is required by " +
                         class_name(kind) + ".");
    if (X.cols() == 0)
        throw ValueError("Found array with 0 feature(s) " + shape + " while a minimum of 1 is required by " +
                         class_name(kind) + ".");
}

}  // namespace

void Scaler::check_sizes() const {
    if (center.size() != scale.size())
        throw ValueError("Scaler has " + std::to_string(center.size()) + " centers but " +
                         std::to_string(scale.size()) + " scales");
}

Eigen::MatrixXd Scaler::transform(const Eigen::MatrixXd& X) const {
    check_width(*this, X.cols());
    Eigen::MatrixXd out(X.rows(), X.cols());
    for (Eigen::Index j = 0; j < X.cols(); ++j) out.col(j) = (X.col(j).array() - center[j]) / scale[j];
    return out;
}

Eigen::VectorXd Scaler::transform_row(const Eigen::VectorXd& row) const {
    check_width(*this, row.size());
    return ((row - center).array() / scale.array()).matrix();
}

Eigen::MatrixXd Scaler::inverse_transform(const Eigen::MatrixXd& X_scaled) const {
    check_width(*this, X_scaled.cols());
    Eigen::MatrixXd out(X_scaled.rows(), X_scaled.cols());
    for (Eigen::Index j = 0; j < X_scaled.cols(); ++j)
        out.col(j) = X_scaled.col(j).array() * scale[j] + center[j];
    return out;
}

ScalerKind scaler_kind(std::string_view scaling) {
    // Only these lower-case spellings match, and "none" throws like an unknown name, so callers
    // deal with both beforehand.
    if (scaling == "robs") return ScalerKind::robust;
    if (scaling == "stds") return ScalerKind::standard;
    if (scaling == "minmaxs") return ScalerKind::minmax;
    throw ValueError("scaling must be one of {'RobS', 'StdS', 'MinMaxS', 'none'}");
}

Scaler fit_scaler(ScalerKind kind, const Eigen::MatrixXd& X) {
    check_not_empty(kind, X);
    Scaler s;
    s.kind = kind;
    s.center.resize(X.cols());
    s.scale.resize(X.cols());
    for (Eigen::Index j = 0; j < X.cols(); ++j) {
        // For minmax, a column spanning 2 to 6 gives center 4 and spread 2, so 6 becomes 1. A
        // constant 5 has its range replaced by 1, giving 5.5 and 0.5, and becomes -1.
        const scalers::CenterSpread cs = scalers::fit_column(kind, X.col(j));
        s.center[j] = cs.center;
        s.scale[j] = cs.spread;
    }
    return s;
}

Scaler fit_scaler(std::string_view kind, const Eigen::MatrixXd& X) { return fit_scaler(scaler_kind(kind), X); }

}  // namespace korva_free
