/*
 * Settles how a fit will run before any tree is grown: folds, depths, truncation constants and the
 * target's root statistics. settle_training_plan drives the other functions and spreads its result
 * over three places: the returned plan, the settings, which it overwrites in place, and the state.
 * Its order matters. Options are validated first, the depth list is fixed before its feasibility
 * is checked, and the stationarity verdict comes before the truncation candidates that depend on
 * it.
 */
#include "training/training_plan.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <variant>

#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "platform/stats/descriptive.hpp"
#include "platform/stats/stationarity.hpp"
#include "tree/growth_settings.hpp"
#include "tree/truncation.hpp"

namespace korva_free::training {
namespace {

// floor(n / 2^depth) in floating point, as the depth rules compute it.
double rows_per_leaf(int n, int depth) { return std::floor(static_cast<double>(n) / std::ldexp(1.0, depth)); }

// Returns the depths ascending and without repeats, so {3, 1, 3} becomes {1, 3}. Later code relies
// on this when it takes back() as the deepest depth. The empty list is refused first because
// min_element would have nothing to point to.
std::vector<int> caller_depth_list(std::vector<int> depths) {
    if (depths.empty()) throw ValueError("depth_list must hold at least one depth");
    if (*std::min_element(depths.begin(), depths.end()) < 0)
        throw ValueError("depth_list must hold depths of at least 0, got " + Value(depths).repr());
    std::sort(depths.begin(), depths.end());
    // unique drops equal neighbours and nothing else, hence the sort before it.
    depths.erase(std::unique(depths.begin(), depths.end()), depths.end());
    return depths;
}

Eigen::VectorXd missing_counts(const Table& X) {
    Eigen::VectorXd counts = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(X.n_cols()));
    for (std::size_t j = 0; j < X.n_cols(); ++j) {
        const Column& column = X.column(j);
        for (std::size_t r = 0; r < column.size(); ++r)
            if (column.is_missing(r)) counts[static_cast<Eigen::Index>(j)] += 1;
    }
    return counts;
}

bool is_single_number(const TruncList& option) { return std::holds_alternative<Number>(option); }

void check_max_depth(const std::optional<int>& max_depth) {
    if (max_depth && *max_depth < 0)
        throw ValueError("max_depth must be None or a depth of at least 0, got " + std::to_string(*max_depth));
}

// A number of folds given by the caller is read by both cross-validation modes: one fold fits a single
// root model, more split the n rows.
void check_fold_count(model::DepthSearch search, const KORVASettings& settings, int n) {
    // An automatic fold count needs no check: planned_folds picks it and settle_training_plan caps
    // it at n.
    if (search == model::DepthSearch::none || settings.n_folds.is_auto()) return;
    const int k = settings.n_folds.value();
    if (k < 1 || k > n)
        throw ValueError("n_folds must be at least 1 and at most the number of rows (" + std::to_string(n) +
                         "), got " + std::to_string(k));
}

// NaN, an infinite constant (which meets a zero spread as NaN), an unknown text or an empty list would
// reach the leaf bounds unseen.
void check_trunc_list(const TruncList& option) {
    if (const auto* text = std::get_if<std::string>(&option)) {
        if (*text != "auto")
            throw ValueError("trunc_list must be 'auto', a number or a list of numbers, got " + Value(*text).repr());
        return;
    }
    // A single number is wrapped in a list so that one finiteness test serves both forms. Text has
    // returned above, so the variant holds one of these two here.
    const std::vector<Number> candidates =
        is_single_number(option) ? std::vector<Number>{std::get<Number>(option)} : std::get<std::vector<Number>>(option);
    if (candidates.empty()) throw ValueError("trunc_list must hold at least one truncation constant");
    for (const Number& t : candidates)
        if (!std::isfinite(t.as_double()))
            throw ValueError("trunc_list must hold finite numbers, got " + Value(option).repr());
}

}  // namespace

