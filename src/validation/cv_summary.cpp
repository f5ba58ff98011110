/*
 * Condenses per-fold results into the figures reported for a cross-validation. record_fold_sizes
 * has to fill the DepthChoice before cross_validated_R2 reads it, because the sample-size text
 * comes from those optional fields and stays empty when neither is set.
 */
#include "validation/cv_summary.hpp"

#include <string>

#include "validation/fold_work.hpp"

namespace korva_free::validation {

void record_fold_sizes(DepthChoice& choice, const std::vector<int>& n_in_folds, bool TS) {
    choice.n_root_cv_avg = mean_fold_size(n_in_folds);
    if (TS) choice.n_in_folds = n_in_folds;
}

double weighted_fold_mean(const Eigen::Ref<const Eigen::VectorXd>& fold_R2, const std::vector<double>& weights) {
    double weighted = 0.0, total = 0.0;
    for (Eigen::Index i = 0; i < fold_R2.size(); ++i) {
        if (fold_R2[i] != fold_R2[i]) continue;
        const double w = weights[static_cast<std::size_t>(i)];
        weighted += w * fold_R2[i];
        total += w;
    }
    // A skipped fold leaves both sums: weights 80 and 20 with R² 0.5 and NaN give 40 / 80 = 0.5.
    // With every fold NaN this is 0 / 0, hence NaN.
    return weighted / total;
}

CrossValidatedR2 cross_validated_R2(double R2_CV_Avg, const Eigen::Ref<const Eigen::VectorXd>& fold_R2,
                                    const DepthChoice& choice) {
    CrossValidatedR2 out{.R2_CV_Avg = R2_CV_Avg, .fold_R2 = {}, .n_text = {}};
    for (const double r : fold_R2)
        if (r == r) out.fold_R2.push_back(r);
    if (choice.n_in_folds) out.n_text = list_text(*choice.n_in_folds);
    else if (choice.n_root_cv_avg) out.n_text = std::to_string(*choice.n_root_cv_avg);
    return out;
}

}  // namespace korva_free::validation
