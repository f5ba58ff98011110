/*
 * Predicts how long the final tree will take by calibrating a work formula on the cross-validation
 * just run. The average leaf size gives a leaf cost from the benchmark table; that cost and the
 * split work are summed over the evaluated fold models, and the measured minutes divided by this
 * sum give a time per unit of work. The same formula applied to the final tree then yields the
 * minutes that the report prints. Where the inputs cannot support this, the estimate is dropped
 * and the other lines still appear.
 */
#include "validation/time_estimate.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/option_kinds.hpp"
#include "model/smart_time.hpp"
#include "platform/interpolation/linear_interpolator.hpp"
#include "platform/interpolation/nearest.hpp"
#include "validation/fold_score.hpp"

namespace korva_free::validation {

namespace {

// benchmarks() repeats the size 20 in its matrix and its loop, so adding or removing a row means
// changing both places.
constexpr double kBenchmarkRows[20][3] = {
    {5, 2, 292},      {20, 5, 258},     {20, 10, 217},    {80, 5, 238},     {80, 10, 153},
    {80, 20, 211},    {320, 5, 273},    {320, 10, 135},   {320, 20, 140},   {1280, 5, 104},
    {1280, 10, 91},   {1280, 20, 106},  {5000, 5, 48},    {5000, 10, 65},   {5000, 20, 88},
    {20000, 5, 37},   {20000, 10, 44},  {20000, 20, 69},  {50000, 5, 31},   {50000, 20, 58}};

// Outside the hull: the linear fit of the multiplier and its weight against the nearest row.
double multiplier_OLS(double n, double p) {
    return 230.5499452 + 0.026540644 * (n / p) - 0.012358048 * n + 11.45338616 * p;
}
// The two weights sum to 1, so the result is a true weighted average.
constexpr double kNearestWeight = 0.25;
constexpr double kOLSWeight = 0.75;

constexpr double kSmallLeaf = 160;
constexpr double kLargeLeaf = 930;
constexpr double kTwoThirds = 0.6666666666666666;
constexpr double kSmallLeafShift = 76.0;
constexpr double kLargeLeafShift = 22.333333333333332;
constexpr double kMinCost = 30;
constexpr double kMaxCost = 7000;

// Per candidate depth, how many fold models cross-validation evaluated at it.
std::optional<Eigen::VectorXd> times_each_depth_tested(const KORVASettings& settings, const DepthChoice& choice,
                                                       Eigen::Index num_depths) {
    // Progressive search drops depths as it goes, so the counts differ by column and are taken
    // from the cells present. A table whose width differs from the depth list cannot be matched to
    // it and gives no counts.
    if (model::depth_search_of(settings.CV) == model::DepthSearch::progressive) {
        if (!choice.ProCV_R2_results || choice.ProCV_R2_results->cols() != num_depths) return std::nullopt;
        return present_counts(*choice.ProCV_R2_results).cast<double>();
    }
    if (!choice.regCV_R2_results) return std::nullopt;
    // Standard search tries each depth in each fold, so the row count serves for all columns;
    // skipped folds are included in it.
    return Eigen::VectorXd::Constant(num_depths, static_cast<double>(choice.regCV_R2_results->rows()));
}

std::string search_words(model::DepthSearch search) {
    switch (search) {
        case model::DepthSearch::progressive: return "Max depth chosen by progressive cross-validation: ";
        case model::DepthSearch::standard:
        case model::DepthSearch::none: break;
    }
    return "Max depth chosen by cross-validation: ";
}

std::string family_words(model::LeafEstimator estimator) {
    switch (estimator) {
        case model::LeafEstimator::sarvo: return "Proceeding to train a Sarvo™ Tree with CV-optimized max depth of ";
        case model::LeafEstimator::adaptive_net: break;
    }
    return "Proceeding to train an AdaptiveNet Tree with CV-optimized max depth of ";
}

}  // namespace

Eigen::MatrixXd benchmarks() {
    Eigen::MatrixXd table(20, 3);
    for (Eigen::Index i = 0; i < 20; ++i)
        for (Eigen::Index j = 0; j < 3; ++j) table(i, j) = kBenchmarkRows[i][j];
    return table;
}

double get_sarvo_multiplier(double n_current, double p_current, const Eigen::MatrixXd& benchmarks) {
    const Eigen::MatrixXd points = benchmarks.leftCols(2);
    const Eigen::VectorXd values = benchmarks.col(2);
    const double multiplier = interpolation::LinearInterpolator(points, values)(n_current, p_current);
    // NaN is how the interpolator reports a point outside the hull, so a finite value is returned
    // as it is and the blend below is used only there.
    if (!std::isnan(multiplier)) return multiplier;
    const double multiplier_KDT = values[interpolation::nearest_point(points, n_current, p_current)];
    return multiplier_KDT * kNearestWeight + multiplier_OLS(n_current, p_current) * kOLSWeight;
}

double prop_numeric_vars(int p_root, const std::optional<std::vector<int>>& catvar) {
    if (!catvar) return 1.0;
    const double p = p_root;
    const double num_numeric = p - static_cast<double>(catvar->size());
    // With 10 predictors, 3 categorical ones give 0.7 and 10 give 0.05 instead of 0, which keeps
    // the split work above zero.
    return std::max(num_numeric / p, 0.5 / p);
}

double leaf_cost_multiplier(double n_leaf_avg, int p_root) {
    double C = get_sarvo_multiplier(n_leaf_avg, p_root, benchmarks());
    // An average leaf of 20 rows with 5 predictors starts at 258 and becomes 258 × 2/3 + 76 = 248.
    // Leaves of exactly 160 or 930 rows keep their multiplier.
    if (n_leaf_avg < kSmallLeaf) C = C * kTwoThirds + kSmallLeafShift;
    else if (n_leaf_avg > kLargeLeaf) C = C * kTwoThirds + kLargeLeafShift;
    // The floor matters far outside the table, where the linear fit turns negative: 100000 rows
    // and 5 predictors give about -417 from the fit and -181 after blending and shifting, which is
    // raised to 30.
    return std::min(std::max(kMinCost, C), kMaxCost);
}

std::optional<double> expected_minutes(const KORVASettings& settings, const KORVAState& state,
                                       const DepthChoice& choice, double C_sarvo) {
    // An automatic depth list or fold count has no value to compute with, so both must be resolved
    // before this call.
    if (!choice.CV_tot_minutes || settings.depth_list.is_auto() || settings.n_folds.is_auto()) return std::nullopt;
    const std::vector<int>& depth_list = settings.depth_list.value();
    const auto num_depths = static_cast<Eigen::Index>(depth_list.size());
    const std::optional<Eigen::VectorXd> times = times_each_depth_tested(settings, choice, num_depths);
    if (!times) return std::nullopt;
    const double k = settings.n_folds.value();
    // The share of rows a fold trains on: 0.8 for 5 folds. One fold gives 0, which the check after
    // the loop rejects before it is used as a divisor.
    const double n_ratio = (k - 1) / k;
    const double q = prop_numeric_vars(state.p_root, state.catvar);
    const double n_root = state.n_root, p_root = state.p_root;

    // Sums work over depths, weighted by how often each was evaluated. For depth 4, 1000 rows, 5
    // folds, 10 numeric predictors and a leaf cost of 100, the split work is 4 × 500 × 0.8 × 10 =
    // 16000 and the leaf work 16 × 100 = 1600; five evaluations add 88000.
    double denominator = 0.0;
    for (Eigen::Index j = 0; j < num_depths; ++j) {
        const double D = depth_list[static_cast<std::size_t>(j)];
        const double split_work = D * (n_root / 2) * n_ratio * p_root * q;
        const double leaf_work = std::pow(2.0, D) * C_sarvo;
        denominator += (*times)[j] * (split_work + leaf_work);
    }
    // Written as negated comparisons so that NaN is refused along with zero and negative values;
    // the last test catches an overflow of the power of two.
    if (!(n_ratio > 0) || !(denominator > 0) || !std::isfinite(denominator)) return std::nullopt;
    const double time4OLS = *choice.CV_tot_minutes / denominator;
    // Falls back to the chosen depth when the settings do not hold one yet.
    const double max_depth = settings.max_depth.value_or(choice.depth);
    const double final_split_work = max_depth * n_root * p_root * q;
    const double final_leaf_work = std::pow(2.0, max_depth) * C_sarvo;
    // If 88000 units took 8.8 minutes, one unit costs 0.0001 and, divided by 0.8, 0.000125. A
    // final tree of depth 4 on the same data has 40000 + 1600 units, hence 5.2 minutes.
    return (final_split_work + final_leaf_work) * (time4OLS / n_ratio);
}

std::string depth_choice_report(const KORVASettings& settings, const KORVAState& state, const DepthChoice& choice) {
    if (settings.verboseCV <= 0) return {};
    const std::string depth = std::to_string(choice.depth);
    std::string text = search_words(model::depth_search_of(settings.CV)) + depth + ".\n";
    text += family_words(model::leaf_estimator_of(settings.model_in_leaves)) + depth + ".\n";
    // Assumes a full binary tree with 2^depth leaves: 1000 rows at depth 3 average 125 per leaf.
    const double n_leaf_avg = state.n_root / std::pow(2.0, choice.depth);
    const std::optional<double> minutes =
        expected_minutes(settings, state, choice, leaf_cost_multiplier(n_leaf_avg, state.p_root));
    // The estimate is in minutes while the formatter is given seconds, hence the factor 60.
    if (minutes) text += "Expected time to completion: ~" + model::get_smart_time(*minutes * 60, std::nullopt) + "\n";
    return text;
}

}  // namespace korva_free::validation