void warn_if_bounds_exclude_targets(const Eigen::VectorXd& Y, double y_LB, double y_UB) {
    if (Y.size() == 0) return;
    const double lo = stats::nanmin(Y), hi = stats::nanmax(Y);
    // Returns as long as the bounds and the target range touch or overlap. For targets in [2, 8],
    // bounds [9, 20] warn, while [8, 20] and [5, 20] do not.
    if (!(y_LB > hi) && !(y_UB < lo)) return;
    warn(WarningCategory::User,
         "The prediction bounds [y_LB, y_UB] = [" + pyfmt::repr(y_LB) + ", " + pyfmt::repr(y_UB) +
             "] exclude every training target, which lies in [" + pyfmt::repr(lo) + ", " + pyfmt::repr(hi) +
             "]; where bounds cross, a prediction takes the larger lower bound, so predictions may lie outside "
             "[y_LB, y_UB].",
         "KORVARegressor::fit");
}

int planned_folds(model::DepthSearch search, const KORVASettings& settings) {
    switch (search) {
        case model::DepthSearch::progressive:
        case model::DepthSearch::standard:
            // What counts is whether max_depth is set, not its value: a max_depth of 0 also gives
            // 0 folds. Without it the automatic choice is 5, before the cap at n.
            if (settings.n_folds.is_auto()) return settings.max_depth ? 0 : 5;
            return settings.n_folds.value();
        case model::DepthSearch::none: return 0;
    }
    return 0;
}

std::vector<int> automatic_depth_list(int n, int p) {
    const double log_ratio = std::ceil(std::log2(static_cast<double>(n) / static_cast<double>(p + 2)));
    // The depth is held between 0 and 4. With fewer rows than p + 2 the logarithm is negative, and
    // the lower limit turns it into a root-only list.
    const int maxD = static_cast<int>(std::max(std::min(log_ratio, 4.0), 0.0));
    if (maxD < 1) return {0};
    // One step back is always enough, since rounding up overshoots by less than one level. For n =
    // 50 and p = 3, log2(50 / 5) is about 3.3 and rounds up to 4. Depth 4 leaves floor(50 / 16) =
    // 3 rows, not more than p + 1 = 4, so the list ends at depth 3 with 6 rows.
    const int deepest = rows_per_leaf(n, maxD) <= p + 1 ? maxD - 1 : maxD;
    std::vector<int> depths;
    for (int d = 0; d <= deepest; ++d) depths.push_back(d);
    return depths;
}

void check_depth_feasibility(int n, int p, int n_folds, const std::vector<int>& depth_list,
                             const std::optional<int>& max_depth) {
    if (n_folds > 1) {
        // The comparison is strict about equality: for p = 4 and depth 3, 40 rows give 5 per leaf
        // and are refused, 48 rows give 6 and pass. The list must be ascending for back() to be
        // its deepest depth.
        if (rows_per_leaf(n, depth_list.back()) <= p + 1)
            throw ValueError(
                "At least one depth value will not be used. Make sure floor(n / (2**max(depth_list))) > (p + 1).");
    } else if (max_depth && *max_depth > 0) {
        // With at most one fold the depth list is not tested, just a positive max_depth; if none
        // is set, nothing is refused.
        if (rows_per_leaf(n, *max_depth) <= p + 1)
            throw ValueError(
                "Desired max depth is too high relative to sample size. Make sure floor(n / (2**max_depth)) > (p + 1).");
    }
}

// The two tests have opposite null hypotheses: a unit root for ADF, stationarity for KPSS. Both
// have to point the same way: p-values 0.30 and 0.01 give true, 0.30 and 0.10 give false because
// KPSS does not reject.
bool not_stationary(double ADF_pval, double KPSS_pval) { return ADF_pval > 0.05 && KPSS_pval <= 0.05; }

std::vector<Number> truncation_candidates(const TruncList& option, bool TS, bool notStationary) {
    // For a time series found non-stationary, both early returns are skipped and the default list
    // replaces whatever the caller supplied.
    if (const auto* one = std::get_if<Number>(&option); one && !(TS && notStationary)) return {*one};
    if (const auto* list = std::get_if<std::vector<Number>>(&option); list && !(TS && notStationary)) return *list;
    std::vector<Number> out;
    // Whole values are stored as integer Numbers and others as real ones, so 3.0 becomes 3 while
    // 1.5 stays 1.5.
    for (const double t : tree::default_trunc_list(TS))
        out.push_back(std::floor(t) == t ? Number(static_cast<long long>(t)) : Number(t));
    return out;
}

Number truncation_number(double t, const std::vector<Number>& candidates) {
    // Gives back the candidate itself, which keeps its integer or real form. Exact comparison
    // works for a t taken from plan.trunc_list, because that list is filled through the same
    // as_double.
    for (const Number& c : candidates)
        if (c.as_double() == t) return c;
    if (t == 999 || t == 100 || t == 0) return Number(static_cast<long long>(t));
    return Number(t);
}

