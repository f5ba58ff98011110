// AdaptiveNetCV: the ridge pilot, the adaptive weights, the choice of the exponent and prediction.
#include "korva_free/adaptive_net_cv.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "estimators/estimator_folds.hpp"
#include "estimators/finite_input.hpp"
#include "korva_free/errors.hpp"
#include "platform/learn/linear/enet_cv.hpp"
#include "platform/learn/linear/ridge_cv.hpp"
#include "platform/learn/protocol/estimator_protocol.hpp"
#include "platform/text/text.hpp"

namespace korva_free {

namespace {

const std::vector<double> kPilotPenalties = {0.01, 0.1, 0.5, 1.0, 5.0, 10.0, 50.0, 100.0};
// Zero comes first: it makes every weight 1, so the ordinary elastic net is among the candidates
// and wins a tie against the adaptive ones.
const double kCandidateGammas[] = {0.0, 0.5, 1.0, 2.0};

void check_matrix(const Eigen::MatrixXd& X) {
    if (X.rows() < 1) {
        throw ValueError(fmt::format(
            "Found array with 0 sample(s) (shape=({}, {})) while a minimum of 1 is required by AdaptiveNetCV.",
            X.rows(), X.cols()));
    }
    if (X.cols() < 1) {
        throw ValueError(fmt::format(
            "Found array with 0 feature(s) (shape=({}, {})) while a minimum of 1 is required by AdaptiveNetCV.",
            X.rows(), X.cols()));
    }
}

// The length comparison comes before the emptiness checks, so an empty X with a non-empty y is
// reported as inconsistent lengths.
void check_fit_input(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) {
    if (X.rows() != y.size()) {
        throw ValueError(
            fmt::format("Found input variables with inconsistent numbers of samples: [{}, {}]", X.rows(), y.size()));
    }
    check_matrix(X);
}

// The comparison ignores case, so 'CV' and 'Cv' also ask for the search.
bool is_cv_text(const std::string& text) { return text::lower_case(text) == "cv"; }

// w_j = 1 / |c_j|^gamma. IEEE arithmetic: gamma = 0 gives 1 everywhere (0^0 = 1), a zero pilot slope
// with gamma > 0 gives +inf, so its rescaled column is zero and its final slope 0 / inf = 0.
Eigen::VectorXd adaptive_weights(const Eigen::VectorXd& pilot, double gamma) {
    Eigen::VectorXd w(pilot.size());
    // With gamma = 2, pilot slopes of 0.5 and 2 get weights 4 and 0.25: the weaker the pilot
    // slope, the heavier the penalty.
    for (Eigen::Index j = 0; j < pilot.size(); ++j) w(j) = 1.0 / std::pow(std::abs(pilot(j)), gamma);
    return w;
}

// Dividing a column by its weight turns a weighted penalty into a uniform one, so an ordinary
// elastic net can solve it. A weight of 0.25 makes the column four times larger, and the slope it
// needs, and so its penalty, shrinks to match. An infinite weight gives a zero column because the
// entries were checked to be finite.
Eigen::MatrixXd rescale_columns(const Eigen::MatrixXd& X, const Eigen::VectorXd& weights) {
    Eigen::MatrixXd Xw(X.rows(), X.cols());
    for (Eigen::Index j = 0; j < X.cols(); ++j) Xw.col(j) = X.col(j) / weights(j);
    return Xw;
}

// The smallest fold-mean held-out error over the path; NaN when any penalty's mean is NaN.
double best_mean_error(const Eigen::MatrixXd& mse_path) {
    double best = std::numeric_limits<double>::infinity();
    for (Eigen::Index a = 0; a < mse_path.rows(); ++a) {
        const double mean = mse_path.row(a).mean();
        // std::min(best, NaN) would return best and hide the failure, so NaN is passed on by hand.
        // The caller's comparison then rejects the candidate.
        if (std::isnan(mean)) return mean;
        best = std::min(best, mean);
    }
    return best;
}

}  // namespace

AdaptiveNetCV::AdaptiveNetCV(const AdaptiveNetCVOptions& options)
    : l1_ratio(options.l1_ratio),
      gamma(options.gamma),
      alphas(options.alphas),
      cv_n_folds(options.cv_n_folds),
      eps(options.eps),
      fit_intercept(options.fit_intercept),
      max_iter(options.max_iter),
      tol(options.tol),
      TS(options.TS) {}

// Runs in two stages: a ridge pilot supplies one slope per column, then an elastic net is
// cross-validated on columns rescaled by weights made from those slopes. A given gamma needs one
// such net; 'cv' fits one per candidate and keeps the lowest information criterion. coef_ and
// intercept_ are assigned at the end, so a first fit that throws leaves the object unfitted.
AdaptiveNetCV& AdaptiveNetCV::fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) {
    if (l1_ratio == 0.0) {
        throw ValueError(
            "Automatic alpha grid generation is not supported for l1_ratio=0, and AdaptiveNetCV generates its "
            "grid of `alphas` penalties from the data. Please set l1_ratio above 0.");
    }
    check_fit_input(X, y);
    estimators::require_finite(X, y);
    const Eigen::Index n = X.rows();
    // A text other than 'cv' is no exponent; refuse it before any work is done.
    std::optional<double> fixed_gamma;
    if (const auto* text = std::get_if<std::string>(&gamma)) {
        if (!is_cv_text(*text)) {
            throw TypeError(fmt::format("gamma must be 'cv' or a number, got '{}'", *text));
        }
    } else {
        fixed_gamma = std::get<Number>(gamma).as_double();
        if (!std::isfinite(*fixed_gamma))
            throw ValueError(fmt::format("gamma must be a finite number, got {}", std::get<Number>(gamma).repr()));
    }

    n_features_in_ = X.cols();
    // The adjusted count is written back to the parameter, so get_params reports after the fit the
    // number of folds that was used.
    cv_n_folds = learn::allowed_fold_count(cv_n_folds, n);
    // One set of folds for the pilot and every candidate, so all are judged on the same splits.
    const learn::Folds folds = estimators::estimator_folds(TS, cv_n_folds, n);

    learn::RidgeCV pilot({.alphas = kPilotPenalties, .fit_intercept = fit_intercept});
    pilot.fit(X, y, folds);
    stage1_ = RidgePilot{pilot.alpha_, pilot.coef_, pilot.intercept_};
    // A reference into the pilot, which therefore has to outlive every use of c below.
    const Eigen::VectorXd& c = pilot.coef_;

    learn::ElasticNetCVOptions enet_options;
    enet_options.l1_ratio = l1_ratio;
    enet_options.eps = eps;
    // The parameter alphas is the number of penalties, not a list of them; the values are
    // generated from the data.
    enet_options.n_alphas = alphas;
    enet_options.fit_intercept = fit_intercept;
    enet_options.precompute = false;
    enet_options.max_iter = max_iter;
    enet_options.tol = tol;
    // Takes the folds by reference, so each call is judged on the same splits. The penalty grid is
    // generated anew per call, since rescaling the columns changes the data it is derived from.
    // The returned slopes belong to the rescaled columns.
    auto fit_weighted = [&](const Eigen::VectorXd& weights) {
        learn::ElasticNetCV enet(enet_options);
        enet.fit(rescale_columns(X, weights), y, folds);
        return CrossValidatedElasticNet{enet.alpha_, enet.alphas_, enet.mse_path_, enet.coef_, enet.intercept_};
    };

    CrossValidatedElasticNet chosen;
    Eigen::VectorXd chosen_weights;
    double chosen_gamma = 0.0;
    if (fixed_gamma) {
        chosen_gamma = *fixed_gamma;
        chosen_weights = adaptive_weights(c, chosen_gamma);
        chosen = fit_weighted(chosen_weights);
    } else {
        const double log_n = std::log(static_cast<double>(n));
        double best_bic = std::numeric_limits<double>::infinity();
        bool found = false;
        for (const double g : kCandidateGammas) {
            Eigen::VectorXd weights = adaptive_weights(c, g);
            CrossValidatedElasticNet m = fit_weighted(weights);
            // Slopes are compared with exact zero, so even a tiny non-zero slope counts as a used
            // column.
            const auto n_coefs = static_cast<double>((m.coef_.array() != 0.0).count());
            // The fit term is n log(error) and each non-zero slope costs log n. With n = 100, an
            // error of 2 and 3 slopes this is 69.3 + 13.8 = 83.1. A fourth slope adds about 4.6,
            // so it must lower the error by roughly 4.5% to pay off. A NaN error gives a NaN
            // criterion, which fails the comparison below.
            const double bic = static_cast<double>(n) * std::log(best_mean_error(m.mse_path_)) + log_n * n_coefs;
            if (bic < best_bic) {  // strict: the earlier candidate keeps a tie
                best_bic = bic;
                chosen_gamma = g;
                chosen = std::move(m);
                chosen_weights = std::move(weights);
                found = true;
            }
        }
        if (!found) {
            throw ValueError(
                "AdaptiveNetCV could not choose gamma: no candidate gave a finite information criterion "
                "(the data may hold non-finite values)");
        }
    }

    gamma_ = chosen_gamma;
    // Undoes the rescaling: (x / w) * b equals x * (b / w), so a rescaled slope of 3 with weight 2
    // becomes 1.5 on the caller's column. The predictions are unchanged by this, hence the
    // intercept is taken over as it is.
    coef_ = chosen.coef_.cwiseQuotient(chosen_weights);
    intercept_ = chosen.intercept_;
    // Moved after coef_ has been computed from the weights. model_ keeps the slopes on the
    // rescaled columns, so they differ from coef_ wherever a weight is not 1.
    weights_ = std::move(chosen_weights);
    model_ = std::move(chosen);
    return *this;
}

Eigen::VectorXd AdaptiveNetCV::predict(const Eigen::MatrixXd& X) const {
    // Both are empty until a fit has run to its end.
    if (!coef_ || !intercept_) {
        throw AttributeError(
            "This AdaptiveNetCV instance is not fitted yet. Call 'fit' with appropriate arguments before using "
            "this estimator.");
    }
    check_matrix(X);
    if (X.cols() != coef_->size()) {
        throw ValueError(fmt::format("X has {} features, but AdaptiveNetCV is expecting {} features as input.",
                                     X.cols(), coef_->size()));
    }
    return (X * *coef_).array() + *intercept_;
}

// The checks of X are those of predict, which runs first as an argument; r2_score takes the true
// values before the predicted ones.
double AdaptiveNetCV::score(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) const {
    return learn::r2_score(y, predict(X));
}

}  // namespace korva_free