TrainingPlan settle_training_plan(KORVASettings& settings, KORVAState& state, const TrainingData& data,
                                  std::ostream& out) {
    const int n = data.n;
    const int p = data.p;
    TrainingPlan plan;
    plan.depth_search = model::depth_search_of(settings.CV);
    plan.n_folds = planned_folds(plan.depth_search, settings);
    if (settings.seDepth.as_double() < 0) throw ValueError("seDepth must be non-negative");
    check_max_depth(settings.max_depth);
    check_fold_count(plan.depth_search, settings, n);
    check_trunc_list(settings.trunc_list);

    plan.NAs_by_feat = missing_counts(data.X);
    plan.NAs = plan.NAs_by_feat.sum();
    // Five automatic folds on 3 rows become 3. A plan of 0 folds stays 0.
    plan.n_folds = std::min(n, plan.n_folds);

    settings.depth_list = settings.depth_list.is_auto() ? automatic_depth_list(n, p)
                                                        : caller_depth_list(settings.depth_list.value());
    const std::vector<int>& depth_list = settings.depth_list.value();
    // The deepest depth is 0, so there is just a root to fit. This has to precede the feasibility
    // check: with one fold and max_depth 0 neither of its branches applies, and very small data
    // are not refused. A max_depth given by the caller is overwritten.
    if (depth_list.back() < 1) {
        plan.n_folds = 1;
        settings.max_depth = 0;
    }
    check_depth_feasibility(n, p, plan.n_folds, depth_list, settings.max_depth);

    if (settings.TS) {
        out << "~ Time Series mode engaged (beta)\n";
        const double ADF_pval = stats::adfuller(data.Y).pvalue;
        const double KPSS_pval = stats::kpss(data.Y).pvalue;
        state.notStationary = not_stationary(ADF_pval, KPSS_pval);
        // A non-stationary verdict overrides the caller's scaling and fixes the truncation
        // constant on the state. A stationary one leaves both as they were.
        if (*state.notStationary) {
            out << "Series is NOT stationary. Extrapolation enabled.\n";
            state.trunc = 100;
            settings.scaling = "none";
        }
    }

    if (is_single_number(settings.trunc_list))
        out << "Supplied trunc_list value of " << std::get<Number>(settings.trunc_list).repr()
            << " to be used both during tree building and final prediction.\n";
    // The TS test in the last argument keeps a verdict already on the state from counting outside
    // time series mode.
    plan.trunc_candidates =
        truncation_candidates(settings.trunc_list, settings.TS, settings.TS && state.notStationary.value_or(false));
    // Same constants in the same order as trunc_candidates, as plain doubles.
    for (const Number& t : plan.trunc_candidates) plan.trunc_list.push_back(t.as_double());

    // These statistics are in the units of data.Y, which may be rescaled; FitUnits maps them back
    // at the end once planned() has been called. The root bounds start out as the smallest and
    // largest target.
    const tree::LeafSigmas root = tree::get_leaf_sigmas(data.Y);
    state.sigma_YL_root = root.sigma_YL;
    state.sigma_YH_root = root.sigma_YH;
    state.Ymin_root = root.Ymin;
    state.Ymax_root = root.Ymax;
    state.YLB_root0 = root.Ymin;
    state.YUB_root0 = root.Ymax;

    switch (plan.depth_search) {
        // Here the setting receives the number of depths, not of folds: with depths {0, 1, 2} and
        // 5 planned folds, settings.n_folds becomes 3 while plan.n_folds stays 5.
        case model::DepthSearch::progressive: settings.n_folds = static_cast<int>(depth_list.size()); break;
        case model::DepthSearch::standard: settings.n_folds = plan.n_folds; break;
        case model::DepthSearch::none: break;
    }

    state.YLB_root = root.Ymin;
    state.YUB_root = root.Ymax;
    state.colnamesX = data.X.names();
    // Raises a smaller value to 2p + 3 and leaves a larger one alone: with p = 4, 5 becomes 11 and
    // 20 stays.
    if (settings.min_samples_split < 2 * p + 3) settings.min_samples_split = 2 * p + 3;
    return plan;
}

}  // namespace korva_free::training
